#include "sdk/hardware_monitors/chips/nuvoton_nct6776.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/hw/sim/monitor_registers.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/report_generator.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;

// A Nuvoton chip of the Super I/O id behind the Winbond key, its monitor in device 0x0B.
class NuvotonTest : public MonitorChipTest {
protected:
    sim::BankedRegisterFile& AddNuvoton(uint8_t id) {
        AddMonitorChip(sim::SUPERIO_KEYS_WINBOND, 0x0B).SetId8(id).SetGlobal(0x21, 0x01);
        File().select = 0x80;
        return File();
    }
    uint8_t& Register(uint8_t bank, uint8_t registerIndex) { return File().banks[bank][registerIndex]; }
    // Another thread takes the ISA access lock and keeps it until release is set.
    std::thread HoldIsaLock(std::atomic<bool>& release) {
        HANDLE mutex = sdk->FindAccessMutex(ACCESS_MUTEX_ISABUS);
        EXPECT_NE(mutex, nullptr);
        std::atomic<bool> held{false};
        std::thread holder([mutex, &held, &release] {
            WaitForSingleObject(mutex, INFINITE);
            held = true;
            while (!release) {
                std::this_thread::yield();
            }
            ReleaseMutex(mutex);
        });
        while (!held) {
            std::this_thread::yield();
        }
        return holder;
    }
    // The fan speed registers are latched: reading the high byte holds the low byte.
    void SetFan(uint8_t bank, uint8_t highRegister, uint16_t rpm) {
        File().AddLatchedCounter({bank, highRegister, static_cast<uint8_t>(highRegister + 1), true, rpm});
    }
};

// An NCT6779 (id 0xC5) with every block: values from the datasheet's scales, 8 mV a step
// for voltages (AVCC and 3VCC read at half through the chip's divider), whole degrees in
// 0x27 and the 0x20 registers, the nine-bit half-degree pair at 0x50/0x51 of banks 1 and 2
// (as the kernel's nct6775 decodes 0x150/0x151 and 0x250/0x251), and fan speeds in RPM.
TEST_F(NuvotonTest, Nct6779RegistersGiveTheirValues) {
    AddNuvoton(0xC5);
    const uint8_t bank0[] = {0x6E, 0x7D, 0xCF, 0xD1, 0x81, 0x66, 0x9C};
    for (int n = 0; n < 7; ++n) {
        Register(0, static_cast<uint8_t>(0x20 + n)) = bank0[n];
    }
    Register(0, 0x27) = 0x28;
    Register(1, 0x50) = 0x3C;
    Register(1, 0x51) = 0x80;
    Register(2, 0x50) = 0x1E;
    Register(2, 0x51) = 0x00;
    Register(4, 0x8A) = 0x96;
    Register(4, 0x80) = 0x00;
    Register(4, 0x83) = 0xFF;
    Register(4, 0x91) = 0xA3;
    Register(4, 0x09) = 0x2D;
    Register(6, 0x20) = 0x50;
    Register(7, 0x20) = 0x1F;
    SetFan(6, 0x56, 1205);
    SetFan(6, 0x58, 0x00A5);
    Nuvoton_NCT6776_HardwareMonitor monitor(0xC5);
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_STREQ(monitor.name, "Nuvoton NCT6779");
    EXPECT_EQ(monitor.chipId, 0x5CA300C1);

    const stExpectedSensor expected[] = {
        {V, 0, "CPU VCORE", 0.880f}, {V, 1, "VIN1", 1.000f},     {V, 2, "AVCC", 3.312f},
        {V, 3, "3VCC", 3.344f},      {V, 4, "VIN4", 1.032f},     {V, 6, "VIN6", 1.248f},
        {V, 7, "VIN7", 1.200f},      {V, 8, "VIN8", 0.0f},       {T, 0, "SYSTIN", 40.0f},
        {T, 1, "CPUTIN", 60.5f},     {T, 2, "AUXTIN", 30.0f},    {T, 3, "TMPIN3", 31.0f},
        {T, 4, "TMPIN4", 40.0f},     {T, 5, "TMPIN5", 35.0f},    {T, 7, "TMPIN7", 45.0f},
        {F, 0, "SYSFANIN", 1205.0f}, {F, 1, "CPUFANIN", 165.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, V, 15), nullptr) << "0xFF is an empty input";
    EXPECT_NE(Find(monitor, T, 6), nullptr) << "0 is a reading in bank 4";
    EXPECT_EQ(Find(monitor, T, 6)->raw, 0);
    EXPECT_EQ(Find(monitor, F, 2), nullptr);
    EXPECT_EQ(monitor.GetSensor(T, 1)->id, T | SENSOR_ROLE_CPU_TEMPERATURE << SENSOR_ROLE_SHIFT | 1);
    EXPECT_EQ(Find(monitor, F, 0)->raw, 1205);
}

TEST_F(NuvotonTest, SystinTakesOnlyPositiveWholeDegreesBelow127) {
    const struct {
        uint8_t reading;
        bool taken;
    } cases[] = {{0x00, false}, {0x01, true}, {0x7E, true}, {0x7F, false}, {0x80, false}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        sdk->devices->DeleteAll();
        AddNuvoton(0xC3);
        Register(0, 0x27) = c.reading;
        Nuvoton_NCT6776_HardwareMonitor monitor(0xC3);
        Connect(monitor);
        monitor.CreateSensors();
        CSensor* systin = Find(monitor, T, 0);
        EXPECT_EQ(systin != nullptr, c.taken);
        if (systin != nullptr) {
            EXPECT_FLOAT_EQ(systin->value, c.reading);
        }
    }
}

// A processor hotter than 96 degrees must not freeze its last cooler reading: the pair
// reaches 127.5 degrees. A high register with bit 7 set reads below zero and keeps the last
// value.
TEST_F(NuvotonTest, CputinFollowsAHotProcessorUpTo127AndAHalfDegrees) {
    AddNuvoton(0xC3);
    Nuvoton_NCT6776_HardwareMonitor monitor(0xC3);
    Connect(monitor);
    const struct {
        uint8_t high;
        uint8_t low;
        float shown;
    } readings[] = {
        {0x3C, 0x80, 60.5f},  {0x60, 0x80, 96.5f},  {0x7F, 0x80, 127.5f}, {0x80, 0x00, 127.5f},
        {0xFF, 0x80, 127.5f}, {0x00, 0x80, 127.5f}, {0x30, 0x00, 48.0f},
    };
    for (const auto& reading : readings) {
        Register(1, 0x50) = reading.high;
        Register(1, 0x51) = reading.low;
        monitor.Update();
        CSensor* cputin = Find(monitor, T, 1);
        ASSERT_NE(cputin, nullptr);
        EXPECT_FLOAT_EQ(cputin->value, reading.shown) << std::hex << int{reading.high};
    }
}

TEST_F(NuvotonTest, FansThatReadAsStoppedShowZeroAndNeverAppearOnTheirOwn) {
    for (uint16_t stopped : {0x0000, 0x0014, 0x00A4, 0x01FF, 0xFFFF}) {
        SCOPED_TRACE(stopped);
        sdk->devices->DeleteAll();
        AddNuvoton(0xC3);
        Register(6, 0x56) = 0x04;
        Register(6, 0x57) = 0xB0;
        Register(6, 0x58) = static_cast<uint8_t>(stopped >> 8);
        Register(6, 0x59) = static_cast<uint8_t>(stopped);
        Nuvoton_NCT6776_HardwareMonitor monitor(0xC3);
        Connect(monitor);
        monitor.CreateSensors();
        ASSERT_NE(Find(monitor, F, 0), nullptr);
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1200.0f);
        EXPECT_EQ(Find(monitor, F, 1), nullptr);
        Register(6, 0x56) = static_cast<uint8_t>(stopped >> 8);
        Register(6, 0x57) = static_cast<uint8_t>(stopped);
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
        EXPECT_EQ(Find(monitor, F, 0)->raw, 0);
    }
}

TEST_F(NuvotonTest, FanBlockFollowsTheChip) {
    const struct {
        uint8_t id;
        uint8_t bank;
        uint8_t firstHigh;
        int fans;
    } cases[] = {
        {0xB4, 6, 0x56, 5}, {0xC3, 6, 0x56, 5}, {0xC5, 6, 0x56, 5}, {0xC9, 6, 0x56, 5},
        {0xC8, 4, 0xC0, 7}, {0xD1, 4, 0xC0, 7}, {0xD3, 4, 0xC0, 7}, {0xD4, 4, 0xC0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        sdk->devices->DeleteAll();
        AddNuvoton(c.id);
        for (int n = 0; n < 7; ++n) {
            const auto high = static_cast<uint8_t>(c.firstHigh + 2 * n);
            SetFan(c.bank, n == 6 && c.bank == 4 ? 0xCE : high, static_cast<uint16_t>(1000 + n));
            SetFan(c.bank == 4 ? 6 : 4, high, 0x0FFF);
        }
        Nuvoton_NCT6776_HardwareMonitor monitor(c.id);
        Connect(monitor);
        monitor.CreateSensors();
        for (int n = 0; n < 7; ++n) {
            CSensor* fan = Find(monitor, F, n);
            if (n < c.fans) {
                ASSERT_NE(fan, nullptr) << n;
                EXPECT_FLOAT_EQ(fan->value, 1000.0f + n);
                EXPECT_EQ(static_cast<CFanSensor*>(fan)->divisor, 1);
            } else {
                EXPECT_EQ(fan, nullptr) << n;
            }
        }
    }
}

TEST_F(NuvotonTest, TheBank4BlockBelongsToTheNct6779AndLater) {
    for (uint8_t id : {0xB4, 0xC3, 0xC5, 0xD4}) {
        SCOPED_TRACE(id);
        sdk->devices->DeleteAll();
        AddNuvoton(id);
        Register(4, 0x8A) = 0x80;
        Nuvoton_NCT6776_HardwareMonitor monitor(id);
        Connect(monitor);
        monitor.CreateSensors();
        EXPECT_EQ(Find(monitor, V, 7) != nullptr, id == 0xC5 || id == 0xD4);
    }
}

// One lock for the whole pass, every access inside it, and the bank it found selected again.
TEST_F(NuvotonTest, UpdateRunsUnderOneLockAndRestoresTheBankItFound) {
    AddNuvoton(0xD4);
    File().select = 0x83;
    Nuvoton_NCT6776_HardwareMonitor monitor(0xD4);
    Connect(monitor);
    const uint64_t start = NowMilliseconds();
    monitor.Update();
    EXPECT_EQ(NowMilliseconds() - start, 8u * 11u) << "eight bank switches of 1 + 10 ms";
    EXPECT_TRUE(EveryAccessLocked());
    EXPECT_FALSE(IsaLockHeld());
    EXPECT_EQ(File().select, 0x83);
    std::vector<int> banks;
    for (const stMonitorAccess& write : RegisterWrites()) {
        EXPECT_EQ(write.registerIndex, 0x4E) << "Update writes nothing but the bank";
        EXPECT_EQ(write.value & 0xF0, 0x80) << "the bits outside the bank stay";
        banks.push_back(write.value & 0x0F);
    }
    EXPECT_EQ(banks, (std::vector<int>{0, 1, 2, 4, 6, 4, 7, 3}));
}

// A select register that read as all ones gives no bank to go back to: selecting bank 15
// "again" would leave the chip in a bank that does not exist. Nor is it a value to keep the
// other bits of: the select is left as it was.
TEST_F(NuvotonTest, ABankThatReadAsAllOnesIsNotRestored) {
    AddNuvoton(0xD4);
    File().select = 0xFF;
    Nuvoton_NCT6776_HardwareMonitor monitor(0xD4);
    Connect(monitor);
    monitor.Update();
    for (const stMonitorAccess& write : RegisterWrites()) {
        EXPECT_NE(write.value & 0x0F, 0x0F);
    }
    EXPECT_TRUE(RegisterWrites().empty());
    EXPECT_EQ(File().select, 0xFF);
}

// One select read as all ones once wrote ones into every bit outside the bank field; the
// chip then stayed in banks 8 to 15, where every fan reads 0, for the rest of the run.
TEST_F(NuvotonTest, ASelectReadAsAllOnesOnceLeavesTheNextPassesAlone) {
    AddNuvoton(0xC3);
    Register(0, 0x20) = 0x64;
    SetFan(6, 0x56, 1205);
    Nuvoton_NCT6776_HardwareMonitor monitor(0xC3);
    Connect(monitor);
    monitor.CreateSensors();
    pc.InjectPortFault(MONITOR_BASE + 6, MONITOR_BASE + 6, {sim::FAULT_ALL_ONES, 1, 1});
    monitor.Update();
    EXPECT_EQ(File().select & 0x78, 0x00) << "no bit outside the bank field was set";
    for (int pass = 0; pass < 2; ++pass) {
        monitor.Update();
        EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1205.0f);
        EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0.8f);
    }
}

TEST_F(NuvotonTest, WithoutTheLockNothingIsReadAndValuesStay) {
    AddNuvoton(0xC3);
    Register(0, 0x20) = 0x64;
    Nuvoton_NCT6776_HardwareMonitor monitor(0xC3);
    Connect(monitor);
    monitor.CreateSensors();
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    std::atomic<bool> release{false};
    std::thread holder = HoldIsaLock(release);
    Register(0, 0x20) = 0x32;
    Chip().log.Clear();
    monitor.registerSpace->waitTime = 10;
    EXPECT_EQ(monitor.Update(), 1);
    release = true;
    holder.join();
    EXPECT_TRUE(RegisterAccesses().empty());
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0.8f);
}

TEST_F(NuvotonTest, VariantNamesFromRegisterF9AndTheBoard) {
    const struct {
        uint8_t id;
        uint8_t f9;
        const char* product;
        const char* name;
    } cases[] = {
        {0xD3, 0x00, "PRIME X370-PRO", "Nuvoton NCT6795"}, {0xD3, 0x08, "PRIME X370-PRO", "Nuvoton NCT5565"},
        {0xD3, 0x00, "MS-7A74", "Nuvoton NCT5565"},        {0xD4, 0x00, "MS-7A74", "Nuvoton NCT6796/6797"},
        {0xD4, 0x08, "", "Nuvoton NCT5566/5567"},          {0xD1, 0x08, "MS-7A74", "Nuvoton NCT6793"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        SetBaseboard("Micro-Star International Co., Ltd.", c.product);
        AddNuvoton(c.id);
        File().select = 0x82;
        Register(0, 0xF9) = c.f9;
        Register(2, 0xF9) = 0x08;
        Nuvoton_NCT6776_HardwareMonitor monitor(c.id);
        Connect(monitor);
        monitor.CreateSensors();
        EXPECT_STREQ(monitor.name, c.name);
        EXPECT_EQ(File().select, 0x82) << "bank restored";
    }
}

// ASRock's X399 Taichi (board key 0x5E6E2890) carries a Threadripper; TMPIN7 counts from an
// offset that depends on the part.
TEST_F(NuvotonTest, Tmpin7ReferenceOnTwoThreadripperBoards) {
    const struct {
        int boardId;
        int classCode;
        const char* specification;
        float shown;
    } cases[] = {
        {0x5E6E2890, CPU_CLASS_AMD_K17, "AMD Ryzen Threadripper 1950X 16-Core Processor", 42.0f},
        {0x43F0E310, CPU_CLASS_AMD_K17 | 0x05, "AMD Ryzen Threadripper 1900X 8-Core Processor", 42.0f},
        {0x43F0E310, CPU_CLASS_AMD_K17, "AMD Ryzen Threadripper 1920 12-Core Processor", 59.0f},
        {0x5E6E2890, CPU_CLASS_AMD_K17, "AMD Ryzen 7 1800X Eight-Core Processor", 69.0f},
        {0x5E6E2890, CPU_CLASS_AMD_K15, "AMD Ryzen Threadripper 1950X 16-Core Processor", 69.0f},
        {0x602E2890, CPU_CLASS_AMD_K17, "AMD Ryzen Threadripper 1950X 16-Core Processor", 69.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specification);
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        SetProcessor(c.classCode, c.specification);
        AddNuvoton(0xD4);
        Register(4, 0x09) = 0xC5;
        Nuvoton_NCT6776_HardwareMonitor monitor(0xD4);
        monitor.boardId = c.boardId;
        Connect(monitor);
        monitor.CreateSensors();
        ASSERT_NE(Find(monitor, T, 7), nullptr);
        EXPECT_FLOAT_EQ(Find(monitor, T, 7)->value, c.shown);
    }
}

TEST_F(NuvotonTest, DumpListsBank0AndTheRowsOfTheOtherBanksUnderOneLock) {
    AddNuvoton(0xC3);
    File().select = 0x85;
    Register(0, 0x20) = 0x6E;
    Register(3, 0x51) = 0x42;
    Nuvoton_NCT6776_HardwareMonitor monitor(0xC3);
    Connect(monitor);
    CReportGenerator_Buffer report;
    monitor.ReportRegisters(&report);
    EXPECT_TRUE(EveryAccessLocked());
    EXPECT_FALSE(IsaLockHeld());
    EXPECT_EQ(File().Bank(), 0) << "the dump ends in bank 0";
    const std::string& text = report.text;
    EXPECT_EQ(text.rfind("Hardware registers", 0), 0u) << text;
    EXPECT_NE(text.find("bank 0\n\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\t20\t6E 00 00"), std::string::npos) << text;
    EXPECT_NE(text.find("bank 3\n\t50\t00 42 00"), std::string::npos) << text;
    EXPECT_NE(text.find("bank 7\n\t50\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("bank 8"), std::string::npos);
    size_t rows = 0;
    for (size_t at = text.find("\n\t"); at != std::string::npos; at = text.find("\n\t", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 1u + 16u + 7u * 8u);
}

TEST_F(NuvotonTest, Nct6106ReadsBank0PerAccessAndLeavesBank0) {
    AddNuvoton(0xC4);
    File().select = 0x83;
    const uint8_t voltages[] = {0x70, 0x60, 0xCC, 0xD0, 0x7F, 0x75, 0x00, 0xCE, 0xC8, 0xBB};
    for (int r = 0; r < 10; ++r) {
        Register(0, static_cast<uint8_t>(r)) = voltages[r];
    }
    Register(0, 0x10) = 0x26;
    Register(0, 0x11) = 0xB1;
    Register(0, 0x12) = 0xF0;
    File().AddLatchedCounter({0, 0x30, 0x31, true, 1500});
    File().AddLatchedCounter({0, 0x32, 0x33, true, 0});
    File().AddLatchedCounter({0, 0x34, 0x35, true, 900});
    Nuvoton_NCT6106_HardwareMonitor monitor;
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_STREQ(monitor.name, "Nuvoton NCT6106");
    EXPECT_EQ(File().select, 0x80);
    EXPECT_FALSE(IsaLockHeld());
    EXPECT_TRUE(EveryAccessLocked());
    const stExpectedSensor expected[] = {
        {V, 0, "VCORE", 0.896f}, {V, 1, "+1.5V", 1.152f}, {V, 2, "AVSB", 3.264f},    {V, 4, "+5V", 5.080f},
        {V, 5, "+12V", 11.232f}, {V, 6, "3VSB", 3.296f},  {V, 7, "VBAT", 3.200f},    {V, 8, "VIN8", 1.496f},
        {T, 0, "System", 38.0f}, {T, 1, "CPU", 49.0f},    {F, 0, "System", 1500.0f},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "0xF0 is no reading";
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    for (const stMonitorAccess& write : RegisterWrites()) {
        EXPECT_EQ(write.registerIndex, 0x4E);
        EXPECT_EQ(write.value, 0x80);
    }
}

// A count of all ones is a stopped fan, as on the other Nuvoton blocks, not 65535 RPM.
TEST_F(NuvotonTest, Nct6106FanOfAllOnesShowsZero) {
    AddNuvoton(0xC4);
    Register(0, 0x30) = 0x05;
    Register(0, 0x31) = 0xDC;
    Nuvoton_NCT6106_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    ASSERT_NE(Find(monitor, F, 0), nullptr);
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 1500.0f);
    Register(0, 0x30) = 0xFF;
    Register(0, 0x31) = 0xFF;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f);
}

// Lets another holder of the access lock go once the dump's first row is written.
class ReleasingReport : public CReportGenerator_Buffer {
public:
    explicit ReleasingReport(std::atomic<bool>& release) : m_release(release) {}

protected:
    void WriteLineV(const char* label, const char* tabs, const char* format, va_list args) override {
        CReportGenerator_Buffer::WriteLineV(label, tabs, format, args);
        if (std::string(label) == "\t00") {
            m_release = true;
        }
    }

private:
    std::atomic<bool>& m_release;
};

// Each of the 256 reads takes the lock on its own; after the first time-out the dump waits no
// more, so a lock held elsewhere costs one wait, not 256.
TEST_F(NuvotonTest, Nct6106DumpStopsWaitingAfterTheFirstLockTimeOut) {
    AddNuvoton(0xC4);
    Nuvoton_NCT6106_HardwareMonitor monitor;
    Connect(monitor);
    monitor.registerSpace->waitTime = 10;
    std::atomic<bool> release{false};
    std::thread holder = HoldIsaLock(release);
    ReleasingReport report(release);
    monitor.ReportRegisters(&report);
    holder.join();
    for (int row = 0; row < 16; ++row) {
        char line[64];
        std::snprintf(line, sizeof line, "\t%02X\tER ER ER ER ER ER ER ER ER ER ER ER ER ER ER ER \n",
                      row * 16);
        EXPECT_NE(report.text.find(line), std::string::npos) << line << report.text;
    }
}

TEST_F(NuvotonTest, Nct6106DumpIsBank0Only) {
    AddNuvoton(0xC4);
    File().select = 0x82;
    Nuvoton_NCT6106_HardwareMonitor monitor;
    Connect(monitor);
    CReportGenerator_Buffer report;
    monitor.ReportRegisters(&report);
    EXPECT_NE(report.text.find("bank 0\n"), std::string::npos);
    EXPECT_EQ(report.text.find("bank 1"), std::string::npos);
    EXPECT_EQ(File().Bank(), 0);
}

// The second window of an NCT679x, one port per register, without banks or mutex.
class NuvotonPmioTest : public NuvotonTest {
protected:
    static constexpr uint16_t PMIO_BASE = 0xA20;

    void AddPmioChip() {
        AddNuvoton(0xD4);
        Chip().SetDeviceRegister(0x0B, 0x64, 0x0A).SetDeviceRegister(0x0B, 0x65, 0x20);
        pc.Ports().Add<sim::DirectWindow>(PMIO_BASE, 0x60, pmio, PMIO_BASE);
        pmio.RemoveBankSelect();
    }
    void Connect(CHardwareMonitor& monitor) {
        MonitorChipTest::Connect(monitor, 1);
        delete monitor.request;
        monitor.request = new CPMIORequest;
    }
    void AddPch(uint16_t device) {
        pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x3E30);
        pc.AddPciFunction(0, 0x1F, 0).SetId(0x8086, device);
        ASSERT_EQ(sdk->CreatePCIInterface(), 1);
        sdk->pciInterface->SetBusCount(1);
        sdk->pciInterface->ScanDevices();
    }

    sim::BankedRegisterFile pmio;
};

TEST_F(NuvotonPmioTest, RegistersGiveTheirValues) {
    AddPmioChip();
    const struct {
        uint8_t registerIndex;
        uint8_t value;
    } registers[] = {
        {0x01, 0x7D}, {0x03, 0xCE}, {0x04, 0x7E}, {0x0B, 0x00}, {0x0E, 0xFF}, {0x00, 0x8C}, {0x0C, 0x64},
        {0x0D, 0xC8}, {0x20, 0x1C}, {0x52, 0xA9}, {0x10, 0x7F}, {0x11, 0x2A}, {0x12, 0xC3}, {0x13, 0x80},
        {0x56, 0x33}, {0x3A, 0x03}, {0x3B, 0x84}, {0x3C, 0x00}, {0x3D, 0xA5}, {0x3E, 0x00}, {0x3F, 0xA6},
    };
    for (const auto& r : registers) {
        pmio.banks[0][r.registerIndex] = r.value;
    }
    Nuvoton_NCT6791_HardwareMonitor monitor(0x1C8);
    Connect(monitor);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    EXPECT_STREQ(monitor.name, "Nuvoton NCT6791D");
    EXPECT_EQ(monitor.chipId, 0x5001C8);
    EXPECT_EQ(monitor.pchFlag, 0);
    const stExpectedSensor expected[] = {
        {V, 0, "+5V", 5.0f},        {V, 1, "+3.3V", 3.296f},      {V, 2, "+12V", 12.096f},
        {V, 5, "VCORE", 1.12f},     {V, 6, "VIN6", 0.8f},         {V, 7, "VIN7", 3.2f},
        {T, 0, "Mainboard", 28.0f}, {T, 1, "CPU", 41.0f},         {T, 3, "TMPIN3", 42.0f},
        {T, 7, "TMPIN7", 51.0f},    {F, 0, "Chassis #1", 900.0f}, {F, 2, "Chassis #2", 166.0f},
    };
    ExpectSensors(monitor, expected);
    for (int absent : {3, 4}) {
        EXPECT_EQ(Find(monitor, V, absent), nullptr) << absent;
    }
    for (int absent : {2, 4, 5}) {
        EXPECT_EQ(Find(monitor, T, absent), nullptr) << absent;
    }
    EXPECT_EQ(Find(monitor, F, 1), nullptr) << "0x00A5 is no fan here";
    pmio.banks[0][0x11] = 0xC0;
    pmio.banks[0][0x52] = 0xC0;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, T, 3)->value, 0.0f) << "TMPIN2 to TMPIN6 drop to raw 0";
    EXPECT_FLOAT_EQ(Find(monitor, T, 1)->value, 41.0f) << "the others keep their value";
}

TEST_F(NuvotonPmioTest, VcoreWithBit7IsNoReadingBesideTheNamedPchs) {
    const struct {
        uint16_t pch;
        bool vcore;
    } cases[] = {{0xA2C5, false}, {0xA2C8, false}, {0xA2C9, true}, {0xA2C3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pch);
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        pc.RemovePciFunction(0, 0x1F, 0);
        AddPch(c.pch);
        AddPmioChip();
        pmio.banks[0][0x00] = 0x85;
        Nuvoton_NCT6791_HardwareMonitor monitor(0x1C8);
        Connect(monitor);
        monitor.CreateSensors();
        EXPECT_EQ(monitor.pchFlag, c.vcore ? 0 : 1);
        EXPECT_EQ(Find(monitor, V, 5) != nullptr, c.vcore);
    }
}

// Every input of the banked block in both of its fan layouts, read twice: the second time a
// fan with a low byte of all ones and a fan that stops.
void LoadBanked(sim::BankedRegisterFile& file, bool after) {
    const auto set = [&](uint8_t bank, uint8_t registerIndex, uint8_t before, uint8_t later) {
        file.banks[bank][registerIndex] = after ? later : before;
    };
    for (int n = 0; n < 7; ++n) {
        set(0, static_cast<uint8_t>(0x20 + n), static_cast<uint8_t>(0x60 + n),
            static_cast<uint8_t>(0x70 + n));
    }
    set(0, 0x27, 0x28, 0x2A);
    set(1, 0x50, 0x3C, 0x3D);
    set(1, 0x51, 0x80, 0x00);
    set(2, 0x50, 0x1E, 0x20);
    set(2, 0x51, 0x00, 0x80);
    for (uint8_t registerIndex : {0x8A, 0x80, 0x8D, 0x84, 0x81, 0x86, 0x8C, 0x8B, 0x83}) {
        set(4, registerIndex, 0x90, 0xA0);
    }
    for (uint8_t registerIndex : {0x91, 0x90, 0x94, 0xF0, 0x92, 0x93, 0x09}) {
        set(4, registerIndex, 0x2D, 0x33);
    }
    set(6, 0x20, 0x50, 0x52);
    set(7, 0x20, 0x1F, 0x21);
    const uint16_t speeds[7][2] = {{1000, 1100}, {1200, 0x04FF}, {1300, 0xFFFF}, {1400, 1500},
                                   {1600, 1700}, {1800, 1900},   {2000, 2100}};
    for (int n = 0; n < 7; ++n) {
        const uint16_t speed = speeds[n][after ? 1 : 0];
        const auto high = static_cast<uint8_t>(speed >> 8);
        const auto low = static_cast<uint8_t>(speed);
        if (n < 5) {
            file.banks[6][0x56 + 2 * n] = high;
            file.banks[6][0x57 + 2 * n] = low;
        }
        const int bank4 = n < 6 ? 0xC0 + 2 * n : 0xCE;
        file.banks[4][bank4] = high;
        file.banks[4][bank4 + 1] = low;
    }
}

// The NCT6779 reads its fans from bank 6 and has the bank-4 block; the NCT6796 reads both
// from bank 4.
TEST_F(NuvotonTest, OneFaultyAccessNeverGivesASensorAWrongValue) {
    for (uint8_t id : {0xC5, 0xD4}) {
        SCOPED_TRACE(id);
        sdk->devices->DeleteAll();
        AddNuvoton(id);
        Nuvoton_NCT6776_HardwareMonitor monitor(id);
        Connect(monitor);
        monitor.CreateSensors();
        SweepSingleFaults(monitor, {MONITOR_BASE + 5, MONITOR_BASE + 6, MONITOR_BASE + 6, MONITOR_BASE + 6},
                          [&](bool after) { LoadBanked(File(), after); });
    }
}

TEST_F(NuvotonTest, Nct6106OneFaultyAccessNeverGivesASensorAWrongValue) {
    AddNuvoton(0xC4);
    Nuvoton_NCT6106_HardwareMonitor monitor;
    Connect(monitor);
    monitor.CreateSensors();
    SweepSingleFaults(monitor, {MONITOR_BASE + 5, MONITOR_BASE + 6, MONITOR_BASE + 6, MONITOR_BASE + 6},
                      [&](bool after) {
                          std::array<uint8_t, 256>& bank0 = File().banks[0];
                          for (uint8_t r : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
                              bank0[r] = static_cast<uint8_t>((after ? 0x80 : 0x70) + r);
                          }
                          for (int n = 0; n < 6; ++n) {
                              bank0[0x10 + n] = static_cast<uint8_t>((after ? 0x30 : 0x28) + n);
                          }
                          const uint16_t speeds[3][2] = {{1500, 1600}, {1000, 0x02FF}, {900, 0xFFFF}};
                          for (int n = 0; n < 3; ++n) {
                              bank0[0x30 + 2 * n] = static_cast<uint8_t>(speeds[n][after ? 1 : 0] >> 8);
                              bank0[0x31 + 2 * n] = static_cast<uint8_t>(speeds[n][after ? 1 : 0]);
                          }
                      });
}

TEST_F(NuvotonPmioTest, OneFaultyAccessNeverGivesASensorAWrongValue) {
    AddPmioChip();
    Nuvoton_NCT6791_HardwareMonitor monitor(0x1C8);
    Connect(monitor);
    monitor.CreateSensors();
    SweepSingleFaults(monitor, {PMIO_BASE, PMIO_BASE + 0x5F, PMIO_BASE, PMIO_BASE + 0x5F}, [&](bool after) {
        std::array<uint8_t, 256>& registers = pmio.banks[0];
        for (uint8_t r : {0x01, 0x03, 0x04, 0x0B, 0x0E, 0x00, 0x0C, 0x0D}) {
            registers[r] = after ? 0x70 : 0x60;
        }
        for (uint8_t r : {0x20, 0x52, 0x10, 0x11, 0x12, 0x13, 0x14, 0x56}) {
            registers[r] = after ? 0x2E : 0x2A;
        }
        const uint16_t speeds[7][2] = {{900, 950},   {1000, 0x03FF}, {1100, 0x0000}, {1200, 1250},
                                       {1300, 1350}, {1400, 1450},   {1500, 1550}};
        for (int n = 0; n < 7; ++n) {
            registers[0x3A + 2 * n] = static_cast<uint8_t>(speeds[n][after ? 1 : 0] >> 8);
            registers[0x3B + 2 * n] = static_cast<uint8_t>(speeds[n][after ? 1 : 0]);
        }
    });
}

}  // namespace
