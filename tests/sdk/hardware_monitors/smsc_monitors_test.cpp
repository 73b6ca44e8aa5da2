#include "sdk/hardware_monitors/chips/smsc_monitors.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;

// Every reading changes, a fan stops and a temperature reaches all ones (-1 degree).
void LoadSmsc(sim::BankedRegisterFile& file, bool after) {
    std::array<uint8_t, 256>& registers = file.banks[0];
    for (int i = 0; i < 5; ++i) {
        registers[0x20 + i] = static_cast<uint8_t>((after ? 0xC0 : 0xB0) + i);
    }
    registers[0x25] = after ? 0xFF : 0x28;
    registers[0x26] = after ? 0x2E : 0x29;
    registers[0x27] = after ? 0x30 : 0x2A;
    registers[0x80] = after ? 0x31 : 0x2B;
    const uint16_t counts[][2] = {{0x0A00, 0x0B00}, {0x0900, 0xFFFF}, {0x08FF, 0x0700}, {0x0600, 0x0601}};
    for (int k = 0; k < 4; ++k) {
        const uint16_t count = counts[k][after ? 1 : 0];
        registers[0x28 + 2 * k] = static_cast<uint8_t>(count);
        registers[0x29 + 2 * k] = static_cast<uint8_t>(count >> 8);
    }
    registers[0x59] = after ? 0x90 : 0x80;
    registers[0x5A] = after ? 0xFF : 0x70;
    registers[0x6B] = after ? 0x60 : 0x50;
}

// An SMSC Super I/O at 0x2E with its monitor block in device 8 at 0x290; the SCH5307-class
// chips put the block's index and data ports at the base itself.
class SmscTest : public MonitorChipTest {
protected:
    void AddSmsc(uint8_t id) {
        const bool atBase = id == 0x6F || id == 0x81 || id == 0x85 || id == 0x8C;
        AddMonitorChip(sim::SUPERIO_KEYS_SMSC, 0x08, atBase ? 0 : 5).SetId8(id);
        File().RemoveBankSelect();
        m_indexPort = static_cast<uint16_t>(MONITOR_BASE + (atBase ? 0 : 5));
    }
    uint8_t& Register(uint8_t registerIndex) { return File().banks[0][registerIndex]; }
    // Low byte first, latched as the chip does.
    void SetCount(uint8_t low, uint16_t count) {
        Register(low) = static_cast<uint8_t>(count);
        Register(static_cast<uint8_t>(low + 1)) = static_cast<uint8_t>(count >> 8);
    }
    // Detection, the probe and the factory, then the start-up reading of every monitor.
    CHardwareMonitor& Detected() {
        EXPECT_EQ(monitors.Init(), 1);
        std::vector<CHardwareMonitor*> found = DetectedMonitors();
        EXPECT_EQ(found.size(), 1u);
        return *found.at(0);
    }
    void Start(CHardwareMonitor& monitor) {
        Connect(monitor);
        ASSERT_EQ(monitor.CreateSensors(), 1);
        ASSERT_EQ(monitor.Update(), 1);
    }

    void Sweep(uint8_t id, CHardwareMonitor& monitor) {
        AddSmsc(id);
        LoadSmsc(File(), false);
        Start(monitor);
        const auto data = static_cast<uint16_t>(m_indexPort + 1);
        SweepSingleFaults(monitor, {m_indexPort, data, data, data},
                          [&](bool after) { LoadSmsc(File(), after); });
    }

    uint16_t m_indexPort = MONITOR_BASE + 5;
};

// The kernel's smsc47b397 reads the same registers: temperatures at 0x25, 0x26, 0x27 and
// 0x80 as signed degrees, fans at 0x28 + 2k low byte first as 5400000 / count.
TEST_F(SmscTest, Sch5307BecomesAnLpc47b397AndReadsItsTemperaturesAndFans) {
    AddSmsc(0x81);
    Register(0x25) = 0x28;
    Register(0x26) = 0xF6;
    Register(0x27) = 0x80;
    Register(0x80) = 0x32;
    SetCount(0x28, 0x0A8C);
    SetCount(0x2A, 0xFFFF);
    SetCount(0x2C, 0x0000);
    SetCount(0x2E, 0x1518);
    CHardwareMonitor& monitor = Detected();
    ASSERT_NE(dynamic_cast<SMSC_LPC47B397_HardwareMonitor*>(&monitor), nullptr);
    EXPECT_STREQ(monitor.name, "SMSC LPC47B397");
    EXPECT_EQ(monitor.chipId, 0x550002);
    EXPECT_EQ(monitor.registerSpace, SuperIoDevices()[0]->spaces[0]);
    const stExpectedSensor expected[] = {
        {T, 0, "Motherboard", 40.0f},          {T, 1, "CPU", -10.0f},  {T, 3, "TMPIN3", 50.0f},
        {F, 0, "FANIN0", 5400000.0f / 0x0A8C}, {F, 2, "FANIN2", 0.0f}, {F, 3, "FANIN3", 5400000.0f / 0x1518},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "0x80 is no diode";
    EXPECT_EQ(Find(monitor, F, 1), nullptr) << "0xFFFF: no fan";
    EXPECT_EQ(monitor.GetSensorList(V), nullptr);

    Register(0x25) = 0x80;
    Register(0x27) = 0x30;
    SetCount(0x28, 0xFFFF);
    SetCount(0x2A, 0x0800);
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, 40.0f) << "0x80 keeps the last reading";
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "the sensors are those of the start";
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f) << "stopped, not 82 RPM";
    EXPECT_TRUE(RegisterWrites(m_indexPort).empty());
}

// The kernel's dme1737 scales the same inputs to nominal x reading / 192, which is k1 / 255
// with k1 = 255 / 192 of the nominal voltage (5 V: 6.64).
TEST_F(SmscTest, Sch5027BecomesADme1737) {
    AddSmsc(0x89);
    const uint8_t voltages[] = {0xC0, 0x00, 0xBF, 0xC1, 0xBE};
    for (int i = 0; i < 5; ++i) {
        Register(static_cast<uint8_t>(0x20 + i)) = voltages[i];
    }
    Register(0x25) = 0x2E;
    Register(0x26) = 0x00;
    Register(0x27) = 0x80;
    SetCount(0x28, 0x0960);
    SetCount(0x2A, 0x0000);
    SetCount(0x2C, 0xFFFF);
    SetCount(0x2E, 0x1000);
    CHardwareMonitor& monitor = Detected();
    ASSERT_NE(dynamic_cast<SMSC_DME1737_HardwareMonitor*>(&monitor), nullptr);
    EXPECT_STREQ(monitor.name, "SMSC DME1737");
    EXPECT_EQ(monitor.chipId, 0x55008C);
    const stExpectedSensor expected[] = {
        {V, 0, "+5VTR", 0xC0 * 6.64f / 255.0f},
        {V, 2, "ATX +3.3V", 0xBF * 4.38f / 255.0f},
        {V, 3, "ATX +5V", 0xC1 * 6.64f / 255.0f},
        {V, 4, "ATX +12V", 0xBE * 16.0f / 255.0f},
        {T, 0, "Diode 1", 46.0f},
        {F, 0, "FANIN0", 5400000.0f / 0x0960},
        {F, 3, "FANIN3", 5400000.0f / 0x1000},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, V, 1), nullptr) << "0 is no reading at start";
    EXPECT_EQ(Find(monitor, T, 1), nullptr);
    EXPECT_EQ(Find(monitor, T, 2), nullptr);
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_EQ(Find(monitor, F, 2), nullptr);
}

TEST_F(SmscTest, Emc6d10xShowsItsFiveVoltagesWhateverTheyReadAtStart) {
    AddSmsc(0x89);
    Register(0x21) = 0x90;
    Register(0x25) = 0x80;
    Register(0x26) = 0x00;
    SetCount(0x28, 0xFFFF);
    SetCount(0x2A, 0x0000);
    SMSC_EMC6D10X_HardwareMonitor monitor;
    Start(monitor);
    EXPECT_STREQ(monitor.name, "SMSC EMC6D10X");
    EXPECT_EQ(monitor.chipId, 0x550060);
    EXPECT_EQ(monitor.GetSensorList(V)->GetCount(), 5);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0.0f);
    EXPECT_FLOAT_EQ(Find(monitor, V, 1)->value, 0x90 * 3.0f / 255.0f);
    EXPECT_STREQ(Find(monitor, V, 0)->name, "+1.5V");
    EXPECT_EQ(Find(monitor, T, 0), nullptr) << "0x80 at start";
    ASSERT_NE(Find(monitor, T, 1), nullptr) << "0 is a reading on this chip";
    EXPECT_EQ(Find(monitor, F, 0), nullptr) << "0xFFFF at start: no fan";
    ASSERT_NE(Find(monitor, F, 1), nullptr) << "0 is a count on this chip";
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 0.0f);
    SetCount(0x2A, 0x0A8C);
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 5400000.0f / 0x0A8C);
    SetCount(0x2A, 0xFFFF);
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 0.0f) << "stopped, not 82 RPM";
}

// One byte a fan at 0x59, 0x5A and 0x6B, as 5400000 / count; the kernel's smsc47m1 reads these
// counts against the preload registers instead (983040 / ((count - preload) x divisor)).
TEST_F(SmscTest, Lpc47m10xMakesFansAsTheyStartAndShowsStoppedOnesAsZero) {
    AddSmsc(0x59);
    Register(0x59) = 0x80;
    Register(0x5A) = 0x00;
    Register(0x6B) = 0xFF;
    CHardwareMonitor& monitor = Detected();
    ASSERT_NE(dynamic_cast<SMSC_LPC47M10x_HardwareMonitor*>(&monitor), nullptr);
    EXPECT_STREQ(monitor.name, "SMSC LPC47M10x");
    EXPECT_EQ(monitor.chipId, 0x550003);
    ASSERT_NE(Find(monitor, F, 0), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 5400000.0f / 0x80);
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_EQ(Find(monitor, F, 2), nullptr);
    Register(0x59) = 0xFF;
    Register(0x5A) = 0x40;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
    ASSERT_NE(Find(monitor, F, 1), nullptr) << "made when it starts";
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 5400000.0f / 0x40);
    Register(0x5A) = 0x00;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 0.0f);
}

// Each chip of a test gets a Super I/O of its own, but the SDK keeps one monitor space per
// base: the chip whose ports sit at the base itself is swept on its own.
TEST_F(SmscTest, OneFaultyAccessNeverGivesASensorAWrongValue) {
    const struct {
        uint8_t id;
        std::unique_ptr<CHardwareMonitor> monitor;
    } chips[] = {
        {0x89, std::make_unique<SMSC_DME1737_HardwareMonitor>()},
        {0x89, std::make_unique<SMSC_EMC6D10X_HardwareMonitor>()},
        {0x59, std::make_unique<SMSC_LPC47M10x_HardwareMonitor>()},
    };
    for (const auto& chip : chips) {
        SCOPED_TRACE(chip.monitor->name);
        sdk->devices->DeleteAll();
        Sweep(chip.id, *chip.monitor);
    }
}

TEST_F(SmscTest, OneFaultyAccessNeverGivesAnLpc47b397SensorAWrongValue) {
    SMSC_LPC47B397_HardwareMonitor monitor;
    Sweep(0x81, monitor);
}

}  // namespace
