#include "sdk/hardware_monitors/chips/winbond_w83627dhg.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "sdk/core/report_generator.h"
#include "tests/sdk/hardware_monitors/winbond_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;

constexpr int FAN4_BOARD = 0x5BE1A0;

class WinbondDhgTest : public WinbondChipTest {
protected:
    // Register and value of every write but the bank selects.
    std::vector<std::pair<int, int>> DivisorWrites() const {
        std::vector<std::pair<int, int>> writes;
        for (const stMonitorAccess& write : RegisterWrites()) {
            if (write.registerIndex != 0x4E) {
                writes.emplace_back(write.registerIndex, write.value);
            }
        }
        return writes;
    }
    bool SelectedBank(int bank) const {
        for (const stMonitorAccess& write : RegisterWrites()) {
            if (write.registerIndex == 0x4E && write.value == bank) {
                return true;
            }
        }
        return false;
    }
    // Every input of both chips, different before and after; VIN7 only the EHF has.
    void Load(bool after) {
        for (int n = 0; n < 7; ++n) {
            Register(0, static_cast<uint8_t>(0x20 + n)) = static_cast<uint8_t>((after ? 0x90 : 0x80) + n);
        }
        Register(5, 0x52) = after ? 0xB0 : 0xA0;
        Register(0, 0x27) = after ? 0x2A : 0x28;
        for (uint8_t fan : {0x28, 0x29, 0x2A, 0x3F}) {
            Register(0, fan) = static_cast<uint8_t>((after ? 0xA0 : 0x90) + fan);
        }
        Register(5, 0x53) = after ? 0x60 : 0x70;
        for (uint8_t bank : {1, 2}) {
            Register(bank, 0x50) = static_cast<uint8_t>(after ? 0x33 : 0x30);
            Register(bank, 0x51) = static_cast<uint8_t>(after ? 0x80 : 0x00);
        }
    }
};

// The Linux w83627ehf driver's scales: 8 mV a count, AVCC and 3VCC through the halving
// divider (DIVIDER 34/34), fan speed 1350000 / (count x divisor) with the divisor bits of
// 0x47, 0x4B, 0x4C, 0x59 and 0x5D as its update_fan_div reads them.
TEST_F(WinbondDhgTest, DhgRegistersGiveTheirValues) {
    AddWinbond(0xA0);
    const uint8_t voltages[] = {0x78, 0x64, 0xCF, 0xD2, 0xD8, 0x50, 0xFF};
    for (int n = 0; n < 7; ++n) {
        Register(0, static_cast<uint8_t>(0x20 + n)) = voltages[n];
    }
    Register(0, 0x27) = 0x24;
    Register(1, 0x50) = 0x32;
    Register(1, 0x51) = 0x80;
    Register(2, 0x50) = 0x80;
    Register(0, 0x47) = 0x50;
    Register(0, 0x4B) = 0x80;
    Register(0, 0x59) = 0x01;
    Register(0, 0x4C) = 0x80;
    Register(0, 0x28) = 0x96;
    Register(0, 0x2A) = 0x50;
    Register(0, 0x3F) = 0x20;
    Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    EXPECT_STREQ(monitor.name, "Winbond W83627DHG");
    EXPECT_EQ(monitor.chipId, 0x5CA300C1);
    EXPECT_FLOAT_EQ(monitor.referenceVoltage, 2.048f);
    EXPECT_EQ(monitor.fanExponents, (std::array<int, 5>{1, 1, 2, 5, 0}));
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCORE", 0.96f},
        {V, 1, "VIN1", 0.8f},
        {V, 2, "+3.3V", 3.312f},
        {V, 3, "+5V", 5.04f},
        {V, 4, "+12V", 12.04416f},
        {V, 5, "VIN5", 0.64f},
        {T, 0, "SYSTIN", 36.0f},
        {T, 1, "CPUTIN", 50.5f},
        {F, 0, "SYSFANIN", 4500.0f},
        {F, 2, "AUXFANIN0", 1350000.0f / (80.0f * 4.0f)},
        {F, 3, "AUXFANIN1", 1350000.0f / (32.0f * 32.0f)},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, V, 6), nullptr);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "0x80 at 0x50 is no diode";
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_EQ(Find(monitor, F, 4), nullptr);
    EXPECT_FALSE(SelectedBank(5)) << "only the FANIN4 boards read bank 5";
    EXPECT_TRUE(DivisorWrites().empty());
}

// FANIN1 overflows until its divisor reaches 16: three steps, each writing 0x47 before 0x5D
// and keeping their other bits, 100 ms apart. The fan's sensor comes with the next Update.
TEST_F(WinbondDhgTest, DhgRaisesTheDivisorOfAnOverflowingFan) {
    AddWinbond(0xA0);
    Register(0, 0x47) = 0x4F;
    Register(0, 0x5D) = 0x1B;
    sim::BankedRegisterFile& file = File();
    file.SetReadModel(0, 0x29, [&file] {
        const int exponent = (file.banks[0][0x47] >> 6 & 3) | (file.banks[0][0x5D] >> 6 & 1) << 2;
        return static_cast<uint8_t>(exponent >= 4 ? 0x80 : 0xFF);
    });
    Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
    Connect(monitor);
    const uint64_t start = NowMilliseconds();
    monitor.CreateSensors();
    EXPECT_GE(NowMilliseconds() - start, 300u);
    EXPECT_EQ(DivisorWrites(),
              (std::vector<std::pair<int, int>>{
                  {0x47, 0x8F}, {0x5D, 0x1B}, {0x47, 0xCF}, {0x5D, 0x1B}, {0x47, 0x0F}, {0x5D, 0x5B}}));
    EXPECT_EQ(monitor.fanExponents[1], 4);
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    monitor.Update();
    ASSERT_NE(Find(monitor, F, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 1)->value, 1350000.0f / (128.0f * 16.0f));
    EXPECT_EQ(File().Bank(), 0);
}

TEST_F(WinbondDhgTest, DhgSearchStopsAtTheLargestDivisor) {
    AddWinbond(0xA0);
    Register(0, 0x2A) = 0xFF;
    Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
    Connect(monitor);
    monitor.CreateSensors();
    EXPECT_EQ(monitor.fanExponents[2], 7);
    EXPECT_EQ(Register(0, 0x4B) >> 6, 3);
    EXPECT_EQ(Register(0, 0x5D) >> 7, 1);
    monitor.Update();
    EXPECT_EQ(Find(monitor, F, 2), nullptr) << "all ones is a stopped fan";
}

// FANIN4 counts in bank 5 and keeps its divisor in 0x59 of bank 0 (bits 2-3 and bit 7).
TEST_F(WinbondDhgTest, DhgReadsFanin4OnlyOnItsBoards) {
    for (int board : {FAN4_BOARD, 0x123456}) {
        SCOPED_TRACE(board);
        sdk->devices->DeleteAll();
        AddWinbond(0xA0);
        Register(0, 0x59) = 0x31;
        sim::BankedRegisterFile& file = File();
        file.SetReadModel(5, 0x53, [&file] {
            const int exponent = (file.banks[0][0x59] >> 2 & 3) | (file.banks[0][0x59] >> 7 & 1) << 2;
            return static_cast<uint8_t>(exponent >= 2 ? 0x40 : 0xFF);
        });
        Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
        monitor.boardId = board;
        Connect(monitor);
        monitor.CreateSensors();
        monitor.Update();
        const bool listed = board == FAN4_BOARD;
        EXPECT_EQ(SelectedBank(5), listed);
        EXPECT_EQ(Register(0, 0x59), listed ? 0x39 : 0x31) << "0x59 bits 2-3 from 0 to 2, the others kept";
        ASSERT_EQ(Find(monitor, F, 4) != nullptr, listed);
        if (listed) {
            EXPECT_FLOAT_EQ(Find(monitor, F, 4)->value, 1350000.0f / (64.0f * 4.0f));
            EXPECT_STREQ(Find(monitor, F, 4)->name, "AUXFANIN2");
        }
    }
}

TEST_F(WinbondDhgTest, DhgNameFromSuperIoIdAndBoard) {
    const struct {
        uint8_t superIoId;
        int board;
        const char* name;
    } cases[] = {
        {0xA0, 0x5B7C20, "Nuvoton W83677"},    {0xB3, 0x183749F8, "Nuvoton W83677"},
        {0xB3, 0x123456, "Winbond W83667HG"},  {0xA5, -1, "Winbond W83667HG"},
        {0xA0, 0x123456, "Winbond W83627DHG"}, {0xB0, -1, "Winbond W83627DHG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->devices->DeleteAll();
        AddWinbond(c.superIoId);
        Winbond_W83627DHG_HardwareMonitor monitor(c.superIoId);
        monitor.boardId = c.board;
        Connect(monitor);
        monitor.CreateSensors();
        EXPECT_STREQ(monitor.name, c.name);
    }
}

TEST_F(WinbondDhgTest, DhgBankedTemperatureNeedsAPlausibleHighRegister) {
    const struct {
        uint8_t high;
        uint8_t low;
        bool taken;
    } cases[] = {{0x80, 0x00, false}, {0x81, 0x00, true},  {0x7F, 0x80, false},
                 {0x00, 0x80, false}, {0xFF, 0x80, false}, {0x3C, 0x00, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        sdk->devices->DeleteAll();
        AddWinbond(0xA0);
        Register(1, 0x50) = c.high;
        Register(1, 0x51) = c.low;
        Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
        Connect(monitor);
        monitor.CreateSensors();
        monitor.Update();
        EXPECT_EQ(Find(monitor, T, 1) != nullptr, c.taken);
    }
}

// A temperature the table has no row for shows degrees: the nine-bit reading counts half
// degrees, so 0x32/0x80 shows 50.5, not 101.
TEST_F(WinbondDhgTest, DhgUnlabelledTemperatureShowsDegrees) {
    static constexpr stSensorLabelEntry ONLY_SYSTIN[] = {{"SYSTIN", T | 0, TEMP_FORMAT_SIGNED},
                                                         {nullptr, LABEL_TABLE_END, 0}};
    AddWinbond(0xA0);
    Register(1, 0x50) = 0x32;
    Register(1, 0x51) = 0x80;
    Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
    monitor.temperatureTable = ONLY_SYSTIN;
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    ASSERT_NE(Find(monitor, T, 1), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, T, 1)->value, 50.5f);
}

TEST_F(WinbondDhgTest, DhgStoppedFanShowsZero) {
    AddWinbond(0xA0);
    Register(0, 0x28) = 0x96;
    Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
    Connect(monitor);
    monitor.CreateSensors();
    monitor.Update();
    EXPECT_GT(Find(monitor, F, 0)->value, 0.0f);
    for (uint8_t stopped : {0xFF, 0x00}) {
        Register(0, 0x28) = 0x96;
        monitor.Update();
        Register(0, 0x28) = stopped;
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f) << int{stopped};
    }
    EXPECT_TRUE(DivisorWrites().empty()) << "Update searches nothing";
}

TEST_F(WinbondDhgTest, DhgOneFaultyAccessNeverGivesASensorAWrongValue) {
    AddWinbond(0xA0);
    Load(false);
    Winbond_W83627DHG_HardwareMonitor monitor(0xA0);
    monitor.boardId = FAN4_BOARD;
    Connect(monitor);
    monitor.CreateSensors();
    SweepSingleFaults(monitor, PORTS, [this](bool after) { Load(after); });
}

// The Linux driver's EHF scales: 8 mV, AVCC and 3VCC at 16 mV; VIN7 and FANIN4 in bank 5.
TEST_F(WinbondDhgTest, EhfRegistersGiveTheirValuesAndAlwaysThreeTemperatures) {
    AddWinbond(0x88);
    const uint8_t voltages[] = {0x80, 0x40, 0xCE, 0xCD, 0x60, 0x70, 0x00};
    for (int n = 0; n < 7; ++n) {
        Register(0, static_cast<uint8_t>(0x20 + n)) = voltages[n];
    }
    Register(5, 0x52) = 0xC0;
    Register(0, 0x27) = 0x21;
    Register(0, 0x28) = 0x87;
    Register(5, 0x53) = 0x5A;
    Register(0, 0x59) = 0x04;
    Register(2, 0x50) = 0x2C;
    Register(2, 0x51) = 0x80;
    Winbond_W83627EHF_HardwareMonitor monitor;
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    EXPECT_STREQ(monitor.name, "Winbond W83627EHF");
    EXPECT_EQ(monitor.chipId, 0x5CA300A1);
    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCORE", 1.024f},
        {V, 1, "VIN0", 0.512f},
        {V, 2, "AVCC", 3.296f},
        {V, 3, "+3.3V", 3.28f},
        {V, 4, "VIN1", 0.768f},
        {V, 5, "VIN2", 0.896f},
        {V, 7, "VIN4", 1.536f},
        {T, 0, "SYSTIN", 33.0f},
        {T, 2, "AUXTIN", 44.5f},
        {F, 0, "SYSFANIN", 1350000.0f / 135.0f},
        {F, 4, "AUXFANIN1", 1350000.0f / (90.0f * 2.0f)},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(monitor.GetSensorList(T)->GetCount(), 3) << "the temperatures are there, connected or not";
    EXPECT_EQ(Find(monitor, V, 6), nullptr);
    EXPECT_EQ(Find(monitor, T, 1)->raw, 0);
    Register(0, 0x29) = 0x90;
    monitor.Update();
    EXPECT_NE(Find(monitor, F, 1), nullptr) << "a fan that starts later appears";
}

TEST_F(WinbondDhgTest, EhfOneFaultyAccessNeverGivesASensorAWrongValue) {
    AddWinbond(0x88);
    Load(false);
    Winbond_W83627EHF_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    SweepSingleFaults(monitor, PORTS, [this](bool after) { Load(after); });
}

// The dumps run to bank 4 on the DHG and bank 5 on the EHF.
TEST_F(WinbondDhgTest, DumpsEndAtTheirLastBank) {
    AddWinbond(0x88);
    Register(5, 0x52) = 0x9A;
    Winbond_W83627DHG_HardwareMonitor dhg(0xA0);
    Winbond_W83627EHF_HardwareMonitor ehf;
    Connect(dhg);
    ehf.registerSpace = dhg.registerSpace;
    ehf.request = new CLPCRequest;
    CReportGenerator_Buffer dhgReport;
    dhg.ReportRegisters(&dhgReport);
    CReportGenerator_Buffer ehfReport;
    ehf.ReportRegisters(&ehfReport);
    EXPECT_NE(dhgReport.text.find("bank 4\n\t50\t"), std::string::npos) << dhgReport.text;
    EXPECT_EQ(dhgReport.text.find("bank 5"), std::string::npos) << dhgReport.text;
    EXPECT_NE(ehfReport.text.find("bank 5\n\t50\t00 00 9A "), std::string::npos) << ehfReport.text;
    EXPECT_EQ(File().Bank(), 0);
}

}  // namespace
