/*
 * Brings the tree in line with the monitors on each tick. RunTick takes the application mutex,
 * walks the monitor list, finds or makes each machine's row and lets one of two shapes add the
 * device and class groups below it. Both shapes end in BuildSensorGroup and UpdateSensor, which
 * read a sensor and refresh its line, graph, tray icon and LCD text. Rows are looked up again each
 * tick by monitor, device, sensor index, class and kind. A row can exist before its tree line
 * does, so making the row and inserting the line are separate steps throughout.
 */
#include "app/view/tree_builder.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/shell/app_mutex.h"
#include "app/shell/calvanex_settings.h"
#include "app/view/tray_icon.h"
#include "app/view/tree_images.h"
#include "platform/kernel/clock.h"
#include "platform/text/code_page.h"
#include "platform/text/crt_printf.h"
#include "sdk/core/device.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

// The tick's try for the application mutex: the worker's refresh may be holding it.
constexpr uint32_t TREE_MUTEX_WAIT_MS = 5;
constexpr int AUTO_SAVE_PAUSE_MS = 100;

// Counters are shown in neither shape, performance only by device.
constexpr int BY_DEVICE_CLASSES[] = {
    SENSOR_CLASS_VOLTAGE,     SENSOR_CLASS_CURRENT,     SENSOR_CLASS_CAPACITY,    SENSOR_CLASS_TEMPERATURE,
    SENSOR_CLASS_FAN,         SENSOR_CLASS_FAN_PWM,     SENSOR_CLASS_PUMP_PWM,    SENSOR_CLASS_POWER,
    SENSOR_CLASS_WATER_LEVEL, SENSOR_CLASS_POSITION,    SENSOR_CLASS_CASE_OPEN,   SENSOR_CLASS_LEVEL,
    SENSOR_CLASS_CLOCK,       SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_PERFORMANCE, SENSOR_CLASS_BANDWIDTH,
};

// BuildSensorClasses visits the classes in this order, which is not that of the other shape:
// temperatures come second here and fourth there.
constexpr int BY_SENSOR_CLASS_CLASSES[] = {
    SENSOR_CLASS_VOLTAGE,     SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_FAN,       SENSOR_CLASS_FAN_PWM,
    SENSOR_CLASS_POWER,       SENSOR_CLASS_CURRENT,     SENSOR_CLASS_CAPACITY,  SENSOR_CLASS_PUMP_PWM,
    SENSOR_CLASS_WATER_LEVEL, SENSOR_CLASS_POSITION,    SENSOR_CLASS_CASE_OPEN, SENSOR_CLASS_LEVEL,
    SENSOR_CLASS_CLOCK,       SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_BANDWIDTH,
};

// Caption and image index of a class's group line. GetClassNode falls back to a caption with the
// hexadecimal class code and to image 0 for a class without an entry.
struct stClassNode {
    int classCode;
    const char16_t* text;
    int image;
};

constexpr stClassNode CLASS_NODES[] = {
    {SENSOR_CLASS_VOLTAGE, u"Voltages", 7},
    {SENSOR_CLASS_TEMPERATURE, u"Temperatures", 10},
    {SENSOR_CLASS_FAN, u"Fans", 9},
    {SENSOR_CLASS_CURRENT, u"Currents", 11},
    {SENSOR_CLASS_POWER, u"Powers", 8},
    {SENSOR_CLASS_FAN_PWM, u"Fans PWM", 18},
    {SENSOR_CLASS_PUMP_PWM, u"Pumps PWM", 17},
    {SENSOR_CLASS_WATER_LEVEL, u"Water Levels", 19},
    {SENSOR_CLASS_POSITION, u"Positions", 20},
    {SENSOR_CLASS_CAPACITY, u"Capacities", 11},
    {SENSOR_CLASS_CASE_OPEN, u"Case Open", 15},
    {SENSOR_CLASS_LEVEL, u"Levels", 22},
    {SENSOR_CLASS_COUNTER, u"Counters", 22},
    {SENSOR_CLASS_UTILIZATION, u"Utilizations", 24},
    {SENSOR_CLASS_CLOCK, u"Clocks", 25},
    {SENSOR_CLASS_BANDWIDTH, u"Bandwidth", 27},
    {SENSOR_CLASS_PERFORMANCE, u"Performance", 28},
};

// Image index for a device type; DeviceImage returns 0 for types that are not listed.
struct stDeviceImage {
    int type;
    int image;
};

constexpr stDeviceImage DEVICE_IMAGES[] = {
    {DEVICE_TYPE_PROCESSOR, 3},        {DEVICE_TYPE_DRIVE, 5},
    {DEVICE_TYPE_DISPLAY_ADAPTER, 4},  {DEVICE_TYPE_BATTERY, 21},
    {DEVICE_TYPE_NETWORK_ADAPTER, 26}, {DEVICE_TYPE_MAINBOARD, 23},
    {DEVICE_TYPE_MEMORY_MODULE, 13},   {DEVICE_TYPE_POWER_SUPPLY, 6},
    {DEVICE_TYPE_WATER_COOLER, 16},
};

constexpr int UNKNOWN_IMAGE = 0;

constexpr float FAHRENHEIT_SCALE = 1.8f;
constexpr float FAHRENHEIT_OFFSET = 32.0f;

// The LCD page holds two columns of four temperatures.
constexpr int LCD_COLUMN_X = 80;
constexpr int LCD_FIRST_Y = 10;
constexpr int LCD_LAST_Y = 40;
constexpr int LCD_LINE_HEIGHT = 10;
constexpr int LCD_LINE_SIZE = 128;

// A label with the machine's address and " (disconnected)".
constexpr int MONITOR_LINE_SIZE = TREE_ITEM_NAME_SIZE + 64;

// Replaces the kind bits only and leaves the other flags of the row as they are.
void SetKind(CTreeItem* row, uint32_t kind) {
    row->flags = (row->flags & ~ROW_KIND_MASK) | kind;
}

// A sensor row made from a saved label that no tick has taken over yet: the builder's own
// sensor rows are CTreeItem2.
bool IsWaitingLabel(const CTreeItem* row) {
    return dynamic_cast<const CTreeItem2*>(row) == nullptr;
}

int KindOf(const CTreeItem* row) {
    return static_cast<int>(row->flags & ROW_KIND_MASK);
}

int DeviceImage(int type) {
    for (const stDeviceImage& entry : DEVICE_IMAGES) {
        if (entry.type == type) {
            return entry.image;
        }
    }
    return UNKNOWN_IMAGE;
}

// The tray shows thousands of fan revolutions, milliwatt-hours and megahertz, and whole watts,
// percents and megabits.
float TrayValue(int classCode, float value) {
    switch (classCode) {
        case SENSOR_CLASS_FAN:
        case SENSOR_CLASS_CAPACITY:
        case SENSOR_CLASS_CLOCK:
            // 1200 revolutions become 1.2, short enough for the small icon.
            return value / 1000.0f;
        case SENSOR_CLASS_POWER:
        case SENSOR_CLASS_UTILIZATION:
        case SENSOR_CLASS_PERFORMANCE:
        case SENSOR_CLASS_BANDWIDTH:
            // Cutting the fraction makes 65.8 into 65, which the icon then prints without a
            // decimal.
            return std::trunc(value);
        default:
            return value;
    }
}

float ToFahrenheit(float celsius) {
    return celsius * FAHRENHEIT_SCALE + FAHRENHEIT_OFFSET;
}

}  // namespace

// What one tick carries from sensor to sensor. The settings are read once, so all rows of a tick
// use the same temperature unit. The LCD position runs on from one monitor to the next, while
// "first" is set anew for each monitor.
struct CTreeBuilder::stTick {
    int tempUnit;
    bool lcd;
    bool recording;
    // The current monitor's first pass.
    bool first = false;
    int lcdX = 0;
    int lcdY = LCD_FIRST_Y;
};

// The size bounds the search for the terminator, so a name that fills its field to the last byte
// is not read past its end. Null gives an empty string.
std::u16string FromAnsi(const char* text, size_t size) {
    return text != nullptr ? platform::Utf16FromAnsi(std::string_view(text, strnlen(text, size)))
                           : std::u16string();
}

// A device whose name cannot be had is labelled by its index, for example "Device 3".
std::u16string DeviceLabel(CMonitor* monitor, int device) {
    char name[MONITOR_DEVICE_NAME_SIZE] = {};
    if (monitor->GetDeviceName(device, name) != 0) {
        return FromAnsi(name, sizeof name);
    }
    char16_t text[TREE_ITEM_NAME_SIZE];
    platform::FormatWide(text, std::size(text), u"Device %d", device);
    return text;
}

CTreeBuilder::CTreeBuilder(CTreeCtrl& tree, ITreeBuilderHost& host) : m_tree(tree), m_host(host) {}

// Frees rows and icons but leaves the tree's lines in place; Reset is the call that removes those
// too.
CTreeBuilder::~CTreeBuilder() {
    DeleteRowsAndIcons();
}

void CTreeBuilder::UpdateTree() {
    switch (m_host.GetSettings().displayMode) {
        case DISPLAY_MODE_BY_DEVICE:
            BuildTreeByDevice();
            break;
        case DISPLAY_MODE_BY_SENSOR_CLASS:
            BuildTreeBySensorClass();
            break;
        default:
            break;
    }
}

void CTreeBuilder::BuildTreeByDevice() {
    RunTick([this](stTick& tick, CMonitor* monitor, int m, CMonitorTreeItemList* rows,
                   HTREEITEM monitorLine) { BuildDeviceClasses(tick, monitor, m, rows, monitorLine); });
}

void CTreeBuilder::BuildTreeBySensorClass() {
    RunTick([this](stTick& tick, CMonitor* monitor, int m, CMonitorTreeItemList* rows,
                   HTREEITEM monitorLine) { BuildSensorClasses(tick, monitor, m, rows, monitorLine); });
}

// The frame that both shapes share; buildMonitor fills in everything below one machine's line. It
// runs with the mutex held and after the machine's own line exists, since that line is the parent
// of what it inserts.
template <typename BuildMonitor>
void CTreeBuilder::RunTick(BuildMonitor buildMonitor) {
    if (m_tree.GetWidget() == nullptr) {
        return;
    }
    // Wraps as the 32-bit count does, after 24 days without a recording.
    elapsedMs = static_cast<int32_t>(static_cast<uint32_t>(elapsedMs) + TREE_TICK_MS);
    // Both lists are made on demand, because DeleteRowsAndIcons deletes them and leaves null
    // pointers.
    if (rowLists == nullptr) {
        rowLists = new CTList<CMonitorTreeItemList>;
    }
    if (monitorRows == nullptr) {
        monitorRows = new CTList<CTreeItem>;
    }
    CAppMutex& mutex = m_host.GetAppMutex();
    if (mutex.Wait(TREE_MUTEX_WAIT_MS) != APP_MUTEX_ACQUIRED) {
        // Without the mutex no row is touched; a later tick picks up the changes.
        return;
    }
    const CCalvanexSettings& settings = m_host.GetSettings();
    // The rows print the unit sign of the conversion made here.
    SetRowTemperatureUnit(settings.tempUnit);
    stTick tick{settings.tempUnit, settings.g15 != 0, m_host.IsRecording() != 0};
    if (tick.lcd) {
        m_host.LcdClear();
    }
    CTListIterator<CMonitor> monitors(m_host.GetMonitorList());
    for (CMonitor* monitor = monitors.GetFirst(); monitor != nullptr; monitor = monitors.GetNext()) {
        // The list index is the key under which all rows of this machine are filed and found.
        const int m = monitor->listIndex;
        CMonitorTreeItemList* rows = FindRowList(m);
        if (rows == nullptr) {
            rows = new CMonitorTreeItemList(m);
            rowLists->AddTail(rows);
        }
        // Taken before the flag is cleared at the end of the loop body: the builders need it to
        // tell a first pass from a change in the number of sensors.
        tick.first = rows->firstPass != 0;
        CTreeItem* monitorRow = UpdateMonitorRow(monitor, m);
        buildMonitor(tick, monitor, m, rows, monitorRow->treeItem);
        // Expanding has to wait until the children are inserted, as a line without children has
        // nothing to open.
        if (tick.first) {
            ExpandFlagged(monitorRow);
        }
        rows->firstPass = 0;
    }
    if (tick.lcd) {
        m_host.LcdUpdate();
    }
    // A return added between the successful wait and this call would leave the mutex held.
    mutex.Release();
}

CTreeItem* CTreeBuilder::UpdateMonitorRow(CMonitor* monitor, int m) {
    const std::u16string name = FromAnsi(monitor->name, sizeof monitor->name);
    const bool remote = monitor->GetType() == MONITOR_TYPE_REMOTE;
    const int image = remote ? REMOTE_MONITOR_IMAGE : LOCAL_MONITOR_IMAGE;
    // With -1 for both device and class, FindRow searches the machines' own rows instead of a
    // machine's row list.
    CTreeItem* row = FindRow(m, -1, -1, -1, ROW_KIND_GROUP);
    if (row == nullptr) {
        row = new CTreeItem(name.c_str(), m, -1, -1, -1, m_tree.InsertItem(name.c_str(), image, TVI_ROOT));
        SetKind(row, ROW_KIND_GROUP);
        monitorRows->AddTail(row);
    } else if (row->treeItem == nullptr) {
        row->treeItem = m_tree.InsertItem(name.c_str(), image, TVI_ROOT);
    }
    uint8_t octets[4];
    // The bytes are printed in the order in which they lie in memory, without any conversion of
    // byte order.
    std::memcpy(octets, &monitor->ipv4Address, sizeof octets);
    // A local machine without an address keeps its bare name. The text is composed from row->name
    // each time, so the address and the suffix never pile up, and the suffix goes away once the
    // connection is back.
    if (remote || monitor->ipv4Address != 0) {
        char16_t text[MONITOR_LINE_SIZE];
        platform::FormatWide(text, std::size(text), u"%s (%d.%d.%d.%d)%s", row->name, octets[0], octets[1],
                             octets[2], octets[3],
                             remote && m_host.HasConnection(monitor) == 0 ? u" (disconnected)" : u"");
        m_tree.SetItemText(row->treeItem, text);
    }
    return row;
}

// The class word is -1 when devices stand directly under the machine. In the shape by sensor class
// it is the class code, which gives a device a separate row under each class it has sensors of.
CTreeItem* CTreeBuilder::GetDeviceRow(CMonitor* monitor, int m, int device, int classWord, HTREEITEM parent,
                                      CMonitorTreeItemList* rows) {
    CTreeItem* row = FindRow(m, device, -1, classWord, ROW_KIND_GROUP);
    if (row == nullptr) {
        char16_t text[TREE_ITEM_NAME_SIZE];
        platform::FormatWide(text, std::size(text), u"%s", DeviceLabel(monitor, device).c_str());
        row = new CTreeItem(text, m, device, -1, classWord, nullptr);
        SetKind(row, ROW_KIND_GROUP);
        rows->rows->AddTail(row);
    }
    // Also reached for a row that was found but has no line yet. The line takes the row's own
    // name, not the device's current one.
    if (row->treeItem == nullptr && parent != nullptr) {
        row->treeItem = m_tree.InsertItem(row->name, DeviceImage(monitor->GetDeviceType(device)), parent);
    }
    return row;
}

void CTreeBuilder::BuildDeviceClasses(stTick& tick, CMonitor* monitor, int m, CMonitorTreeItemList* rows,
                                      HTREEITEM monitorLine) {
    const int deviceCount = monitor->GetDeviceCount();
    for (int device = 0; device < deviceCount; ++device) {
        if (monitor->GetSensorCount(device, -1) <= 0) {
            continue;
        }
        CTreeItem* deviceRow = GetDeviceRow(monitor, m, device, -1, monitorLine, rows);
        for (int classCode : BY_DEVICE_CLASSES) {
            const int count = monitor->GetSensorCount(device, classCode);
            if (count <= 0) {
                continue;
            }
            HTREEITEM node = GetClassNode(m, device, classCode, deviceRow->treeItem, rows);
            BuildSensorGroup(tick, monitor, m, device, classCode, count, node, rows);
        }
        // Placed after the loop over the classes, so that the device's line already has children
        // to show.
        if (tick.first) {
            ExpandFlagged(deviceRow);
        }
    }
}

// Nests the other way round: class, then device, then sensors. The class node is filed under
// device -1, as it belongs to no single device.
void CTreeBuilder::BuildSensorClasses(stTick& tick, CMonitor* monitor, int m, CMonitorTreeItemList* rows,
                                      HTREEITEM monitorLine) {
    const int deviceCount = monitor->GetDeviceCount();
    for (int classCode : BY_SENSOR_CLASS_CLASSES) {
        if (monitor->GetSensorCount(-1, classCode) <= 0) {
            continue;
        }
        HTREEITEM node = GetClassNode(m, -1, classCode, monitorLine, rows);
        for (int device = 0; device < deviceCount; ++device) {
            const int count = monitor->GetSensorCount(device, classCode);
            if (count <= 0) {
                continue;
            }
            CTreeItem* deviceRow = GetDeviceRow(monitor, m, device, classCode, node, rows);
            BuildSensorGroup(tick, monitor, m, device, classCode, count, deviceRow->treeItem, rows);
        }
        if (tick.first) {
            // GetClassNode returns the line only, so the row that holds the flags is looked up by
            // it. A null line gives a null row, which ExpandFlagged ignores.
            ExpandFlagged(FindRowByItem(node));
        }
    }
}

void CTreeBuilder::BuildSensorGroup(stTick& tick, CMonitor* monitor, int m, int device, int classCode,
                                    int count, HTREEITEM parent, CMonitorTreeItemList* rows) {
    bool rebuilt = false;
    // Rows are found by sensor index and keep the name they were made with, so when the number of
    // sensors changes, an index may stand for another sensor. The built rows are then dropped and
    // made again: with 4 lines and 5 sensors, the loop below starts afresh from index 0. On the
    // first pass a difference is normal, because the lines are not inserted yet.
    if (CountChildItems(parent, 0) != count && !tick.first) {
        RemoveClassItems(m, device, classCode);
        rebuilt = true;
    }
    // Restarts for each group, so the first line inserted in this call is a shaded one.
    uint32_t shade = ROW_FLAG_SHADED;
    for (int index = 0; index < count; ++index) {
        UpdateSensor(tick, monitor, m, device, classCode, index, parent, rows, &shade);
    }
    if (tick.first || rebuilt) {
        ExpandFlagged(FindRowByItem(parent));
        // A rebuild has deleted the tray icons of the removed rows, so the host is asked to load
        // icons again. This comes after the loop because the new rows must exist by then.
        if (classCode == SENSOR_CLASS_CLOCK || classCode == SENSOR_CLASS_UTILIZATION) {
            m_host.LoadTrayIcons();
        }
    }
}

void CTreeBuilder::UpdateSensor(stTick& tick, CMonitor* monitor, int m, int device, int classCode, int index,
                                HTREEITEM parent, CMonitorTreeItemList* rows, uint32_t* shade) {
    int id = 0;
    char* name = nullptr;
    char* unit = nullptr;
    int raw = 0;
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    // A sensor that gives no reading is skipped whole: it gets no row or line in this tick, and a
    // row it already has keeps its last text.
    if (monitor->GetSensor(device, index, classCode, &id, &name, &unit, &raw, &value, &min, &max) == 0) {
        return;
    }
    // Filed under the class it was asked for, whatever class the id names, so that the next
    // tick finds the row again.
    const int classWord = (id & ~SENSOR_CLASS_MASK) | classCode;
    // The search uses the index within the class, not the sensor's id.
    CTreeItem* row = FindRow(m, device, index, classCode, ROW_KIND_SENSOR);
    if (row == nullptr) {
        row = new CTreeItem2(FromAnsi(name, TREE_ITEM_NAME_SIZE).c_str(), m, device, index, classWord);
        rows->rows->AddTail(row);
    } else if (tick.first || IsWaitingLabel(row)) {
        // A row made from a saved label: a sensor row takes over its label, line, flags and icon.
        auto* sensorRow = new CTreeItem2(row->name, m, device, index, classWord);
        sensorRow->treeItem = row->treeItem;
        sensorRow->flags = row->flags;
        sensorRow->SetTrayIcon(row->trayIcon);
        // The old row leaves the list before it is deleted, so that the list never holds a
        // dangling pointer. Its label, line, flags and icon have been passed on by now, and the
        // replacement goes to the end of the list.
        rows->rows->Remove(row);
        delete row;
        rows->rows->AddTail(sensorRow);
        row = sensorRow;
    }
    if (row->treeItem == nullptr) {
        if (parent != nullptr) {
            row->treeItem = m_tree.InsertItem(row->name, SENSOR_IMAGE, parent);
        }
        // The shade alternates between ROW_FLAG_SHADED and 0 and moves on only for rows that had
        // no line, so rows inserted in one run come out striped.
        row->flags |= *shade;
        *shade = ROW_FLAG_SHADED - *shade;
    }
    const bool temperature = classCode == SENSOR_CLASS_TEMPERATURE;
    // Converted before any use below, so that the row text, the graph point, the tray icon and the
    // LCD all get the same unit. A reading of 100 becomes 212.
    if (temperature && tick.tempUnit == TEMPERATURE_UNIT_FAHRENHEIT) {
        value = ToFahrenheit(value);
        min = ToFahrenheit(min);
        max = ToFahrenheit(max);
    }
    char16_t text[TREE_ITEM_NAME_SIZE] = {};
    const int formatted = row->FormatRowText(value, min, max, unit, text, TREE_ITEM_NAME_SIZE);
    if (tick.recording) {
        row->AddGraphPoint(static_cast<uint32_t>(elapsedMs), value);
    }
    // When formatting returns 0 the line keeps its previous text.
    if (row->treeItem != nullptr && formatted != 0) {
        m_tree.SetItemText(row->treeItem, text);
    }
    if (row->trayIcon != nullptr) {
        row->trayIcon->SetValue(TrayValue(classCode, value));
    }
    // Stops the output once the page is full; the remaining temperatures are left out of this
    // tick's page.
    if (temperature && tick.lcd && tick.lcdY <= LCD_LAST_Y) {
        char16_t line[LCD_LINE_SIZE];
        platform::FormatWide(line, std::size(line), u"%s: %d %s", FromAnsi(name, TREE_ITEM_NAME_SIZE).c_str(),
                             TruncateToInt(value),
                             tick.tempUnit == TEMPERATURE_UNIT_FAHRENHEIT ? u"\u00B0F" : u"\u00B0C");
        m_host.LcdDrawText(tick.lcdX, tick.lcdY, line);
        // Subtracting from 80 switches between the columns at 0 and 80, and returning to 0 starts
        // a new line. The positions run (0, 10), (80, 10), (0, 20) and so on to (80, 40); lcdY
        // then becomes 50, which ends the page after eight entries.
        tick.lcdX = LCD_COLUMN_X - tick.lcdX;
        if (tick.lcdX == 0) {
            tick.lcdY += LCD_LINE_HEIGHT;
        }
    }
}

HTREEITEM CTreeBuilder::GetClassNode(int monitor, int device, int classCode, HTREEITEM parent,
                                     CMonitorTreeItemList* rows) {
    CTreeItem* row = FindRow(monitor, device, -1, classCode, ROW_KIND_GROUP);
    char16_t text[TREE_ITEM_NAME_SIZE];
    int image = UNKNOWN_IMAGE;
    // Written first as the fallback; a match in the table replaces both caption and image.
    platform::FormatWide(text, std::size(text), u"Sensor class %X", classCode);
    for (const stClassNode& node : CLASS_NODES) {
        if (node.classCode == classCode) {
            platform::FormatWide(text, std::size(text), u"%s", node.text);
            image = node.image;
        }
    }
    if (row == nullptr) {
        row = new CTreeItem(text, monitor, device, -1, classCode, nullptr);
        SetKind(row, ROW_KIND_GROUP);
        rows->rows->AddTail(row);
    }
    if (row->treeItem == nullptr && parent != nullptr) {
        // Uses the row's name instead of the table's caption, so a row that already existed keeps
        // its own label.
        row->treeItem = m_tree.InsertItem(row->name, image, parent);
    }
    // Null when the row has no line and no parent was given to insert one under.
    return row->treeItem;
}

// Counts direct children, or all descendants when recursive is set. An item with two children that
// have three each gives 2 or 8.
int CTreeBuilder::CountChildItems(HTREEITEM item, int recursive) const {
    if (m_tree.ItemHasChildren(item) == 0) {
        return 0;
    }
    int count = 0;
    for (HTREEITEM child = m_tree.GetChildItem(item); child != nullptr;
         child = m_tree.GetNextSiblingItem(child)) {
        count += 1 + (recursive != 0 ? CountChildItems(child, 1) : 0);
    }
    return count;
}

void CTreeBuilder::RemoveClassItems(int monitor, int device, int classCode) {
    CMonitorTreeItemList* list = FindRowList(monitor);
    if (list == nullptr) {
        return;
    }
    // A row made from a saved label that no tick has taken over yet stays: its sensor may
    // turn valid only after the first pass (the loads come with the first refresh), and the
    // rebuild that its arrival causes must not take its label.
    std::vector<CTreeItem*> built;
    // The rows are collected first and removed afterwards, so the list does not change under the
    // iterator.
    CTListIterator<CTreeItem> walk(list->rows);
    for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
        // Group rows have sensor -1 and are passed over, so the class or device line stays and the
        // new sensor lines can go under it.
        if (row->device == device && (row->classWord & SENSOR_CLASS_MASK) == classCode && row->sensor != -1 &&
            !IsWaitingLabel(row)) {
            built.push_back(row);
        }
    }
    for (CTreeItem* row : built) {
        // The icon and the line are reached through the row, so both have to go before the row is
        // deleted.
        if (row->trayIcon != nullptr) {
            DeleteTrayIcon(row->trayIcon);
        }
        if (row->treeItem != nullptr) {
            m_tree.DeleteItem(row->treeItem);
        }
        list->rows->Remove(row);
        delete row;
    }
}

void CTreeBuilder::RemoveMonitorItems(CMonitor* monitor) {
    CTList<CMonitor>* monitors = m_host.GetMonitorList();
    CTListIterator<CMonitor> listed(monitors);
    // The pointer is only compared until it turns up in the list. A monitor that has left the list
    // may already be deleted, so none of its fields may be read before this check.
    CMonitor* each = listed.GetFirst();
    while (each != nullptr && each != monitor) {
        each = listed.GetNext();
    }
    if (each == nullptr) {
        return;
    }
    // Read now, because the monitor itself may be deleted before the function ends.
    const int m = monitor->listIndex;
    CMonitorTreeItemList* list = FindRowList(m);
    if (list == nullptr) {
        return;
    }
    CTListIterator<CTreeItem> walk(list->rows);
    for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
        // A group's line takes its descendants' lines with it; their handles then reach nothing.
        if (row->sensor == -1) {
            m_tree.DeleteItem(row->treeItem);
        }
        if (row->trayIcon != nullptr) {
            DeleteTrayIcon(row->trayIcon);
            // The row lives on until its list is deleted below, so it must not keep a pointer to
            // the deleted icon.
            row->trayIcon = nullptr;
        }
    }
    // Only a removal takes the machine's own row and the monitor as well. Otherwise the monitor
    // stays listed, and the next tick that gets the mutex makes a new row list for it, which
    // starts with a first pass again.
    if (list->removal != 0) {
        if (CTreeItem* monitorRow = FindRow(m, -1, -1, -1, ROW_KIND_GROUP)) {
            monitorRows->Remove(monitorRow);
            m_tree.DeleteItem(monitorRow->treeItem);
            delete monitorRow;
        }
        monitors->Remove(monitor);
        delete monitor;
    }
    rowLists->Remove(list);
    // The list's destructor deletes the rows, whose lines and icons were dealt with above.
    delete list;
}

void CTreeBuilder::CheckAutoSave() {
    if (m_host.IsRecording() == 0) {
        return;
    }
    const int samples = m_host.GetSettings().autoSaveSamples;
    CTListIterator<CMonitorTreeItemList> lists(rowLists);
    for (CMonitorTreeItemList* list = lists.GetFirst(); list != nullptr; list = lists.GetNext()) {
        CTListIterator<CTreeItem> walk(list->rows);
        for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
            // The first row whose graph has reached the sample limit is enough to restart the
            // recording as a whole.
            if (row->graphPoints != nullptr && row->graphPoints->GetCount() >= samples) {
                m_host.StopRecording();
                Sleep(AUTO_SAVE_PAUSE_MS);
                m_host.StartRecording();
                // Ends the walk after one restart; going on could restart again for each further
                // full row.
                return;
            }
        }
    }
}

// Drops the rows before the lines whose handles they hold. The following tick creates empty lists,
// so each machine goes through a first pass again.
void CTreeBuilder::Reset() {
    DeleteRowsAndIcons();
    m_tree.DeleteAllItems();
}

CMonitorTreeItemList* CTreeBuilder::FindRowList(int monitor) const {
    CTListIterator<CMonitorTreeItemList> lists(rowLists);
    for (CMonitorTreeItemList* list = lists.GetFirst(); list != nullptr; list = lists.GetNext()) {
        if (list->monitor == monitor) {
            return list;
        }
    }
    return nullptr;
}

CTreeItem* CTreeBuilder::FindRow(int monitor, int device, int sensor, int classWord, int kind) const {
    // Rows of the machines themselves live in monitorRows and are matched by monitor alone; sensor
    // and kind play no part here.
    if (device == -1 && classWord == -1) {
        CTListIterator<CTreeItem> walk(monitorRows);
        for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
            if (row->monitor == monitor) {
                return row;
            }
        }
        return nullptr;
    }
    const CMonitorTreeItemList* list = FindRowList(monitor);
    CTListIterator<CTreeItem> walk(list != nullptr ? list->rows : nullptr);
    for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
        // The class is compared under the mask, so a plain class code finds a row that was filed
        // with a sensor's full class word. The kind keeps group rows and sensor rows apart.
        if (row->monitor == monitor && row->device == device && row->sensor == sensor &&
            (row->classWord & SENSOR_CLASS_MASK) == (classWord & SENSOR_CLASS_MASK) && KindOf(row) == kind) {
            return row;
        }
    }
    return nullptr;
}

CTreeItem* CTreeBuilder::FindRowByItem(HTREEITEM item) const {
    // Null is ruled out first, because rows without a line hold a null handle and would match it.
    return item != nullptr ? FindRowIf([item](const CTreeItem* row) { return row->treeItem == item; })
                           : nullptr;
}

// Accepts null, so callers can pass on the result of a lookup unchecked. It only opens lines and
// never closes one.
void CTreeBuilder::ExpandFlagged(CTreeItem* row) {
    if (row != nullptr && (row->flags & ROW_FLAG_EXPANDED) != 0) {
        m_tree.Expand(row->treeItem, TVE_EXPAND);
    }
}

// Takes the icon out of the notification area and out of the list before deleting it. The row's
// pointer is left as it was, so a caller must clear it or delete the row, as the two callers here
// do.
void CTreeBuilder::DeleteTrayIcon(CTrayIcon* icon) {
    icon->Delete();
    if (trayIcons != nullptr) {
        trayIcons->Remove(icon);
    }
    delete icon;
}

void CTreeBuilder::DeleteRowsAndIcons() {
    if (monitorRows != nullptr) {
        monitorRows->DeleteAll();
        delete monitorRows;
        monitorRows = nullptr;
    }
    if (rowLists != nullptr) {
        rowLists->DeleteAll();
        delete rowLists;
        rowLists = nullptr;
    }
    if (trayIcons != nullptr) {
        CTListIterator<CTrayIcon> icons(trayIcons);
        for (CTrayIcon* icon = icons.GetFirst(); icon != nullptr; icon = icons.GetNext()) {
            // Each icon is withdrawn from the shell before the objects are deleted, since
            // CTrayIcon's own destructor makes no such request.
            icon->Delete();
        }
        trayIcons->DeleteAll();
        delete trayIcons;
        // As with the two lists above, null marks the list as gone; DeleteTrayIcon checks for it
        // before removing an icon.
        trayIcons = nullptr;
    }
}
