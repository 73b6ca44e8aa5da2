/*
 * Owns the list of one machine's rows, frees it together with them, and counts sensor rows by
 * walking it.
 */
#include "app/view/monitor_tree_item_list.h"

#include "sdk/core/sensor.h"

CMonitorTreeItemList::CMonitorTreeItemList(int monitor) : monitor(monitor), rows(new CTList<CTreeItem>) {}

CMonitorTreeItemList::~CMonitorTreeItemList() {
    rows->DeleteAll();
    delete rows;
}

int CMonitorTreeItemList::CountSensorRows(int device, int classCode) const {
    int count = 0;
    CTListIterator<CTreeItem> walk(rows);
    for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
        // A sensor index of -1 marks a group row, which is not counted.
        if (row->device == device && (row->classWord & SENSOR_CLASS_MASK) == classCode && row->sensor != -1) {
            ++count;
        }
    }
    return count;
}
