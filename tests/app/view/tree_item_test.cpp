/*
 * Pins down how rows of the sensor tree turn a reading into one tab-separated line, collect graph
 * points and hand on tray icons. CTreeItem stands for a heading, which stores its fields but
 * formats nothing and collects no points; CTreeItem2 stands for a sensor and does both. The class
 * word picks number format and unit, except that temperatures also depend on a unit setting shared
 * by the whole process, so a test that changes it must put it back. The last tests run on a tray
 * fixture that records shell requests, and they separate what a row list owns from what it merely
 * points to.
 */
#include "app/view/tree_item.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/shell/window_messages.h"
#include "app/view/monitor_tree_item_list.h"
#include "app/view/tray_icon.h"
#include "sdk/core/sensor.h"
#include "tests/app/view/tray_test_fixture.h"

namespace {

// Passed as a pair, these mean that no minimum or maximum is known, and the line then ends after
// the value instead of gaining two more columns.
constexpr float NO_MIN = SENSOR_UNSET_MIN;
constexpr float NO_MAX = SENSOR_UNSET_MAX;
// A sensor id carries a role and an index below and above its class bits.
constexpr int ROLE_AND_INDEX = 3 << 22 | 5;

// Scope guard for the process-wide unit setting. The destructor goes back to Celsius, not to the
// previous unit, so guards can't be nested usefully; the other tests count on Celsius being in
// force.
class TemperatureUnit {
public:
    explicit TemperatureUnit(int unit) { SetRowTemperatureUnit(unit); }
    ~TemperatureUnit() { SetRowTemperatureUnit(TEMPERATURE_UNIT_CELSIUS); }
};

// Formats one reading on a fresh sensor row, so no stored value carries over between cases. The
// result is checked with EXPECT because the fatal ASSERT macros can't be used in a function that
// returns a value.
std::u16string Line(int classWord, float value, float min, float max, const char* unit,
                    const char16_t* name = u"Row") {
    CTreeItem2 row(name, 0, 0, 0, classWord);
    char16_t out[512];
    EXPECT_EQ(row.FormatRowText(value, min, max, unit, out, 512), 1);
    return out;
}

TEST(TreeItemTest, ANewRowHasNoValuesBoundsIconOrPoints) {
    CTreeItem group(u"Voltages", 2, 1, -1, SENSOR_CLASS_VOLTAGE, nullptr);
    EXPECT_EQ(std::u16string(group.name), u"Voltages");
    EXPECT_EQ(group.monitor, 2);
    EXPECT_EQ(group.device, 1);
    EXPECT_EQ(group.sensor, -1);
    EXPECT_EQ(group.classWord, SENSOR_CLASS_VOLTAGE);
    EXPECT_EQ(group.value, -1.0f);
    EXPECT_EQ(group.pwmValue, -1.0f);
    EXPECT_EQ(group.trayIcon, nullptr);
    EXPECT_EQ(group.graphPoints, nullptr);
    // The bounds start inverted, lowest at 1e35 and highest at -1e35, so the first graph point
    // replaces both without a special case for an empty row.
    EXPECT_EQ(group.minTime, 1e35f);
    EXPECT_EQ(group.maxTime, -1e35f);
    EXPECT_EQ(group.minValue, 1e35f);
    EXPECT_EQ(group.maxValue, -1e35f);
    EXPECT_EQ(group.flags, ROW_FLAG_EXPANDED);
    EXPECT_EQ(group.flags & ROW_KIND_MASK, ROW_KIND_SENSOR) << "a group row gets its kind after construction";

    // A sensor row takes no list from its caller: its point list already exists, empty, after
    // construction, while the heading above has none.
    CTreeItem2 sensor(u"CPU", 0, 1, 2, SENSOR_CLASS_TEMPERATURE | ROLE_AND_INDEX);
    EXPECT_EQ(sensor.treeItem, nullptr);
    ASSERT_NE(sensor.graphPoints, nullptr);
    EXPECT_EQ(sensor.graphPoints->GetCount(), 0);
    EXPECT_EQ(sensor.flags, ROW_FLAG_EXPANDED);
}

TEST(TreeItemTest, TheNameIsPlainTextOfAtMost511Characters) {
    // 600 characters go in and 511 come out, which leaves the last place of a 512-character buffer
    // for the terminator.
    std::u16string longName(600, u'n');
    CTreeItem row(longName.c_str(), 0, -1, -1, -1, nullptr);
    EXPECT_EQ(std::u16string(row.name), std::u16string(511, u'n'));

    // A null name is accepted and gives an empty string.
    CTreeItem unnamed(nullptr, 0, -1, -1, -1, nullptr);
    EXPECT_EQ(unnamed.name[0], u'\0');

    // The name must never be used as a format string: %s and %n would then look for arguments that
    // were not passed. Here it comes out unchanged in front of the value.
    EXPECT_EQ(Line(SENSOR_CLASS_VOLTAGE, 1.0f, NO_MIN, NO_MAX, "", u"%s%n%d %%"), u"%s%n%d %%\t1.00 V");
}

// Columns are name, value, minimum and maximum. Decimals are rounded, so 45.06 gives 45.1, but
// whole-number classes drop the fraction: 1234.9 RPM gives 1234. The caller's unit matters for
// fans and power and is ignored for classes with a fixed one, such as "mV" on a voltage.
// Case-open, counter and unknown classes leave out the bounds even when given. A clock at or below
// zero reads "stopped", and a minimum of 2e8 drops both bounds while 9.9e7 is still printed.
TEST(TreeItemTest, SensorLinesByClass) {
    // The first voltage case with bounds also carries role and index bits in its class word, which
    // shows that these bits don't affect the choice of format.
    struct {
        int classWord;
        float value, min, max;
        const char* unit;
        std::u16string line;
    } cases[] = {
        {SENSOR_CLASS_VOLTAGE, 1.2345f, NO_MIN, NO_MAX, "", u"Row\t1.23 V"},
        {SENSOR_CLASS_VOLTAGE | ROLE_AND_INDEX, 1.2345f, 1.1f, 1.4f, "mV", u"Row\t1.23 V\t1.10 V\t1.40 V"},
        {SENSOR_CLASS_TEMPERATURE, 45.0f, NO_MIN, NO_MAX, "F", u"Row\t45.0 \u00B0C"},
        {SENSOR_CLASS_TEMPERATURE, 45.06f, 38.0f, 61.0f, "",
         u"Row\t45.1 \u00B0C\t38.0 \u00B0C\t61.0 \u00B0C"},
        {SENSOR_CLASS_FAN, 1234.9f, NO_MIN, NO_MAX, "RPM", u"Row\t1234 RPM"},
        {SENSOR_CLASS_FAN, 1234.9f, 1180.5f, 1650.0f, "RPM", u"Row\t1234 RPM\t1180 RPM\t1650 RPM"},
        {SENSOR_CLASS_FAN, 0.0f, NO_MIN, NO_MAX, "", u"Row\t0 "},
        {SENSOR_CLASS_CURRENT, 2.5f, 0.25f, 3.0f, "mA", u"Row\t2.50 A\t0.25 A\t3.00 A"},
        {SENSOR_CLASS_POWER, 95.5f, NO_MIN, NO_MAX, "%", u"Row\t95.50 %"},
        {SENSOR_CLASS_POWER, 95.5f, 90.0f, 99.0f, "% of TDP", u"Row\t95.50 %\t90.00 %\t99.00 %"},
        {SENSOR_CLASS_POWER, 65.8f, NO_MIN, NO_MAX, "", u"Row\t65.80 W"},
        {SENSOR_CLASS_POWER, 65.8f, 10.0f, 70.0f, "", u"Row\t65.80 W\t10.00 W\t70.00 W"},
        {SENSOR_CLASS_POWER, 1.5f, NO_MIN, NO_MAX, "\xB5W", u"Row\t1.50 \u00B5W"},
        {SENSOR_CLASS_FAN_PWM, 45.9f, NO_MIN, NO_MAX, "", u"Row\t45 %"},
        {SENSOR_CLASS_FAN_PWM, 45.9f, 20.7f, 100.0f, "", u"Row\t45 %\t20 %\t100 %"},
        {SENSOR_CLASS_PUMP_PWM, 60.0f, NO_MIN, NO_MAX, "", u"Row\t60 %"},
        {SENSOR_CLASS_WATER_LEVEL, 99.9f, NO_MIN, NO_MAX, "", u"Row\t99 %"},
        {SENSOR_CLASS_LEVEL, 12.5f, 10.0f, 80.0f, "", u"Row\t12 %\t10 %\t80 %"},
        {SENSOR_CLASS_UTILIZATION, 7.99f, NO_MIN, NO_MAX, "", u"Row\t7 %"},
        {SENSOR_CLASS_POSITION, 0.125f, NO_MIN, NO_MAX, "mm", u"Row\t0.12"},
        {SENSOR_CLASS_POSITION, 1.5f, 0.5f, 2.25f, "", u"Row\t1.50\t0.50\t2.25"},
        {SENSOR_CLASS_CAPACITY, 45000.4f, NO_MIN, NO_MAX, "Wh", u"Row\t45000 mWh"},
        {SENSOR_CLASS_CAPACITY, 45000.0f, 40000.0f, 50000.0f, "", u"Row\t45000 mWh\t40000 mWh\t50000 mWh"},
        {SENSOR_CLASS_CASE_OPEN, 0.0f, NO_MIN, NO_MAX, "", u"Row\t0"},
        {SENSOR_CLASS_CASE_OPEN, 1.0f, 0.0f, 1.0f, "", u"Row\t1"},
        {SENSOR_CLASS_CASE_OPEN, -1.0f, 0.0f, 1.0f, "", u"Row\t0"},
        {SENSOR_CLASS_CLOCK, 3600.4f, NO_MIN, NO_MAX, "kHz", u"Row\t3600 MHz"},
        {SENSOR_CLASS_CLOCK, 0.0f, NO_MIN, NO_MAX, "", u"Row\tstopped"},
        {SENSOR_CLASS_CLOCK, -1.0f, NO_MIN, NO_MAX, "", u"Row\tstopped"},
        {SENSOR_CLASS_CLOCK, 0.0f, 800.0f, 4200.0f, "", u"Row\tstopped\t800 MHz\t4200 MHz"},
        {SENSOR_CLASS_CLOCK, 3600.0f, 2e8f, 4200.0f, "", u"Row\t3600 MHz"},
        {SENSOR_CLASS_CLOCK, 3600.0f, 9.9e7f, 4200.0f, "", u"Row\t3600 MHz\t99000000 MHz\t4200 MHz"},
        {SENSOR_CLASS_BANDWIDTH, 1.5f, NO_MIN, NO_MAX, "Kbps", u"Row\t1.50 Mbps"},
        {SENSOR_CLASS_BANDWIDTH, 1.5f, 0.0f, 100.0f, "", u"Row\t1.50 Mbps\t0.00 Mbps\t100.00 Mbps"},
        {SENSOR_CLASS_PERFORMANCE, 7.9f, NO_MIN, NO_MAX, "", u"Row\t7"},
        {SENSOR_CLASS_PERFORMANCE, 7.9f, 1.2f, 9.0f, "", u"Row\t7\t1\t9"},
        {SENSOR_CLASS_COUNTER, 12.34f, 1.0f, 20.0f, "", u"Row\t12.3"},
        {0x12000, 2.25f, 1.0f, 3.0f, "x", u"Row\t2.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Line(c.classWord, c.value, c.min, c.max, c.unit), c.line)
            << std::hex << "class 0x" << c.classWord << std::dec << " value " << c.value;
    }
}

// The row labels a temperature but doesn't convert it: 113.0 stays 113.0 and just the suffix
// changes, so value and bounds must arrive in the unit that is set.
TEST(TreeItemTest, TemperaturesShowTheUnitOfTheSettingAtTheTimeOfTheCall) {
    CTreeItem2 row(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    char16_t out[512];
    {
        TemperatureUnit fahrenheit(TEMPERATURE_UNIT_FAHRENHEIT);
        ASSERT_EQ(row.FormatRowText(113.0f, NO_MIN, NO_MAX, "", out, 512), 1);
        EXPECT_EQ(std::u16string(out), u"CPU\t113.0 \u00B0F");
        ASSERT_EQ(row.FormatRowText(113.0f, 100.4f, 141.8f, "", out, 512), 1);
        EXPECT_EQ(std::u16string(out), u"CPU\t113.0 \u00B0F\t100.4 \u00B0F\t141.8 \u00B0F");
    }
    {
        // 3 matches neither known unit. The call then returns 0 and leaves the buffer alone, so a
        // caller that ignores the result would show the earlier text again.
        TemperatureUnit unknown(3);
        std::u16string before(u"previous line");
        std::copy(before.begin(), before.end() + 1, out);
        EXPECT_EQ(row.FormatRowText(50.0f, NO_MIN, NO_MAX, "", out, 512), 0);
        EXPECT_EQ(std::u16string(out), before);
        EXPECT_EQ(row.value, 50.0f) << "the value is stored all the same";

        EXPECT_EQ(Line(SENSOR_CLASS_VOLTAGE, 1.0f, NO_MIN, NO_MAX, ""), u"Row\t1.00 V")
            << "only temperatures depend on the unit";
    }
    // The guards are gone and Celsius is back. The same row object follows the change, so it can't
    // have kept the unit from its construction or an earlier call.
    ASSERT_EQ(row.FormatRowText(45.0f, NO_MIN, NO_MAX, "", out, 512), 1);
    EXPECT_EQ(std::u16string(out), u"CPU\t45.0 \u00B0C");
}

// Cutting isn't a failure: the call still returns 1. Eight places hold seven characters and the
// terminator, so "CPU VCORE" ends at "CPU VCO" and the reading itself falls away.
TEST(TreeItemTest, TheLineIsCutToTheBufferAndTheValueKept) {
    CTreeItem2 row(u"CPU VCORE", 0, 0, 0, SENSOR_CLASS_VOLTAGE);
    char16_t out[8];
    ASSERT_EQ(row.FormatRowText(1.25f, NO_MIN, NO_MAX, "", out, 8), 1);
    EXPECT_EQ(std::u16string(out), u"CPU VCO");
    EXPECT_EQ(row.value, 1.25f);

    // The unit comes in as narrow text and is widened, so the expected text needs a wide twin.
    // "Fan", tab, "1" and a space take 6 of the 511 usable characters, which leaves 505 for the
    // unit.
    std::u16string longUnit(700, u'u');
    std::string ansiUnit(700, 'u');
    CTreeItem2 fan(u"Fan", 0, 0, 0, SENSOR_CLASS_FAN);
    char16_t line[512];
    ASSERT_EQ(fan.FormatRowText(1.0f, NO_MIN, NO_MAX, ansiUnit.c_str(), line, 512), 1);
    EXPECT_EQ(std::u16string(line), u"Fan\t1 " + longUnit.substr(0, 511 - 6));
}

// Both calls can be made on a heading without checking its kind first: formatting reports 0 and
// writes nothing, and adding a point creates no list and moves no bounds.
TEST(TreeItemTest, AGroupRowHasNoValueLineNorPoints) {
    CTreeItem group(u"Fans", 0, 0, -1, SENSOR_CLASS_FAN, nullptr);
    char16_t out[16] = u"unchanged";
    EXPECT_EQ(group.FormatRowText(1.0f, 1.0f, 1.0f, "RPM", out, 16), 0);
    EXPECT_EQ(std::u16string(out), u"unchanged");
    group.AddGraphPoint(500, 1.0f);
    EXPECT_EQ(group.graphPoints, nullptr);
    EXPECT_EQ(group.minTime, 1e35f);
}

// Times are passed in milliseconds and stored as seconds, so 500 becomes 0.5. The chosen times and
// values are exact in a float, which allows comparison without a tolerance.
TEST(TreeItemTest, GraphPointsAreSecondsAndWidenTheBounds) {
    CTreeItem2 row(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    row.AddGraphPoint(500, 40.0f);
    row.AddGraphPoint(1000, 45.5f);
    row.AddGraphPoint(1500, 38.0f);

    std::vector<std::pair<float, float>> points;
    // Walking the list yields the points in the order they were added; a null pointer marks the
    // end.
    CTListIterator<C2DPoint> walk(row.graphPoints);
    for (C2DPoint* point = walk.GetFirst(); point != nullptr; point = walk.GetNext()) {
        points.emplace_back(point->x, point->y);
    }
    EXPECT_EQ(points, (std::vector<std::pair<float, float>>{{0.5f, 40.0f}, {1.0f, 45.5f}, {1.5f, 38.0f}}));
    EXPECT_EQ(row.minTime, 0.5f);
    EXPECT_EQ(row.maxTime, 1.5f);
    EXPECT_EQ(row.minValue, 38.0f);
    EXPECT_EQ(row.maxValue, 45.5f);

    // A repeated point isn't merged: the count goes from 3 to 4 while the bounds stay as they
    // were.
    row.AddGraphPoint(1000, 45.5f);
    EXPECT_EQ(row.graphPoints->GetCount(), 4);
    EXPECT_EQ(row.maxValue, 45.5f);

    // The largest 32-bit count becomes about 4294967.3 seconds, stored as the nearest float,
    // 4294967.5. Read as signed it would be -0.001, and the maximum would stay at 1.5.
    row.AddGraphPoint(0xFFFFFFFFu, 1.0f);
    EXPECT_EQ(row.maxTime, static_cast<float>(4294967295u / 1000.0)) << "an unsigned count, never negative";
}

using TrayRowTest = TrayTest;

TEST_F(TrayRowTest, ASensorRowShowsItsIconOnceAGroupRowOnlyKeepsIt) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    CTreeItem2 row(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    // Null on a row without an icon must not reach the shell, which the empty request record
    // confirms.
    row.SetTrayIcon(nullptr);
    EXPECT_EQ(row.trayIcon, nullptr);
    EXPECT_TRUE(shell.requests.empty());

    // Setting the same icon twice leads to a single NIM_ADD, so repeating the call doesn't add a
    // second tray entry.
    row.SetTrayIcon(&icon);
    row.SetTrayIcon(&icon);
    EXPECT_EQ(row.trayIcon, &icon);
    EXPECT_EQ(icon.IsShown(), 1);
    EXPECT_EQ(shell.CountRequests(NIM_ADD), 1);

    CTrayIcon other(1, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    row.SetTrayIcon(nullptr);
    EXPECT_EQ(row.trayIcon, &icon) << "a null icon changes nothing";

    // A heading stores the pointer but doesn't show the icon, so code that gives an icon to a
    // heading can't expect it to appear in the tray.
    CTreeItem group(u"Temperatures", 0, 0, -1, SENSOR_CLASS_TEMPERATURE, nullptr);
    group.SetTrayIcon(&other);
    EXPECT_EQ(group.trayIcon, &other);
    EXPECT_EQ(other.IsShown(), 0);
    icon.Delete();
}

// The icon is declared outside the inner block so that it is still there once the list has been
// destroyed. Rows made with new pass to the list and must not be deleted by the caller.
TEST_F(TrayRowTest, ARowListOwnsItsRowsAndPointsButNotTheirIcons) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    {
        CMonitorTreeItemList list(3);
        EXPECT_EQ(list.monitor, 3);
        EXPECT_EQ(list.firstPass, 1);
        EXPECT_EQ(list.removal, 0);
        ASSERT_NE(list.rows, nullptr);
        EXPECT_EQ(list.rows->GetCount(), 0);

        auto* sensor = new CTreeItem2(u"CPU", 3, 0, 0, SENSOR_CLASS_TEMPERATURE | ROLE_AND_INDEX);
        sensor->AddGraphPoint(500, 40.0f);
        sensor->SetTrayIcon(&icon);
        list.rows->AddTail(new CTreeItem(u"Mainboard", 3, 0, -1, -1, nullptr));
        list.rows->AddTail(new CTreeItem(u"Temperatures", 3, 0, -1, SENSOR_CLASS_TEMPERATURE, nullptr));
        list.rows->AddTail(sensor);
        list.rows->AddTail(new CTreeItem2(u"System", 3, 0, 1, SENSOR_CLASS_TEMPERATURE));
        list.rows->AddTail(new CTreeItem2(u"Core 0", 3, 0, 0, SENSOR_CLASS_CLOCK));
        list.rows->AddTail(new CTreeItem2(u"GPU", 3, 1, 0, SENSOR_CLASS_TEMPERATURE));

        // CPU and System count for device 0. The Temperatures heading has the same device and
        // class but sensor -1 and is left out, GPU belongs to device 1, and CPU's role and index
        // bits don't stop its class from matching.
        EXPECT_EQ(list.CountSensorRows(0, SENSOR_CLASS_TEMPERATURE), 2);
        EXPECT_EQ(list.CountSensorRows(0, SENSOR_CLASS_CLOCK), 1);
        EXPECT_EQ(list.CountSensorRows(1, SENSOR_CLASS_TEMPERATURE), 1);
        EXPECT_EQ(list.CountSensorRows(0, SENSOR_CLASS_FAN), 0);
        // A device with no rows gives 0, not an error.
        EXPECT_EQ(list.CountSensorRows(2, SENSOR_CLASS_TEMPERATURE), 0);
    }
    EXPECT_EQ(icon.IsShown(), 1) << "the icon outlives the rows";
    // Taking a new value and being deleted both succeed after the row that pointed to the icon is
    // gone, so removing the icon stays the job of its owner.
    EXPECT_EQ(icon.SetValue(41.0f), 1);
    EXPECT_EQ(icon.Delete(), 1);
}

}  // namespace
