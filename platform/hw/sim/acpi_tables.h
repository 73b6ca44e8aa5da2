#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::hw::sim {

class Machine;

constexpr uint32_t ACPI_HEADER_SIZE = 36;

// One table as firmware stores it: the 36-byte header (signature, length, revision,
// checksum, OEM fields) and then the body.
std::vector<uint8_t> AcpiTable(std::string_view signature, uint8_t revision,
                               const std::vector<uint8_t>& body);

// Where a fixed ACPI description table points: the firmware control structure (the 64-bit
// field only when set), the PM1a event block and the power-management timer.
struct stFadtFields {
    uint32_t facs = 0;
    uint32_t pm1aEventBlock = 0;
    uint32_t pmTimerBlock = 0;
    uint64_t extendedFacs = 0;
};

// A whole "FACP" table of the length its revision has (116 bytes for 1, 244 for 3, 276 for
// 6, or as given).
std::vector<uint8_t> Fadt(uint8_t revision, uint32_t length, const stFadtFields& fields);

// A machine's ACPI tables as its firmware lays them out: each in physical memory, listed by
// the root system description table, which the root pointer in the BIOS area names; and
// each through the firmware-table provider by its signature, the root table too.
class AcpiTables {
public:
    static constexpr uint64_t ROOT_POINTER_ADDRESS = 0xF5A20;
    static constexpr uint64_t TABLES_ADDRESS = 0x7FFE0000;

    AcpiTables& Add(std::vector<uint8_t> table);
    // The 20-byte root pointer of ACPI 1.0, with its checksum.
    std::vector<uint8_t> RootPointer() const;
    // "RSDT", listing every table added, in order.
    std::vector<uint8_t> RootTable() const;
    // The tables follow one another from TABLES_ADDRESS, 16-byte aligned, the root table last.
    uint64_t AddressOf(size_t table) const;
    void Install(Machine& machine) const;

private:
    std::vector<std::vector<uint8_t>> m_tables;
};

}  // namespace platform::hw::sim
