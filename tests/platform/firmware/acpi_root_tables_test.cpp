/*
 * Checks how the host's RSDT and XSDT are found by following the ACPI root pointer through a fake
 * dev/mem. The fixture prepares both root tables around one APIC table, LayOut writes them and a
 * pointer into memory, and Read fetches a table by signature together with its error code. The
 * failure cases damage one part of the pointer or the table at a time. ERROR_NOT_FOUND means that
 * no usable pointer leads to the table, ERROR_INVALID_DATA that what lies at the address is not a
 * valid one.
 */
#include "platform/firmware/acpi_root_tables.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "platform/hw/sim/acpi_tables.h"
#include "tests/platform/hw/fake_system_tree.h"

// The root tables through the host's firmware tables, over a physical memory file laid out
// as firmware leaves it: the root pointer in the BIOS area or where the EFI system table
// says, the root tables where the pointer says.
namespace {

using platform::AcpiTableId;
using platform::hw::sim::AcpiTable;
using platform::hw::sim::AcpiTables;

// Has to lie beyond every address written below; the highest fixed one is 0x7FFE8000.
constexpr uint64_t MEMORY_SIZE = 0x90000000;
constexpr uint64_t XSDT_ADDRESS = 0x7FFE8000;
// The systab texts in the tests spell out this same address as 0x7fb7e014, so they have to change
// together.
constexpr uint64_t EFI_POINTER_ADDRESS = 0x7FB7E014;

// Gives the byte that makes the first size bytes add up to 0 modulo 256. The checksum field has to
// be 0 when this is called: bytes that sum to 0xF4 give 0x0C.
uint8_t Checksum(const std::vector<uint8_t>& bytes, size_t size) {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return static_cast<uint8_t>(-sum);
}

// A root pointer of revision 2 that names both tables.
std::vector<uint8_t> PointerV2(uint32_t rsdt, uint64_t xsdt) {
    std::vector<uint8_t> pointer(36, 0);
    std::memcpy(pointer.data(), "RSD PTR ", 8);
    pointer[15] = 2;
    std::memcpy(&pointer[16], &rsdt, 4);
    const uint32_t length = 36;
    std::memcpy(&pointer[20], &length, 4);
    std::memcpy(&pointer[24], &xsdt, 8);
    // The order matters: the first checksum covers 20 bytes, and the second covers all 36, the
    // first checksum among them.
    pointer[8] = Checksum(pointer, 20);
    pointer[32] = Checksum(pointer, 36);
    return pointer;
}

class AcpiRootTablesTest : public ::testing::Test {
protected:
    AcpiRootTablesTest() {
        tables.Add(AcpiTable("APIC", 3, std::vector<uint8_t>(8, 1)));
        rsdt = tables.RootTable();
        // An XSDT entry is a 64-bit address, hence 8 bytes for the one table. The APIC table
        // itself is never written to memory, so reading a root table must not depend on following
        // its entries.
        std::vector<uint8_t> entry(8, 0);
        const uint64_t apic = tables.AddressOf(0);
        std::memcpy(entry.data(), &apic, 8);
        xsdt = AcpiTable("XSDT", 1, entry);
    }
    void Memory(uint64_t address, const std::vector<uint8_t>& bytes) {
        tree.WriteAt("dev/mem", MEMORY_SIZE, address, bytes);
    }
    // The array of 5 takes a four-letter signature and its terminator, so a literal of another
    // length does not compile.
    std::vector<uint8_t> Read(const char (&signature)[5], DWORD* error) {
        std::vector<uint8_t> table;
        *error = host.Read(platform::FIRMWARE_PROVIDER_ACPI, AcpiTableId(signature), &table);
        return table;
    }
    void LayOut(const std::vector<uint8_t>& pointer, uint64_t pointerAddress) {
        Memory(pointerAddress, pointer);
        // Only table 0 was added; index 1 gives the place of the RSDT, the address that the newer
        // pointer is also given.
        Memory(tables.AddressOf(1), rsdt);
        Memory(XSDT_ADDRESS, xsdt);
    }

    FakeSystemTree tree;
    platform::HostFirmwareTables host{tree.Paths().sysfs, tree.Paths().dev};
    AcpiTables tables;
    std::vector<uint8_t> rsdt;
    std::vector<uint8_t> xsdt;
};

TEST_F(AcpiRootTablesTest, PointerInTheBiosAreaGivesTheRootTable) {
    // A decoy at the very start of the BIOS area: its signature is intact, but the changed byte
    // breaks the checksum. The search has to pass over it and go on to the real pointer.
    std::vector<uint8_t> decoy = tables.RootPointer();
    decoy[9] ^= 0x20;
    Memory(0xE0000, decoy);
    LayOut(tables.RootPointer(), AcpiTables::ROOT_POINTER_ADDRESS);
    // Starts at 1 so that the 0 checked below must have been written by the read.
    DWORD error = 1;
    EXPECT_EQ(Read("RSDT", &error), rsdt);
    EXPECT_EQ(error, 0u);
    Read("XSDT", &error);
    EXPECT_EQ(error, ERROR_NOT_FOUND) << "a pointer of revision 0 names no XSDT";
}

TEST_F(AcpiRootTablesTest, EfiSystemTablePointsToTheNewerPointer) {
    // Nothing is written at the address after ACPI=, so the tables are found only if the ACPI20
    // entry is followed.
    tree.WriteText("sys/firmware/efi/systab", "SMBIOS3=0x7f8d8000\nACPI=0x000f5a20\nACPI20=0x7fb7e014\n");
    LayOut(PointerV2(static_cast<uint32_t>(tables.AddressOf(1)), XSDT_ADDRESS), EFI_POINTER_ADDRESS);
    DWORD error = 1;
    EXPECT_EQ(Read("XSDT", &error), xsdt);
    EXPECT_EQ(Read("RSDT", &error), rsdt);
}

TEST_F(AcpiRootTablesTest, BrokenPointersAndTablesGiveNoTable) {
    struct stCase {
        const char* why;
        std::vector<uint8_t> pointer;
        std::vector<uint8_t> xsdt;
        DWORD error;
    };
    std::vector<uint8_t> badExtended = PointerV2(0, XSDT_ADDRESS);
    // The checksum over the first 20 bytes still holds, so only the one over all 36 can reject
    // this pointer.
    badExtended[32] ^= 1;
    std::vector<uint8_t> badTable = xsdt;
    badTable[9] ^= 1;
    std::vector<uint8_t> longer = xsdt;
    // One byte more than a megabyte, which is 0x100000. The length field is at offset 4 of the
    // table header.
    const uint32_t beyond = 0x100001;
    std::memcpy(&longer[4], &beyond, 4);
    std::vector<uint8_t> shortLength = xsdt;
    const uint32_t tooShort = 20;
    std::memcpy(&shortLength[4], &tooShort, 4);
    std::vector<uint8_t> otherSignature = xsdt;
    std::memcpy(otherSignature.data(), "FACP", 4);
    const stCase cases[] = {
        {"extended checksum does not hold", badExtended, xsdt, ERROR_NOT_FOUND},
        {"table checksum does not hold", PointerV2(0, XSDT_ADDRESS), badTable, ERROR_INVALID_DATA},
        {"length beyond a megabyte", PointerV2(0, XSDT_ADDRESS), longer, ERROR_INVALID_DATA},
        {"length shorter than a header", PointerV2(0, XSDT_ADDRESS), shortLength, ERROR_INVALID_DATA},
        {"another table where the pointer says", PointerV2(0, XSDT_ADDRESS), otherSignature,
         ERROR_INVALID_DATA},
    };
    tree.WriteText("sys/firmware/efi/systab", "ACPI20=0x7fb7e014\n");
    for (const stCase& test : cases) {
        SCOPED_TRACE(test.why);
        // Each round overwrites the same two places with data of the same size, so nothing of the
        // round before remains.
        Memory(EFI_POINTER_ADDRESS, test.pointer);
        Memory(XSDT_ADDRESS, test.xsdt);
        DWORD error = 0;
        EXPECT_EQ(Read("XSDT", &error), std::vector<uint8_t>{});
        EXPECT_EQ(error, test.error);
    }
    // The last round's pointer is still in memory. Its checksums hold, but it was built with an
    // RSDT address of 0.
    DWORD error = 0;
    Read("RSDT", &error);
    EXPECT_EQ(error, ERROR_NOT_FOUND) << "a pointer whose RSDT address is 0";
}

TEST_F(AcpiRootTablesTest, WithoutPhysicalMemoryThereIsNoRootTable) {
    std::vector<uint8_t> table;
    // This test writes no dev/mem at all. FACP is no root table and gets the same answer.
    EXPECT_EQ(platform::ReadAcpiRootTable(tree.Paths().sysfs, tree.Paths().dev, AcpiTableId("RSDT"), &table),
              static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_EQ(platform::ReadAcpiRootTable(tree.Paths().sysfs, tree.Paths().dev, AcpiTableId("FACP"), &table),
              static_cast<DWORD>(ERROR_NOT_FOUND));
}

}  // namespace
