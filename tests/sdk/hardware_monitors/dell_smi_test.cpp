#include "sdk/hardware_monitors/chips/dell_smi.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/sim/smi_handlers.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
constexpr int PWM = SENSOR_CLASS_FAN_PWM;
constexpr uint32_t DELL = 0x44454C4C;
constexpr uint32_t DIAG = 0x44494147;
constexpr char DELL_VENDOR[] = "Dell Inc.";
// A listed board key.
constexpr int DELL_BOARD = 0x49FAA0;

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

// A Dell notebook whose firmware answers the diagnostics functions from its handler table:
// dell-smm-hwmon issues the same function codes and multiplies small speeds by 30 too.
class DellSmiTest : public MonitorChipTest {
protected:
    void SetUp() override {
        MonitorChipTest::SetUp();
        firmware.Install(pc);
        firmware.Answer(0xFEA3, 0, {DELL, 0, 0, DIAG});
    }
    // The structures as decoding left them, with the strings as given: the product of a
    // table that ends in a blank is trimmed on decoding, but the comparison must not rely on it.
    CHardwareMonitor* Detect(const char* vendor, int boardKey, const char* product = "Inspiron") {
        monitors.monitors->DeleteAll();
        SetBaseboard(vendor, "0XX000");
        auto* system = new CDMI_System;
        std::strncpy(system->manufacturer, "Dell Inc.", sizeof system->manufacturer - 1);
        std::strncpy(system->product, product, sizeof system->product - 1);
        sdk->dmiInterface->structures->AddTail(system);
        SetBoardKey(boardKey);
        EXPECT_EQ(monitors.DetectLaptops(), 1);
        std::vector<CHardwareMonitor*> found = DetectedMonitors();
        return found.empty() ? nullptr : found[0];
    }
    CHardwareMonitor& Made() {
        CHardwareMonitor* monitor = Detect(DELL_VENDOR, DELL_BOARD);
        EXPECT_NE(monitor, nullptr);
        EXPECT_EQ(monitor->CreateSensors(), 1);
        return *monitor;
    }

    sim::SmiHandlerTable firmware;
};

TEST_F(DellSmiTest, TheMachineAndTheFirmwaresSignatureGateTheMonitor) {
    const struct {
        const char* why;
        const char* vendor;
        int boardKey;
        const char* product;
        std::vector<uint32_t> signature;
        bool made;
    } cases[] = {
        {"listed board", DELL_VENDOR, DELL_BOARD, "Inspiron", {DELL, DIAG}, true},
        {"last listed board", DELL_VENDOR, 0x59E660, "Inspiron", {DELL, DIAG}, true},
        {"listed product", DELL_VENDOR, 0x1234, "Latitude D630", {DELL, DIAG}, true},
        {"other listed product", DELL_VENDOR, 0x1234, "MXG071", {DELL, DIAG}, true},
        {"the signature the other way round", DELL_VENDOR, DELL_BOARD, "Inspiron", {DIAG, DELL}, true},
        {"product with a trailing blank", DELL_VENDOR, 0x1234, "Latitude D630 ", {DELL, DIAG}, false},
        {"trailing blank, but a listed board", DELL_VENDOR, DELL_BOARD, "Latitude D630 ", {DELL, DIAG}, true},
        {"unlisted board and product", DELL_VENDOR, 0x1234, "Inspiron", {DELL, DIAG}, false},
        {"vendor without the blank", "Dell", DELL_BOARD, "Inspiron", {DELL, DIAG}, false},
        {"another vendor", "Hewlett-Packard", DELL_BOARD, "Inspiron", {DELL, DIAG}, false},
        {"no signature", DELL_VENDOR, DELL_BOARD, "Inspiron", {0x1234, 0x5678}, false},
        {"half a signature", DELL_VENDOR, DELL_BOARD, "Inspiron", {DELL, DELL}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        firmware.Answer(0xFEA3, 0, {test.signature[0], 0, 0, test.signature[1]});
        firmware.calls.clear();
        CHardwareMonitor* monitor = Detect(test.vendor, test.boardKey, test.product);
        ASSERT_EQ(monitor != nullptr, test.made);
        if (monitor != nullptr) {
            EXPECT_STREQ(monitor->name, "Dell Hardware Monitor");
            EXPECT_EQ(monitor->chipId, 0x10284C4C);
            EXPECT_EQ(monitor->pollDivider, 3);
            EXPECT_EQ(monitor->owningDevice, sdk->mainboard);
            EXPECT_EQ(monitor->GetSensorList(-1), nullptr) << "sensors come with CreateSensors";
        }
        const bool gated = std::string(test.why).find("signature") == std::string::npos && !test.made;
        if (gated) {
            EXPECT_TRUE(firmware.calls.empty()) << "no Dell function on a machine that is not known as one";
        }
    }
}

TEST_F(DellSmiTest, TheSecondSignatureFunctionIsTriedWhenTheFirstFails) {
    firmware.answers.clear();
    firmware.Answer(0xFFA3, 0, {DIAG, 0, 0, DELL});
    EXPECT_NE(Detect(DELL_VENDOR, DELL_BOARD), nullptr);
    EXPECT_EQ(firmware.calls, (Calls{{0xFEA3, 0}, {0xFFA3, 0}}));
    firmware.Answer(0xFEA3, 0, {0xFFFF, 0, 0, DIAG});
    firmware.answers.erase({0xFFA3, 0});
    EXPECT_EQ(Detect(DELL_VENDOR, DELL_BOARD), nullptr) << "EAX 0xFFFF: the call failed";
    sdk->SetDriver(nullptr);
    firmware.Answer(0xFEA3, 0, {DELL, 0, 0, DIAG});
    EXPECT_EQ(Detect(DELL_VENDOR, DELL_BOARD), nullptr) << "no driver";
}

TEST_F(DellSmiTest, TemperaturesSpeedsAndStatesFromTheHandlerTable) {
    const struct {
        uint32_t temperature;
        uint32_t state;
        uint32_t speed;
    } fans[] = {
        {0xABCD0037, 0x12345601, 45},  // 45 units of 30 RPM
        {0x0000002A, 0x00000002, 2400},
        {0x00000030, 0x00000000, 299},
        {0x00000000, 0x00000001, 300},
    };
    for (uint32_t channel = 0; channel < 4; ++channel) {
        firmware.AnswerEax(0x10A3, channel, fans[channel].temperature);
        firmware.AnswerEax(0x00A3, channel, fans[channel].state);
        firmware.AnswerEax(0x02A3, channel, fans[channel].speed);
    }
    CHardwareMonitor& monitor = Made();
    const stExpectedSensor expected[] = {
        {T, 0, "CPU", 55.0f},   {T, 1, "DIMM", 42.0f},     {T, 2, "Aux", 48.0f},     {T, 3, "Chipset", 0.0f},
        {F, 0, "CPU", 1350.0f}, {F, 1, "Fan 1", 2400.0f},  {F, 2, "Fan 2", 8970.0f}, {F, 3, "Fan 3", 300.0f},
        {PWM, 0, "CPU", 50.0f}, {PWM, 1, "Fan 1", 100.0f}, {PWM, 2, "Fan 2", 0.0f},  {PWM, 3, "Fan 3", 50.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 0)->raw, 0x0037) << "EAX bits 0-15";
}

TEST_F(DellSmiTest, AFunctionThatFailsLeavesItsSensors) {
    firmware.AnswerEax(0x10A3, 0, 50);
    firmware.AnswerEax(0x00A3, 0, 1);
    firmware.AnswerEax(0x02A3, 0, 2000);
    firmware.AnswerEax(0x10A3, 1, 40);
    firmware.AnswerEax(0x02A3, 1, 2500);
    CHardwareMonitor& monitor = Made();
    EXPECT_NE(Find(monitor, F, 0), nullptr);
    EXPECT_EQ(Find(monitor, F, 1), nullptr) << "a fan whose state fails has no speed";
    EXPECT_EQ(Find(monitor, PWM, 1), nullptr) << "and no state";
    EXPECT_EQ(Find(monitor, T, 2), nullptr);
    EXPECT_EQ(monitor.GetSensorList(-1)->count, 4);

    firmware.AnswerEax(0x10A3, 0, 0xFFFF);
    firmware.answers.erase({0x02A3, 0});
    firmware.AnswerEax(0x00A3, 0, 2);
    EXPECT_EQ(monitor.Update(), 1);
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, 50.0f) << "EAX 0xFFFF is a failed call";
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 2000.0f);
    EXPECT_FLOAT_EQ(Find(monitor, PWM, 0)->value, 100.0f);
    firmware.AnswerEax(0x10A3, 0, 0xFFFFFFFF);
    firmware.AnswerEax(0x02A3, 0, 0x0001FFFF);
    EXPECT_EQ(monitor.Update(), 1);
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, 50.0f) << "all ones in the low word fails the call too";
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 2000.0f);
    sdk->SetDriver(nullptr);
    EXPECT_EQ(monitor.Update(), 0);
}

TEST_F(DellSmiTest, AFanLevelFromThePercentage) {
    for (uint32_t channel = 0; channel < 4; ++channel) {
        firmware.AnswerEax(0x00A3, channel, 1);
        firmware.AnswerEax(0x02A3, channel, 2000);
    }
    CHardwareMonitor& monitor = Made();
    const struct {
        float percent;
        uint32_t level;
    } cases[] = {{20.0f, 0}, {25.0f, 1},  {60.0f, 1},  {75.0f, 2},
                 {80.0f, 2}, {100.0f, 2}, {150.0f, 2}, {-10.0f, 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.percent);
        const uint32_t argument = test.level << 8 | 2;
        firmware.AnswerEax(0x01A3, argument, 0);
        firmware.calls.clear();
        EXPECT_EQ(monitor.SetControlValue(2, PWM, test.percent), 1);
        EXPECT_EQ(firmware.calls, (Calls{{0x01A3, argument}}));
    }
    firmware.calls.clear();
    EXPECT_EQ(monitor.SetControlValue(0, F, 50.0f), 0) << "a speed sensor has no level";
    EXPECT_EQ(monitor.SetControlValue(4, PWM, 50.0f), 0) << "no fifth fan";
    EXPECT_TRUE(firmware.calls.empty());
    EXPECT_EQ(monitor.SetControlValue(3, PWM, 50.0f), 0) << "the firmware did not take the level";
    sdk->SetDriver(nullptr);
    EXPECT_EQ(monitor.SetControlValue(0, PWM, 50.0f), 0);
}

}  // namespace
