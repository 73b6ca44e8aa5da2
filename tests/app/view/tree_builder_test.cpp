#include "app/view/tree_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/window_messages.h"
#include "app/view/tray_icon.h"
#include "platform/win32_types.h"
#include "sdk/core/device.h"
#include "sdk/core/sensor.h"
#include "tests/app/scripted_monitor.h"
#include "tests/app/view/tree_builder_fixture.h"
#include "tests/lock_holder.h"

namespace {

constexpr const char* DEGREES_C = "\u00B0C";

uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t octets[4] = {a, b, c, d};
    uint32_t address = 0;
    std::memcpy(&address, octets, sizeof address);
    return address;
}

// Another thread holds the mutex for the test's scope, as the worker's refresh does.
class MutexHolder : public LockHolder {
public:
    explicit MutexHolder(CAppMutex& mutex)
        : LockHolder([&mutex] { return mutex.Wait(INFINITE) == APP_MUTEX_ACQUIRED; },
                     [&mutex] { mutex.Release(); }) {}
};

class TreeBuilderTest : public TreeBuilderFixture {
protected:
    ScriptedMonitor* AddMachine(int type = MONITOR_TYPE_LOCAL, const char* name = "ORVIK-PC",
                                uint32_t address = 0) {
        return host.Add(new ScriptedMonitor(type, name, address));
    }
    // A mainboard, a processor, a supply without valid sensors and an unnamed cooler.
    ScriptedMonitor* AddDesktop() {
        ScriptedMonitor* pc = AddMachine();
        pc->AddDevice("Mainboard", DEVICE_TYPE_MAINBOARD);
        pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "CPU VCORE", 1.2345f);
        pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "+12V", 12.1f, 12.02f, 12.19f);
        pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "System", 31.0f, 29.0f, 33.0f);
        pc->AddSensor(0, SENSOR_CLASS_COUNTER, "Errors", 3.0f);
        pc->AddSensor(0, SENSOR_CLASS_FAN, "CPU Fan", 1234.0f, SENSOR_UNSET_MIN, SENSOR_UNSET_MAX, "RPM");
        pc->AddDevice("Core i7", DEVICE_TYPE_PROCESSOR);
        pc->AddSensor(1, SENSOR_CLASS_PERFORMANCE, "Score", 99.0f);
        pc->AddSensor(1, SENSOR_CLASS_CLOCK, "Core 0 Clock", 0.0f, 800.0f, 4200.0f);
        pc->AddSensor(1, SENSOR_CLASS_UTILIZATION, "CPU Load", 12.5f);
        pc->AddDevice("Supply", DEVICE_TYPE_POWER_SUPPLY);
        pc->AddSensor(2, SENSOR_CLASS_POWER, "Output", 0.0f).valid = false;
        stScriptedDevice& cooler = pc->AddDevice("Cooler", DEVICE_TYPE_WATER_COOLER);
        cooler.named = false;
        pc->AddSensor(3, SENSOR_CLASS_TEMPERATURE, "Liquid", 28.0f);
        return pc;
    }
    void Ticks(int count) {
        for (int tick = 0; tick < count; ++tick) {
            builder.UpdateTree();
        }
    }
    CTreeItem* RowOf(const std::string& prefix) const { return builder.FindRowByItem(FindLine(prefix)); }
    // A tray icon for the row, as the view adds one.
    CTrayIcon* GiveIcon(CTreeItem* row) {
        if (builder.trayIcons == nullptr) {
            builder.trayIcons = new CTList<CTrayIcon>;
        }
        auto* icon = new CTrayIcon(builder.trayIcons->GetCount(), frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
        builder.trayIcons->AddTail(icon);
        row->SetTrayIcon(icon);
        return icon;
    }
    std::vector<float> PointsX(const CTreeItem* row) const { return Points(row, &C2DPoint::x); }
    std::vector<float> PointsY(const CTreeItem* row) const { return Points(row, &C2DPoint::y); }
    int RowCount(int monitor) const {
        const CMonitorTreeItemList* list = builder.FindRowList(monitor);
        return list != nullptr ? list->rows->GetCount() : -1;
    }

private:
    std::vector<float> Points(const CTreeItem* row, float C2DPoint::*field) const {
        std::vector<float> values;
        CTListIterator<C2DPoint> walk(row->graphPoints);
        for (C2DPoint* point = walk.GetFirst(); point != nullptr; point = walk.GetNext()) {
            values.push_back(point->*field);
        }
        return values;
    }
};

TEST_F(TreeBuilderTest, TheFirstPassByDeviceShowsEachValidClassInItsOrderExpanded) {
    AddDesktop();
    builder.UpdateTree();
    const std::string c = DEGREES_C;
    EXPECT_EQ(LinesWithImages(),
              "[1+] ORVIK-PC\n"
              "  [23+] Mainboard\n"
              "    [7+] Voltages\n"
              "      [0] CPU VCORE\t1.23 V\n"
              "      [0] +12V\t12.10 V\t12.02 V\t12.19 V\n"
              "    [10+] Temperatures\n"
              "      [0] System\t31.0 " +
                  c + "\t29.0 " + c + "\t33.0 " + c +
                  "\n"
                  "    [9+] Fans\n"
                  "      [0] CPU Fan\t1234 RPM\n"
                  "  [3+] Core i7\n"
                  "    [25+] Clocks\n"
                  "      [0] Core 0 Clock\tstopped\t800 MHz\t4200 MHz\n"
                  "    [24+] Utilizations\n"
                  "      [0] CPU Load\t12 %\n"
                  "    [28+] Performance\n"
                  "      [0] Score\t99\n"
                  "  [16+] Device 3\n"
                  "    [10+] Temperatures\n"
                  "      [0] Liquid\t28.0 " +
                  c + "\n");
    EXPECT_EQ(host.trayIconLoads, 2) << "the clock and utilization groups";
    EXPECT_EQ(builder.elapsedMs, TREE_TICK_MS);
}

TEST_F(TreeBuilderTest, TheFirstPassBySensorClassPutsDevicesUnderClassesAndLeavesPerformanceOut) {
    AddDesktop();
    host.displayMode = DISPLAY_MODE_BY_SENSOR_CLASS;
    builder.UpdateTree();
    const std::string c = DEGREES_C;
    EXPECT_EQ(LinesWithImages(),
              "[1+] ORVIK-PC\n"
              "  [7+] Voltages\n"
              "    [23+] Mainboard\n"
              "      [0] CPU VCORE\t1.23 V\n"
              "      [0] +12V\t12.10 V\t12.02 V\t12.19 V\n"
              "  [10+] Temperatures\n"
              "    [23+] Mainboard\n"
              "      [0] System\t31.0 " +
                  c + "\t29.0 " + c + "\t33.0 " + c +
                  "\n"
                  "    [16+] Device 3\n"
                  "      [0] Liquid\t28.0 " +
                  c +
                  "\n"
                  "  [9+] Fans\n"
                  "    [23+] Mainboard\n"
                  "      [0] CPU Fan\t1234 RPM\n"
                  "  [25+] Clocks\n"
                  "    [3+] Core i7\n"
                  "      [0] Core 0 Clock\tstopped\t800 MHz\t4200 MHz\n"
                  "  [24+] Utilizations\n"
                  "    [3+] Core i7\n"
                  "      [0] CPU Load\t12 %\n");
}

TEST_F(TreeBuilderTest, LaterTicksUpdateTheTextsInPlace) {
    for (int mode : {DISPLAY_MODE_BY_DEVICE, DISPLAY_MODE_BY_SENSOR_CLASS}) {
        SCOPED_TRACE(mode);
        builder.Reset();
        host.monitors.DeleteAll();
        ScriptedMonitor* pc = AddDesktop();
        host.displayMode = mode;
        builder.UpdateTree();
        HTREEITEM fan = FindLine("CPU Fan");
        const int lines = tree.GetCount();
        pc->devices[0].sensors[4].value = 1500.0f;
        pc->devices[0].sensors[4].min = 1200.0f;
        pc->devices[0].sensors[4].max = 1500.0f;
        builder.UpdateTree();
        EXPECT_EQ(tree.GetCount(), lines);
        EXPECT_EQ(Text(fan), "CPU Fan\t1500 RPM\t1200 RPM\t1500 RPM");
    }
}

TEST_F(TreeBuilderTest, NewLinesOfAGroupAreShadedInTurnStartingShaded) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    for (const char* name : {"A", "B", "C"}) {
        pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, name, 1.0f);
        pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, std::string("T") + name, 30.0f);
    }
    builder.UpdateTree();
    for (const char* name : {"A", "C", "TA", "TC"}) {
        EXPECT_NE(RowOf(std::string(name) + "\t")->flags & ROW_FLAG_SHADED, 0u) << name;
    }
    for (const char* name : {"B", "TB"}) {
        EXPECT_EQ(RowOf(std::string(name) + "\t")->flags & ROW_FLAG_SHADED, 0u) << name;
    }
    EXPECT_EQ(RowOf("Voltages")->flags & ROW_FLAG_SHADED, 0u) << "group lines are never shaded";
}

TEST_F(TreeBuilderTest, AMachineLineShowsItsAddressAndAGoneConnection) {
    struct stCase {
        int type;
        uint32_t address;
        int connected;
        const char* line;
        int image;
    };
    const stCase cases[] = {
        {MONITOR_TYPE_LOCAL, 0, 1, "HOST", 1},
        {MONITOR_TYPE_LOCAL, Ipv4(192, 168, 1, 20), 1, "HOST (192.168.1.20)", 1},
        {MONITOR_TYPE_REMOTE, Ipv4(10, 0, 0, 7), 1, "HOST (10.0.0.7)", 14},
        {MONITOR_TYPE_REMOTE, Ipv4(10, 0, 0, 7), 0, "HOST (10.0.0.7) (disconnected)", 14},
        {MONITOR_TYPE_REMOTE, 0, 1, "HOST (0.0.0.0)", 14},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.line);
        builder.Reset();
        host.monitors.DeleteAll();
        AddMachine(each.type, "HOST", each.address);
        host.connected = each.connected;
        Ticks(2);
        EXPECT_EQ(LinesWithImages(), "[" + std::to_string(each.image) + "] " + each.line + "\n");
    }
}

TEST_F(TreeBuilderTest, ACountChangeRebuildsTheGroupWithTheSensorsAtTheirNewIndexes) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 40.0f);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "System", 30.0f);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "Chipset", 50.0f);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    builder.UpdateTree();
    GiveIcon(RowOf("Chipset"));
    HTREEITEM oldFirst = FindLine("CPU");
    HTREEITEM voltage = FindLine("VCORE");
    ASSERT_EQ(shell.CountRequests(NIM_ADD), 1);

    pc->devices[0].sensors[0].valid = false;
    builder.UpdateTree();

    const std::string c = DEGREES_C;
    EXPECT_EQ(Lines(),
              "ORVIK-PC\n"
              "  Board\n"
              "    Voltages\n"
              "      VCORE\t1.20 V\n"
              "    Temperatures\n"
              "      System\t30.0 " +
                  c +
                  "\n"
                  "      Chipset\t50.0 " +
                  c + "\n")
        << "named after the sensors now at indexes 0 and 1";
    EXPECT_EQ(tree.GetItemText(oldFirst), u"") << "the old line has gone";
    EXPECT_EQ(FindLine("VCORE"), voltage) << "other groups stay";
    EXPECT_EQ(builder.trayIcons->GetCount(), 0) << "the icon went with its row";
    EXPECT_EQ(shell.CountRequests(NIM_DELETE), 1);
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_NE(RowOf("System")->flags & ROW_FLAG_SHADED, 0u);
    EXPECT_EQ(RowOf("Chipset")->flags & ROW_FLAG_SHADED, 0u);
    EXPECT_EQ(RowOf("System")->sensor, 0);
    EXPECT_EQ(tree.GetItemState(FindLine("Temperatures"), TVIS_EXPANDED), TVIS_EXPANDED);
    pc->devices[0].sensors[0].valid = true;
    builder.UpdateTree();
    EXPECT_EQ(Text(tree.GetChildItem(FindLine("Temperatures"))), "CPU\t40.0 " + c);
    EXPECT_EQ(RowCount(0), 1 + 2 + 1 + 3) << "device, two nodes, one voltage, three temperatures";
}

TEST_F(TreeBuilderTest, ACountChangeRebuildsAGroupByClassToo) {
    ScriptedMonitor* pc = AddMachine();
    host.displayMode = DISPLAY_MODE_BY_SENSOR_CLASS;
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddDevice("Card", DEVICE_TYPE_DISPLAY_ADAPTER);
    pc->AddSensor(0, SENSOR_CLASS_FAN, "Fan 1", 1000.0f);
    pc->AddSensor(1, SENSOR_CLASS_FAN, "GPU Fan", 2000.0f);
    builder.UpdateTree();
    pc->AddSensor(0, SENSOR_CLASS_FAN, "Fan 2", 1100.0f);
    builder.UpdateTree();
    EXPECT_EQ(Lines(),
              "ORVIK-PC\n"
              "  Fans\n"
              "    Board\n"
              "      Fan 1\t1000 \n"
              "      Fan 2\t1100 \n"
              "    Card\n"
              "      GPU Fan\t2000 \n");
    EXPECT_NE(RowOf("Fan 1")->flags & ROW_FLAG_SHADED, 0u) << "shading starts again";
}

TEST_F(TreeBuilderTest, AClassWhoseSensorsAllGoKeepsItsLastLines) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    stScriptedSensor& fan = pc->AddSensor(0, SENSOR_CLASS_FAN, "Fan", 900.0f, 900.0f, 900.0f, "RPM");
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    builder.UpdateTree();
    fan.valid = false;
    pc->devices[0].sensors[1].value = 1.3f;
    builder.UpdateTree();
    EXPECT_EQ(Lines(),
              "ORVIK-PC\n"
              "  Board\n"
              "    Voltages\n"
              "      VCORE\t1.30 V\n"
              "    Fans\n"
              "      Fan\t900 RPM\t900 RPM\t900 RPM\n");
}

TEST_F(TreeBuilderTest, ADeviceNoLongerListedKeepsItsLinesUntilTheMachineIsRemoved) {
    ScriptedMonitor* peer = AddMachine(MONITOR_TYPE_REMOTE, "peer", Ipv4(10, 0, 0, 7));
    peer->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    peer->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    peer->AddDevice("Drive", DEVICE_TYPE_DRIVE);
    peer->AddSensor(1, SENSOR_CLASS_TEMPERATURE, "Drive", 35.0f);
    builder.UpdateTree();
    peer->devices.pop_back();
    peer->devices[0].sensors[0].value = 1.25f;
    const int queries = peer->sensorQueries;
    builder.UpdateTree();
    EXPECT_EQ(peer->sensorQueries - queries, 1) << "the drive is not walked";
    EXPECT_EQ(Lines(),
              "peer (10.0.0.7)\n"
              "  Board\n"
              "    Voltages\n"
              "      VCORE\t1.25 V\n"
              "  Drive\n"
              "    Temperatures\n"
              "      Drive\t35.0 " +
                  std::string(DEGREES_C) + "\n");

    host.connected = 0;
    builder.RemoveMonitorItems(peer);
    EXPECT_EQ(Lines(), "peer (10.0.0.7)\n") << "without the removal flag the machine stays";
    EXPECT_EQ(builder.FindRowList(0), nullptr);
    peer->devices.clear();
    builder.UpdateTree();
    EXPECT_EQ(Lines(), "peer (10.0.0.7) (disconnected)\n");
}

TEST_F(TreeBuilderTest, RemovingAMachineTakesItsRowsLinesAndIcons) {
    AddDesktop();
    ScriptedMonitor* peer = AddMachine(MONITOR_TYPE_REMOTE, "peer", Ipv4(10, 0, 0, 7));
    peer->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    peer->AddSensor(0, SENSOR_CLASS_VOLTAGE, "Peer VCORE", 1.2f);
    peer->AddSensor(0, SENSOR_CLASS_CLOCK, "Peer Clock", 3000.0f);
    for (int mode : {DISPLAY_MODE_BY_DEVICE, DISPLAY_MODE_BY_SENSOR_CLASS}) {
        SCOPED_TRACE(mode);
        builder.Reset();
        host.displayMode = mode;
        Ticks(2);
        GiveIcon(RowOf("Peer VCORE"));
        GiveIcon(RowOf("CPU Fan"));
        const std::string localLines = Lines().substr(0, Lines().find("peer"));

        builder.RemoveMonitorItems(peer);
        EXPECT_EQ(Lines(), localLines + "peer (10.0.0.7)\n");
        EXPECT_EQ(builder.trayIcons->GetCount(), 1) << "the local machine's icon stays";
        EXPECT_EQ(shell.shown.size(), 1u);
        Ticks(1);
        EXPECT_NE(FindLine("Peer VCORE"), nullptr) << "built again from a new row list";
        EXPECT_EQ(tree.GetItemState(FindLine("Board", FindLine("peer")), TVIS_EXPANDED), TVIS_EXPANDED)
            << "as a first pass";
    }
    builder.FindRowList(peer->listIndex)->removal = 1;
    builder.RemoveMonitorItems(peer);
    EXPECT_EQ(host.monitors.GetCount(), 1) << "the machine is deleted";
    EXPECT_EQ(FindLine("peer"), nullptr);
    EXPECT_EQ(builder.monitorRows->GetCount(), 1);
    builder.RemoveMonitorItems(nullptr);
    Ticks(1);
    EXPECT_NE(FindLine("CPU Fan"), nullptr);
}

TEST_F(TreeBuilderTest, FahrenheitConvertsTheLineTheGraphTheTrayAndTheLcd) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.0f, 40.0f, 50.0f);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 45.0f);
    host.tempUnit = TEMPERATURE_UNIT_FAHRENHEIT;
    host.recording = 1;
    builder.UpdateTree();
    CTrayIcon* icon = GiveIcon(RowOf("CPU"));
    builder.UpdateTree();
    EXPECT_EQ(Text(FindLine("CPU")), "CPU\t113.0 \u00B0F\t104.0 \u00B0F\t122.0 \u00B0F");
    EXPECT_EQ(Text(FindLine("VCORE")), "VCORE\t45.00 V") << "only temperatures";
    EXPECT_EQ(PointsY(RowOf("CPU")), (std::vector<float>{113.0f, 113.0f}));
    EXPECT_EQ(std::u16string(icon->GetValueText()), u"113");
    ASSERT_EQ(host.lcd.size(), 2u);
    EXPECT_EQ(host.lcd[1].text, u"CPU: 113 \u00B0F");

    host.tempUnit = TEMPERATURE_UNIT_CELSIUS;
    builder.UpdateTree();
    EXPECT_EQ(Text(FindLine("CPU")), "CPU\t45.0 \u00B0C\t40.0 \u00B0C\t50.0 \u00B0C");
    EXPECT_EQ(host.lcd.back().text, u"CPU: 45 \u00B0C");
    EXPECT_EQ(std::u16string(icon->GetValueText()), u"45");
}

TEST_F(TreeBuilderTest, AnUnknownTemperatureUnitLeavesTheTemperatureLinesAsTheyWere) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.0f);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    builder.UpdateTree();
    host.tempUnit = 3;
    pc->devices[0].sensors[0].value = 50.0f;
    pc->devices[0].sensors[1].value = 1.3f;
    builder.UpdateTree();
    EXPECT_EQ(Text(FindLine("CPU")), "CPU\t45.0 " + std::string(DEGREES_C));
    EXPECT_EQ(Text(FindLine("VCORE")), "VCORE\t1.30 V");
}

TEST_F(TreeBuilderTest, TrayIconsShowTheValueScaledForTheirClass) {
    struct stCase {
        int classCode;
        float value;
        const char16_t* text;
    };
    const stCase cases[] = {
        {SENSOR_CLASS_FAN, 2380.0f, u"2.4"},      {SENSOR_CLASS_CAPACITY, 45000.0f, u"45"},
        {SENSOR_CLASS_CLOCK, 3600.0f, u"3.6"},    {SENSOR_CLASS_POWER, 65.8f, u"65"},
        {SENSOR_CLASS_UTILIZATION, 37.9f, u"37"}, {SENSOR_CLASS_BANDWIDTH, 12.7f, u"12"},
        {SENSOR_CLASS_PERFORMANCE, -3.7f, u"-3"}, {SENSOR_CLASS_VOLTAGE, 1.234f, u"1.2"},
        {SENSOR_CLASS_FAN_PWM, 45.5f, u"45.5"},   {SENSOR_CLASS_TEMPERATURE, 45.27f, u"45.3"},
    };
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    for (const stCase& each : cases) {
        pc->AddSensor(0, each.classCode, "Sensor", each.value);
    }
    builder.UpdateTree();
    std::vector<CTrayIcon*> icons;
    for (const stCase& each : cases) {
        CTreeItem* row = builder.FindRow(0, 0, 0, each.classCode, ROW_KIND_SENSOR);
        ASSERT_NE(row, nullptr) << each.classCode;
        icons.push_back(GiveIcon(row));
    }
    builder.UpdateTree();
    for (size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(std::u16string(icons[index]->GetValueText()), cases[index].text) << cases[index].classCode;
    }
}

TEST_F(TreeBuilderTest, TheLcdPageTakesTheFirstEightTemperaturesInTwoColumns) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    for (int index = 0; index < 9; ++index) {
        pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "T" + std::to_string(index), 20.0f + index);
    }
    builder.UpdateTree();
    const std::vector<std::pair<int, int>> expected = {{0, 10}, {80, 10}, {0, 20}, {80, 20},
                                                       {0, 30}, {80, 30}, {0, 40}, {80, 40}};
    ASSERT_EQ(host.lcd.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(host.lcd[index].x, expected[index].first) << index;
        EXPECT_EQ(host.lcd[index].y, expected[index].second) << index;
    }
    EXPECT_EQ(host.lcd[7].text, u"T7: 27 \u00B0C");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"lcd clear", "lcd update"}));

    host.g15 = 0;
    host.lcd.clear();
    host.calls.clear();
    builder.UpdateTree();
    EXPECT_TRUE(host.lcd.empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(TreeBuilderTest, TheLcdShowsTheSensorsNameWhereTheLineShowsItsLabel) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.9f);
    builder.UpdateTree();
    std::u16string label = u"My processor";
    std::copy(label.c_str(), label.c_str() + label.size() + 1, RowOf("CPU")->name);
    host.lcd.clear();
    builder.UpdateTree();
    EXPECT_EQ(Text(FindLine("My processor")), "My processor\t45.9 " + std::string(DEGREES_C));
    ASSERT_EQ(host.lcd.size(), 1u);
    EXPECT_EQ(host.lcd[0].text, u"CPU: 45 \u00B0C");
}

TEST_F(TreeBuilderTest, ABusyMutexSkipsTheTickButTheTimeGoesOn) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    host.recording = 1;
    builder.UpdateTree();
    pc->devices[0].sensors[0].value = 1.3f;
    pc->AddDevice("Late", DEVICE_TYPE_DRIVE);
    pc->AddSensor(1, SENSOR_CLASS_TEMPERATURE, "Drive", 30.0f);
    const std::string before = Lines();
    {
        MutexHolder worker(host.mutex);
        builder.UpdateTree();
    }
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(builder.elapsedMs, 2 * TREE_TICK_MS);
    builder.UpdateTree();
    EXPECT_EQ(Text(FindLine("VCORE")), "VCORE\t1.30 V");
    EXPECT_NE(FindLine("Drive"), nullptr);
    EXPECT_EQ(PointsX(RowOf("VCORE")), (std::vector<float>{0.5f, 1.5f})) << "no point for the skipped tick";
    EXPECT_EQ(host.mutex.IsHeldByCurrentThread(), 0);
}

TEST_F(TreeBuilderTest, TheElapsedTimeWrapsAsA32BitCount) {
    builder.elapsedMs = INT32_MAX - 100;
    builder.UpdateTree();
    EXPECT_EQ(builder.elapsedMs, INT32_MIN + 399);
}

TEST_F(TreeBuilderTest, AnyOtherDisplayModeChangesNothing) {
    AddDesktop();
    host.displayMode = 2;
    Ticks(2);
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(builder.elapsedMs, 0);
    EXPECT_EQ(builder.rowLists, nullptr);
}

TEST_F(TreeBuilderTest, TrayIconsReloadedDuringTheTickMayWaitForTheMutexAgain) {
    AddDesktop();
    int acquired = 0;
    host.onLoadTrayIcons = [&] {
        if (host.mutex.Wait(INFINITE) == APP_MUTEX_ACQUIRED) {
            ++acquired;
            host.mutex.Release();
        }
    };
    builder.UpdateTree();
    EXPECT_EQ(acquired, 2);
    EXPECT_EQ(host.mutex.IsHeldByCurrentThread(), 0);
}

TEST_F(TreeBuilderTest, GraphPointsAreTimedByTheElapsedTicksWhileRecording) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_FAN, "Fan", 1000.0f);
    builder.UpdateTree();
    EXPECT_TRUE(PointsX(RowOf("Fan\t")).empty()) << "not recording";
    host.recording = 1;
    builder.elapsedMs = 0;
    for (float value : {1000.0f, 1100.0f, 1100.0f}) {
        pc->devices[0].sensors[0].value = value;
        builder.UpdateTree();
    }
    const CTreeItem* fan = RowOf("Fan\t");
    EXPECT_EQ(PointsX(fan), (std::vector<float>{0.5f, 1.0f, 1.5f}));
    EXPECT_EQ(PointsY(fan), (std::vector<float>{1000.0f, 1100.0f, 1100.0f}));
    EXPECT_FLOAT_EQ(fan->minValue, 1000.0f);
    EXPECT_FLOAT_EQ(fan->maxValue, 1100.0f);
}

TEST_F(TreeBuilderTest, TheRecordingIsSavedAndRestartedWhenARowHoldsEnoughPoints) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "V1", 1.0f);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "V2", 2.0f);
    host.autoSaveSamples = 250;
    host.recording = 1;
    host.onStopRecording = [&] {
        CTListIterator<CTreeItem> walk(builder.FindRowList(0)->rows);
        for (CTreeItem* row = walk.GetFirst(); row != nullptr; row = walk.GetNext()) {
            if (row->graphPoints != nullptr) {
                row->graphPoints->DeleteAll();
            }
        }
    };
    host.onStartRecording = [&] { builder.elapsedMs = 0; };
    for (int tick = 1; tick < 250; ++tick) {
        builder.UpdateTree();
        builder.CheckAutoSave();
    }
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "stop"), 0);
    host.calls.clear();
    builder.UpdateTree();
    builder.CheckAutoSave();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"lcd clear", "lcd update", "stop", "start"}))
        << "one save although both rows are full";
    EXPECT_EQ(host.recording, 1);
    EXPECT_TRUE(PointsX(RowOf("V1")).empty());

    host.recording = 0;
    host.calls.clear();
    builder.CheckAutoSave();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(TreeBuilderTest, ARecordWhoseIdNamesAnotherClassStaysOneRow) {
    ScriptedMonitor* peer = AddMachine(MONITOR_TYPE_REMOTE, "peer", Ipv4(10, 0, 0, 7));
    peer->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    peer->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "Mislabelled", 45.0f).id = SENSOR_CLASS_VOLTAGE | 3;
    stScriptedSensor& zero = peer->AddSensor(0, SENSOR_CLASS_FAN, "", 0.0f);
    zero.id = 0;
    zero.min = 0.0f;
    zero.max = 0.0f;
    for (int mode : {DISPLAY_MODE_BY_DEVICE, DISPLAY_MODE_BY_SENSOR_CLASS}) {
        SCOPED_TRACE(mode);
        builder.Reset();
        host.displayMode = mode;
        Ticks(5);
        const int deviceRows = mode == DISPLAY_MODE_BY_DEVICE ? 1 : 2;
        EXPECT_EQ(RowCount(0), deviceRows + 2 + 2) << "device rows, two nodes, two sensors";
        EXPECT_EQ(tree.GetCount(), 1 + deviceRows + 2 + 2);
        const CTreeItem* row = RowOf("Mislabelled");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->classWord, SENSOR_CLASS_TEMPERATURE | 3) << "filed under its group";
        EXPECT_EQ(Text(row->treeItem), "Mislabelled\t45.0 " + std::string(DEGREES_C));
        EXPECT_EQ(Text(FindLine("\t")), "\t0 \t0 \t0 ") << "the zero record of a failed query";
    }
}

TEST_F(TreeBuilderTest, ASensorThatCannotBeReadKeepsItsLastText) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    stScriptedSensor& sensor = pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    builder.UpdateTree();
    sensor.answers = false;
    sensor.value = 1.5f;
    Ticks(2);
    EXPECT_EQ(Text(FindLine("VCORE")), "VCORE\t1.20 V");
}

TEST_F(TreeBuilderTest, RowsFromSavedLabelsAreTakenOverOnTheFirstPass) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.0f);
    pc->AddSensor(0, SENSOR_CLASS_TEMPERATURE, "System", 30.0f);
    builder.rowLists = new CTList<CMonitorTreeItemList>;
    builder.monitorRows = new CTList<CTreeItem>;
    auto* list = new CMonitorTreeItemList(0);
    builder.rowLists->AddTail(list);
    auto* board = new CTreeItem(u"My board", 0, 0, -1, -1, nullptr);
    board->flags = ROW_KIND_GROUP;
    list->rows->AddTail(board);
    auto* cpu = new CTreeItem(u"My CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE, nullptr);
    cpu->flags = ROW_FLAG_EXPANDED | ROW_KIND_SENSOR;
    list->rows->AddTail(cpu);
    auto* machine = new CTreeItem(u"Office", 0, -1, -1, -1, nullptr);
    machine->flags = ROW_FLAG_EXPANDED | ROW_KIND_GROUP;
    builder.monitorRows->AddTail(machine);
    CTrayIcon* icon = GiveIcon(cpu);
    EXPECT_EQ(shell.CountRequests(NIM_ADD), 0) << "a group row's icon is not shown";

    builder.UpdateTree();

    const std::string c = DEGREES_C;
    EXPECT_EQ(LinesWithImages(),
              "[1+] ORVIK-PC\n"
              "  [23] My board\n"
              "    [10+] Temperatures\n"
              "      [0] My CPU\t45.0 " +
                  c +
                  "\n"
                  "      [0] System\t30.0 " +
                  c + "\n")
        << "the machine's line shows its name; the board is saved as closed";
    const CTreeItem* taken = RowOf("My CPU");
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken->graphPoints, nullptr) << "a sensor row now";
    EXPECT_EQ(taken->classWord, SENSOR_CLASS_TEMPERATURE);
    EXPECT_EQ(taken->trayIcon, icon);
    EXPECT_EQ(icon->IsShown(), 1);
    EXPECT_EQ(std::u16string(icon->GetValueText()), u"45");
    EXPECT_EQ(RowCount(0), 4);
}

// The memory and processor loads turn valid only with the first refresh, which may come after
// the first pass: the rebuild their arrival causes keeps the labels saved for them.
TEST_F(TreeBuilderTest, ASavedLabelWaitsForASensorThatTurnsValidAfterTheFirstPass) {
    ScriptedMonitor* pc = AddMachine();
    pc->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    pc->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    pc->AddSensor(0, SENSOR_CLASS_UTILIZATION, "System Memory", 75.0f);
    pc->devices[0].sensors[1].valid = false;
    builder.rowLists = new CTList<CMonitorTreeItemList>;
    builder.monitorRows = new CTList<CTreeItem>;
    auto* list = new CMonitorTreeItemList(0);
    builder.rowLists->AddTail(list);
    auto* memory = new CTreeItem(u"Memory in use", 0, 0, 0, SENSOR_CLASS_UTILIZATION, nullptr);
    memory->flags = ROW_KIND_SENSOR;
    list->rows->AddTail(memory);
    CTrayIcon* icon = GiveIcon(memory);
    builder.UpdateTree();
    ASSERT_EQ(FindLine("Utilizations"), nullptr);

    pc->devices[0].sensors[1].valid = true;
    builder.UpdateTree();

    EXPECT_EQ(Lines(),
              "ORVIK-PC\n"
              "  Board\n"
              "    Voltages\n"
              "      VCORE\t1.20 V\n"
              "    Utilizations\n"
              "      Memory in use\t75 %\n");
    const CTreeItem* taken = RowOf("Memory in use");
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken->graphPoints, nullptr) << "a sensor row now";
    EXPECT_EQ(taken->trayIcon, icon);
    EXPECT_EQ(icon->IsShown(), 1);
}

TEST_F(TreeBuilderTest, DevicesThatAppearAfterTheFirstPassStayClosedButTheirClassesOpen) {
    ScriptedMonitor* peer = AddMachine(MONITOR_TYPE_REMOTE, "peer", Ipv4(10, 0, 0, 7));
    builder.UpdateTree();
    peer->AddDevice("Board", DEVICE_TYPE_MAINBOARD);
    peer->AddSensor(0, SENSOR_CLASS_VOLTAGE, "VCORE", 1.2f);
    builder.UpdateTree();
    EXPECT_EQ(LinesWithImages(),
              "[14] peer (10.0.0.7)\n"
              "  [23] Board\n"
              "    [7+] Voltages\n"
              "      [0] VCORE\t1.20 V\n");
}

TEST_F(TreeBuilderTest, ResetDeletesEveryRowIconAndLineAndTheNextTickIsAFirstPass) {
    AddDesktop();
    builder.UpdateTree();
    CTrayIcon* icon = GiveIcon(RowOf("CPU Fan"));
    builder.UpdateTree();
    ASSERT_EQ(icon->IsShown(), 1);
    builder.Reset();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(builder.rowLists, nullptr);
    EXPECT_EQ(builder.monitorRows, nullptr);
    EXPECT_EQ(builder.trayIcons, nullptr);
    EXPECT_TRUE(shell.shown.empty());
    host.displayMode = DISPLAY_MODE_BY_SENSOR_CLASS;
    builder.UpdateTree();
    EXPECT_EQ(tree.GetItemState(FindLine("Voltages"), TVIS_EXPANDED), TVIS_EXPANDED);
}

TEST_F(TreeBuilderTest, ChildLinesAreCountedOneLevelOrAllLevels) {
    AddDesktop();
    builder.UpdateTree();
    HTREEITEM machine = tree.GetRootItem();
    EXPECT_EQ(builder.CountChildItems(machine, 0), 3);
    EXPECT_EQ(builder.CountChildItems(machine, 1), 3 + 7 + 6 + 2);
    EXPECT_EQ(builder.CountChildItems(FindLine("CPU Fan"), 1), 0);
    EXPECT_EQ(builder.CountChildItems(nullptr, 0), 0);
}

}  // namespace
