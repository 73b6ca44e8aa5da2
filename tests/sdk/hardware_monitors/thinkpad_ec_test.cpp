#include "sdk/hardware_monitors/chips/thinkpad_ec.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/embedded_controller.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"
#include "tests/sdk/mutex_holder.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
// The board key of a ThinkPad T43's baseboard.
constexpr int THINKPAD_T43 = 0x40E315;

// A ThinkPad's ACPI embedded controller with its temperatures at 0x78-0x7F and 0xC0-0xC3
// and the fan at 0x84/0x85.
class ThinkpadTest : public MonitorChipTest {
protected:
    void SetUp() override {
        MonitorChipTest::SetUp();
        ec = &sim::EmbeddedController::Attach(pc.Ports());
    }
    // thinkpad_acpi reads the same registers: 0x78-0x7F and 0xC0-0xC7 as temp1-16, the fan's
    // RPM low byte at 0x84 and high byte at 0x85.
    void LoadMap(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second, uint8_t fanLow,
                 uint8_t fanHigh) {
        for (size_t i = 0; i < first.size(); ++i) {
            ec->space[0x78 + i] = first[i];
        }
        for (size_t i = 0; i < second.size(); ++i) {
            ec->space[0xC0 + i] = second[i];
        }
        ec->space[0x84] = fanLow;
        ec->space[0x85] = fanHigh;
    }
    CHardwareMonitor* Detect(int boardKey) {
        monitors.monitors->DeleteAll();
        SetBoardKey(boardKey);
        EXPECT_EQ(monitors.DetectLaptops(), 1);
        std::vector<CHardwareMonitor*> found = DetectedMonitors();
        return found.empty() ? nullptr : found[0];
    }

    sim::EmbeddedController* ec = nullptr;
};

TEST_F(ThinkpadTest, TheTemperaturesAndFanOfTheMap) {
    LoadMap({0x34, 0x2E, 0x30, 0x3C, 0x1E, 0x80, 0x1F, 0xB2}, {0x28, 0x29, 0x2A, 0x00}, 0x10, 0x0E);
    CHardwareMonitor* monitor = Detect(THINKPAD_T43);
    ASSERT_NE(monitor, nullptr);
    EXPECT_STREQ(monitor->name, "Thinkpad Hardware Monitor");
    EXPECT_EQ(monitor->chipId, 0x10140043);
    EXPECT_EQ(monitor->pollDivider, 3);
    EXPECT_EQ(monitor->owningDevice, sdk->mainboard);
    ASSERT_EQ(monitor->Update(), 1);
    const stExpectedSensor expected[] = {
        {F, 0, "FANIN0", 3600.0f}, {T, 0, "CPU", 52.0f}, {T, 1, "APS", 46.0f},
        {T, 2, "PCM", 48.0f},      {T, 3, "GPU", 60.0f}, {T, 4, "BAT", 30.0f},
        {T, 8, "BUS", 40.0f},      {T, 9, "PCI", 41.0f}, {T, 10, "PWR", 42.0f},
    };
    ExpectSensors(*monitor, expected);
    EXPECT_EQ(Find(*monitor, T, 0)->id >> SENSOR_ROLE_SHIFT, SENSOR_ROLE_CPU_TEMPERATURE);
    EXPECT_EQ(Find(*monitor, T, 1)->id >> SENSOR_ROLE_SHIFT, 0);
    for (int channel : {5, 6, 7, 11}) {
        EXPECT_EQ(Find(*monitor, T, channel), nullptr) << "the run ended before channel " << channel;
    }
    EXPECT_EQ(monitor->GetSensorList(-1)->count, 9);
}

// A run of registers ends at the first byte that is no temperature; the second run is still
// probed. The 7-bit formula shows 0xB2 as 50 degrees.
TEST_F(ThinkpadTest, EachRunEndsAtItsFirstMissingSensor) {
    LoadMap({0xB2, 0x30, 0x80, 0x31, 0x32, 0x33, 0x34, 0x35}, {0xFF, 0x28}, 0x00, 0x00);
    CHardwareMonitor* monitor = Detect(THINKPAD_T43);
    ASSERT_NE(monitor, nullptr);
    monitor->Update();
    const stExpectedSensor expected[] = {{T, 0, "CPU", 50.0f}, {T, 1, "APS", 48.0f}, {F, 0, "FANIN0", 0.0f}};
    ExpectSensors(*monitor, expected);
    EXPECT_EQ(monitor->GetSensorList(-1)->count, 3) << "channels 2-7 and 8-11 have none";
    EXPECT_EQ(std::count(ec->answered.begin(), ec->answered.end(), 0xC0), 2) << "the second run was probed";
}

TEST_F(ThinkpadTest, OnlyAnsweringControllersOnListedBoardsKeepTheMonitor) {
    LoadMap({0x00}, {0x80}, 0x00, 0x00);
    ec->answerPolls = sim::EmbeddedController::NEVER;
    EXPECT_EQ(Detect(THINKPAD_T43), nullptr) << "nothing answers: the monitor is deleted";
    ec->answerPolls = 0;
    CHardwareMonitor* fanOnly = Detect(THINKPAD_T43);
    ASSERT_NE(fanOnly, nullptr) << "the fan alone keeps it";
    EXPECT_EQ(fanOnly->GetSensorList(-1)->count, 1);
    EXPECT_EQ(fanOnly->CreateSensors(), 1) << "made once";
    for (int boardKey : {0x33190, 0x4A0067, 0x4486C7}) {
        EXPECT_NE(Detect(boardKey), nullptr) << std::hex << boardKey;
    }
    ec->answered.clear();
    EXPECT_EQ(Detect(0x40E316), nullptr);
    sdk->mainboard = nullptr;
    EXPECT_EQ(monitors.DetectLaptops(), 1);
    EXPECT_TRUE(ec->answered.empty()) << "no controller traffic off the list";
}

// A stable read that fails, or a controller that stops answering, keeps the last input; the
// failed stable read costs its 50 ms.
TEST_F(ThinkpadTest, UnstableAndFailedReadsKeepTheInput) {
    LoadMap({0x34}, {}, 0x10, 0x0E);
    CHardwareMonitor* monitor = Detect(THINKPAD_T43);
    ASSERT_NE(monitor, nullptr);
    monitor->Update();
    ec->space[0x78] = 0x40;
    ec->space[0x84] = 0x20;
    // The data port's third access sends 0x84 for the second read; a floating bus loses it,
    // and no answer comes.
    pc.InjectPortFault(0x62, 0x62, {sim::FAULT_ALL_ONES, 1, 2, 0});
    const uint64_t start = NowMilliseconds();
    EXPECT_EQ(monitor->Update(), 1);
    EXPECT_GE(NowMilliseconds() - start, 50u) << "the unstable read's pause";
    EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 3600.0f) << "0x84 read once only";
    EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 64.0f);
    ec->answerPolls = sim::EmbeddedController::NEVER;
    EXPECT_EQ(monitor->Update(), 1);
    EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 64.0f);
    EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 3600.0f);
    ec->answerPolls = 0;
    ec->space[0x78] = 0x80;
    monitor->Update();
    EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 64.0f) << "0x80 is no reading";
    EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 0x0E20) << "the fan reads again";
    ec->space[0x84] = 0xFF;
    ec->space[0x85] = 0xFF;
    monitor->Update();
    EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 0x0E20) << "all ones is no speed";
}

// A pass holds the controller ports' mutex, which every user of the ports takes, and the
// ThinkPad controller's own.
TEST_F(ThinkpadTest, APassHoldsBothControllerMutexes) {
    LoadMap({0x34}, {}, 0x10, 0x0E);
    CHardwareMonitor* monitor = Detect(THINKPAD_T43);
    ASSERT_NE(monitor, nullptr);
    for (const char* name : {"Global\\Access_EC", "Global\\Access_Thinkpad_EC"}) {
        SCOPED_TRACE(name);
        MutexHolder holder(name, false);
        ASSERT_TRUE(holder.locked);
        ec->answered.clear();
        EXPECT_EQ(monitor->Update(), 0);
        EXPECT_TRUE(ec->answered.empty());
    }
    EXPECT_EQ(monitor->Update(), 1);
}

}  // namespace
