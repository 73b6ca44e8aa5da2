#include "sdk/hardware_monitors/chips/ns_monitors.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;

// A PC87366 at 0x2E, open without key: its fan, voltage and temperature blocks in devices 9,
// 0x0D and 0x0E, each sixteen ports of byte registers whose register 9 selects the bank.
class Pc87366Test : public MonitorChipTest {
protected:
    static constexpr uint16_t FAN_BASE = 0x600;
    static constexpr uint16_t VOLTAGE_BASE = 0x610;
    static constexpr uint16_t TEMPERATURE_BASE = 0x620;

    void SetUp() override {
        MonitorChipTest::SetUp();
        sim::SuperIoChip& chip = AddMonitorChip(sim::SUPERIO_KEYS_NS, 0x0A).SetId8(0xE9);
        const struct {
            uint8_t device;
            uint16_t base;
            sim::BankedRegisterFile* block;
        } blocks[] = {{0x09, FAN_BASE, &fans},
                      {0x0D, VOLTAGE_BASE, &voltages},
                      {0x0E, TEMPERATURE_BASE, &temperatures}};
        for (const auto& block : blocks) {
            chip.SetDeviceBase(block.device, block.base);
            block.block->SetBankField(0x09, 0x0F, 0);
            block.block->select = 0x00;
            pc.Ports().Add<sim::DirectWindow>(block.base, 16, *block.block, block.base);
        }
    }
    NS_PC87366_HardwareMonitor& Detected() {
        EXPECT_EQ(monitors.Init(), 1);
        std::vector<CHardwareMonitor*> found = DetectedMonitors();
        EXPECT_EQ(found.size(), 1u);
        auto* monitor = dynamic_cast<NS_PC87366_HardwareMonitor*>(found.at(0));
        EXPECT_NE(monitor, nullptr);
        return *monitor;
    }
    void SetVoltage(int input, uint8_t value) { voltages.banks[input][0x0B] = value; }
    void SetTemperature(int input, uint8_t value) { temperatures.banks[input][0x0B] = value; }
    void SetFan(int input, uint8_t count, uint8_t status) {
        fans.banks[0][0x07 + 3 * input] = count;
        fans.banks[0][0x08 + 3 * input] = status;
    }

    sim::BankedRegisterFile fans;
    sim::BankedRegisterFile voltages;
    sim::BankedRegisterFile temperatures;
};

// The kernel's pc87360 reads the same: each voltage and temperature in its own bank at 0x0B,
// voltages at vref / 256 a count (vref 3.025 V), signed degrees, fans at 0x07 + 3k as
// 480000 / (count x divisor) with the divisor 1 << bits 5-6 of the status after the count.
TEST_F(Pc87366Test, TheProbeMakesItOnItsThreeBlocksAndItReadsThemByBank) {
    const uint8_t readings[] = {0x80, 0xC6, 0xA6, 0xD2, 0x7F, 0x98, 0x70, 0xC0, 0xB0, 0x00, 0x90};
    for (int i = 0; i < 11; ++i) {
        SetVoltage(i, readings[i]);
    }
    SetTemperature(0, 0x2D);
    SetTemperature(1, 0x7F);
    SetTemperature(2, 0xF6);
    SetFan(0, 0x60, 0x40);
    SetFan(1, 0x30, 0x20);
    SetFan(2, 0xFF, 0x00);
    NS_PC87366_HardwareMonitor& monitor = Detected();
    EXPECT_STREQ(monitor.name, "NS PC87366");
    EXPECT_EQ(monitor.chipId, static_cast<int>(0xFF0200E9));
    const float step = 3.0257502f / 256.0f;
    const stExpectedSensor expected[] = {
        {V, 0, "VIN0", 1.512875f},
        {V, 1, "-12V", 0xC6 * step * 16.0f - 52.5f},
        {V, 2, "+12V", 0xA6 * step * 6.0f},
        {V, 3, "+5V", 0xD2 * step * 2.0f},
        {V, 5, "+1.8V", 0x98 * step},
        {V, 6, "CPU VID", 0x70 * step},
        {V, 7, "VBAT", 0xC0 * step * 2.0f},
        {V, 8, "+3.3V", 0xB0 * step * 2.0f},
        {V, 10, "VIN10", 0x90 * step * 2.0f},
        {T, 0, "Remote 1", 45.0f},
        {T, 2, "Local", -10.0f},
        {F, 0, "FANIN0", 480000.0f / (0x60 * 4)},
        {F, 1, "FANIN1", 480000.0f / (0x30 * 2)},
        {F, 2, "FANIN2", 0.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, V, 4), nullptr) << "0x7F is no reading";
    EXPECT_EQ(Find(monitor, V, 9), nullptr);
    EXPECT_EQ(Find(monitor, T, 1), nullptr);
    EXPECT_EQ(static_cast<CFanSensor*>(Find(monitor, F, 0))->divisor, 4);
    EXPECT_EQ(static_cast<CFanSensor*>(Find(monitor, F, 2))->divisor, 1);
    EXPECT_EQ(voltages.Bank(), 10) << "the last bank read stays selected";

    SetVoltage(4, 0x60);
    SetVoltage(0, 0xFF);
    SetTemperature(0, 0x00);
    SetFan(0, 0xFF, 0x40);
    monitor.Update();
    EXPECT_EQ(Find(monitor, V, 4), nullptr) << "the sensors are those of the start";
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 1.512875f) << "0xFF keeps the last reading";
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, 45.0f);
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f) << "all ones: stopped";
}

TEST_F(Pc87366Test, AFanWhoseStatusCannotBeReadKeepsDivisorTwo) {
    SetFan(0, 0x60, 0x40);
    ASSERT_EQ(monitors.DetectSuperIO(), 1);
    CLPCIO* chip = SuperIoDevices().at(0);
    NS_PC87366_HardwareMonitor monitor(chip->spaces[0], chip->spaces[1], chip->spaces[2]);
    pc.InjectPortFault(FAN_BASE + 0x08, FAN_BASE + 0x08, {sim::FAULT_FAIL, 1});
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_EQ(static_cast<CFanSensor*>(Find(monitor, F, 0))->divisor, 2);
    NS_PC87366_HardwareMonitor withoutBlocks(nullptr, nullptr, nullptr);
    EXPECT_EQ(withoutBlocks.CreateSensors(), 1);
    EXPECT_EQ(withoutBlocks.GetSensorList(-1), nullptr);
}

void LoadPc87366(sim::BankedRegisterFile& fans, sim::BankedRegisterFile& voltages,
                 sim::BankedRegisterFile& temperatures, bool after) {
    for (int i = 0; i < 11; ++i) {
        voltages.banks[i][0x0B] = static_cast<uint8_t>((after ? 0xA0 : 0x90) + i);
    }
    for (int j = 0; j < 3; ++j) {
        temperatures.banks[j][0x0B] = after ? static_cast<uint8_t>(0xFF - j) : static_cast<uint8_t>(0x28 + j);
    }
    for (int k = 0; k < 3; ++k) {
        fans.banks[0][0x07 + 3 * k] = after ? static_cast<uint8_t>(k == 1 ? 0xFF : 0x50 + k) : 0x40;
        fans.banks[0][0x08 + 3 * k] = 0x20;
    }
}

TEST_F(Pc87366Test, OneFaultyAccessNeverGivesASensorAWrongValue) {
    LoadPc87366(fans, voltages, temperatures, false);
    ASSERT_EQ(monitors.DetectSuperIO(), 1);
    CLPCIO* chip = SuperIoDevices().at(0);
    NS_PC87366_HardwareMonitor monitor(chip->spaces[0], chip->spaces[1], chip->spaces[2]);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    // The bank register takes every fault kind as well: a lost bank write would give another
    // input's reading, which the bank read back after it shows.
    SweepSingleFaults(monitor, {FAN_BASE, TEMPERATURE_BASE + 15, FAN_BASE, TEMPERATURE_BASE + 15},
                      [&](bool after) { LoadPc87366(fans, voltages, temperatures, after); });
}

}  // namespace
