#include "sdk/hardware_monitors/lpcio.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/hw/sim/super_io.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/hardware_monitors/config_mode.h"
#include "tests/sdk/core/fake_value_writer.h"
#include "tests/sdk/hardware_monitors/super_io_fixture.h"
#include "tests/sdk/mutex_holder.h"

namespace {

namespace sim = platform::hw::sim;

constexpr sim::stChipAccess Write(uint16_t port, uint8_t value) {
    return {port, true, value, true};
}

constexpr sim::stChipAccess Read(uint16_t port, uint8_t value) {
    return {port, false, value, true};
}

// The configuration header and the eight rows of the dump, with the registers 0x00-0x7F of
// the given bytes.
std::string ExpectedDump(uint16_t port, uint8_t ldn, const uint8_t (&registers)[128]) {
    char line[128];
    std::string text;
    snprintf(line, sizeof line, "Config Mode I/O address\t\t0x%X\nConfig Mode LDN\t\t\t0x%X\n", port, ldn);
    text += line;
    text += "Config Mode registers\t\n\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n";
    for (int row = 0; row < 8; ++row) {
        snprintf(line, sizeof line, "\t%02X\t", row * 16);
        text += line;
        for (int column = 0; column < 16; ++column) {
            snprintf(line, sizeof line, "%02X ", registers[row * 16 + column]);
            text += line;
        }
        text += "\n";
    }
    return text;
}

class LpcioTest : public SuperIoTest {
protected:
    // A W83627DHG at 0x2E with its monitor window at 0x290.
    sim::SuperIoChip& AddWinbond() {
        return AddChip(0x2E, sim::SUPERIO_KEYS_WINBOND)
            .SetId8(0xA0)
            .SetGlobal(0x21, 0x03)
            .SetGlobal(0x07, 0x06)
            .AddMonitorWindow(0x0B, 0x290);
    }

    CLPCIO* DetectOne() {
        EXPECT_EQ(monitors.DetectSuperIO(), 1);
        std::vector<CLPCIO*> found = SuperIoDevices();
        return found.size() == 1 ? found[0] : nullptr;
    }
};

TEST_F(LpcioTest, ProbeHoldsTheLockFromTheKeyToTheExitAndRestoresTheDevice) {
    sim::SuperIoChip& chip = AddWinbond();
    ASSERT_NE(DetectOne(), nullptr);
    const std::vector<sim::stChipAccess> expected = {
        // Every chip is brought back to its locked state: the exit key, then the ITE exit
        // bit, which a locked chip ignores.
        Write(0x2E, 0xAA), Write(0x2E, 0x02), Read(0x2F, 0xFF), Write(0x2E, 0x02), Write(0x2F, 0xFF),
        // NS: no key, no chip id.
        Write(0x2E, 0x20), Read(0x2F, 0xFF),
        // SMSC: its key opens nothing.
        Write(0x2E, 0x55), Write(0x2E, 0x20), Read(0x2F, 0xFF), Write(0x2E, 0xAA),
        // Fintek: the same key opens the chip, whose vendor registers do not match.
        Write(0x2E, 0x87), Write(0x2E, 0x87), Write(0x2E, 0x23), Read(0x2F, 0x00), Write(0x2E, 0x24),
        Read(0x2F, 0x00), Write(0x2E, 0xAA),
        // Winbond: ids, device select saved, monitor device selected, base, activation, PMIO
        // port, device select restored, exit.
        Write(0x2E, 0x87), Write(0x2E, 0x87), Write(0x2E, 0x20), Read(0x2F, 0xA0), Write(0x2E, 0x21),
        Read(0x2F, 0x03), Write(0x2E, 0x07), Read(0x2F, 0x06), Write(0x2E, 0x07), Write(0x2F, 0x0B),
        Write(0x2E, 0x60), Read(0x2F, 0x02), Write(0x2E, 0x61), Read(0x2F, 0x90), Write(0x2E, 0x30),
        Read(0x2F, 0x01), Write(0x2E, 0x64), Read(0x2F, 0x00), Write(0x2E, 0x65), Read(0x2F, 0x00),
        Write(0x2E, 0x07), Write(0x2F, 0x06), Write(0x2E, 0xAA)};
    EXPECT_EQ(chip.log.entries, expected);
    EXPECT_FALSE(chip.InConfiguration());
    EXPECT_EQ(chip.SelectedDevice(), 0x06);
    EXPECT_FALSE(IsaLockHeld()) << "released at the end";
}

TEST_F(LpcioTest, EveryVendorKeyIsWrittenUnderTheLock) {
    const std::pair<const sim::stSuperIoKeys*, std::vector<uint8_t>> cases[] = {
        {&sim::SUPERIO_KEYS_ITE_2E, {0x87, 0x01, 0x55, 0x55}},
        {&sim::SUPERIO_KEYS_SMSC, {0x55}},
    };
    for (const auto& [keys, key] : cases) {
        sim::SuperIoChip& chip = AddChip(0x2E, *keys);
        chip.log.Clear();
        monitors.DetectSuperIO();
        std::vector<uint8_t> written;
        for (const sim::stChipAccess& access : chip.log.entries) {
            EXPECT_TRUE(access.locked) << "port " << access.port;
            if (access.port == 0x2E && access.write) {
                written.push_back(access.value);
            }
        }
        EXPECT_NE(std::search(written.begin(), written.end(), key.begin(), key.end()), written.end());
    }
}

TEST_F(LpcioTest, ReportWritesIdentityDumpAndSpaces) {
    sim::SuperIoChip& chip = AddWinbond();
    chip.SetGlobal(0x22, 0xFF).SetDeviceRegister(0x0B, 0x70, 0x5A);
    CLPCIO* device = DetectOne();
    ASSERT_NE(device, nullptr);
    chip.log.Clear();
    CReportGenerator_Buffer report;
    device->Report(&report);

    uint8_t registers[128] = {};
    registers[0x07] = 0x0B;
    registers[0x20] = 0xA0;
    registers[0x21] = 0x03;
    registers[0x22] = 0xFF;
    registers[0x30] = 0x01;
    registers[0x60] = 0x02;
    registers[0x61] = 0x90;
    registers[0x70] = 0x5A;
    EXPECT_EQ(report.text,
              "LPCIO Vendor\t\t\tWinbond\nLPCIO Model\t\t\tW83627DHG\nLPCIO Vendor ID\t\t\t0x5CA3\n"
              "LPCIO Chip ID\t\t\t0xA0\nLPCIO Revision ID\t\t0x3\n" +
                  ExpectedDump(0x2E, 0x0B, registers) + "Register space\t\t\tLPC, base address = 0x0290\n\n");
    EXPECT_FALSE(chip.InConfiguration());
    EXPECT_EQ(chip.SelectedDevice(), 0x06) << "device select restored";
    ASSERT_FALSE(chip.log.entries.empty());
    EXPECT_EQ(chip.log.entries.front(), Write(0x2E, 0x87));
    EXPECT_EQ(chip.log.entries.back(), Write(0x2E, 0xAA));
    for (const sim::stChipAccess& access : chip.log.entries) {
        EXPECT_TRUE(access.locked);
    }
}

TEST_F(LpcioTest, ReportOfAChipWithoutModelHasNoModelLine) {
    AddChip(0x2E, sim::SUPERIO_KEYS_ITE_2E).SetId16(0x8799).SetDeviceBase(0x04, 0x290);
    CLPCIO* device = DetectOne();
    ASSERT_NE(device, nullptr);
    CReportGenerator_Buffer report;
    device->ReportSummary(&report);
    EXPECT_EQ(
        report.text,
        "LPCIO Vendor\t\tITE\nLPCIO Vendor ID\t\t0x90\nLPCIO Chip ID\t\t0x8799\nLPCIO Revision ID\t0x0\n");
}

TEST_F(LpcioTest, ValuesCarryTheSameLabels) {
    AddWinbond();
    CLPCIO* device = DetectOne();
    ASSERT_NE(device, nullptr);
    FakeValueWriter writer;
    device->ReportValues(&writer);
    EXPECT_EQ(writer.values,
              (std::vector<std::pair<std::string, std::string>>{{"LPCIO Vendor", "Winbond"},
                                                                {"LPCIO Model", "W83627DHG"},
                                                                {"LPCIO Vendor ID", "0x5CA3"},
                                                                {"LPCIO Chip ID", "0xA0"},
                                                                {"LPCIO Revision ID", "0x3"}}));
}

TEST_F(LpcioTest, NewDeviceReportsNothingButItsUnsetState) {
    CLPCIO device;
    CReportGenerator_Buffer report;
    device.Report(&report);
    EXPECT_EQ(report.text, "");
    EXPECT_EQ(device.GetType(), DEVICE_TYPE_LPCIO);
    EXPECT_EQ(device.GetName(), nullptr);
    EXPECT_EQ(device.GetSerialNumber(), nullptr);
}

TEST_F(LpcioTest, NamesFollowTheVendorAndChip) {
    const struct {
        int vendorId;
        int chipId;
        int revision;
        const char* vendor;
        const char* model;
    } cases[] = {
        {0x5CA3, 0x59, -1, "AsusTek", "AS99127F"},
        {0x5CA3, 0x87, -1, "AsusTek", "ASB100"},
        {0x5CA3, 0xB2, -1, "Nuvoton", "NCT6681"},
        {0x5CA3, 0x3C, -1, "Winbond", ""},
        {0x55, 0xC7, -1, "SMSC", "SCH5636"},
        {0x1934, 0x1210, -1, "Fintek", "F81803"},
        {0xFF02, 0xF2, -1, "NS", "PC87427"},
        {0x90, 0x8783, -1, "ITE", "IT8783"},
        {0x1106, 0x3D, -1, "VIA", ""},
        {0x1234, 0x52, -1, "", ""},
    };
    for (const auto& chipCase : cases) {
        CLPCIO device;
        device.vendorId = chipCase.vendorId;
        device.chipId = chipCase.chipId;
        device.revision = chipCase.revision;
        device.SetNames();
        EXPECT_STREQ(device.vendorName, chipCase.vendor)
            << std::hex << chipCase.vendorId << " " << chipCase.chipId;
        EXPECT_STREQ(device.modelName, chipCase.model)
            << std::hex << chipCase.vendorId << " " << chipCase.chipId;
    }
}

TEST_F(LpcioTest, DumpOfAModeWithoutKeyLeavesTheChipOpen) {
    SetBoardKey(static_cast<int>(0x3E3CA290u));
    sim::SuperIoChip& second = AddIteChipPair();
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 2u);
    second.log.Clear();
    CReportGenerator_Buffer report;
    EXPECT_EQ(found[1]->configMode->Dump(&report), 1);
    EXPECT_TRUE(second.InConfiguration());
    for (const sim::stChipAccess& access : second.log.entries) {
        EXPECT_FALSE(access.port == 0x4E && access.write && (access.value == 0x87 || access.value == 0xAA));
        EXPECT_TRUE(access.locked);
    }
    EXPECT_NE(report.text.find("\t20\t87 95 "), std::string::npos) << report.text;
}

TEST_F(LpcioTest, DumpWhoseLockIsHeldElsewhereStopsAfterOneWait) {
    sim::SuperIoChip& chip = AddWinbond();
    CLPCIO* device = DetectOne();
    ASSERT_NE(device, nullptr);
    const std::string name = "CalvanexLpcioTest" + std::to_string(getpid());
    HANDLE own = CreateMutexA(nullptr, FALSE, name.c_str());
    device->configMode->space->accessMutex = own;
    device->configMode->space->waitTime = 50;
    MutexHolder holder(name, false);
    ASSERT_TRUE(holder.locked);
    chip.log.Clear();
    CReportGenerator_Buffer report;
    EXPECT_EQ(device->configMode->Dump(&report), 0);
    EXPECT_EQ(report.text, "Config Mode I/O address\t\t0x2E\nConfig Mode LDN\t\t\t0xB\n");
    EXPECT_TRUE(chip.log.entries.empty()) << "no key without the lock";
    holder.Finish();
    CloseHandle(own);
}

TEST_F(LpcioTest, ModesWithoutSpaceReachNothing) {
    Winbond_LPCIO_ConfigMode mode(nullptr);
    uint8_t value = 0;
    EXPECT_EQ(mode.GetPort(), -1);
    EXPECT_EQ(mode.Enter(), 0);
    EXPECT_EQ(mode.ReadRegister(0x20, &value), 0);
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(mode.WriteRegister(0x07, 1), 0);
    EXPECT_EQ(mode.Lock(), 0);
    CConfigMode base(nullptr, 0);
    value = 0;
    EXPECT_EQ(base.ReadRegister(0x20, &value), 0);
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(base.Enter(), 1);
}

TEST_F(LpcioTest, EntryStopsAtTheFirstKeyByteThatFails) {
    CPortIOSpace ports(0x2E, 2);
    CLPCRegisterSpace space(&ports, 0, 1);
    ITE_LPCIO_ConfigMode_2 mode(&space);
    pc.InjectPortFault(0x2E, 0x2E, {.count = 1, .skip = 1});
    pc.RecordAccesses(true);
    EXPECT_EQ(mode.Enter(), 0);
    std::vector<sim::stAccess> accesses = pc.Accesses();
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].value, 0x87u);
    pc.RecordAccesses(true);
    EXPECT_EQ(mode.Enter(), 1);
    std::vector<uint64_t> key;
    for (const sim::stAccess& access : pc.Accesses()) {
        key.push_back(access.value);
    }
    EXPECT_EQ(key, (std::vector<uint64_t>{0x87, 0x01, 0x55, 0xAA}));
}

}  // namespace
