#include "sdk/hardware_monitors/chips/ite_it87.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/ite_dumps.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
constexpr int PWM = SENSOR_CLASS_FAN_PWM;

// An ITE chip at 0x2E with its environment controller in device 4; the controller has no
// bank register unless a test gives it one.
class IteTest : public MonitorChipTest {
protected:
    sim::BankedRegisterFile& AddIte(uint16_t model, const DumpRows& dump = {}) {
        AddMonitorChip(sim::SUPERIO_KEYS_ITE_2E, 0x04).SetId16(model).SetGlobal(0x22, 0x01);
        File().RemoveBankSelect();
        File().Load(0, dump);
        return File();
    }
    uint8_t& Register(uint8_t registerIndex) { return File().banks[0][registerIndex]; }
    // The chip latches the high byte of a 16-bit count when its low byte is read.
    void LatchFan(uint8_t low, uint8_t high) {
        File().AddLatchedCounter(
            {0, low, high, false, static_cast<uint16_t>(Register(high) << 8 | Register(low))});
    }
    void Start(ITE_IT87_HardwareMonitor& monitor) {
        Connect(monitor);
        monitor.configMode = device->configMode;
        ASSERT_EQ(monitor.CreateSensors(), 1);
        ASSERT_EQ(monitor.Update(), 1);
    }
    std::vector<int> WrittenRegisters() const {
        std::vector<int> written;
        for (const stMonitorAccess& write : RegisterWrites()) {
            written.push_back(write.registerIndex);
        }
        return written;
    }
};

// The kernel's it87 decodes these registers the same way: 16 mV a count, whole degrees,
// 8-bit counts at 1350000 / (count x divisor) with the divisors of 0x0B (0x5B: 8, 8, 8).
TEST_F(IteTest, It8705DumpGivesItsValues) {
    AddIte(0x8705, IT8705F_KHALI);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8705);
    Start(monitor);
    EXPECT_STREQ(monitor.name, "ITE IT87");
    EXPECT_EQ(monitor.chipId, 0x900012);
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCORE", 1.088f}, {V, 1, "VIN1", 2.56f},          {V, 2, "+3.3V", 3.312f},
        {V, 3, "+5V", 4.91904f},     {V, 4, "+12V", 12.16f},         {V, 5, "-12V", -10.944f},
        {V, 6, "-5V", -8.064f},      {V, 7, "+5V VCCH", 3.65568f},   {T, 0, "TMPIN0", 25.0f},
        {T, 2, "TMPIN2", 35.0f},     {F, 0, "CPU", 3515.625f},       {F, 1, "FANIN1", 1577.1028f},
        {PWM, 0, "FANPWM0", 0.0f},   {PWM, 1, "FANPWM1", 99.21875f}, {PWM, 2, "FANPWM2", 0.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, V, 8), nullptr) << "VBAT reads 0";
    EXPECT_EQ(Find(monitor, T, 1), nullptr) << "0xC9 has bit 7 set";
    EXPECT_EQ(Find(monitor, F, 2), nullptr) << "its tachometer is off in 0x13";
    EXPECT_EQ(static_cast<CFanPwmSensor*>(Find(monitor, PWM, 0))->control, 2);
    EXPECT_EQ(monitor.fanDivisors, (std::array<int, 3>{8, 8, 8}));
    EXPECT_TRUE(RegisterWrites().empty()) << "no fan overflowed, so no divisor was raised";
    EXPECT_TRUE(EveryAccessLocked());
    EXPECT_FALSE(IsaLockHeld());
}

// 12 mV a count and 16-bit counts at 1350000 / (count x 2). The output at 0x16 is manual
// and its duty is in 0x6B (0x80, the kernel's pwm2 of 128): half duty, not the 0 % that
// the low bits of 0x16 would say.
TEST_F(IteTest, It8721DumpGivesItsValuesWithTheDutyOfItsDutyRegister) {
    AddIte(0x8721, IT8721E_HWMON);
    LatchFan(0x0D, 0x18);
    LatchFan(0x0E, 0x19);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8721);
    Start(monitor);
    EXPECT_STREQ(monitor.name, "ITE IT8721");
    const stExpectedSensor expected[] = {
        {V, 0, "+12V", 12.003711f},  {V, 1, "+5V", 4.95264f},    {V, 2, "CPU VCORE", 1.296f},
        {V, 3, "VIN3", 1.644f},      {V, 5, "+3.3V", 3.132492f}, {V, 8, "VIN8", 1.692f},
        {T, 0, "CPU", 67.0f},        {T, 1, "Mainboard", 31.0f}, {F, 0, "CPU", 4066.2651f},
        {F, 1, "FANIN1", 2136.076f}, {PWM, 0, "FANPWM0", 0.0f},  {PWM, 1, "FANPWM1", 50.196079f},
        {PWM, 2, "FANPWM2", 0.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 2), nullptr);
    EXPECT_EQ(Find(monitor, F, 2), nullptr) << "0xFFFF: never turned";
    EXPECT_EQ(Find(monitor, PWM, 1)->raw, 0x80);
    EXPECT_TRUE(RegisterWrites().empty());
}

TEST_F(IteTest, It8686DumpHasSixTemperatures) {
    AddIte(0x8686, IT8686E_HWMON);
    LatchFan(0x0D, 0x18);
    LatchFan(0x0E, 0x19);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8686);
    Start(monitor);
    EXPECT_STREQ(monitor.name, "ITE IT8686");
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCORE", 1.428f}, {V, 1, "VIN1", 2.004f},    {V, 4, "VIN4", 0.84f},
        {V, 8, "VIN8", 1.584f},      {T, 0, "TMPIN0", 33.0f},   {T, 1, "TMPIN1", 45.0f},
        {T, 2, "TMPIN2", 26.0f},     {T, 3, "TMPIN3", 32.0f},   {T, 4, "TMPIN4", 35.0f},
        {T, 5, "TMPIN5", 39.0f},     {F, 0, "CPU", 1295.5854f}, {F, 1, "FANIN1", 1121.2624f},
        {PWM, 2, "FANPWM2", 0.0f},
    };
    ExpectSensors(monitor, expected);
    for (int fan : {2, 3, 4}) {
        EXPECT_EQ(Find(monitor, F, fan), nullptr) << fan;
    }
}

TEST_F(IteTest, InvalidVoltagesAndTemperaturesLeaveTheirSensorsAsTheyWere) {
    AddIte(0x8728);
    Register(0x20) = 0x64;
    Register(0x29) = 0x28;
    Register(0x2A) = 0x80;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8728);
    Start(monitor);
    const struct {
        uint8_t voltage;
        uint8_t temperature;
        bool taken;
    } readings[] = {
        {0x00, 0x7F, false},
        {0x01, 0x80, false},
        {0xFF, 0xFF, false},
        {0x02, 0x7E, true},
    };
    for (const auto& reading : readings) {
        Register(0x20) = reading.voltage;
        Register(0x29) = reading.temperature;
        Register(0x21) = reading.voltage;
        Register(0x2A) = reading.temperature;
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, reading.taken ? 0.024f : 1.2f);
        EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, reading.taken ? 126.0f : 40.0f);
        EXPECT_EQ(Find(monitor, V, 1) != nullptr, reading.taken);
        EXPECT_EQ(Find(monitor, T, 1) != nullptr, reading.taken);
    }
}

TEST_F(IteTest, StoppedFansShowZeroAndFansThatNeverTurnedGetNoSensor) {
    const struct {
        uint16_t model;
        uint8_t counters;
        uint16_t running;
        uint16_t stopped;
        float rpm;
    } cases[] = {
        {0x8728, 0x00, 0x0300, 0xFFFF, 878.90625f},
        {0x8712, 0x00, 0x0080, 0x00FF, 5273.4375f},
        {0x8712, 0x01, 0x01FF, 0xFFFF, 1320.9393f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        sdk->devices->DeleteAll();
        AddIte(c.model);
        Register(0x0B) = 0x01;
        Register(0x0C) = c.counters;
        Register(0x13) = 0x70;
        Register(0x0D) = static_cast<uint8_t>(c.running);
        Register(0x18) = static_cast<uint8_t>(c.running >> 8);
        Register(0x0E) = 0x00;
        Register(0x19) = 0x00;
        ITE_IT87_HardwareMonitor monitor(nullptr, c.model);
        Start(monitor);
        ASSERT_NE(Find(monitor, F, 0), nullptr);
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, c.rpm);
        EXPECT_EQ(Find(monitor, F, 1), nullptr) << "a zero count makes no sensor";
        Register(0x0D) = static_cast<uint8_t>(c.stopped);
        Register(0x18) = static_cast<uint8_t>(c.stopped >> 8);
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
    }
}

// Fans 3 and 4 have an enable bit each in 0x0C, so an enabled input that counts 0 already
// gets its sensor; fans 0 to 2 wait for a count above 0.
TEST_F(IteTest, ExtraFansGetTheirSensorFromACountOfZero) {
    AddIte(0x8728);
    Register(0x0C) = 0x30;
    Register(0x13) = 0x70;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8728);
    Start(monitor);
    for (int fan : {0, 1, 2}) {
        EXPECT_EQ(Find(monitor, F, fan), nullptr) << fan;
    }
    for (int fan : {3, 4}) {
        SCOPED_TRACE(fan);
        CSensor* sensor = Find(monitor, F, fan);
        ASSERT_NE(sensor, nullptr);
        EXPECT_FLOAT_EQ(sensor->value, 0.0f);
        EXPECT_EQ(static_cast<CFanSensor*>(sensor)->divisor, 2);
    }
    Register(0x82) = 0x40;
    Register(0x83) = 0x02;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 4)->value, 1350000.0f / (0x240 * 2));
}

TEST_F(IteTest, ExtraFansNeedTheirEnableBits) {
    AddIte(0x8720);
    Register(0x0C) = 0x10;
    Register(0x80) = 0x40;
    Register(0x81) = 0x02;
    Register(0x82) = 0x40;
    Register(0x83) = 0x02;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8720);
    Start(monitor);
    ASSERT_NE(Find(monitor, F, 3), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 3)->value, 1350000.0f / (0x240 * 2));
    EXPECT_EQ(Find(monitor, F, 4), nullptr);
    Register(0x80) = 0xFF;
    Register(0x81) = 0xFF;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 3)->value, 0.0f);
}

// An overflowing 8-bit count raises the divisor one step each 100 ms; the other bits of 0x0B
// stay.
TEST_F(IteTest, It8712RaisesTheDivisorOfAnOverflowingFan) {
    AddIte(0x8712);
    Register(0x0B) = 0x49;
    Register(0x13) = 0x30;
    File().SetReadModel(
        0, 0x0D, [this] { return Register(0x0B) & 7 ? (Register(0x0B) & 7) < 4 ? 0xFF : 0x54 : 0xFF; });
    Register(0x0E) = 0xFF;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8712);
    Connect(monitor);
    const uint64_t start = NowMilliseconds();
    monitor.CreateSensors();
    EXPECT_EQ(NowMilliseconds() - start, 9u * 100u);
    std::vector<int> values;
    for (const stMonitorAccess& write : RegisterWrites()) {
        EXPECT_EQ(write.registerIndex, 0x0B);
        values.push_back(write.value);
    }
    EXPECT_EQ(values, (std::vector<int>{0x4A, 0x4B, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}));
    EXPECT_EQ(monitor.fanDivisors, (std::array<int, 3>{16, 128, 8}));
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1350000.0f / (0x54 * 16));
    EXPECT_EQ(Find(monitor, F, 1), nullptr) << "still overflowing at 128";
}

// On the 16-bit counter a low byte of all ones is a good count: no divisor is raised, and the
// count divides by 2 whatever 0x0B holds.
TEST_F(IteTest, AFanOnTheSixteenBitCounterIsNotSearched) {
    AddIte(0x8712);
    Register(0x0B) = 0x09;
    Register(0x0C) = 0x02;
    Register(0x13) = 0x20;
    Register(0x0E) = 0xFF;
    Register(0x19) = 0x01;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8712);
    Start(monitor);
    EXPECT_TRUE(RegisterWrites().empty());
    ASSERT_NE(Find(monitor, F, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 1350000.0f / (0x1FF * 2));
}

// Register 0x0C bits 0-2 switch fans 0-2 to the 16-bit counter, and the divisor fields of
// register 0x0B divide only the 8-bit counter (the kernel's it87 documentation: "When 16-bit
// tachometer counters aren't used, fan readings can be divided by a programmable divider").
// A 16-bit count is therefore 1350000 / (count x 2) whatever 0x0B holds, as the kernel's
// FAN16_FROM_REG computes it, and a fan on it is never searched.
TEST_F(IteTest, SixteenBitCountsIgnoreTheDivisorsOf0B) {
    const struct {
        uint16_t model;
        uint8_t counters;
        float rpm;
    } cases[] = {
        {0x8716, 0x01, 1350000.0f / (0x0A3C * 2)},
        {0x8712, 0x01, 1350000.0f / (0x0A3C * 2)},
        {0x8720, 0x00, 1350000.0f / (0x0A3C * 2)},
        {0x8716, 0x00, 1350000.0f / (0x3C * 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.model << " " << int{c.counters});
        sdk->devices->DeleteAll();
        AddIte(c.model);
        Register(0x0B) = 0x5B;
        Register(0x0C) = c.counters;
        Register(0x13) = 0x10;
        Register(0x0D) = 0x3C;
        Register(0x18) = 0x0A;
        ITE_IT87_HardwareMonitor monitor(nullptr, c.model);
        Start(monitor);
        ASSERT_NE(Find(monitor, F, 0), nullptr);
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, c.rpm);
    }
}

// Without the counter enables of 0x0C a fan may be on the 16-bit counter, where a low byte of
// all ones is a good count: no divisor is raised on a guess.
TEST_F(IteTest, NoDivisorIsRaisedWhenTheCounterEnablesCannotBeRead) {
    AddIte(0x8712);
    Register(0x0B) = 0x09;
    Register(0x0C) = 0x03;
    Register(0x0D) = 0xFF;
    Register(0x18) = 0x02;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8712);
    Connect(monitor);
    pc.InjectPortFault(MONITOR_BASE + 6, MONITOR_BASE + 6, {sim::FAULT_FAIL, 1, 1});
    monitor.CreateSensors();
    EXPECT_TRUE(RegisterWrites().empty());
    EXPECT_EQ(Register(0x0B), 0x09);
}

TEST_F(IteTest, DivisorsFromRegister0BOnOtherOldModels) {
    AddIte(0x8716);
    Register(0x0B) = 0x5A;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8716);
    Start(monitor);
    EXPECT_EQ(monitor.fanDivisors, (std::array<int, 3>{4, 8, 8}));
    EXPECT_STREQ(monitor.name, "ITE IT87");
    EXPECT_FLOAT_EQ(monitor.voltageStep, 0.016f);
}

TEST_F(IteTest, ModelsNameTheChipAndChooseTheStep) {
    const struct {
        int model;
        const char* name;
        float step;
    } cases[] = {
        {0x8603, "ITE IT8603", 0.012f}, {0x8607, "ITE IT8606", 0.012f},  {0x8613, "ITE IT8625", 0.011f},
        {0x8628, "ITE IT8620", 0.012f}, {0x8655, "ITE IT8655", 0.0109f}, {0x8665, "ITE IT8665", 0.0109f},
        {0x8688, "ITE IT8688", 0.012f}, {0x8712, "ITE IT87", 0.016f},    {0x8720, "ITE IT87", 0.016f},
        {0x8728, "ITE IT8728", 0.012f}, {0x8739, "ITE IT8732", 0.0109f}, {0x8771, "ITE IT8772", 0.012f},
        {0x8783, "ITE IT87", 0.016f},
    };
    for (const auto& c : cases) {
        ITE_IT87_HardwareMonitor monitor(nullptr, c.model);
        EXPECT_STREQ(monitor.name, c.name) << std::hex << c.model;
        EXPECT_FLOAT_EQ(monitor.voltageStep, c.step) << std::hex << c.model;
    }
}

TEST_F(IteTest, It8721MarkedAsIt8758UsesItsVoltageTableUnlessTheBoardGaveOne) {
    AddIte(0x8721);
    Register(0x50) = 0xFA;
    Register(0x20) = 0x80;
    Register(0x21) = 0x80;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8721);
    Start(monitor);
    EXPECT_STREQ(monitor.name, "ITE IT8758");
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    EXPECT_STREQ(Find(monitor, V, 0)->name, "VIN0");
    EXPECT_EQ(Find(monitor, V, 0)->value, SENSOR_UNSET_MAX) << "no row, no value";
    EXPECT_STREQ(Find(monitor, V, 1)->name, "VIN1");
    EXPECT_FLOAT_EQ(Find(monitor, V, 1)->value, 1.536f * 17.5f / 10.0f);

    static constexpr stVoltageLabelEntry BOARD[] = {
        {"Board VCORE", SENSOR_CLASS_VOLTAGE | 0, VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
        {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
    };
    ITE_IT87_HardwareMonitor boarded(nullptr, 0x8721);
    boarded.voltageTable = BOARD;
    boarded.registerSpace = monitor.registerSpace;
    boarded.request = new CLPCRequest;
    boarded.CreateSensors();
    EXPECT_EQ(boarded.voltageTable, BOARD);
}

TEST_F(IteTest, OldChipsSetTheirSevenBitDutyAndModeInTheControlRegister) {
    AddIte(0x8705, IT8705F_KHALI);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8705);
    Start(monitor);
    Chip().log.Clear();
    EXPECT_EQ(monitor.SetControlValue(2, PWM, 50.0f), 1);
    EXPECT_EQ(Register(0x17), 0x40);
    EXPECT_EQ(monitor.SetControlValue(2, PWM, 100.0f), 1);
    EXPECT_EQ(Register(0x17), 0x7F);
    EXPECT_EQ(monitor.SetControlValue(2, PWM, 150.0f), 1);
    EXPECT_EQ(Register(0x17), 0x7F);
    int mode = 0;
    EXPECT_EQ(monitor.GetControlMode(0, PWM, &mode), 1);
    EXPECT_EQ(mode, PWM_MODE_AUTO);
    EXPECT_EQ(monitor.SetControlMode(0, PWM, PWM_MODE_MANUAL), 1);
    EXPECT_EQ(Register(0x15), 0x7F) << "manual at full duty";
    EXPECT_EQ(monitor.GetControlMode(0, PWM, &mode), 1);
    EXPECT_EQ(mode, PWM_MODE_MANUAL);
    EXPECT_EQ(monitor.SetControlMode(0, PWM, PWM_MODE_MANUAL), 1);
    EXPECT_EQ(monitor.SetControlMode(0, PWM, PWM_MODE_AUTO), 1);
    EXPECT_EQ(Register(0x15), 0x82) << "the temperature input saved at creation";
    EXPECT_EQ(monitor.SetControlMode(1, PWM, PWM_MODE_AUTO), 1);
    EXPECT_EQ(Register(0x16), 0x80) << "manual at creation: input 0";
    EXPECT_EQ(WrittenRegisters(), (std::vector<int>{0x17, 0x17, 0x17, 0x15, 0x15, 0x16}));
    EXPECT_TRUE(EveryAccessLocked());
    EXPECT_FALSE(IsaLockHeld());
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, PWM, 2)->value, 99.21875f);
    EXPECT_FLOAT_EQ(Find(monitor, PWM, 0)->value, 0.0f);
}

// From the IT8721 on, 0x15-0x17 keep the automatic mode's temperature input in their low bits
// and the manual duty lives in 0x63, 0x6B and 0x73: writing a duty into the control register
// would change that input. Only the duty registers and bit 7 are written.
TEST_F(IteTest, NewerChipsSetTheDutyInTheirDutyRegisters) {
    AddIte(0x8721, IT8721E_HWMON);
    Register(0x15) = 0x81;
    Register(0x17) = 0x82;
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8721);
    Start(monitor);
    Chip().log.Clear();
    EXPECT_EQ(monitor.SetControlValue(1, PWM, 75.0f), 1);
    EXPECT_EQ(Register(0x6B), 0xBF);
    EXPECT_EQ(Register(0x16), 0x00);
    EXPECT_EQ(monitor.SetControlValue(0, PWM, 50.0f), 1);
    EXPECT_EQ(Register(0x63), 0x80);
    EXPECT_EQ(Register(0x15), 0x01) << "manual, temperature input kept";
    EXPECT_EQ(monitor.SetControlMode(2, PWM, PWM_MODE_MANUAL), 1);
    EXPECT_EQ(Register(0x73), 0xFF);
    EXPECT_EQ(Register(0x17), 0x02);
    EXPECT_EQ(monitor.SetControlMode(2, PWM, PWM_MODE_AUTO), 1);
    EXPECT_EQ(Register(0x17), 0x82);
    EXPECT_EQ(monitor.SetControlValue(1, PWM, -20.0f), 1);
    EXPECT_EQ(Register(0x6B), 0x00);
    EXPECT_EQ(WrittenRegisters(), (std::vector<int>{0x6B, 0x63, 0x15, 0x73, 0x17, 0x17, 0x6B}));
    monitor.Update();
    EXPECT_NEAR(Find(monitor, PWM, 0)->value, 50.196f, 0.001f);
    EXPECT_FLOAT_EQ(Find(monitor, PWM, 2)->value, 0.0f);
}

// Each model row says where its manual duty lives: the old chips in bits 0-6 of the control
// register, the IT8721 and later (IT86xx included) in 0x63, 0x6B and 0x73.
TEST_F(IteTest, EachModelKeepsItsDutyWhereItsRowSays) {
    const struct {
        uint16_t model;
        bool dutyRegister;
    } cases[] = {
        {0x8603, true},  {0x8606, true}, {0x8607, true},  {0x8613, true},  {0x8625, true},
        {0x8620, true},  {0x8623, true}, {0x8628, true},  {0x8655, true},  {0x8665, true},
        {0x8686, true},  {0x8688, true}, {0x8705, false}, {0x8712, false}, {0x8718, false},
        {0x8720, false}, {0x8721, true}, {0x8728, true},  {0x8732, true},  {0x8733, true},
        {0x8739, true},  {0x8771, true}, {0x8772, true},  {0x8716, false}, {0x8783, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.model);
        sdk->devices->DeleteAll();
        AddIte(c.model);
        ITE_IT87_HardwareMonitor monitor(nullptr, c.model);
        Start(monitor);
        Chip().log.Clear();
        ASSERT_EQ(monitor.SetControlValue(0, PWM, 50.0f), 1);
        EXPECT_EQ(WrittenRegisters(), c.dutyRegister ? std::vector<int>{0x63} : std::vector<int>{0x15});
    }
}

// A call that reaches no duty sensor of the chip changes nothing and says so.
TEST_F(IteTest, FanControlOfAnotherSensorFails) {
    AddIte(0x8705, IT8705F_KHALI);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8705);
    Start(monitor);
    Chip().log.Clear();
    int mode = -1;
    EXPECT_EQ(monitor.SetControlValue(3, PWM, 50.0f), 0);
    EXPECT_EQ(monitor.SetControlValue(0, F, 50.0f), 0);
    EXPECT_EQ(monitor.SetControlMode(0, T, PWM_MODE_MANUAL), 0);
    EXPECT_EQ(monitor.GetControlMode(-1, PWM, &mode), 0);
    EXPECT_EQ(mode, -1);
    EXPECT_TRUE(RegisterAccesses().empty());
}

// On ASUS boards the IT8665 has bit 2 of register 0xF3 of device 4 cleared for each pass;
// the bank, the device select and the register are as before after it.
TEST_F(IteTest, It8665OnAsusClearsItsSensorBitForThePass) {
    SetBaseboard("ASUSTeK COMPUTER INC.", "ROG STRIX X370-F GAMING");
    AddIte(0x8665);
    File().SetBankField(0x06, 0xE0, 5);
    File().select = 0x45;
    File().banks[0][0x20] = 0x50;
    File().banks[2][0x20] = 0x99;
    Chip().SetDeviceRegister(0x04, 0xF3, 0x0F);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8665);
    Connect(monitor);
    monitor.configMode = device->configMode;
    monitor.CreateSensors();
    EXPECT_EQ(monitor.asusFlag, 1);
    Chip().SetGlobal(0x07, 0x02);
    Chip().log.Clear();
    const uint64_t start = NowMilliseconds();
    monitor.Update();
    EXPECT_EQ(NowMilliseconds() - start, 12u);
    EXPECT_EQ(File().select, 0x45);
    EXPECT_EQ(Chip().DeviceRegister(0x04, 0xF3), 0x0F);
    EXPECT_EQ(Chip().SelectedDevice(), 0x02);
    EXPECT_FALSE(Chip().InConfiguration());
    std::vector<std::pair<int, int>> configuration;
    for (const stMonitorAccess& write : RegisterWrites(0x2E)) {
        configuration.emplace_back(write.registerIndex, write.value);
    }
    const std::vector<std::pair<int, int>> expected = {
        {0x07, 0x04}, {0xF3, 0x0B}, {0x07, 0x02}, {0x02, 0x02},
        {0x07, 0x04}, {0xF3, 0x0F}, {0x07, 0x02}, {0x02, 0x02},
    };
    EXPECT_EQ(configuration, expected);
    EXPECT_TRUE(EveryAccessLocked());
    EXPECT_FALSE(IsaLockHeld());
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0x50 * 0.0109f) << "read in bank 0";
}

// A chip found at the ISA port comes without configuration access: the ASUS step is skipped
// and the pass still reads.
TEST_F(IteTest, It8665OnAsusWithoutConfigurationAccessReadsWithoutTheStep) {
    SetBaseboard("ASUSTeK COMPUTER INC.", "ROG STRIX X370-F GAMING");
    AddIte(0x8665);
    File().SetBankField(0x06, 0xE0, 5);
    File().banks[0][0x20] = 0x50;
    Chip().SetDeviceRegister(0x04, 0xF3, 0x0F);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8665);
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_EQ(monitor.asusFlag, 1);
    EXPECT_EQ(monitor.Update(), 1);
    EXPECT_TRUE(RegisterWrites(0x2E).empty());
    EXPECT_EQ(Chip().DeviceRegister(0x04, 0xF3), 0x0F);
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0x50 * 0.0109f);
}

TEST_F(IteTest, It8665ElsewhereLeavesTheConfigurationAlone) {
    SetBaseboard("Gigabyte Technology Co., Ltd.", "X399 AORUS Gaming 7");
    AddIte(0x8665);
    File().SetBankField(0x06, 0xE0, 5);
    ITE_IT87_HardwareMonitor monitor(nullptr, 0x8665);
    Start(monitor);
    EXPECT_EQ(monitor.asusFlag, 0);
    EXPECT_TRUE(RegisterWrites(0x2E).empty());
}

// Two readings of every input, the second with a low byte of all ones, a fan that stops and
// a duty of 100 %.
void LoadIte8728(sim::BankedRegisterFile& file, bool after) {
    std::array<uint8_t, 256>& registers = file.banks[0];
    for (int i = 0; i < 9; ++i) {
        registers[0x20 + i] = static_cast<uint8_t>((after ? 0x60 : 0x50) + i);
    }
    for (int j = 0; j < 3; ++j) {
        registers[0x29 + j] = static_cast<uint8_t>((after ? 0x28 : 0x20) + j);
    }
    registers[0x0C] = 0x30;
    registers[0x13] = 0x70;
    const struct {
        uint8_t low;
        uint8_t high;
        uint16_t before;
        uint16_t after;
    } fans[] = {
        {0x0D, 0x18, 0x0A3C, 0x0B3C}, {0x0E, 0x19, 0x0400, 0x01FF}, {0x0F, 0x1A, 0x0300, 0xFFFF},
        {0x80, 0x81, 0x0240, 0x0250}, {0x82, 0x83, 0x0000, 0x0260},
    };
    for (const auto& fan : fans) {
        const uint16_t count = after ? fan.after : fan.before;
        registers[fan.low] = static_cast<uint8_t>(count);
        registers[fan.high] = static_cast<uint8_t>(count >> 8);
    }
    registers[0x15] = 0x00;
    registers[0x16] = 0x81;
    registers[0x17] = after ? 0x82 : 0x00;
    registers[0x63] = after ? 0xFF : 0x80;
    registers[0x73] = 0x40;
}

// 8-bit counts, one of them overflowing, and the duty in the control register.
void LoadIte8712(sim::BankedRegisterFile& file, bool after) {
    std::array<uint8_t, 256>& registers = file.banks[0];
    for (int i = 0; i < 9; ++i) {
        registers[0x20 + i] = static_cast<uint8_t>((after ? 0x90 : 0x80) + i);
    }
    registers[0x29] = after ? 0x30 : 0x2C;
    registers[0x0B] = 0x09;
    registers[0x0C] = 0x00;
    registers[0x13] = 0x30;
    registers[0x0D] = after ? 0xFF : 0x80;
    registers[0x0E] = after ? 0x70 : 0x60;
    registers[0x15] = after ? 0x7F : 0x40;
    registers[0x16] = after ? 0x81 : 0x82;
    registers[0x17] = 0x10;
}

// The IT8728 and the IT8712 read their fans in the two ways; the IT8665 switches banks.
TEST_F(IteTest, OneFaultyAccessNeverGivesASensorAWrongValue) {
    const struct {
        uint16_t model;
        void (*load)(sim::BankedRegisterFile&, bool);
    } chips[] = {{0x8728, LoadIte8728}, {0x8712, LoadIte8712}, {0x8665, LoadIte8728}};
    for (const auto& chip : chips) {
        SCOPED_TRACE(::testing::Message() << std::hex << chip.model);
        sdk->devices->DeleteAll();
        AddIte(chip.model);
        if (chip.model == 0x8665) {
            File().SetBankField(0x06, 0xE0, 5);
            File().select = 0x45;
        }
        ITE_IT87_HardwareMonitor monitor(nullptr, chip.model);
        Start(monitor);
        SweepSingleFaults(monitor, {MONITOR_BASE + 5, MONITOR_BASE + 6, MONITOR_BASE + 6, MONITOR_BASE + 6},
                          [&](bool after) { chip.load(File(), after); });
    }
}

}  // namespace
