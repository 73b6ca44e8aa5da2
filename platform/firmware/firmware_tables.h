#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32_types.h"

namespace platform {

constexpr DWORD FIRMWARE_PROVIDER_ACPI = 0x41435049;
constexpr DWORD FIRMWARE_PROVIDER_RSMB = 0x52534D42;

// An ACPI table's id: the four bytes of its signature as a little-endian dword, so that
// "FACP" is 0x50434146 (the characters reversed in a character constant).
constexpr DWORD AcpiTableId(const char (&signature)[5]) {
    return static_cast<DWORD>(static_cast<uint8_t>(signature[0])) |
           static_cast<DWORD>(static_cast<uint8_t>(signature[1])) << 8 |
           static_cast<DWORD>(static_cast<uint8_t>(signature[2])) << 16 |
           static_cast<DWORD>(static_cast<uint8_t>(signature[3])) << 24;
}

// The sum of the bytes modulo 256: firmware structures carry a byte that makes it 0.
uint8_t ByteSum(const uint8_t* bytes, size_t size);

// The tables a machine's firmware provides, as Windows's providers give them: 'RSMB' the
// SMBIOS table behind an 8-byte header (calling method, major and minor version, DMI
// revision, 32-bit table length), 'ACPI' a table by its id. 'RSMB' has one table, whatever
// the id. Thread-safe.
class FirmwareTables {
public:
    virtual ~FirmwareTables() = default;

    // 0 with the whole table, or the Windows error that says why there is none.
    virtual DWORD Read(DWORD provider, DWORD id, std::vector<uint8_t>* table) = 0;
};

// The running kernel's copies: the SMBIOS entry point and table in firmware/dmi/tables,
// the ACPI tables by signature in firmware/acpi/tables (the first of several of a kind);
// the root system description tables, which the kernel does not list, from physical memory.
class HostFirmwareTables final : public FirmwareTables {
public:
    explicit HostFirmwareTables(std::string sysfsRoot = "/sys", std::string devRoot = "/dev")
        : m_sysfsRoot(std::move(sysfsRoot)), m_devRoot(std::move(devRoot)) {}

    DWORD Read(DWORD provider, DWORD id, std::vector<uint8_t>* table) override;

private:
    DWORD ReadSmbios(std::vector<uint8_t>* table);
    DWORD ReadAcpi(DWORD id, std::vector<uint8_t>* table);

    const std::string m_sysfsRoot;
    const std::string m_devRoot;
};

// Tables a test gives, byte for byte as the provider returns them; the others are not found.
class SimulatedFirmwareTables final : public FirmwareTables {
public:
    void Set(DWORD provider, DWORD id, std::vector<uint8_t> table);

    DWORD Read(DWORD provider, DWORD id, std::vector<uint8_t>* table) override;

private:
    std::mutex m_lock;
    std::map<std::pair<DWORD, DWORD>, std::vector<uint8_t>> m_tables;
};

// Selects the machine's tables for GetSystemFirmwareTable; null selects the host's again.
// The tables must outlive their use.
void UseFirmwareTables(FirmwareTables* tables);

}  // namespace platform

// The number of bytes copied; the size needed, copying nothing, when the buffer is null or
// too small (last error ERROR_INSUFFICIENT_BUFFER); 0 with the last error when there is no
// such table or provider.
UINT GetSystemFirmwareTable(DWORD provider, DWORD id, void* buffer, DWORD size);
