#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/tree_ctrl.h"
#include "sdk/core/list.h"

class CTrayIcon;

constexpr int TREE_ITEM_NAME_SIZE = 512;

constexpr uint32_t ROW_KIND_MASK = 0xFFFF;
constexpr uint32_t ROW_KIND_SENSOR = 0;
constexpr uint32_t ROW_KIND_GROUP = 1;
// Expanded when the builders show the node on its machine's first pass.
constexpr uint32_t ROW_FLAG_EXPANDED = 0x10000;
// Drawn on the button-face background.
constexpr uint32_t ROW_FLAG_SHADED = 0x20000;
constexpr uint32_t ROW_FLAG_HIGHLIGHT = 0x40000;

constexpr int TEMPERATURE_UNIT_CELSIUS = 1;
constexpr int TEMPERATURE_UNIT_FAHRENHEIT = 2;

// "TEMPUNIT" as the rows read it whenever they format a temperature. The tree builders set it
// from the setting on every tick; Celsius until then. GUI thread only.
void SetRowTemperatureUnit(int unit);
int GetRowTemperatureUnit();

// One point of a recorded curve: seconds since the recording started, and the value.
class C2DPoint {
public:
    C2DPoint(float x, float y) : x(x), y(y) {}

    float x;
    float y;
};

// One line of the sensor tree: a machine, a device, a sensor-class node (all group rows,
// kind ROW_KIND_GROUP) or a sensor (CTreeItem2). A row only points to its tray icon and
// its tree line; whoever deletes the row looks after both.
class CTreeItem {
public:
    CTreeItem(const char16_t* name, int monitor, int device, int sensor, int classWord, HTREEITEM item);
    CTreeItem(const CTreeItem&) = delete;
    CTreeItem& operator=(const CTreeItem&) = delete;
    virtual ~CTreeItem();

    // The label, cut to TREE_ITEM_NAME_SIZE - 1 characters.
    void SetName(std::u16string_view text);

    // The row's line for a value, minimum and maximum, into out (size characters with the
    // terminator); 1 when written. Group rows have no value line.
    virtual int FormatRowText(float value, float min, float max, const char* unit, char16_t* out, int size);
    virtual void AddGraphPoint(uint32_t elapsedMs, float value);
    // Drops the recorded points; the time and value bounds start again.
    void ClearGraphPoints();
    // A null icon changes nothing.
    virtual void SetTrayIcon(CTrayIcon* icon);

    char16_t name[TREE_ITEM_NAME_SIZE];
    int monitor;
    int device;
    int sensor;
    // The sensor id of a sensor row; the class code of a class node and of a device row
    // under one; -1 otherwise.
    int classWord;
    float value = -1.0f;
    // The duty in percent the user chose for a fan or pump row.
    float pwmValue = -1.0f;
    CTrayIcon* trayIcon = nullptr;
    // Owned with its points; only sensor rows have one.
    CTList<C2DPoint>* graphPoints = nullptr;
    float minTime;
    float maxTime;
    float minValue;
    float maxValue;
    HTREEITEM treeItem;
    uint32_t flags = ROW_FLAG_EXPANDED;
};

// A sensor row: formats its line by class and unit, keeps the points of a recording and
// shows its tray icon.
class CTreeItem2 : public CTreeItem {
public:
    CTreeItem2(const char16_t* name, int monitor, int device, int sensor, int classWord);
    ~CTreeItem2() override;

    // Stores value, then writes "name<TAB>value" and, once a minimum exists, "<TAB>min<TAB>max".
    // A temperature with a "TEMPUNIT" other than Celsius or Fahrenheit leaves out unchanged (0).
    int FormatRowText(float value, float min, float max, const char* unit, char16_t* out, int size) override;
    // Appends (elapsed seconds, value) and widens the time and value bounds.
    void AddGraphPoint(uint32_t elapsedMs, float value) override;
    // Stores the icon and shows it in the notification area.
    void SetTrayIcon(CTrayIcon* icon) override;
};
