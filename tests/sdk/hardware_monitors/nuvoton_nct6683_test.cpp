#include "sdk/hardware_monitors/chips/nuvoton_nct6683.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/hw/sim/paged_monitor.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/report_generator.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;

// An NCT6683 (Super I/O id 0xC7) behind the Winbond key, its monitor in device 0x0B at
// 0x290: the page register at the base, the index and data of the page after it.
class Nct6683Test : public MonitorChipTest {
protected:
    static constexpr uint16_t PAGE_PORT = MONITOR_BASE;

    void AddNct6683(uint16_t hostVendor = 0x8086) {
        AddMonitorChip(sim::SUPERIO_KEYS_WINBOND, 0x0B).SetId8(0xC7);
        pagedLog.SetLockWitness([this] { return IsaLockHeld(); });
        window = &pc.Ports().Add<sim::PagedMonitorWindow>(PAGE_PORT, 3, PAGE_PORT, &pagedLog);
        pc.AddPciFunction(0, 0, 0).SetId(hostVendor, 0x3E30);
        ASSERT_EQ(sdk->CreatePCIInterface(), 1);
        sdk->pciInterface->SetBusCount(1);
        sdk->pciInterface->ScanDevices();
    }
    uint8_t& Register(uint8_t registerIndex) { return window->pages[1][registerIndex]; }
    void SetFan(int n, uint16_t rpm) {
        Register(static_cast<uint8_t>(0x40 + 2 * n)) = static_cast<uint8_t>(rpm >> 8);
        Register(static_cast<uint8_t>(0x41 + 2 * n)) = static_cast<uint8_t>(rpm);
    }
    std::vector<uint8_t> PageWrites() const {
        std::vector<uint8_t> writes;
        for (const sim::stChipAccess& access : pagedLog.entries) {
            if (access.port == PAGE_PORT && access.write) {
                writes.push_back(access.value);
            }
        }
        return writes;
    }
    void Connect(Nuvoton_NCT6683_HardwareMonitor& monitor) {
        MonitorChipTest::Connect(monitor);
        pagedLog.Clear();
    }

    sim::PagedMonitorWindow* window = nullptr;
    sim::ChipAccessLog pagedLog;
};

// The Linux nct6683 driver's scales: 16 mV a count, whole degrees in the register's low
// seven bits here, and fan speeds in RPM, high byte first.
TEST_F(Nct6683Test, IntelHostReadsPage1) {
    AddNct6683();
    const uint8_t voltages[] = {0x3E, 0x3E, 0xCE, 0xCF, 0x70, 0x41, 0x32};
    for (int n = 0; n < 7; ++n) {
        Register(static_cast<uint8_t>(0x20 + 2 * n)) = voltages[n];
    }
    const uint8_t temperatures[] = {0x2D, 0x28, 0x00, 0x22, 0x30};
    for (int n = 0; n < 5; ++n) {
        Register(static_cast<uint8_t>(2 * n)) = temperatures[n];
    }
    SetFan(0, 1200);
    SetFan(1, 0x00A5);
    SetFan(2, 900);
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_STREQ(monitor.name, "Nuvoton NCT6683");
    EXPECT_EQ(monitor.chipId, 0x5000C7);
    ASSERT_NE(monitor.controllerSpace, nullptr);
    EXPECT_EQ(monitor.controllerSpace->GetBaseLow(), PAGE_PORT);
    const stExpectedSensor expected[] = {
        {V, 0, "+12V", 0.992f * 12.0f}, {V, 1, "+5V", 0.992f * 5.02f}, {V, 2, "+3.3V", 3.296f},
        {V, 3, "3VSB", 3.312f},         {V, 4, "VCCIN", 1.792f},       {V, 5, "PCH", 1.04f},
        {V, 6, "DRAM", 1.2f},           {T, 0, "CPU", 45.0f},          {T, 1, "PCH", 40.0f},
        {T, 3, "DRAM", 34.0f},          {T, 4, "VR", 48.0f},           {F, 0, "CPU", 1200.0f},
        {F, 2, "Rear", 900.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "0 is no diode";
    EXPECT_EQ(Find(monitor, F, 1), nullptr) << "0x00A5 is no fan";
    EXPECT_EQ(monitor.GetSensor(V, 5)->id, V | SENSOR_ROLE_PCH_VOLTAGE << SENSOR_ROLE_SHIFT | 5);
    EXPECT_EQ(window->page, 0xFF) << "the page is left free";
    EXPECT_TRUE(std::all_of(pagedLog.entries.begin(), pagedLog.entries.end(),
                            [](const sim::stChipAccess& access) { return access.locked; }));
    const std::vector<uint8_t> writes = PageWrites();
    ASSERT_EQ(writes.size(), 2u * 18u) << "seven voltages, five temperatures, three fan pairs";
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i], i % 2 == 0 ? 0x01 : 0xFF) << i;
    }
}

TEST_F(Nct6683Test, VoltagesOfZeroAndAllOnesAreReadings) {
    AddNct6683();
    Register(0x20) = 0x00;
    Register(0x22) = 0xFF;
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    ASSERT_NE(Find(monitor, V, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, V, 1)->input, 4.08f);
    EXPECT_EQ(Find(monitor, V, 0)->raw, 0);
}

TEST_F(Nct6683Test, FansWithoutASpeedShowZero) {
    AddNct6683();
    SetFan(0, 1500);
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    for (uint16_t stopped : {0x00A5, 0x0000, 0xFFFF}) {
        SetFan(0, 1500);
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1500.0f);
        SetFan(0, stopped);
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f) << stopped;
    }
}

// Only an Intel host is read: elsewhere the monitor has no sensors and touches no page.
TEST_F(Nct6683Test, OtherHostsAreNotRead) {
    AddNct6683(0x1022);
    Register(0x20) = 0x60;
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    EXPECT_EQ(monitor.GetSensorList(-1), nullptr);
    EXPECT_TRUE(PageWrites().empty());
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    EXPECT_EQ(report.text, "Hardware monitor\t\tNuvoton NCT6683\nHardware registers\n");
}

// The firmware keeping its page for 101 reads of the page register: the wait gives up after
// 100 tries 5 ms apart, writes no page and tries no further register in that pass.
TEST_F(Nct6683Test, APageTheFirmwareNeverFreesEndsThePass) {
    AddNct6683();
    Register(0x20) = 0x60;
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    Register(0x20) = 0x70;
    window->HoldByFirmware(0x01, 101);
    pagedLog.Clear();
    const uint64_t start = NowMilliseconds();
    monitor.Update();
    EXPECT_EQ(NowMilliseconds() - start, 500u);
    EXPECT_TRUE(PageWrites().empty());
    EXPECT_EQ(pagedLog.entries.size(), 101u);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0x60 * 0.016f * 12.0f);
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0x70 * 0.016f * 12.0f) << "the next pass reads again";
}

// A page the firmware frees within the wait is read as usual.
TEST_F(Nct6683Test, ABusyPageIsWaitedFor) {
    AddNct6683();
    Register(0x20) = 0x60;
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    window->HoldByFirmware(0x01, 40);
    monitor.CreateSensors();
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->input, 0x60 * 0.016f);
}

TEST_F(Nct6683Test, WithoutAnLpcSpaceNothingIsRead) {
    AddNct6683();
    Nuvoton_NCT6683_HardwareMonitor monitor;
    monitor.CreateSensors();
    EXPECT_EQ(monitor.controllerSpace, nullptr);
    EXPECT_EQ(monitor.GetSensorList(-1), nullptr);
    EXPECT_TRUE(pagedLog.entries.empty());
}

TEST_F(Nct6683Test, OneFaultyAccessNeverGivesASensorAWrongValue) {
    AddNct6683();
    const auto load = [&](bool after) {
        for (int n = 0; n < 7; ++n) {
            Register(static_cast<uint8_t>(0x20 + 2 * n)) = static_cast<uint8_t>((after ? 0x90 : 0x80) + n);
        }
        for (int n = 0; n < 5; ++n) {
            Register(static_cast<uint8_t>(2 * n)) = static_cast<uint8_t>((after ? 0x30 : 0x28) + n);
        }
        const uint16_t speeds[3][2] = {{1200, 1300}, {900, 0x02FF}, {1500, 0x00A5}};
        for (int n = 0; n < 3; ++n) {
            SetFan(n, speeds[n][after ? 1 : 0]);
        }
    };
    load(false);
    Nuvoton_NCT6683_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    SweepSingleFaults(monitor, {PAGE_PORT, PAGE_PORT + 2, PAGE_PORT + 2, PAGE_PORT + 2}, load);
}

}  // namespace
