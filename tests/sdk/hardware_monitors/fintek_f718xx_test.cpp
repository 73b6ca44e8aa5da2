#include "sdk/hardware_monitors/chips/fintek_f718xx.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "sdk/access/io_request.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
constexpr int PWM = SENSOR_CLASS_FAN_PWM;

// A Fintek chip at 0x2E with its monitor in device 4 at 0x290; the block has no banks.
class FintekTest : public MonitorChipTest {
protected:
    void AddFintek(uint16_t model) {
        AddMonitorChip(sim::SUPERIO_KEYS_FINTEK, 0x04)
            .SetId16(model)
            .SetGlobal(0x23, 0x19)
            .SetGlobal(0x24, 0x34);
        File().RemoveBankSelect();
    }
    uint8_t& Register(uint8_t registerIndex) { return File().banks[0][registerIndex]; }
    void SetCount(uint8_t high, uint16_t count) {
        Register(high) = static_cast<uint8_t>(count >> 8);
        Register(static_cast<uint8_t>(high + 1)) = static_cast<uint8_t>(count);
    }
    void Start(CHardwareMonitor& monitor) {
        Connect(monitor);
        ASSERT_EQ(monitor.CreateSensors(), 1);
        ASSERT_EQ(monitor.Update(), 1);
    }
    std::vector<std::pair<int, int>> Writes() const {
        std::vector<std::pair<int, int>> writes;
        for (const stMonitorAccess& write : RegisterWrites()) {
            writes.emplace_back(write.registerIndex, write.value);
        }
        return writes;
    }
};

// The kernel's f71882fg reads the same: 8 mV a count, in0, in7 and in8 halved by the chip,
// temperatures at 0x72/0x74/0x76 in degrees, fans at 0xA0 + 16k high byte first as
// 1500000 / count, duties at 0xA3 + 16k out of 255.
TEST_F(FintekTest, F71882fReadsItsInputsThroughItsTables) {
    AddFintek(0x0541);
    const uint8_t voltages[] = {0xCF, 0x8C, 0x66, 0x7D, 0x6A, 0x95, 0x70, 0xCE, 0xC0};
    for (int i = 0; i < 9; ++i) {
        Register(static_cast<uint8_t>(0x20 + i)) = voltages[i];
    }
    Register(0x72) = 0x2A;
    Register(0x74) = 0xFB;
    Register(0x76) = 0x7F;
    SetCount(0xA0, 0x04DD);
    SetCount(0xB0, 0x0A00);
    SetCount(0xC0, 0x0FFF);
    SetCount(0xD0, 0xFFFF);
    Register(0xA3) = 0xA0;
    Register(0xB3) = 0xFF;
    Register(0xC3) = 0x00;
    Register(0xD3) = 0x40;
    Fintek_F71882F_HardwareMonitor monitor(0x0541);
    Start(monitor);
    EXPECT_STREQ(monitor.name, "Fintek F71882F");
    EXPECT_EQ(monitor.chipId, 0x19340541);
    const stExpectedSensor expected[] = {
        {V, 0, "+3.3V", 0xCF * 0.016f},
        {V, 1, "CPU VCORE", 0x8C * 0.008f},
        {V, 2, "VIN2", 0x66 * 0.016f},
        {V, 3, "VIN3", 0x7D * 0.008f * 1.47f},
        {V, 4, "+5V", 0x6A * 0.008f * 247.0f / 47.0f},
        {V, 5, "+12V", 0x95 * 0.008f * 11.0f},
        {V, 6, "VIN6", 0x70 * 0.016f},
        {V, 7, "VSB3V", 0xCE * 0.016f},
        {V, 8, "VBAT", 0xC0 * 0.016f},
        {T, 0, "TMPIN0", 42.0f},
        {T, 1, "TMPIN1", -5.0f},
        {F, 0, "FANIN0", 1500000.0f / 0x04DD},
        {F, 1, "FANIN1", 1500000.0f / 0x0A00},
        {PWM, 0, "CPU", 0xA0 * 100.0f / 255.0f},
        {PWM, 1, "System Fan 1", 100.0f},
        {PWM, 2, "System Fan 2", 0.0f},
        {PWM, 3, "System Fan 3", 0x40 * 100.0f / 255.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "0x7F is no reading on this layout";
    EXPECT_EQ(Find(monitor, F, 2), nullptr) << "0x0FFF: stopped, not 366 RPM";
    EXPECT_EQ(Find(monitor, F, 3), nullptr) << "0xFFFF: never turned";
    EXPECT_EQ(static_cast<CFanSensor*>(Find(monitor, F, 0))->divisor, 1);
    EXPECT_TRUE(RegisterWrites().empty());
    EXPECT_TRUE(EveryAccessLocked());
    EXPECT_FALSE(IsaLockHeld());
}

TEST_F(FintekTest, TheModelNamesTheChipAndSaysHowManyFansItHas) {
    const struct {
        int model;
        const char* name;
        int fans;
    } cases[] = {
        {0x0501, "Fintek F71862F", 3}, {0x0541, "Fintek F71882F", 4},  {0x0601, "Fintek F71882FG", 3},
        {0x0723, "Fintek F71889F", 4}, {0x0814, "Fintek F71869", 3},   {0x0909, "Fintek F71889ED", 4},
        {0x1005, "Fintek F71889A", 3}, {0x1106, "Fintek F71868AD", 3}, {0x1007, "Fintek F718xx", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->devices->DeleteAll();
        AddFintek(static_cast<uint16_t>(c.model));
        for (uint8_t high : {0xA0, 0xB0, 0xC0, 0xD0}) {
            SetCount(high, 0x0600);
        }
        Fintek_F71882F_HardwareMonitor monitor(c.model);
        Start(monitor);
        EXPECT_STREQ(monitor.name, c.name);
        EXPECT_EQ(monitor.chipId, 0x19340541);
        EXPECT_EQ(monitor.GetSensorList(F)->GetCount(), c.fans);
        EXPECT_EQ(monitor.GetSensorList(PWM)->GetCount(), c.fans);
    }
}

TEST_F(FintekTest, OtherClassesAndTheirNames) {
    const struct {
        uint16_t model;
        std::unique_ptr<CHardwareMonitor> monitor;
        const char* name;
        int chipId;
        int voltages;
        int temperatures;
        int fans;
        int duties;
    } cases[] = {
        {0x0406, std::make_unique<Fintek_F71805F_HardwareMonitor>(), "Fintek F71805F", 0x19340406, 8, 3, 3,
         0},
        {0x0341, std::make_unique<Fintek_F71872F_HardwareMonitor>(), "Fintek F71872F", 0x19340341, 8, 3, 3,
         0},
        {0x0901, std::make_unique<Fintek_F71808E_HardwareMonitor>(), "Fintek F71808", 0x19340901, 9, 3, 4, 4},
        {0x0581, std::make_unique<Fintek_F8000_HardwareMonitor>(), "Fintek F8000", 0x19340581, 3, 3, 3, 0},
        {0x1010, std::make_unique<Fintek_F81865F_HardwareMonitor>(0x1010), "Fintek F81865", 0x19340704, 6, 2,
         3, 0},
        {0x1118, std::make_unique<Fintek_F71811_HardwareMonitor>(), "Hardware monitor ID=0x19341118",
         0x19341118, 10, 3, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->devices->DeleteAll();
        AddFintek(c.model);
        for (int r = 0x10; r < 0x100; ++r) {
            Register(static_cast<uint8_t>(r)) = 0x30;
        }
        Start(*c.monitor);
        EXPECT_STREQ(c.monitor->name, c.name);
        EXPECT_EQ(c.monitor->chipId, c.chipId);
        EXPECT_EQ(c.monitor->fanConstant, 1500000.0f);
        const struct {
            int classCode;
            int count;
        } counts[] = {{V, c.voltages}, {T, c.temperatures}, {F, c.fans}, {PWM, c.duties}};
        for (const auto& count : counts) {
            CTList<CSensor>* list = c.monitor->GetSensorList(count.classCode);
            EXPECT_EQ(list != nullptr ? list->GetCount() : 0, count.count) << std::hex << count.classCode;
        }
    }
}

// The older layout reads its voltages at 0x11-0x18, its temperatures at 0x1B-0x1D and takes
// 0x7F and 0x80 as readings. Its sensors are those present at start; a fan that stops later
// shows 0, as the kernel's f71805f does for 0 and all ones, where the chip would give a count.
TEST_F(FintekTest, F71805fKeepsTheSensorsOfItsStartAndShowsStoppedFansAsZero) {
    AddFintek(0x0406);
    Register(0x11) = 0x8C;
    Register(0x14) = 0x7D;
    Register(0x15) = 0x96;
    Register(0x1B) = 0x80;
    Register(0x1C) = 0x7F;
    Register(0x1D) = 0xFF;
    SetCount(0x20, 0x0500);
    SetCount(0x22, 0xFFFF);
    Fintek_F71805F_HardwareMonitor monitor;
    Start(monitor);
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCORE", 0x8C * 0.008f},
        {V, 3, "+5V", 0x7D * 0.008f * 1.68f},
        {V, 4, "+12V", 0x96 * 0.008f * 4.0f},
        {T, 0, "TMPIN0", -128.0f},
        {T, 1, "TMPIN1", 127.0f},
        {F, 0, "FANIN0", 1500000.0f / 0x0500},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_EQ(Find(monitor, V, 1), nullptr);

    Register(0x12) = 0x50;
    Register(0x1D) = 0x30;
    SetCount(0x22, 0x0400);
    SetCount(0x20, 0xFFFF);
    monitor.Update();
    EXPECT_EQ(Find(monitor, V, 1), nullptr) << "no sensor after the start";
    EXPECT_EQ(Find(monitor, T, 2), nullptr);
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f) << "stopped, not 22.9 RPM";
    SetCount(0x20, 0x0FFF);
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
    SetCount(0x20, 0x0600);
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1500000.0f / 0x0600);
}

// The newer chips add fans and duties that appear later; voltages and temperatures only on
// the F8000 and the F71811.
TEST_F(FintekTest, WhichInputsGetTheirSensorAfterTheStart) {
    const struct {
        uint16_t model;
        std::unique_ptr<CHardwareMonitor> monitor;
        uint8_t temperature;
        bool inputsLater;
    } cases[] = {
        {0x0541, std::make_unique<Fintek_F71882F_HardwareMonitor>(0x0541), 0x72, false},
        {0x0704, std::make_unique<Fintek_F81865F_HardwareMonitor>(0x0704), 0x72, false},
        {0x0581, std::make_unique<Fintek_F8000_HardwareMonitor>(), 0x70, true},
        {0x1118, std::make_unique<Fintek_F71811_HardwareMonitor>(), 0x70, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monitor->name);
        sdk->devices->DeleteAll();
        AddFintek(c.model);
        for (uint8_t temperature : {0x70, 0x72, 0x74, 0x76}) {
            Register(temperature) = 0xFF;
        }
        Start(*c.monitor);
        EXPECT_EQ(Find(*c.monitor, F, 0), nullptr);
        Register(0x20) = 0x40;
        Register(c.temperature) = 0x28;
        SetCount(0xA0, 0x012C);
        c.monitor->Update();
        ASSERT_NE(Find(*c.monitor, F, 0), nullptr);
        EXPECT_FLOAT_EQ(Find(*c.monitor, F, 0)->value, 5000.0f);
        EXPECT_EQ(Find(*c.monitor, V, 0) != nullptr, c.inputsLater);
        EXPECT_EQ(Find(*c.monitor, T, 0) != nullptr, c.inputsLater);
        for (uint16_t stopped : {0x0000, 0x0FFF, 0xFFFF}) {
            SetCount(0xA0, stopped);
            c.monitor->Update();
            EXPECT_FLOAT_EQ(Find(*c.monitor, F, 0)->value, 0.0f) << std::hex << stopped;
        }
    }
}

// Eleven boards wire the first temperature input by the selection in 0x0A bits 0-1.
TEST_F(FintekTest, F71882fTemperatureLabelsFollowRegister0AOnItsBoards) {
    const struct {
        int boardId;
        uint8_t select;
        const char* names[3];
        int role;
    } cases[] = {
        {0x047853E0, 0x00, {"NB", "VREG", "System"}, 0},
        {static_cast<int>(0xD17DCDF0), 0x05, {"CPU", "VREG", "System"}, SENSOR_ROLE_CPU_TEMPERATURE},
        {static_cast<int>(0x8A2BB490), 0x02, {"TMPIN0", "TMPIN1", "TMPIN2"}, 0},
        {0x12345678, 0x01, {"TMPIN0", "TMPIN1", "TMPIN2"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.boardId);
        sdk->devices->DeleteAll();
        AddFintek(0x0541);
        Register(0x0A) = c.select;
        Register(0x72) = 0x30;
        Register(0x74) = 0x31;
        Register(0x76) = 0x32;
        Fintek_F71882F_HardwareMonitor monitor(0x0541);
        monitor.boardId = c.boardId;
        Start(monitor);
        for (int j = 0; j < 3; ++j) {
            EXPECT_STREQ(Find(monitor, T, j)->name, c.names[j]);
            EXPECT_FLOAT_EQ(Find(monitor, T, j)->value, 48.0f + j);
        }
        EXPECT_EQ(Find(monitor, T, 0)->id >> 22, c.role);
    }
}

// Register 0x96 holds two bits per output: bit 1 manual, bit 0 duty (else speed) control.
// A duty is written only in manual duty mode: in automatic mode the chip overwrites it, and
// in manual speed mode 0xA3 + 16k is the low byte of the target speed. The kernel's
// f71882fg refuses those writes as well.
TEST_F(FintekTest, DutyIsWrittenOnlyInManualDutyMode) {
    const struct {
        uint8_t modes;
        int output;
        float percent;
        int written;
    } cases[] = {
        {0xFF, 0, 50.0f, 0x80},  {0xFF, 1, 100.0f, 0xFF}, {0xFF, 2, 150.0f, 0xFF},
        {0x3C, 2, -20.0f, 0x00}, {0x03, 0, 33.0f, 0x54},  {0xFC, 0, 50.0f, -1},
        {0x02, 0, 50.0f, -1},    {0x01, 0, 50.0f, -1},    {0xBF, 3, 50.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.modes} << " " << c.output);
        sdk->devices->DeleteAll();
        AddFintek(0x0541);
        Register(0x96) = c.modes;
        Fintek_F71882F_HardwareMonitor monitor(0x0541);
        Start(monitor);
        Chip().log.Clear();
        const uint8_t duty = static_cast<uint8_t>(0xA3 + 16 * c.output);
        EXPECT_EQ(monitor.SetControlValue(c.output, PWM, c.percent), c.written >= 0 ? 1 : 0);
        if (c.written >= 0) {
            EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{duty, c.written}}));
        } else {
            EXPECT_TRUE(Writes().empty());
        }
        EXPECT_TRUE(EveryAccessLocked());
    }
}

TEST_F(FintekTest, F71808eSetsItsDutyAndFanControlOfOtherSensorsFails) {
    AddFintek(0x0901);
    Register(0x96) = 0xFF;
    Fintek_F71808E_HardwareMonitor monitor;
    Start(monitor);
    Chip().log.Clear();
    EXPECT_EQ(monitor.SetControlValue(3, PWM, 50.0f), 1);
    EXPECT_EQ(Register(0xD3), 0x80);
    EXPECT_EQ(monitor.SetControlValue(4, PWM, 50.0f), 0);
    EXPECT_EQ(monitor.SetControlValue(0, F, 50.0f), 0);
    EXPECT_EQ(monitor.SetControlValue(-1, PWM, 50.0f), 0);
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0xD3, 0x80}}));
    monitor.Update();
    EXPECT_NEAR(Find(monitor, PWM, 3)->value, 50.196f, 0.001f);

    Fintek_F81865F_HardwareMonitor noControl(0x0704);
    EXPECT_EQ(noControl.SetControlValue(0, PWM, 50.0f), 0) << "no duty outputs";
}

// On three boards the firmware leaves every output automatic. Their outputs are put into
// manual duty mode only when the user sets a duty, and only the output the user set: never
// at start, where every fan would freeze at its duty whatever the temperature.
TEST_F(FintekTest, TheManualDutyBoardsSwitchOnlyTheOutputTheUserSets) {
    for (int board : {0x27F0AF90, 0x47F0AF90, 0x5A9428B4}) {
        SCOPED_TRACE(::testing::Message() << std::hex << board);
        sdk->devices->DeleteAll();
        AddFintek(0x0541);
        Register(0x96) = 0x00;
        Fintek_F71882F_HardwareMonitor monitor(0x0541);
        monitor.boardId = board;
        Start(monitor);
        monitor.Update();
        EXPECT_TRUE(RegisterWrites().empty()) << "nothing written at start";
        EXPECT_EQ(monitor.SetControlValue(1, PWM, 50.0f), 1);
        EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x96, 0x0C}, {0xB3, 0x80}}));
        Chip().log.Clear();
        EXPECT_EQ(monitor.SetControlValue(1, PWM, 25.0f), 1);
        EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0xB3, 0x40}})) << "already manual";
    }
}

TEST_F(FintekTest, TheFactoryMakesTheClassOfEachChipId) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x0406, "Fintek F71805F"},
        {0x0341, "Fintek F71872F"},
        {0x0723, "Fintek F71889F"},
        {0x1001, "Fintek F71808"},
        {0x0507, "Fintek F8000"},
        {0x1010, "Fintek F81865"},
        {0x1117, "Hardware monitor ID=0x19341118"},
    };
    for (const auto& c : cases) {
        CHardwareMonitor* monitor = monitors.CreateChipMonitor(nullptr, 0x1934, c.code, nullptr,
                                                               std::make_unique<CLPCRequest>(), nullptr);
        EXPECT_NE(dynamic_cast<Fintek_HardwareMonitor*>(monitor), nullptr) << c.name;
        EXPECT_STREQ(monitor->name, c.name);
    }
}

// Every input changes between the readings, a fan stops and a duty reaches all ones.
void LoadFintek(sim::BankedRegisterFile& file, bool newer, bool after) {
    std::array<uint8_t, 256>& registers = file.banks[0];
    const uint8_t voltages = newer ? 0x20 : 0x11;
    for (int i = 0; i < 10; ++i) {
        registers[voltages + i] = static_cast<uint8_t>((after ? 0x70 : 0x60) + i);
    }
    for (uint8_t temperature : {0x1B, 0x1C, 0x1D, 0x70, 0x72, 0x74, 0x76}) {
        registers[temperature] = after ? 0x2D : 0x28;
    }
    const uint16_t counts[][2] = {{0x0400, 0x0500}, {0x0300, 0xFFFF}, {0x0200, 0x01FF}, {0x0700, 0x0800}};
    for (int k = 0; k < 4; ++k) {
        const uint16_t count = counts[k][after ? 1 : 0];
        const int high = newer ? 0xA0 + 16 * k : 0x20 + 2 * k;
        registers[high] = static_cast<uint8_t>(count >> 8);
        registers[high + 1] = static_cast<uint8_t>(count);
        registers[0xA3 + 16 * k] = after ? 0xFF : static_cast<uint8_t>(0x40 + k);
    }
}

TEST_F(FintekTest, OneFaultyAccessNeverGivesASensorAWrongValue) {
    const struct {
        uint16_t model;
        bool newer;
        std::unique_ptr<CHardwareMonitor> monitor;
    } chips[] = {
        {0x0541, true, std::make_unique<Fintek_F71882F_HardwareMonitor>(0x0541)},
        {0x0406, false, std::make_unique<Fintek_F71805F_HardwareMonitor>()},
        {0x1118, true, std::make_unique<Fintek_F71811_HardwareMonitor>()},
    };
    for (const auto& chip : chips) {
        SCOPED_TRACE(chip.monitor->name);
        sdk->devices->DeleteAll();
        AddFintek(chip.model);
        LoadFintek(File(), chip.newer, false);
        Start(*chip.monitor);
        SweepSingleFaults(*chip.monitor,
                          {MONITOR_BASE + 5, MONITOR_BASE + 6, MONITOR_BASE + 6, MONITOR_BASE + 6},
                          [&](bool after) { LoadFintek(File(), chip.newer, after); });
    }
}

}  // namespace
