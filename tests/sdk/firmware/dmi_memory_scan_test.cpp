#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "sdk/firmware/dmi_interface.h"
#include "tests/sdk/access/sim_sdk_fixture.h"
#include "tests/sdk/firmware/smbios_table.h"

// The BIOS area scan through the driver, on a simulated PC whose firmware-table interface
// gives nothing. The entry points are those QEMU's firmware wrote (data/make_fixtures.sh);
// dmidecode moved each table to 0x20 and mended the checksums to match.
namespace {

constexpr uint64_t ENTRY_ADDRESS = 0xF5A40;

class DmiMemoryScanTest : public SimSdkTest {
protected:
    // The entry point at its place in the BIOS area, the table where it says.
    void Install(const stDumpFile& dump, uint64_t entryAddress = ENTRY_ADDRESS,
                 uint64_t tableAddress = 0x20) {
        std::vector<uint8_t> area(0x10000, 0);
        std::memcpy(&area[entryAddress - 0xF0000], dump.entryPoint.data(), dump.entryPoint.size());
        pc.Memory().AddImage(0xF0000, area);
        pc.Memory().AddImage(tableAddress, dump.table);
    }
    static stDumpFile Fixture(const char* name) {
        return ParseDumpFile(ReadBinaryFile(std::string(CALVANEX_SMBIOS_FIXTURES "/") + name));
    }
    // The 64-bit entry point's checksum byte, set so that its bytes sum to 0 again.
    static void MendChecksum(std::vector<uint8_t>* entryPoint) {
        uint8_t sum = 0;
        for (size_t i = 0; i < entryPoint->size(); ++i) {
            sum = static_cast<uint8_t>(sum + (i == 5 ? 0 : (*entryPoint)[i]));
        }
        (*entryPoint)[5] = static_cast<uint8_t>(-sum);
    }
    const char* BoardModel() {
        auto* board = static_cast<CDMI_Baseboard*>(dmi.FindStructure(DMI_TYPE_BASEBOARD));
        return board != nullptr ? board->model : nullptr;
    }

    CDMIInterface dmi;
};

TEST_F(DmiMemoryScanTest, LegacyEntryPointGivesTheTable) {
    stDumpFile dump = Fixture("qemu_q35.bin");
    Install(dump);
    EXPECT_EQ(dmi.Scan(), 1);
    EXPECT_STREQ(BoardModel(), "X299 Taichi");
    EXPECT_EQ(std::memcmp(dmi.entry.anchor, "_DMI_", 5), 0);
    EXPECT_EQ(dmi.entry.tableAddress, 0x20u);
    EXPECT_EQ(dmi.entry.tableLength, dump.table.size());
    EXPECT_EQ(dmi.entry.bcdRevision, 0x28);
    EXPECT_EQ(dmi.GetTableLength(), dump.table.size());
}

TEST_F(DmiMemoryScanTest, OnlyA64BitEntryPointIsFoundToo) {
    stDumpFile dump = Fixture("qemu_sm3.bin");
    Install(dump);
    EXPECT_EQ(dmi.Scan(), 1);
    EXPECT_STREQ(BoardModel(), "X299 AORUS Gaming 3-CF");
    EXPECT_EQ(std::memcmp(dmi.entry.anchor, "_SM3_", 5), 0);
}

TEST_F(DmiMemoryScanTest, AnchorsThatAreNoEntryPointAreSkipped) {
    stDumpFile dump = Fixture("qemu_q35.bin");
    stDumpFile broken = dump;
    broken.entryPoint[0x10 + 6] ^= 0x01;  // the legacy part's table length, its checksum now wrong
    Install(broken, ENTRY_ADDRESS);
    EXPECT_EQ(dmi.Scan(), 0);

    CDMIInterface later;
    std::vector<uint8_t> area(0x10000, 0);
    std::memcpy(&area[0x100], broken.entryPoint.data(), broken.entryPoint.size());
    std::memcpy(&area[0x208], dump.entryPoint.data(), dump.entryPoint.size());  // not on a 16-byte step
    std::memcpy(&area[0x400], dump.entryPoint.data(), dump.entryPoint.size());
    pc.Memory().AddImage(0xF0000, area);
    EXPECT_EQ(later.Scan(), 1) << "the first sound entry point is taken";
    EXPECT_GT(later.structures->GetCount(), 0);
}

// A 64-bit entry point whose checksum holds but whose table is larger than firmware makes,
// or runs past the top of the address space, is no entry point: nothing is read after the
// BIOS area.
TEST_F(DmiMemoryScanTest, A64BitEntryPointAskingForTooMuchIsRefused) {
    const stDumpFile dump = Fixture("qemu_sm3.bin");
    struct stCase {
        uint32_t length;
        uint64_t address;
        const char* why;
    };
    const stCase cases[] = {
        {0xFFFFFFFF, 0x20, "4 GB"},
        {0x100001, 0x20, "just past 1 MB"},
        {0x1000, 0xFFFFFFFFFFFFF800, "past the top of the address space"},
    };
    for (const stCase& c : cases) {
        stDumpFile damaged = dump;
        std::memcpy(&damaged.entryPoint[0x0C], &c.length, sizeof c.length);
        std::memcpy(&damaged.entryPoint[0x10], &c.address, sizeof c.address);
        MendChecksum(&damaged.entryPoint);
        Install(damaged);
        CDMIInterface refused;
        const std::vector<platform::hw::sim::stAccess> reads = Traced([&] { EXPECT_EQ(refused.Scan(), 0); });
        for (const platform::hw::sim::stAccess& access : reads) {
            EXPECT_EQ(access.address, 0xF0000u) << c.why;
        }
    }

    stDumpFile largest = dump;
    const uint32_t limit = 0x100000;
    const uint64_t above = 0x200000;
    std::memcpy(&largest.entryPoint[0x0C], &limit, sizeof limit);
    std::memcpy(&largest.entryPoint[0x10], &above, sizeof above);
    MendChecksum(&largest.entryPoint);
    largest.table.resize(limit, 0);
    Install(largest, ENTRY_ADDRESS, above);
    EXPECT_EQ(dmi.Scan(), 1) << "a table of 1 MB is still read";
    EXPECT_STREQ(BoardModel(), "X299 AORUS Gaming 3-CF");
}

TEST_F(DmiMemoryScanTest, FailedReadsGiveNoTable) {
    stDumpFile dump = Fixture("qemu_q35.bin");
    Install(dump);
    pc.InjectMemoryFault(0x20, 0x20, {});
    EXPECT_EQ(dmi.Scan(), 0) << "the table itself cannot be read";

    CDMIInterface area;
    pc.InjectMemoryFault(0xF0000, 0xF0000, {});
    EXPECT_EQ(area.Scan(), 0) << "the BIOS area cannot be read";
}

TEST_F(DmiMemoryScanTest, NothingIsReadWithoutTheDriverOrWhenAnotherSourceAnswers) {
    Install(Fixture("qemu_q35.bin"));
    sdk->SetDriver(nullptr);
    EXPECT_TRUE(Traced([&] { EXPECT_EQ(dmi.Scan(), 0); }).empty());

    sdk->SetDriver(&driver);
    pc.Firmware().Set(platform::FIRMWARE_PROVIDER_RSMB, 0,
                      SmbiosTable().Add(2, Formatted(0x0F).Byte(0x05, 1), {"Firmware"}).End().RawSmbios());
    CDMIInterface second;
    EXPECT_TRUE(Traced([&] { EXPECT_EQ(second.Scan(), 1); }).empty());
    auto* board = static_cast<CDMI_Baseboard*>(second.FindStructure(DMI_TYPE_BASEBOARD));
    EXPECT_STREQ(board->model, "Firmware");
}

}  // namespace
