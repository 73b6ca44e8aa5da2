#include "sdk/hardware_monitors/chips/winbond_w83627hf.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/report_generator.h"
#include "tests/sdk/hardware_monitors/winbond_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
constexpr int PWM = SENSOR_CLASS_FAN_PWM;

class WinbondTest : public WinbondChipTest {
protected:
    bool ReadRegister(uint8_t registerIndex) const {
        for (const stMonitorAccess& access : RegisterAccesses()) {
            if (access.registerIndex == registerIndex && !access.write) {
                return true;
            }
        }
        return false;
    }
};

// The Linux w83627hf driver's scales: 16 mV a count, fan speed 1350000 / (count x divisor),
// the divisor's third bit in 0x5D bits 5 to 7; the negative rails as sensors.conf has them
// (-12V = 5.14 x V - 14.91, -5V = 3.14 x V - 7.71).
TEST_F(WinbondTest, W83627hfRegistersGiveTheirValues) {
    AddWinbond(0x52);
    const uint8_t voltages[] = {0x70, 0x60, 0xCE, 0xBB, 0xC4, 0x23, 0x3C};
    for (int n = 0; n < 7; ++n) {
        Register(0, static_cast<uint8_t>(0x20 + n)) = voltages[n];
    }
    Register(0, 0x27) = 0x28;
    Register(0, 0x28) = 0x80;
    Register(0, 0x29) = 0x96;
    Register(0, 0x2A) = 0x7F;
    Register(0, 0x47) = 0xA0;
    Register(0, 0x4B) = 0x40;
    Register(0, 0x5D) = 0x20;
    Register(0, 0x5A) = 0xFF;
    Register(0, 0x5B) = 0x80;
    Register(1, 0x50) = 0x2D;
    Register(1, 0x51) = 0x80;
    Register(2, 0x50) = 0x1E;
    Winbond_W83627HF_HardwareMonitor monitor;
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_STREQ(monitor.name, "Winbond W83627HF");
    EXPECT_EQ(monitor.chipId, 0x5CA30021);
    EXPECT_EQ(monitor.fanExponents, (std::array<int, 3>{6, 2, 1}));
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCore", 1.792f},
        {V, 1, "AUX", 1.536f},
        {V, 2, "+3.3V", 3.296f},
        {V, 3, "+5V", 2.992f * 84.0f / 50.0f},
        {V, 4, "+12V", 3.136f * 38.0f / 10.0f},
        {V, 5, "-12V", (0.56f * 288.0f - 3.6f * 232.0f) / 56.0f},
        {V, 6, "-5V", (0.96f * 176.0f - 3.6f * 120.0f) / 56.0f},
        {T, 0, "TMPIN0", 40.0f},
        {T, 1, "TMPIN1", 45.5f},
        {T, 2, "TMPIN2", 30.0f},
        {F, 0, "FANIN0", 1350000.0f / (128.0f * 64.0f)},
        {F, 1, "FANIN1", 1350000.0f / (150.0f * 4.0f)},
        {PWM, 0, "PWM1", 100.0f},
        {PWM, 1, "PWM2", 128.0f * 100.0f / 255.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_NEAR(monitor.FindSensorById(V | 5)->value, 5.142857f * 0.56f - 14.914286f, 0.001f);
    EXPECT_EQ(Find(monitor, F, 2), nullptr) << "0x7F is no fan";
    EXPECT_EQ(File().Bank(), 0);
    for (const stMonitorAccess& write : RegisterWrites()) {
        EXPECT_EQ(write.registerIndex, 0x4E) << "nothing but banks is written";
    }
}

// 0x7F, 0xFE, 0 and all ones are counts of no fan; 0x80 is a real count.
TEST_F(WinbondTest, W83627hfStoppedCountsShowZeroAndNeverMakeAFan) {
    AddWinbond(0x52);
    Register(0, 0x28) = 0x80;
    Winbond_W83627HF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    ASSERT_NE(Find(monitor, F, 0), nullptr);
    for (uint8_t stopped : {0x7F, 0xFE, 0x00, 0xFF}) {
        SCOPED_TRACE(stopped);
        Register(0, 0x28) = 0x80;
        Register(0, 0x29) = stopped;
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1350000.0f / 128.0f) << "0x47 and 0x5D read 0: divisor 1";
        Register(0, 0x28) = stopped;
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
        EXPECT_EQ(Find(monitor, F, 1), nullptr);
    }
}

// 100 % writes 0xFF and 50 % 0x80 (127.5 rounds up); a duty outside 0-100 % is clamped, and a
// call for no PWM output writes nothing and says so.
TEST_F(WinbondTest, W83627hfDutyGoesToItsRegisterClamped) {
    AddWinbond(0x52);
    Winbond_W83627HF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    ASSERT_NE(monitor.GetSensor(PWM, 1), nullptr);
    const struct {
        int index;
        float percent;
        uint8_t registerIndex;
        uint8_t duty;
    } cases[] = {
        {0, 100.0f, 0x5A, 0xFF}, {0, 50.0f, 0x5A, 0x80},  {1, 0.0f, 0x5B, 0x00},
        {1, -20.0f, 0x5B, 0x00}, {1, 140.0f, 0x5B, 0xFF}, {0, 30.0f, 0x5A, 0x4D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        Chip().log.Clear();
        EXPECT_EQ(monitor.SetControlValue(c.index, PWM, c.percent), 1);
        const std::vector<stMonitorAccess> writes = RegisterWrites();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].registerIndex, c.registerIndex);
        EXPECT_EQ(writes[0].value, c.duty);
        EXPECT_TRUE(writes[0].locked);
    }
    monitor.Update();
    EXPECT_NEAR(monitor.GetSensor(PWM, 0)->value, 30.196f, 0.001f);
    Chip().log.Clear();
    EXPECT_EQ(monitor.SetControlValue(2, PWM, 50.0f), 0);
    EXPECT_EQ(monitor.SetControlValue(0, F, 50.0f), 0);
    EXPECT_TRUE(RegisterWrites().empty());
}

TEST_F(WinbondTest, W83627hfSetsItsSensorTypesOnOneBoardOnly) {
    for (uint32_t board : {0xBCF432E0u, 0x321D0u}) {
        SCOPED_TRACE(board);
        sdk->devices->DeleteAll();
        AddWinbond(0x52);
        Register(0, 0x59) = 0x81;
        Winbond_W83627HF_HardwareMonitor monitor;
        monitor.boardId = static_cast<int>(board);
        Connect(monitor);
        monitor.CreateSensors();
        EXPECT_EQ(Register(0, 0x59), board == 0xBCF432E0u ? 0xF1 : 0x81);
    }
}

TEST_F(WinbondTest, W83627hfOneFaultyAccessNeverGivesASensorAWrongValue) {
    AddWinbond(0x52);
    Winbond_W83627HF_HardwareMonitor monitor;
    Connect(monitor);
    SweepSingleFaults(monitor, PORTS, [&](bool after) {
        for (int n = 0; n < 7; ++n) {
            Register(0, static_cast<uint8_t>(0x20 + n)) = static_cast<uint8_t>((after ? 0x90 : 0x80) + n);
        }
        Register(0, 0x27) = after ? 0x2A : 0x28;
        Register(0, 0x28) = after ? 0x90 : 0x80;
        Register(0, 0x29) = after ? 0xA0 : 0x70;
        Register(0, 0x2A) = after ? 0x30 : 0x40;
        Register(0, 0x5A) = after ? 0xC0 : 0x40;
        Register(0, 0x5B) = after ? 0x10 : 0x20;
        Register(1, 0x50) = after ? 0x33 : 0x30;
        Register(1, 0x51) = after ? 0x00 : 0x80;
        Register(2, 0x50) = after ? 0x20 : 0x22;
        Register(2, 0x51) = after ? 0x80 : 0x00;
    });
}

// The W83627THF reads its core voltage in 16 mV steps, or with 0x18 bit 0 set in the VRM9
// range: 0xA0 x 4.88 mV + 0.69 V. (The Linux driver adds 0.70 V there.)
TEST_F(WinbondTest, W83627thfVcoreFollowsItsMode) {
    for (bool vrm9 : {false, true}) {
        SCOPED_TRACE(vrm9);
        sdk->devices->DeleteAll();
        AddWinbond(0x82);
        Register(0, 0x18) = vrm9 ? 0x01 : 0x00;
        Register(0, 0x20) = 0xA0;
        Winbond_W83627THF_HardwareMonitor monitor;
        Connect(monitor);
        monitor.CreateSensors();
        monitor.Update();
        EXPECT_EQ(monitor.vcoreMode, vrm9 ? 9 : 8);
        EXPECT_FLOAT_EQ(Find(monitor, V, 0)->input, vrm9 ? 0.00488f * 160.0f + 0.69f : 2.56f);
        EXPECT_NEAR(Find(monitor, V, 0)->value, vrm9 ? 1.4708f : 2.56f, 0.0001f);
    }
}

// A count at or below 135 over the divisor would be a fan faster than the chip reads: with
// divisor 2, 67 makes no sensor and 68 does; a fan that later reads so shows 0.
TEST_F(WinbondTest, W83627thfIgnoresImplausiblyFastFans) {
    AddWinbond(0x82);
    Register(0, 0x28) = 67;
    Register(0, 0x29) = 68;
    Register(0, 0x47) = 0x50;
    Register(0, 0x2A) = 0x00;
    Winbond_W83627THF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    EXPECT_EQ(Find(monitor, F, 0), nullptr);
    ASSERT_NE(Find(monitor, F, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 1350000.0f / (68.0f * 2.0f));
    Register(0, 0x29) = 60;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 0.0f);
    Register(0, 0x28) = 0x90;
    monitor.Update();
    EXPECT_EQ(Find(monitor, F, 0), nullptr) << "only CreateSensors makes sensors";
}

TEST_F(WinbondTest, W83627thfNamesItsTemperaturesAndTakesNineBitReadings) {
    AddWinbond(0x82);
    Register(0, 0x27) = 0x1F;
    Register(1, 0x50) = 0x37;
    Register(1, 0x51) = 0x80;
    Register(2, 0x50) = 0xFF;
    Register(2, 0x51) = 0x80;
    Winbond_W83627THF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    const stExpectedSensor expected[] = {{T, 0, "SYSTIN", 31.0f}, {T, 1, "CPUTIN", 55.5f}};
    ExpectSensors(monitor, expected);
    EXPECT_EQ(monitor.GetSensor(T, 1)->id, T | SENSOR_ROLE_CPU_TEMPERATURE << SENSOR_ROLE_SHIFT | 1);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "all nine bits set is no diode";
}

// The W83697HF has no input at 0x21: VIN1 to VIN4 are 0x22 to 0x25. It has two fans and a
// second temperature when bank 1 reads whole degrees.
TEST_F(WinbondTest, W83697hfSkipsRegister21) {
    AddWinbond(0x60);
    for (int r = 0x20; r <= 0x25; ++r) {
        Register(0, static_cast<uint8_t>(r)) = static_cast<uint8_t>(0x40 + r);
    }
    Register(0, 0x28) = 0x80;
    Register(0, 0x29) = 0x80;
    Register(0, 0x2A) = 0x80;
    Register(1, 0x50) = 0x30;
    Winbond_W83697HF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    EXPECT_FALSE(ReadRegister(0x21));
    EXPECT_FALSE(ReadRegister(0x4B)) << "the third fan's divisors are no concern of this chip";
    EXPECT_STREQ(monitor.name, "Winbond W83697HF");
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCore", 0x60 * 0.016f},
        {V, 1, "AUX", 0x62 * 0.016f},
        {V, 4, "+12V", 0x65 * 0.016f * 3.8f},
        {T, 1, "TMPIN1", 48.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(monitor.GetSensorList(F)->GetCount(), 2);
    EXPECT_EQ(Find(monitor, T, 2), nullptr);
}

// The W83637HF shows its banked temperatures whether or not a diode is connected.
TEST_F(WinbondTest, W83637hfAlwaysHasThreeTemperatures) {
    AddWinbond(0x70);
    Register(0, 0x27) = 0x25;
    Winbond_W83637HF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    EXPECT_EQ(monitor.GetSensorList(T)->GetCount(), 3);
    EXPECT_FLOAT_EQ(Find(monitor, T, 1)->value, 0.0f);
    EXPECT_EQ(monitor.SetControlValue(0, PWM, 50.0f), 1);
}

// A fan that stops after start-up shows 0, not the slowest speed the divisor allows.
TEST_F(WinbondTest, ClassicChipsShowAStoppedFanAsZero) {
    AddWinbond(0x70);
    Register(0, 0x28) = 0x80;
    Winbond_W83637HF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1350000.0f / 128.0f);
    Register(0, 0x28) = 0xFF;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
}

TEST_F(WinbondTest, ClassicChipsOneFaultyAccessNeverGivesASensorAWrongValue) {
    const std::unique_ptr<CHardwareMonitor> monitors[] = {
        std::make_unique<Winbond_W83637HF_HardwareMonitor>(),
        std::make_unique<Winbond_W83697HF_HardwareMonitor>(),
        std::make_unique<Winbond_W83627THF_HardwareMonitor>(),
    };
    for (const auto& monitor : monitors) {
        SCOPED_TRACE(monitor->name);
        sdk->devices->DeleteAll();
        AddWinbond(0x70);
        const auto load = [&](bool after) {
            for (int r = 0x20; r <= 0x25; ++r) {
                Register(0, static_cast<uint8_t>(r)) = static_cast<uint8_t>((after ? 0x90 : 0x80) + r);
            }
            Register(0, 0x27) = after ? 0x2A : 0x28;
            for (int f = 0; f < 3; ++f) {
                Register(0, static_cast<uint8_t>(0x28 + f)) = static_cast<uint8_t>((after ? 0xA0 : 0x90) + f);
            }
            for (uint8_t bank : {1, 2}) {
                Register(bank, 0x50) = static_cast<uint8_t>(after ? 0x33 : 0x30);
                Register(bank, 0x51) = static_cast<uint8_t>(after ? 0x80 : 0x00);
            }
        };
        load(false);
        Connect(*monitor);
        monitor->CreateSensors();
        SweepSingleFaults(*monitor, PORTS, load);
    }
}

// Bank 0 in full, then row 0x50 of banks 1 to 4, ending in bank 0.
TEST_F(WinbondTest, DumpListsBank0AndRow50OfTheOtherBanks) {
    AddWinbond(0x52);
    Register(0, 0x20) = 0x6E;
    Register(3, 0x51) = 0x42;
    Register(4, 0x50) = 0x17;
    Winbond_W83627HF_HardwareMonitor monitor;
    Connect(monitor);
    const uint64_t start = NowMilliseconds();
    CReportGenerator_Buffer report;
    monitor.ReportRegisters(&report);
    EXPECT_EQ(NowMilliseconds() - start, 6u * 20u) << "six bank switches of 20 ms";
    EXPECT_EQ(File().Bank(), 0);
    const std::string& text = report.text;
    EXPECT_EQ(text.rfind("Hardware registers\n", 0), 0u) << text;
    EXPECT_NE(text.find("bank 0\n\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\t20\t6E 00 "), std::string::npos) << text;
    EXPECT_NE(text.find("bank 3\n\t50\t00 42 00 "), std::string::npos) << text;
    EXPECT_NE(text.find("bank 4\n\t50\t17 00 "), std::string::npos) << text;
    EXPECT_EQ(text.find("bank 5"), std::string::npos);
}

}  // namespace
