#include "sdk/hardware_monitors/chips/acpi_thermal_zones.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/hw/sim/acpi_namespace.h"
#include "sdk/core/device.h"
#include "sdk/core/sensor.h"
#include "sdk/firmware/acpi_interface.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

// The temperatures a simulated PC's firmware publishes in its namespace: thermal zones,
// embedded-controller objects and the object that also gives a fan speed. The conversions
// are those the kernel's ACPI thermal driver applies to "_TMP" (tenths of a kelvin, 273.2 K
// as 0 degrees).
namespace {

using platform::hw::sim::AcpiInteger;
using platform::hw::sim::AcpiString;

class ACPIThermalZonesTest : public SimSdkTest {
protected:
    void SetUp() override {
        SimSdkTest::SetUp();
        ASSERT_EQ(sdk->CreateACPIInterface(-1, -1, 0x7FFFFFFF), 1);
        acpi = sdk->acpiInterface;
    }
    // "NAME=value" for every valid sensor of the class, in list order, with its index.
    static std::vector<std::string> Shown(const CHardwareMonitor& monitor, int classCode) {
        std::vector<std::string> shown;
        CTListIterator<CSensor> iterator(monitor.GetSensorList(classCode));
        for (CSensor* sensor = iterator.GetFirst(); sensor != nullptr; sensor = iterator.GetNext()) {
            char text[320];
            if (sensor->IsValid()) {
                std::snprintf(text, sizeof text, "%s#%d=%.1f", sensor->name, sensor->id & 0xFFF,
                              sensor->value);
            } else {
                std::snprintf(text, sizeof text, "%s#%d unset", sensor->name, sensor->id & 0xFFF);
            }
            shown.push_back(text);
        }
        return shown;
    }

    CACPIInterface* acpi = nullptr;
};

TEST_F(ACPIThermalZonesTest, ReadingsAreTenthsOfAKelvinOrDegreesAndNothingBetween) {
    struct stCase {
        const char* why;
        platform::hw::stAcpiArgument result;
        std::string shown;
    };
    const stCase cases[] = {
        {"3032 is 303.2 K", AcpiInteger(3032), "THRM#0=30.0"},
        {"2732 is neither", AcpiInteger(2732), "THRM#0 unset"},
        {"2733 is just above freezing", AcpiInteger(2733), "THRM#0=0.1"},
        {"45 is degrees", AcpiInteger(45), "THRM#0=45.0"},
        {"198 is degrees", AcpiInteger(198), "THRM#0=198.0"},
        {"199 is neither", AcpiInteger(199), "THRM#0 unset"},
        {"a text is no reading", AcpiString("3032"), "THRM#0 unset"},
    };
    for (const stCase& test : cases) {
        SCOPED_TRACE(test.why);
        pc.Namespace().AddMethod("\\_TZ_.THRM._TMP", {test.result});
        CACPIHardwareMonitor monitor(acpi);
        ASSERT_EQ(monitor.CreateSensors(), 1);
        EXPECT_EQ(monitor.Update(), 1);
        EXPECT_EQ(Shown(monitor, SENSOR_CLASS_TEMPERATURE), std::vector<std::string>{test.shown});
    }
}

TEST_F(ACPIThermalZonesTest, ZonesComeFirstAndObjectsTakeTheZoneCountAsIndex) {
    pc.Namespace()
        .AddMethod("\\_TZ_.TZ01._TMP", {AcpiInteger(3032)})
        .AddMethod("\\_TZ_.TZ02._TMP", {AcpiInteger(3132)})
        .AddNode("\\_TZ_.FAN0")
        .AddMethod("\\_SB_.PCI0.LPCB.EC0_.CUTP", {AcpiInteger(52)})
        .AddMethod("\\_SB_.PCI0.LPCB.EC0_.PANT", {AcpiInteger(31)})
        .AddMethod("\\_SB_.PCI0.LPCB.H8EC.GTMP", {AcpiInteger(61)});
    CACPIHardwareMonitor monitor(acpi);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    EXPECT_EQ(
        Shown(monitor, SENSOR_CLASS_TEMPERATURE),
        (std::vector<std::string>{"TZ01#0=30.0", "TZ02#1=40.0", "GTMP#2=61.0", "CPU#2=52.0", "Pant#2=31.0"}));
    EXPECT_STREQ(monitor.name, "ACPI");
    EXPECT_EQ(monitor.pollDivider, 3);
}

TEST_F(ACPIThermalZonesTest, CombinedObjectGivesAFanAndATemperatureWithoutValue) {
    pc.Namespace().AddMethod("\\_TZ_.TZ00._TMP", {AcpiInteger(3032)});
    pc.Namespace().AddMethod("\\_SB_.ATKD.TMPR", {AcpiInteger(35u << 16 | 0x1234)});
    CACPIHardwareMonitor monitor(acpi);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    EXPECT_EQ(Shown(monitor, SENSOR_CLASS_FAN), std::vector<std::string>{"CPU#1=3500.0"});
    EXPECT_EQ(Shown(monitor, SENSOR_CLASS_TEMPERATURE),
              (std::vector<std::string>{"TZ00#0=30.0", "CPU#1 unset"}));
}

// A zone that stops answering keeps its last value, and the others go on.
TEST_F(ACPIThermalZonesTest, FailingZonesKeepTheirValueAndTheScanRunsOnce) {
    pc.Namespace().AddMethod("\\_TZ_.TZ01._TMP", {AcpiInteger(3032)}).AddNode("\\_TZ_.TZ02._TMP");
    CACPIHardwareMonitor monitor(acpi);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    EXPECT_EQ(Shown(monitor, SENSOR_CLASS_TEMPERATURE),
              (std::vector<std::string>{"TZ01#0=30.0", "TZ02#1 unset"}));
    pc.Namespace()
        .AddMethod("\\_TZ_.TZ01._TMP", {AcpiString("gone")})
        .AddMethod("\\_TZ_.TZ02._TMP", {AcpiInteger(3232)});
    pc.Namespace().AddMethod("\\_TZ_.TZ03._TMP", {AcpiInteger(3032)});
    EXPECT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    EXPECT_EQ(Shown(monitor, SENSOR_CLASS_TEMPERATURE),
              (std::vector<std::string>{"TZ01#0=30.0", "TZ02#1=50.0"}));
}

TEST_F(ACPIThermalZonesTest, DetectorKeepsTheMonitorOnTheMainboardOnlyWhenItFoundSomething) {
    CHardwareMonitorInterface empty(-1, -1, 0);
    EXPECT_EQ(empty.DetectMonitors(), 1);
    EXPECT_EQ(empty.monitors->GetCount(), 0);

    auto* board = new CMainboard("Mainboard");
    sdk->SetMainboard(board);
    pc.Namespace().AddMethod("\\_TZ_.TZ01._TMP", {AcpiInteger(3032)});
    CHardwareMonitorInterface found(-1, -1, 0);
    found.DetectMonitors();
    ASSERT_EQ(found.monitors->GetCount(), 1);
    CHardwareMonitor* monitor = CTListIterator<CHardwareMonitor>(found.monitors).GetFirst();
    EXPECT_EQ(monitor->kind, SOURCE_KIND_ACPI);
    EXPECT_EQ(monitor->owningDevice, board);
    EXPECT_EQ(board->GetSensorCount(SENSOR_CLASS_TEMPERATURE), 0) << "no reading before the first update";
    monitor->Update();
    EXPECT_EQ(board->GetSensorCount(SENSOR_CLASS_TEMPERATURE), 1);
}

TEST_F(ACPIThermalZonesTest, WithoutDriverOrInterfaceNothingIsMade) {
    pc.Namespace().AddMethod("\\_TZ_.TZ01._TMP", {AcpiInteger(3032)});
    sdk->SetDriver(nullptr);
    CACPIHardwareMonitor monitor(acpi);
    EXPECT_EQ(monitor.CreateSensors(), 0);
    CACPIHardwareMonitor none(nullptr);
    EXPECT_EQ(none.CreateSensors(), 0);
}

}  // namespace
