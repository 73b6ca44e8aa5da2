/*
 * Checks GetSystemFirmwareTable over two sources: the host's sysfs files, imitated by a folder
 * tree, and the tables of a simulated machine. UseFirmwareTables selects the source for the calls
 * that follow, and building a Platform selects the machine's. The host tests write files, ask
 * through the public call and compare the bytes, the returned size and the last error. A result of
 * 0 can mean a failure or an empty table, so the failure cases also check the error code.
 */
#include "platform/firmware/firmware_tables.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/hw/sim/machine.h"
#include "platform/kernel/last_error.h"
#include "platform/platform.h"
#include "tests/platform/hw/fake_system_tree.h"

namespace {

using platform::AcpiTableId;
using platform::FIRMWARE_PROVIDER_ACPI;
using platform::FIRMWARE_PROVIDER_RSMB;

constexpr char DMI_FOLDER[] = "sys/firmware/dmi/tables/";
constexpr char ACPI_FOLDER[] = "sys/firmware/acpi/tables/";
// The expected headers below give the length as 12, the size of this array, and have to follow if
// it changes.
const std::vector<uint8_t> STRUCTURES = {0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
                                         0x7F, 0x04, 0x01, 0x00, 0x00, 0x00};

// Puts the anchor at the start, leaves the rest 0 and then sets single bytes by offset. No
// checksum is filled in, so the cases that succeed rely on the reader not asking for one.
std::vector<uint8_t> EntryPoint(const char* anchor, size_t size,
                                std::vector<std::pair<size_t, uint8_t>> fields) {
    std::vector<uint8_t> entry(size, 0);
    std::memcpy(entry.data(), anchor, std::strlen(anchor));
    for (const auto& [offset, value] : fields) {
        entry[offset] = value;
    }
    return entry;
}

// Calls twice, as Win32 callers do: once without a buffer to learn the size, then with a buffer of
// exactly that size. For a missing table both calls answer 0 and the result is empty.
std::vector<uint8_t> Table(DWORD provider, DWORD id) {
    const UINT size = GetSystemFirmwareTable(provider, id, nullptr, 0);
    std::vector<uint8_t> table(size);
    EXPECT_EQ(GetSystemFirmwareTable(provider, id, table.data(), size), size);
    return table;
}

// The host's tables over a sysfs tree the test builds.
class HostFirmwareTablesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::UseFirmwareTables(&tables); }
    // Runs before the members are destroyed, so the selected source never points to a destroyed
    // fixture object.
    void TearDown() override { platform::UseFirmwareTables(nullptr); }

    FakeSystemTree tree;
    platform::HostFirmwareTables tables{tree.Paths().sysfs, tree.Paths().dev};
};

TEST_F(HostFirmwareTablesTest, BuildsTheSmbiosHeaderFromTheEntryPoint) {
    struct stCase {
        const char* name;
        std::vector<uint8_t> entry;
        std::vector<uint8_t> header;
    };
    // The header is 8 bytes: a 0, the major and minor version, the DMI revision and the length of
    // the structures as a little-endian 32-bit number. In the second case the entry point has a 1
    // at offset 9, and the revision must still be 0.
    const stCase cases[] = {
        {"32-bit entry point: version at 6 and 7, DMI revision at 0x1E",
         EntryPoint("_SM_", 0x1F, {{6, 2}, {7, 8}, {0x1E, 0x28}}),
         {0, 2, 8, 0x28, 12, 0, 0, 0}},
        {"64-bit entry point: version at 7 and 8, no DMI revision",
         EntryPoint("_SM3_", 0x18, {{7, 3}, {8, 4}, {9, 1}}),
         {0, 3, 4, 0, 12, 0, 0, 0}},
    };
    for (const stCase& test : cases) {
        // The files are replaced under the same HostFirmwareTables, so the second case passes only
        // if the tables are not kept from the first.
        tree.WriteBytes(std::string(DMI_FOLDER) + "smbios_entry_point", test.entry);
        tree.WriteBytes(std::string(DMI_FOLDER) + "DMI", STRUCTURES);
        std::vector<uint8_t> expected = test.header;
        expected.insert(expected.end(), STRUCTURES.begin(), STRUCTURES.end());
        EXPECT_EQ(Table(FIRMWARE_PROVIDER_RSMB, 0), expected) << test.name;
        EXPECT_EQ(Table(FIRMWARE_PROVIDER_RSMB, 0x12345678), expected) << "one table, whatever the id";
    }
}

TEST_F(HostFirmwareTablesTest, ABrokenOrMissingSmbiosTableIsNotRead) {
    struct stCase {
        const char* name;
        std::vector<uint8_t> entry;
        bool withTable;
        DWORD error;
    };
    // The last case is 0x1E bytes long, one less than the 0x1F needed to hold the DMI revision at
    // offset 0x1E.
    const stCase cases[] = {
        {"no tables", {}, false, ERROR_NOT_FOUND},
        {"entry point without the table", EntryPoint("_SM_", 0x1F, {}), false, ERROR_NOT_FOUND},
        {"unknown anchor", EntryPoint("_DMI_", 0x1F, {}), true, ERROR_INVALID_DATA},
        {"entry point cut short", EntryPoint("_SM_", 0x1E, {}), true, ERROR_INVALID_DATA},
    };
    for (const stCase& test : cases) {
        // A new tree for each case, so that no file of an earlier case can be found.
        FakeSystemTree fresh;
        platform::HostFirmwareTables freshTables(fresh.Paths().sysfs);
        // Takes the place of the fixture's source. It points to a local of this round, so no table
        // may be asked for between the end of the round and the next selection.
        platform::UseFirmwareTables(&freshTables);
        if (!test.entry.empty()) {
            fresh.WriteBytes(std::string(DMI_FOLDER) + "smbios_entry_point", test.entry);
        }
        if (test.withTable) {
            fresh.WriteBytes(std::string(DMI_FOLDER) + "DMI", STRUCTURES);
        }
        // Cleared first, so that an error left by the case before cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_RSMB, 0, nullptr, 0), 0u) << test.name;
        EXPECT_EQ(GetLastError(), test.error) << test.name;
    }
}

TEST_F(HostFirmwareTablesTest, AnswersTheSizeAndCopiesOnlyIntoABufferThatHoldsIt) {
    const std::vector<uint8_t> facp = {'F', 'A', 'C', 'P', 8, 0, 0, 0};
    tree.WriteBytes(std::string(ACPI_FOLDER) + "FACP", facp);
    const DWORD id = AcpiTableId("FACP");
    // The first letter goes into the lowest byte: F, A, C, P are 0x46, 0x41, 0x43, 0x50, which
    // read from the top give 0x50434146.
    EXPECT_EQ(id, 0x50434146u);

    SetLastError(0);
    // A null buffer counts as too small whatever size is claimed, here 4096; the result is the
    // size needed.
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, id, nullptr, 4096), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // One byte short of the table. The fill value shows that not even a part is copied.
    std::vector<uint8_t> buffer(7, 0xCC);
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, id, buffer.data(), 7), 8u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(7, 0xCC)) << "nothing copied";
    buffer.assign(16, 0xCC);
    // With room to spare, the result is the 8 bytes copied, not the 16 offered, and the byte after
    // the table keeps its fill.
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, id, buffer.data(), 16), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8), facp);
    EXPECT_EQ(buffer[8], 0xCC);
}

TEST_F(HostFirmwareTablesTest, FindsAcpiTablesBySignature) {
    // Tables that share a signature have numbered file names, so asking for SSDT has to find SSDT1
    // before SSDT2.
    tree.WriteText(std::string(ACPI_FOLDER) + "SSDT1", "SSDT first");
    tree.WriteText(std::string(ACPI_FOLDER) + "SSDT2", "SSDT second");
    tree.WriteText(std::string(ACPI_FOLDER) + "DSDT", "DSDT");
    tree.WriteText("sys/firmware/outside", "not a table");
    EXPECT_EQ(Table(FIRMWARE_PROVIDER_ACPI, AcpiTableId("SSDT")),
              std::vector<uint8_t>({'S', 'S', 'D', 'T', ' ', 'f', 'i', 'r', 's', 't'}))
        << "the first of several";
    EXPECT_EQ(Table(FIRMWARE_PROVIDER_ACPI, AcpiTableId("DSDT")).size(), 4u);

    struct stCase {
        DWORD provider;
        DWORD id;
        DWORD error;
        const char* why;
    };
    // A table that cannot be found and a provider that is not offered give different errors. The
    // id's four characters can spell part of a path, so "../o" has to end as a plain miss.
    const stCase cases[] = {
        {FIRMWARE_PROVIDER_ACPI, AcpiTableId("RSDT"), ERROR_NOT_FOUND, "no RSDT without physical memory"},
        {FIRMWARE_PROVIDER_ACPI, AcpiTableId("../o"), ERROR_NOT_FOUND, "no path leaves the folder"},
        {FIRMWARE_PROVIDER_ACPI, 0, ERROR_NOT_FOUND, "no signature"},
        {0x4649524D, 0, ERROR_INVALID_PARAMETER, "the raw firmware provider is not offered"},
    };
    for (const stCase& test : cases) {
        SetLastError(0);
        EXPECT_EQ(GetSystemFirmwareTable(test.provider, test.id, nullptr, 0), 0u) << test.why;
        EXPECT_EQ(GetLastError(), test.error) << test.why;
    }
}

TEST(SimulatedFirmwareTablesTest, ThePlatformSelectsTheMachinesTables) {
    platform::hw::sim::Machine pc;
    pc.Firmware().Set(FIRMWARE_PROVIDER_RSMB, 0, {0, 3, 4, 0, 0, 0, 0, 0});
    pc.Firmware().Set(FIRMWARE_PROVIDER_ACPI, AcpiTableId("TAMG"), {'T', 'A', 'M', 'G'});
    // No UseFirmwareTables call is needed here, since creating the Platform makes the machine's
    // tables the ones that are read.
    platform::Platform machine(pc);
    EXPECT_EQ(Table(FIRMWARE_PROVIDER_RSMB, 7).size(), 8u) << "one table, whatever the id";
    EXPECT_EQ(Table(FIRMWARE_PROVIDER_ACPI, AcpiTableId("TAMG")).size(), 4u);
    SetLastError(0);
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, AcpiTableId("FACP"), nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST(SimulatedFirmwareTablesTest, AnEmptyTableCopiesNothing) {
    platform::hw::sim::Machine pc;
    pc.Firmware().Set(FIRMWARE_PROVIDER_ACPI, AcpiTableId("FACP"), {});
    platform::Platform machine(pc);
    uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // The table is present but has no bytes, so the result is 0 even though the buffer has room,
    // and the buffer keeps its fill.
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, AcpiTableId("FACP"), buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0xAA);
}

}  // namespace
