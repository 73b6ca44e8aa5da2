#pragma once

#include <cstdint>
#include <string>

#include "app/view/monitor_tree_item_list.h"
#include "app/view/tree_item.h"
#include "platform/ui/tree_ctrl.h"
#include "sdk/core/list.h"

class CAppMutex;
class CCalvanexSettings;
class CMonitor;
class CTrayIcon;

enum : int {
    DISPLAY_MODE_BY_DEVICE = 0,
    DISPLAY_MODE_BY_SENSOR_CLASS = 1,
};

// The view's timer calls UpdateTree this often.
constexpr int TREE_TICK_MS = 500;

// What the tree builders take from the application and the view around them.
class ITreeBuilderHost {
public:
    virtual ~ITreeBuilderHost() = default;

    virtual CTList<CMonitor>* GetMonitorList() = 0;
    virtual CAppMutex& GetAppMutex() = 0;
    // DISPLAYMODE, TEMPUNIT, AUTOSAVESAMPLES and G15, read on every tick.
    virtual const CCalvanexSettings& GetSettings() = 0;
    virtual int IsRecording() = 0;
    // 0 for a remote machine whose connection has gone.
    virtual int HasConnection(CMonitor* monitor) = 0;
    // The saved tray icons of rows that have none; waits for the application mutex itself.
    virtual void LoadTrayIcons() = 0;
    virtual void StartRecording() = 0;
    virtual void StopRecording() = 0;
    // The keyboard LCD page: cleared, written line by line (at the baseline, in the page's
    // default font) and sent.
    virtual void LcdClear() = 0;
    virtual void LcdDrawText(int x, int y, const char16_t* text) = 0;
    virtual void LcdUpdate() = 0;
};

// ANSI text up to its terminator or size bytes; empty for null.
std::u16string FromAnsi(const char* text, size_t size);
// The device's name as the monitor gives it, or "Device %d" with its index.
std::u16string DeviceLabel(CMonitor* monitor, int device);

// The sensor tree's rows and lines, made and kept current from the monitors. Every tick walks
// each monitor, device, sensor class and sensor through the monitor operations, by device
// (machine, device, class, sensor) or by sensor class (machine, class, device, sensor); it
// makes the rows and lines that are missing, writes each sensor line's value, minimum and
// maximum, and feeds the graph points, the tray icons and the keyboard LCD page. The rows of
// one device and class are built again when their number changes. GUI thread only.
//
// Owns the rows, the row lists and the tray icons; the view adds tray icons to the list and
// sets the elapsed time when a recording starts or the view is built.
class CTreeBuilder {
public:
    CTreeBuilder(CTreeCtrl& tree, ITreeBuilderHost& host);
    CTreeBuilder(const CTreeBuilder&) = delete;
    CTreeBuilder& operator=(const CTreeBuilder&) = delete;
    // Frees rows and icons; leaves the tree's lines alone.
    ~CTreeBuilder();

    // One tick in the shape DISPLAYMODE names; any other value changes nothing.
    void UpdateTree();
    void BuildTreeByDevice();
    void BuildTreeBySensorClass();
    // The class node's line, made with its row when missing.
    HTREEITEM GetClassNode(int monitor, int device, int classCode, HTREEITEM parent,
                           CMonitorTreeItemList* rows);
    // The item's child lines; with recursive set, each child counts with its descendants.
    int CountChildItems(HTREEITEM item, int recursive) const;
    // Deletes the sensor rows of one device and class with their lines and tray icons.
    void RemoveClassItems(int monitor, int device, int classCode);
    // Deletes a machine's rows, their lines and tray icons, and with the list's removal flag
    // also the machine's own row and line and the monitor. The caller holds the application mutex.
    void RemoveMonitorItems(CMonitor* monitor);
    // While recording: saves and restarts the recording once a row holds AUTOSAVESAMPLES
    // points (at most once a call).
    void CheckAutoSave();
    // Deletes every row, row list, tray icon and tree line.
    void Reset();

    CMonitorTreeItemList* FindRowList(int monitor) const;
    // By identity: a group or sensor row of the monitor's row list when device or class is
    // not -1 (classes compared under the class mask, kind in the flags' low word), else the
    // monitor's own row.
    CTreeItem* FindRow(int monitor, int device, int sensor, int classWord, int kind) const;
    CTreeItem* FindRowByItem(HTREEITEM item) const;
    // The first row that matches: the row lists' rows, then the machines' own rows unless
    // left out.
    template <typename Match>
    CTreeItem* FindRowIf(Match matches, bool withMachineRows = true) const {
        CTListIterator<CMonitorTreeItemList> lists(rowLists);
        for (CMonitorTreeItemList* list = lists.GetFirst(); list != nullptr; list = lists.GetNext()) {
            CTListIterator<CTreeItem> rows(list->rows);
            for (CTreeItem* row = rows.GetFirst(); row != nullptr; row = rows.GetNext()) {
                if (matches(row)) {
                    return row;
                }
            }
        }
        CTListIterator<CTreeItem> rows(withMachineRows ? monitorRows : nullptr);
        for (CTreeItem* row = rows.GetFirst(); row != nullptr; row = rows.GetNext()) {
            if (matches(row)) {
                return row;
            }
        }
        return nullptr;
    }
    // Every row, in FindRowIf's order.
    template <typename Visit>
    void ForEachRow(Visit visit) const {
        FindRowIf([&visit](CTreeItem* row) {
            visit(row);
            return false;
        });
    }

    CTList<CMonitorTreeItemList>* rowLists = nullptr;
    CTList<CTreeItem>* monitorRows = nullptr;
    CTList<CTrayIcon>* trayIcons = nullptr;
    // Milliseconds since the recording started: the time of the graph points.
    int32_t elapsedMs = 0;

private:
    struct stTick;

    // The tick's frame: the mutex, the LCD page, and each monitor's row and line.
    template <typename BuildMonitor>
    void RunTick(BuildMonitor buildMonitor);
    CTreeItem* UpdateMonitorRow(CMonitor* monitor, int m);
    CTreeItem* GetDeviceRow(CMonitor* monitor, int m, int device, int classWord, HTREEITEM parent,
                            CMonitorTreeItemList* rows);
    void BuildDeviceClasses(stTick& tick, CMonitor* monitor, int m, CMonitorTreeItemList* rows,
                            HTREEITEM monitorLine);
    void BuildSensorClasses(stTick& tick, CMonitor* monitor, int m, CMonitorTreeItemList* rows,
                            HTREEITEM monitorLine);
    // The sensor rows of one device and class under parent: rebuilt first when their number
    // differs from the parent's lines.
    void BuildSensorGroup(stTick& tick, CMonitor* monitor, int m, int device, int classCode, int count,
                          HTREEITEM parent, CMonitorTreeItemList* rows);
    void UpdateSensor(stTick& tick, CMonitor* monitor, int m, int device, int classCode, int index,
                      HTREEITEM parent, CMonitorTreeItemList* rows, uint32_t* shade);
    void ExpandFlagged(CTreeItem* row);
    void DeleteTrayIcon(CTrayIcon* icon);
    void DeleteRowsAndIcons();

    CTreeCtrl& m_tree;
    ITreeBuilderHost& m_host;
};
