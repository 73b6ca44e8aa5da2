#include "platform/hw/sim/acpi_tables.h"

#include <algorithm>
#include <cstring>

#include "platform/firmware/firmware_tables.h"
#include "platform/hw/sim/machine.h"

namespace platform::hw::sim {
namespace {

constexpr size_t HEADER_LENGTH = 4;
constexpr size_t HEADER_REVISION = 8;
constexpr size_t HEADER_CHECKSUM = 9;
constexpr char OEM_ID[] = "CALVNX";
constexpr char OEM_TABLE_ID[] = "SIMPC   ";

constexpr size_t FADT_FACS = 36;
constexpr size_t FADT_PM1A_EVENT_BLOCK = 56;
constexpr size_t FADT_PM_TIMER_BLOCK = 76;
constexpr size_t FADT_EXTENDED_FACS = 132;

constexpr char ROOT_POINTER_SIGNATURE[] = "RSD PTR ";
constexpr size_t ROOT_POINTER_SIZE = 20;
constexpr size_t ROOT_POINTER_CHECKSUM = 8;
constexpr size_t ROOT_POINTER_RSDT = 16;
constexpr uint64_t TABLE_ALIGNMENT = 16;

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    if (offset + sizeof value <= bytes.size()) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
}

uint8_t ChecksumOf(const std::vector<uint8_t>& bytes, size_t size) {
    return static_cast<uint8_t>(-ByteSum(bytes.data(), size));
}

uint32_t FadtLength(uint8_t revision) {
    switch (revision) {
        case 1:
            return 116;
        case 3:
        case 4:
            return 244;
        default:
            return 276;
    }
}

uint64_t Aligned(uint64_t address) {
    return (address + TABLE_ALIGNMENT - 1) & ~(TABLE_ALIGNMENT - 1);
}

}  // namespace

std::vector<uint8_t> AcpiTable(std::string_view signature, uint8_t revision,
                               const std::vector<uint8_t>& body) {
    std::vector<uint8_t> table(ACPI_HEADER_SIZE + body.size(), 0);
    std::copy(body.begin(), body.end(), table.begin() + ACPI_HEADER_SIZE);
    std::copy_n(signature.begin(), std::min<size_t>(signature.size(), 4), table.begin());
    table[HEADER_REVISION] = revision;
    std::memcpy(table.data() + 10, OEM_ID, 6);
    std::memcpy(table.data() + 16, OEM_TABLE_ID, 8);
    Put<uint32_t>(table, 24, 1);
    Put(table, HEADER_LENGTH, static_cast<uint32_t>(table.size()));
    table[HEADER_CHECKSUM] = ChecksumOf(table, table.size());
    return table;
}

std::vector<uint8_t> Fadt(uint8_t revision, uint32_t length, const stFadtFields& fields) {
    const uint32_t total = length != 0 ? length : FadtLength(revision);
    std::vector<uint8_t> table = AcpiTable(
        "FACP", revision, std::vector<uint8_t>(total > ACPI_HEADER_SIZE ? total - ACPI_HEADER_SIZE : 0));
    Put(table, FADT_FACS, fields.facs);
    Put(table, FADT_PM1A_EVENT_BLOCK, fields.pm1aEventBlock);
    Put(table, FADT_PM_TIMER_BLOCK, fields.pmTimerBlock);
    if (fields.extendedFacs != 0) {
        Put(table, FADT_EXTENDED_FACS, fields.extendedFacs);
    }
    table[HEADER_CHECKSUM] = 0;
    table[HEADER_CHECKSUM] = ChecksumOf(table, table.size());
    return table;
}

AcpiTables& AcpiTables::Add(std::vector<uint8_t> table) {
    m_tables.push_back(std::move(table));
    return *this;
}

uint64_t AcpiTables::AddressOf(size_t table) const {
    uint64_t address = TABLES_ADDRESS;
    for (size_t i = 0; i < table && i < m_tables.size(); ++i) {
        address = Aligned(address + m_tables[i].size());
    }
    return address;
}

std::vector<uint8_t> AcpiTables::RootTable() const {
    std::vector<uint8_t> entries(m_tables.size() * 4, 0);
    for (size_t i = 0; i < m_tables.size(); ++i) {
        Put(entries, i * 4, static_cast<uint32_t>(AddressOf(i)));
    }
    return AcpiTable("RSDT", 1, entries);
}

std::vector<uint8_t> AcpiTables::RootPointer() const {
    std::vector<uint8_t> pointer(ROOT_POINTER_SIZE, 0);
    std::memcpy(pointer.data(), ROOT_POINTER_SIGNATURE, 8);
    std::memcpy(pointer.data() + 9, OEM_ID, 6);
    Put(pointer, ROOT_POINTER_RSDT, static_cast<uint32_t>(AddressOf(m_tables.size())));
    pointer[ROOT_POINTER_CHECKSUM] = ChecksumOf(pointer, pointer.size());
    return pointer;
}

void AcpiTables::Install(Machine& machine) const {
    machine.Memory().AddImage(ROOT_POINTER_ADDRESS, RootPointer());
    for (size_t i = 0; i < m_tables.size(); ++i) {
        machine.Memory().AddImage(AddressOf(i), m_tables[i]);
    }
    const std::vector<uint8_t> root = RootTable();
    machine.Memory().AddImage(AddressOf(m_tables.size()), root);
    machine.Firmware().Set(FIRMWARE_PROVIDER_ACPI, AcpiTableId("RSDT"), root);
    for (auto table = m_tables.rbegin(); table != m_tables.rend(); ++table) {
        if (table->size() >= 4) {
            const DWORD id = static_cast<DWORD>((*table)[0]) | static_cast<DWORD>((*table)[1]) << 8 |
                             static_cast<DWORD>((*table)[2]) << 16 | static_cast<DWORD>((*table)[3]) << 24;
            machine.Firmware().Set(FIRMWARE_PROVIDER_ACPI, id, *table);
        }
    }
}

}  // namespace platform::hw::sim
