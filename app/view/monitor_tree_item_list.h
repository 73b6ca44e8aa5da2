#pragma once

#include "app/view/tree_item.h"
#include "sdk/core/list.h"

// The rows of one machine, except the machine's own row. Owns its rows; their tray icons
// and tree lines are left to whoever removes the rows.
class CMonitorTreeItemList {
public:
    explicit CMonitorTreeItemList(int monitor);
    CMonitorTreeItemList(const CMonitorTreeItemList&) = delete;
    CMonitorTreeItemList& operator=(const CMonitorTreeItemList&) = delete;
    virtual ~CMonitorTreeItemList();

    // The sensor rows of one device and class (class code, compared under the class mask).
    int CountSensorRows(int device, int classCode) const;

    int monitor;
    CTList<CTreeItem>* rows;
    // Set until the machine's first complete update.
    int firstPass = 1;
    // Set when removing the rows is to remove the machine as well.
    int removal = 0;
};
