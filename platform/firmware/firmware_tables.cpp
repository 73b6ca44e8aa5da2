#include "platform/firmware/firmware_tables.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/firmware/acpi_root_tables.h"
#include "platform/hw/host/system_files.h"
#include "platform/kernel/last_error.h"

namespace platform {
namespace {

constexpr size_t RSMB_HEADER_SIZE = 8;
// The 32-bit entry point ("_SM_") and the 64-bit one ("_SM3_"), with the bytes each needs.
constexpr char ENTRY_POINT_32[] = "_SM_";
constexpr size_t ENTRY_POINT_32_SIZE = 0x1F;
constexpr size_t ENTRY_POINT_32_MAJOR = 0x06;
constexpr size_t ENTRY_POINT_32_MINOR = 0x07;
constexpr size_t ENTRY_POINT_32_DMI_REVISION = 0x1E;
constexpr char ENTRY_POINT_64[] = "_SM3_";
constexpr size_t ENTRY_POINT_64_SIZE = 0x18;
constexpr size_t ENTRY_POINT_64_MAJOR = 0x07;
constexpr size_t ENTRY_POINT_64_MINOR = 0x08;

HostFirmwareTables g_hostTables;
std::atomic<FirmwareTables*> g_tables{&g_hostTables};

DWORD FromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
        case ENOTDIR:
            return ERROR_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool StartsWith(const std::vector<uint8_t>& bytes, const char* text) {
    const size_t length = std::strlen(text);
    return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// Signatures are letters and digits; nothing else may reach a path.
bool SignatureName(DWORD id, std::string* name) {
    name->clear();
    for (int i = 0; i < 4; ++i) {
        const auto character = static_cast<unsigned char>(id >> (i * 8));
        if (!std::isalnum(character) && character != '_') {
            return false;
        }
        name->push_back(static_cast<char>(character));
    }
    return true;
}

}  // namespace

uint8_t ByteSum(const uint8_t* bytes, size_t size) {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum;
}

DWORD HostFirmwareTables::Read(DWORD provider, DWORD id, std::vector<uint8_t>* table) {
    switch (provider) {
        case FIRMWARE_PROVIDER_RSMB:
            return ReadSmbios(table);
        case FIRMWARE_PROVIDER_ACPI:
            return ReadAcpi(id, table);
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// Windows fills the header from the entry point; the 64-bit one has no DMI revision.
DWORD HostFirmwareTables::ReadSmbios(std::vector<uint8_t>* table) {
    const std::string folder = m_sysfsRoot + "/firmware/dmi/tables/";
    std::vector<uint8_t> entry;
    std::vector<uint8_t> structures;
    DWORD error = FromErrno(hw::host::ReadFileBytes(folder + "smbios_entry_point", &entry));
    if (error == ERROR_SUCCESS) {
        error = FromErrno(hw::host::ReadFileBytes(folder + "DMI", &structures));
    }
    if (error != ERROR_SUCCESS) {
        return error;
    }
    uint8_t header[RSMB_HEADER_SIZE] = {};
    if (StartsWith(entry, ENTRY_POINT_64) && entry.size() >= ENTRY_POINT_64_SIZE) {
        header[1] = entry[ENTRY_POINT_64_MAJOR];
        header[2] = entry[ENTRY_POINT_64_MINOR];
    } else if (StartsWith(entry, ENTRY_POINT_32) && entry.size() >= ENTRY_POINT_32_SIZE) {
        header[1] = entry[ENTRY_POINT_32_MAJOR];
        header[2] = entry[ENTRY_POINT_32_MINOR];
        header[3] = entry[ENTRY_POINT_32_DMI_REVISION];
    } else {
        return ERROR_INVALID_DATA;
    }
    if (structures.size() > UINT32_MAX - RSMB_HEADER_SIZE) {
        return ERROR_INVALID_DATA;
    }
    const auto length = static_cast<uint32_t>(structures.size());
    std::memcpy(&header[4], &length, sizeof(length));
    table->assign(std::begin(header), std::end(header));
    table->insert(table->end(), structures.begin(), structures.end());
    return ERROR_SUCCESS;
}

// sysfs numbers the tables of a kind from 1 when there are several.
DWORD HostFirmwareTables::ReadAcpi(DWORD id, std::vector<uint8_t>* table) {
    std::string signature;
    if (!SignatureName(id, &signature)) {
        return ERROR_NOT_FOUND;
    }
    if (id == AcpiTableId("RSDT") || id == AcpiTableId("XSDT")) {
        return ReadAcpiRootTable(m_sysfsRoot, m_devRoot, id, table);
    }
    const std::string folder = m_sysfsRoot + "/firmware/acpi/tables/";
    DWORD error = FromErrno(hw::host::ReadFileBytes(folder + signature, table));
    if (error == ERROR_NOT_FOUND) {
        error = FromErrno(hw::host::ReadFileBytes(folder + signature + "1", table));
    }
    return error;
}

void SimulatedFirmwareTables::Set(DWORD provider, DWORD id, std::vector<uint8_t> table) {
    std::lock_guard guard(m_lock);
    m_tables[{provider, provider == FIRMWARE_PROVIDER_RSMB ? 0 : id}] = std::move(table);
}

DWORD SimulatedFirmwareTables::Read(DWORD provider, DWORD id, std::vector<uint8_t>* table) {
    if (provider != FIRMWARE_PROVIDER_RSMB && provider != FIRMWARE_PROVIDER_ACPI) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard guard(m_lock);
    const auto found = m_tables.find({provider, provider == FIRMWARE_PROVIDER_RSMB ? 0 : id});
    if (found == m_tables.end()) {
        return ERROR_NOT_FOUND;
    }
    *table = found->second;
    return ERROR_SUCCESS;
}

void UseFirmwareTables(FirmwareTables* tables) {
    g_tables.store(tables != nullptr ? tables : &g_hostTables, std::memory_order_release);
}

}  // namespace platform

UINT GetSystemFirmwareTable(DWORD provider, DWORD id, void* buffer, DWORD size) {
    std::vector<uint8_t> table;
    const DWORD error = platform::g_tables.load(std::memory_order_acquire)->Read(provider, id, &table);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    if (table.size() > UINT32_MAX) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    const auto needed = static_cast<UINT>(table.size());
    if (buffer == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return needed;
    }
    std::copy(table.begin(), table.end(), static_cast<uint8_t*>(buffer));
    return needed;
}
