#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "app/monitor/local_monitor.h"
#include "platform/hw/sim/ec_mailbox.h"
#include "platform/hw/sim/monitor_registers.h"
#include "platform/hw/sim/super_io.h"
#include "sdk/core/device.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/hardware_monitors/chips/fintek_f718xx.h"
#include "sdk/hardware_monitors/chips/ite_it87.h"
#include "sdk/hardware_monitors/chips/ns_monitors.h"
#include "sdk/hardware_monitors/chips/nuvoton_nct6776.h"
#include "sdk/hardware_monitors/chips/smsc_sch56xx.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/hardware_monitors/lpcio.h"
#include "tests/app/monitor/simulated_desktop_fixture.h"
#include "tests/app/monitor/simulated_it8728.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
constexpr int PWM = SENSOR_CLASS_FAN_PWM;

constexpr int MAINBOARD = 0;

struct stReading {
    int classCode;
    int index;
    const char* name;
    float value;
};

// A desktop whose Super I/O chip sits at 0x2E; the local monitor finds it with everything
// else in its scan.
class SuperIoBoardTest : public SimulatedDesktopTest {
protected:
    static constexpr uint16_t NUVOTON_BASE = 0x290;

    sim::SuperIoChip& AddChip(const sim::stSuperIoKeys& keys, uint8_t device, uint16_t base) {
        sim::SuperIoChip& chip = sim::SuperIoChip::Attach(pc.Ports(), 0x2E, keys);
        chip.AddMonitorWindow(device, base);
        return UseChip(chip, base);
    }
    sim::SuperIoChip& UseChip(sim::SuperIoChip& chip, uint16_t base) {
        m_chip = &chip;
        m_dataPort = static_cast<uint16_t>(base + 6);
        return chip;
    }
    uint8_t& Register(uint8_t bank, uint8_t registerIndex) {
        return m_chip->monitor.banks[bank][registerIndex];
    }

    // What the tree is told of a sensor; a name of null when the device has no such sensor.
    struct stAnswer {
        int id = 0;
        char* name = nullptr;
        char* unit = nullptr;
        int raw = 0;
        float value = NAN;
        float min = 0.0f;
        float max = 0.0f;
    };
    stAnswer Ask(int device, int index, int classCode) {
        stAnswer answer;
        monitor.GetSensor(device, index, classCode, &answer.id, &answer.name, &answer.unit, &answer.raw,
                          &answer.value, &answer.min, &answer.max);
        return answer;
    }
    float Reading(int device, int index, int classCode) { return Ask(device, index, classCode).value; }
    template <size_t COUNT>
    void ExpectReadings(int device, const stReading (&expected)[COUNT]) {
        for (const stReading& row : expected) {
            SCOPED_TRACE(row.name);
            const stAnswer answer = Ask(device, row.index, row.classCode);
            ASSERT_NE(answer.name, nullptr);
            EXPECT_STREQ(answer.name, row.name);
            EXPECT_NEAR(answer.value, row.value, std::max(0.0005f, std::fabs(row.value) * 1e-6f));
        }
    }
    CLPCIO* FindSuperIo() {
        CTListIterator<CDevice> devices(Sdk()->GetDeviceList());
        for (CDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext()) {
            if ((device->GetType() & DEVICE_TYPE_MASK) == DEVICE_TYPE_LPCIO) {
                return static_cast<CLPCIO*>(device);
            }
        }
        return nullptr;
    }
    CHardwareMonitor* OwnerOfMainboard() {
        return monitor.GetHardwareMonitorInterface()->FindMonitorByDevice(monitor.GetDevice(MAINBOARD));
    }
    // Register and value of every write through the monitor window's data port; a write to
    // any other port of the chip shows as (-1, port).
    std::vector<std::pair<int, int>> ChipWrites() const {
        std::vector<std::pair<int, int>> writes;
        int index = -1;
        for (const sim::stChipAccess& access : m_chip->log.entries) {
            if (!access.write) {
                continue;
            }
            if (access.port == m_dataPort - 1) {
                index = access.value;
            } else if (access.port == m_dataPort) {
                writes.emplace_back(index, access.value);
            } else {
                writes.emplace_back(-1, access.port);
            }
        }
        return writes;
    }

    sim::SuperIoChip* m_chip = nullptr;

private:
    uint16_t m_dataPort = 0;
};

// An NCT6776 behind the Winbond key, its monitor in device 0x0B at 0x290. Its monitor block
// answers the vendor word 0x5CA3 at 0x4F (high byte while bit 7 of the bank select 0x4E is
// set) and chip id 0xC1 at 0x58.
class Nct6776BoardTest : public SuperIoBoardTest {
protected:
    void SetUp() override {
        SuperIoBoardTest::SetUp();
        AddChip(sim::SUPERIO_KEYS_WINBOND, 0x0B, NUVOTON_BASE).SetId8(0xC3).SetGlobal(0x21, 0x01);
        sim::BankedRegisterFile& file = m_chip->monitor;
        file.select = 0x80;
        file.SetVendorWord(0x4F, 0x5CA3);
        Register(0, 0x58) = 0xC1;
        // Bank 0, 0x20-0x26: 8 mV a count; AVCC and 3VCC are read through the chip's
        // halving divider.
        const uint8_t voltages[] = {0x96, 0x7E, 0xD0, 0xCE, 0x80, 0x8C, 0x64};
        for (int n = 0; n < 7; ++n) {
            Register(0, static_cast<uint8_t>(0x20 + n)) = voltages[n];
        }
        // SYSTIN, bank 0 0x27: whole degrees.
        Register(0, 0x27) = 0x23;
        // CPUTIN and AUXTIN, 0x50 of banks 1 and 2 in degrees, bit 7 of 0x51 the half degree.
        Register(1, 0x50) = 0x2D;
        Register(1, 0x51) = 0x80;
        Register(2, 0x50) = 0x1C;
        Register(2, 0x51) = 0x00;
        // Bank 7 0x20: TMPIN3, seven bits of whole degrees.
        Register(7, 0x20) = 0x21;
        // Bank 6 0x56/0x57 and 0x58/0x59: SYSFANIN and CPUFANIN in RPM, high byte first and
        // latched; the other three pairs read 0, no fan.
        file.AddLatchedCounter({6, 0x56, 0x57, true, 900});
        file.AddLatchedCounter({6, 0x58, 0x59, true, 1650});
    }
};

TEST_F(Nct6776BoardTest, TheLocalMonitorFindsTheChipAndReadsItThroughTheMainboard) {
    InitQuietly();
    CLPCIO* superIo = FindSuperIo();
    ASSERT_NE(superIo, nullptr);
    EXPECT_EQ(superIo->vendorId, LPCIO_VENDOR_WINBOND);
    EXPECT_EQ(superIo->chipId, 0xC3);
    EXPECT_STREQ(superIo->modelName, "NCT6776");
    ASSERT_EQ(monitor.GetDeviceCount(), 2)
        << "mainboard and processor package; the Super I/O is no composite";
    EXPECT_EQ(monitor.GetDeviceType(MAINBOARD), DEVICE_TYPE_MAINBOARD);
    auto* chip = dynamic_cast<Nuvoton_NCT6776_HardwareMonitor*>(OwnerOfMainboard());
    ASSERT_NE(chip, nullptr);
    EXPECT_STREQ(chip->name, "Nuvoton NCT6776");
    EXPECT_EQ(chip->registerSpace, superIo->spaces[0]);
    EXPECT_EQ(monitor.GetHardwareMonitorInterface()->GetMonitorsBySpace(chip->registerSpace, nullptr,
                                                                        SOURCE_KIND_CHIP),
              1)
        << "the ISA probe left the claimed block at 0x290 alone";
    EXPECT_NEAR(Reading(MAINBOARD, 0, V), 150 * 0.008f, 0.0005f);

    // Another user of the pair left bank 3 selected.
    m_chip->monitor.select = 0x03;
    Register(0, 0x20) = 0x98;
    RefreshUntil([&] { return std::fabs(Reading(MAINBOARD, 0, V) - 152 * 0.008f) < 0.0005f; });
    // 0x98 x 8 mV = 1.216 V; AVCC 0xD0 x 8 mV x 2 = 3.328 V, 3VCC 0xCE x 8 mV x 2 = 3.296 V;
    // CPUTIN 0x2D and the half degree of 0x51 = 45.5 degrees; 0x0384 = 900 RPM.
    const stReading expected[] = {
        {V, 0, "CPU VCORE", 1.216f}, {V, 1, "VIN1", 1.008f},  {V, 2, "AVCC", 3.328f},
        {V, 3, "3VCC", 3.296f},      {V, 4, "VIN4", 1.024f},  {V, 5, "VIN5", 1.120f},
        {V, 6, "VIN6", 0.800f},      {T, 0, "SYSTIN", 35.0f}, {T, 1, "CPUTIN", 45.5f},
        {T, 2, "AUXTIN", 28.0f},     {T, 3, "TMPIN3", 33.0f}, {F, 0, "SYSFANIN", 900.0f},
        {F, 1, "CPUFANIN", 1650.0f},
    };
    ExpectReadings(MAINBOARD, expected);
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, V), 7);
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, T), 4);
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, F), 2) << "pairs reading 0 are no fans";
    EXPECT_EQ(m_chip->monitor.select, 0x03) << "the bank found is selected again";
    EXPECT_FALSE(m_chip->InConfiguration());
}

TEST_F(Nct6776BoardTest, TheReportShowsTheSuperIoTheChipAndItsBanks) {
    InitQuietly();
    m_chip->monitor.select = 0x03;
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const std::string& text = report.text;
    const char* const ordered[] = {
        "LPCIO\n",
        "LPCIO Vendor\t\t\tNuvoton\n",
        "LPCIO Model\t\t\tNCT6776\n",
        "LPCIO Chip ID\t\t\t0xC3\n",
        "Config Mode I/O address\t\t0x2E\n",
        "Config Mode LDN\t\t\t0xB\n",
        "\t60\t02 90 ",
        "Hardware Monitors\n",
        "Hardware monitor\t\tNuvoton NCT6776\n",
        "\tVoltage 0\t\t1.20 Volts",
        "\tFan 1\t\t\t1650 RPM",
        "Hardware registers\n",
        "LPC, base address = 0x0290\n",
        "bank 0\n",
        "\t20\t96 7E D0 CE 80 8C 64 23 ",
        "\t50\t",
        "bank 1\n",
        "\t50\t2D 80 ",
        "bank 7\n",
        "Processors\n",
    };
    size_t from = 0;
    for (const char* line : ordered) {
        const size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << "\"" << line << "\" after offset " << from << " in\n" << text;
        from = at + 1;
    }
    EXPECT_EQ(m_chip->monitor.Bank(), 0) << "the dump ends in bank 0";
}

// The IT8728 of an IT8721E's register dump.
class It8728BoardTest : public SuperIoBoardTest {
protected:
    void SetUp() override {
        SuperIoBoardTest::SetUp();
        UseChip(AttachIt8728(pc.Ports()), IT8728_MONITOR_BASE);
    }
};

// 0x58 reads 0x90 (ITE) and 0x5B 0x12. Voltages 0x20-0x27 and VBAT 0x28 at 12 mV; TMPIN0
// and TMPIN1 from 0x29 and 0x2A (0x43 and 0x1F), 0x2B reads 0x80, no sensor. 0x13 = 0x77
// enables the three tachometers; counts 0x00A6 and 0x013C give 1350000 / (count x 2) RPM,
// the third reads 0xFFFF and never turned. 0x15 and 0x17 have bit 7 set (automatic, shown
// as 0 %); 0x16 is manual with its duty 0x80 in 0x6B, 128 / 255.
TEST_F(It8728BoardTest, TheLocalMonitorReadsTheDumpThroughTheMainboard) {
    InitQuietly();
    CLPCIO* superIo = FindSuperIo();
    ASSERT_NE(superIo, nullptr);
    EXPECT_EQ(superIo->vendorId, LPCIO_VENDOR_ITE);
    EXPECT_EQ(superIo->chipId, 0x8728);
    ASSERT_EQ(monitor.GetDeviceCount(), 2);
    auto* chip = dynamic_cast<ITE_IT87_HardwareMonitor*>(OwnerOfMainboard());
    ASSERT_NE(chip, nullptr);
    EXPECT_STREQ(chip->name, "ITE IT8728");
    EXPECT_EQ(chip->configMode, superIo->configMode);
    EXPECT_EQ(chip->registerSpace, superIo->spaces[0]);

    Register(0, 0x20) = 0xEB;
    RefreshUntil([&] { return std::fabs(Reading(MAINBOARD, 0, V) - 235 * 0.012f) < 0.0005f; });
    const stReading expected[] = {
        {V, 0, "CPU VCORE", 2.820f},
        {V, 1, "VIN1", 2.772f},
        {V, 2, "VIN2", 1.296f},
        {V, 3, "VIN3", 1.644f},
        {V, 4, "VIN4", 2.088f},
        {V, 5, "VIN5", 2.508f},
        {V, 6, "VIN6", 0.204f},
        {V, 7, "VIN7", 1.728f},
        {V, 8, "VIN8", 1.692f},
        {T, 0, "TMPIN0", 67.0f},
        {T, 1, "TMPIN1", 31.0f},
        {F, 0, "CPU", 1350000.0f / 332},
        {F, 1, "FANIN1", 1350000.0f / 632},
        {PWM, 0, "FANPWM0", 0.0f},
        {PWM, 1, "FANPWM1", 12800.0f / 255},
        {PWM, 2, "FANPWM2", 0.0f},
    };
    ExpectReadings(MAINBOARD, expected);
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, T), 2);
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, F), 2);
    EXPECT_FALSE(m_chip->InConfiguration());
}

// A duty goes into the output's duty register and clears bit 7 of its control register;
// the temperature input in the low bits stays. Nothing else is written.
TEST_F(It8728BoardTest, FanControlThroughTheLocalMonitorWritesOnlyDutyAndModeRegisters) {
    InitQuietly();
    ASSERT_EQ(monitor.GetDeviceCount(), 2);
    Register(0, 0x17) = 0x81;
    m_chip->log.Clear();
    EXPECT_EQ(RetriedWhileBusy([&] { return monitor.SetControlValue(MAINBOARD, 0, PWM, 40.0f); }), 1);
    EXPECT_EQ(Register(0, 0x63), 0x66) << "40 % of 255";
    EXPECT_EQ(Register(0, 0x15), 0x00);
    int mode = 0;
    EXPECT_EQ(monitor.GetControlMode(MAINBOARD, 0, PWM, &mode), 1);
    EXPECT_EQ(mode, PWM_MODE_MANUAL);
    EXPECT_EQ(monitor.SetControlMode(MAINBOARD, 2, PWM, PWM_MODE_MANUAL), 1);
    EXPECT_EQ(Register(0, 0x73), 0xFF) << "manual starts at full duty";
    EXPECT_EQ(Register(0, 0x17), 0x01);
    EXPECT_EQ(monitor.SetControlMode(MAINBOARD, 0, PWM, PWM_MODE_AUTO), 1);
    EXPECT_EQ(Register(0, 0x15), 0x80);
    EXPECT_EQ(monitor.GetControlMode(MAINBOARD, 0, PWM, &mode), 1);
    EXPECT_EQ(mode, PWM_MODE_AUTO);
    const std::vector<std::pair<int, int>> written = {
        {0x63, 0x66}, {0x15, 0x00}, {0x73, 0xFF}, {0x17, 0x01}, {0x15, 0x80},
    };
    EXPECT_EQ(ChipWrites(), written);
    EXPECT_EQ(monitor.SetControlValue(MAINBOARD, 3, PWM, 40.0f), 0) << "no fourth output";

    EXPECT_EQ(RetriedWhileBusy([&] { return monitor.SetControlValue(MAINBOARD, 1, PWM, 75.0f); }), 1);
    RefreshUntil([&] { return std::fabs(Reading(MAINBOARD, 1, PWM) - 191 * 100.0f / 255) < 0.001f; });
    EXPECT_NEAR(Reading(MAINBOARD, 1, PWM), 191 * 100.0f / 255, 0.001f) << "0x6B holds 0xBF";
    EXPECT_NEAR(Reading(MAINBOARD, 2, PWM), 100.0f, 0.001f);
}

// An F71882F behind the Fintek key, its monitor in device 4 at 0x290 without banks. The
// firmware left outputs 0 and 2 in manual duty mode (0x96 bits 0-1 and 4-5) and output 1
// automatic.
class F71882fBoardTest : public SuperIoBoardTest {
protected:
    void SetUp() override {
        SuperIoBoardTest::SetUp();
        AddChip(sim::SUPERIO_KEYS_FINTEK, 0x04, 0x290)
            .SetId16(0x0541)
            .SetGlobal(0x23, 0x19)
            .SetGlobal(0x24, 0x34);
        m_chip->monitor.RemoveBankSelect();
        Register(0, 0x20) = 0xCF;
        Register(0, 0x21) = 0x8C;
        Register(0, 0x72) = 0x2A;
        Register(0, 0xA0) = 0x04;
        Register(0, 0xA1) = 0xDD;
        Register(0, 0xA3) = 0xA0;
        Register(0, 0x96) = 0x33;
    }
};

TEST_F(F71882fBoardTest, TheLocalMonitorReadsTheChipAndSetsTheDutyOfAManualOutput) {
    InitQuietly();
    ASSERT_EQ(monitor.GetDeviceCount(), 2) << "mainboard and processor package";
    auto* chip = dynamic_cast<Fintek_F71882F_HardwareMonitor*>(OwnerOfMainboard());
    ASSERT_NE(chip, nullptr);
    EXPECT_STREQ(chip->name, "Fintek F71882F");
    EXPECT_EQ(chip->registerSpace, FindSuperIo()->spaces[0]);
    const stReading expected[] = {
        {V, 0, "+3.3V", 0xCF * 0.016f},
        {V, 1, "CPU VCORE", 0x8C * 0.008f},
        {T, 0, "TMPIN0", 42.0f},
        {F, 0, "FANIN0", 1500000.0f / 0x04DD},
        {PWM, 0, "CPU", 0xA0 * 100.0f / 255.0f},
    };
    ExpectReadings(MAINBOARD, expected);
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, PWM), 4);
    const std::vector<std::pair<int, int>> atStart = ChipWrites();
    EXPECT_TRUE(std::none_of(atStart.begin(), atStart.end(), [](const auto& write) {
        return write.first >= 0;
    })) << "nothing written to the monitor at start";
    m_chip->log.Clear();

    EXPECT_EQ(RetriedWhileBusy([&] { return monitor.SetControlValue(MAINBOARD, 0, PWM, 40.0f); }), 1);
    EXPECT_EQ(Register(0, 0xA3), 0x66) << "40 % of 255";
    EXPECT_EQ(RetriedWhileBusy([&] { return monitor.SetControlValue(MAINBOARD, 1, PWM, 40.0f); }), 0)
        << "an automatic output";
    EXPECT_EQ(ChipWrites(), (std::vector<std::pair<int, int>>{{0xA3, 0x66}}));
    RefreshUntil([&] { return std::fabs(Reading(MAINBOARD, 0, PWM) - 0x66 * 100.0f / 255) < 0.001f; });
}

TEST_F(F71882fBoardTest, TheReportShowsTheSuperIoTheChipAndItsRegisters) {
    InitQuietly();
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const std::string& text = report.text;
    const char* const ordered[] = {
        "LPCIO Vendor\t\t\tFintek\n",
        "LPCIO Model\t\t\tF71882F\n",
        "Hardware monitor\t\tFintek F71882F\n",
        "\tFan 0\t\t\t1205 RPM [0x4DD] (FANIN0)",
        "\tFan PWM 0\t\t63 pc [0xA0] (CPU)",
        "Register space\t\t\tLPC, base address = 0x0290\n",
        "\t20\tCF 8C ",
        "\t90\t00 00 00 00 00 00 33 ",
        "\tA0\t04 DD 00 A0 ",
    };
    size_t from = 0;
    for (const char* line : ordered) {
        const size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << "\"" << line << "\" after offset " << from << " in\n" << text;
        from = at + 1;
    }
}

// An SCH5636: its monitor device 8 without base, its runtime device 0x0C naming the
// controller's mailbox at 0xA00.
class Sch5636BoardTest : public SuperIoBoardTest {
protected:
    void SetUp() override {
        SuperIoBoardTest::SetUp();
        sim::SuperIoChip& chip = sim::SuperIoChip::Attach(pc.Ports(), 0x2E, sim::SUPERIO_KEYS_SMSC);
        chip.SetId8(0xC7).SetDeviceRegister(0x0C, 0x66, 0x00).SetDeviceRegister(0x0C, 0x67, 0x0A);
        chip.SetDeviceRegister(0x0C, 0x30, 0x01);
        mailbox = &pc.Ports().Add<sim::EcMailbox>(0xA00, sim::EcMailbox::PORT_COUNT, 0xA00);
        mailbox->busyPolls = 5;
        for (int j = 1; j < 16; ++j) {
            mailbox->controller[0x790 + j] = 0x80;
        }
        for (int k = 1; k < 8; ++k) {
            mailbox->controller[0x880 + k] = 0x80;
        }
        mailbox->controller[0x22] = 0xC0;
        mailbox->controller[0x2B] = 74;
        mailbox->controller[0x2C] = 0x8C;
        mailbox->controller[0x2D] = 0x0A;
    }

    sim::EcMailbox* mailbox = nullptr;
};

TEST_F(Sch5636BoardTest, TheLocalMonitorReadsTheControllerThroughItsMailbox) {
    InitQuietly();
    ASSERT_EQ(monitor.GetDeviceCount(), 2) << "mainboard and processor package";
    auto* chip = dynamic_cast<SMSC_SCH5636_HardwareMonitor*>(OwnerOfMainboard());
    ASSERT_NE(chip, nullptr);
    EXPECT_STREQ(chip->name, "SMSC SCH5636");
    const stReading expected[] = {
        {V, 0, "+3.3V", 0xC0 * 4.4f / 255.0f},
        {T, 0, "PECI", 10.0f},
        {F, 0, "CPU", 5400000.0f / 0x0A8C},
    };
    ExpectReadings(MAINBOARD, expected);
    mailbox->controller[0x2B] = 80;
    RefreshUntil([&] { return std::fabs(Reading(MAINBOARD, 0, T) - 16.0f) < 0.001f; });
    EXPECT_EQ(monitor.GetSensorCount(MAINBOARD, F), 1);
}

// A PC87366, open without key, its fan, voltage and temperature blocks in devices 9, 0x0D
// and 0x0E.
class Pc87366BoardTest : public SuperIoBoardTest {
protected:
    void SetUp() override {
        SuperIoBoardTest::SetUp();
        sim::SuperIoChip& chip = sim::SuperIoChip::Attach(pc.Ports(), 0x2E, sim::SUPERIO_KEYS_NS);
        chip.SetId8(0xE9);
        const struct {
            uint8_t device;
            uint16_t base;
            sim::BankedRegisterFile* block;
        } blocks[] = {{0x09, 0x600, &fans}, {0x0D, 0x610, &voltages}, {0x0E, 0x620, &temperatures}};
        for (const auto& block : blocks) {
            chip.SetDeviceBase(block.device, block.base);
            block.block->SetBankField(0x09, 0x0F, 0);
            pc.Ports().Add<sim::DirectWindow>(block.base, 16, *block.block, block.base);
        }
        voltages.banks[8][0x0B] = 0x90;
        temperatures.banks[2][0x0B] = 0x23;
        fans.banks[0][0x07] = 0x60;
        fans.banks[0][0x08] = 0x20;
    }

    sim::BankedRegisterFile fans;
    sim::BankedRegisterFile voltages;
    sim::BankedRegisterFile temperatures;
};

TEST_F(Pc87366BoardTest, TheLocalMonitorReadsItsThreeBlocks) {
    InitQuietly();
    ASSERT_EQ(monitor.GetDeviceCount(), 2) << "mainboard and processor package";
    auto* chip = dynamic_cast<NS_PC87366_HardwareMonitor*>(OwnerOfMainboard());
    ASSERT_NE(chip, nullptr);
    EXPECT_STREQ(chip->name, "NS PC87366");
    const stReading expected[] = {
        {V, 0, "+3.3V", 0x90 * 3.0257502f / 256.0f * 2.0f},
        {T, 0, "Local", 35.0f},
        {F, 0, "FANIN0", 480000.0f / (0x60 * 2)},
    };
    ExpectReadings(MAINBOARD, expected);
    temperatures.banks[2][0x0B] = 0x25;
    RefreshUntil([&] { return std::fabs(Reading(MAINBOARD, 0, T) - 37.0f) < 0.001f; });
}

}  // namespace
