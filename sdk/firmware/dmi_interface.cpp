#include "sdk/firmware/dmi_interface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/firmware/firmware_tables.h"
#include "platform/firmware/wmi.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr uint32_t INITIAL_TABLE_SIZE = 0x4000;
// Calling method, major and minor version, DMI revision, then the 32-bit table length.
constexpr uint32_t RAW_SMBIOS_HEADER_SIZE = 8;
constexpr size_t RAW_SMBIOS_REVISION = 3;
constexpr size_t RAW_SMBIOS_LENGTH = 4;
constexpr uint32_t RAW_SMBIOS_SLACK = 32;

constexpr uint32_t BIOS_AREA = 0xF0000;
constexpr uint32_t BIOS_AREA_SIZE = 0x10000;
constexpr uint32_t ANCHOR_STEP = 16;
constexpr char DMI_ANCHOR[] = "_DMI";
constexpr uint32_t DMI_ENTRY_SIZE = 15;
constexpr char SMBIOS3_ANCHOR[] = "_SM3_";
constexpr uint32_t SMBIOS3_ENTRY_MINIMUM = 0x18;
// The 64-bit entry point states the table's size in 32 bits, so a damaged one can ask for up
// to 4 GB. Firmware builds its table in a few kilobytes (the largest servers' run to tens of
// kilobytes); a larger size is not a table, and reading it would map that much memory.
constexpr uint32_t SMBIOS3_TABLE_LIMIT = 0x100000;
constexpr size_t ANCHOR_SIZE = 5;

constexpr LONG WMI_TABLE_TIMEOUT_MS = 4000;
constexpr size_t TRIM_LIMIT = 512;
constexpr uint32_t HEADER_SIZE = 4;

template <typename T>
T Read(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename T>
void Release(T* object) {
    if (object != nullptr) {
        object->Release();
    }
}

// Where the table lies and how long it is, from the first entry point whose checksum holds:
// a legacy "_DMI_" one first, else a 64-bit "_SM3_" one whose table fits the address space and
// the size firmware gives a table.
bool FindEntryPoint(const uint8_t* area, stDMIEntry* entry, uint64_t* address, uint32_t* length) {
    for (uint32_t offset = 0; offset + DMI_ENTRY_SIZE <= BIOS_AREA_SIZE; offset += ANCHOR_STEP) {
        const uint8_t* point = area + offset;
        if (std::memcmp(point, DMI_ANCHOR, sizeof DMI_ANCHOR - 1) != 0 ||
            platform::ByteSum(point, DMI_ENTRY_SIZE) != 0) {
            continue;
        }
        std::memcpy(entry->anchor, point, ANCHOR_SIZE);
        entry->checksum = point[5];
        entry->tableLength = Read<uint16_t>(point + 6);
        entry->tableAddress = Read<uint32_t>(point + 8);
        entry->structureCount = Read<uint16_t>(point + 12);
        entry->bcdRevision = point[14];
        *address = entry->tableAddress;
        *length = entry->tableLength;
        return true;
    }
    for (uint32_t offset = 0; offset + SMBIOS3_ENTRY_MINIMUM <= BIOS_AREA_SIZE; offset += ANCHOR_STEP) {
        const uint8_t* point = area + offset;
        uint32_t size = point[6];
        if (std::memcmp(point, SMBIOS3_ANCHOR, ANCHOR_SIZE) != 0 || size < SMBIOS3_ENTRY_MINIMUM ||
            offset + size > BIOS_AREA_SIZE || platform::ByteSum(point, size) != 0) {
            continue;
        }
        const auto maximum = Read<uint32_t>(point + 0x0C);
        const auto table = Read<uint64_t>(point + 0x10);
        if (maximum > SMBIOS3_TABLE_LIMIT || table > UINT64_MAX - maximum) {
            continue;
        }
        std::memcpy(entry->anchor, point, ANCHOR_SIZE);
        entry->checksum = point[5];
        *length = maximum;
        *address = table;
        entry->tableLength = static_cast<uint16_t>(*length);
        entry->tableAddress = static_cast<uint32_t>(*address);
        entry->structureCount = 0;
        entry->bcdRevision = static_cast<uint8_t>(point[7] << 4 | (point[8] & 0x0F));
        return true;
    }
    return false;
}

CDMIStructure* CreateRecord(int type) {
    switch (type) {
        case DMI_TYPE_BIOS:
            return new CDMI_Bios;
        case DMI_TYPE_SYSTEM:
            return new CDMI_System;
        case DMI_TYPE_BASEBOARD:
            return new CDMI_Baseboard;
        case DMI_TYPE_SYSTEM_ENCLOSURE:
            return new CDMI_SystemEnclosure;
        case DMI_TYPE_PROCESSOR:
            return new CDMI_Processor;
        case DMI_TYPE_MEMORY_CONTROLLER:
            return new CDMI_MemoryController;
        case DMI_TYPE_MEMORY_MODULE:
            return new CDMI_MemoryModule;
        case DMI_TYPE_PORT_CONNECTOR:
            return new CDMI_PortConnector;
        case DMI_TYPE_EXTENSION_SLOT:
            return new CDMI_ExtensionSlot;
        case DMI_TYPE_OEM_STRINGS:
            return new CDMI_OEM_Strings;
        case DMI_TYPE_PHYSICAL_MEMORY_ARRAY:
            return new CDMI_PhysicalMemoryArray;
        case DMI_TYPE_MEMORY_DEVICE:
            return new CDMI_MemoryDevice;
        case DMI_TYPE_ADDITIONAL_INFORMATION:
            return new CDMI_Additional_Information;
        default:
            return nullptr;
    }
}

}  // namespace

CDMIInterface::CDMIInterface()
    : CInterface(INTERFACE_TYPE_DMI),
      structures(new CTList<CDMIStructure>),
      m_table(new uint8_t[INITIAL_TABLE_SIZE]()),
      m_tableSize(INITIAL_TABLE_SIZE) {}

CDMIInterface::~CDMIInterface() {
    structures->DeleteAll();
    delete structures;
    delete[] m_table;
}

int CDMIInterface::Scan() {
    entry.tableLength = 0;
    m_tableLength = 0;
    ReadFirmwareTable();
    if (m_tableLength == 0) {
        ReadWmiTable();
    }
    if (m_tableLength == 0 && ReadMemoryTable() == 0) {
        return 0;
    }
    if (m_tableLength == 0) {
        return 0;
    }
    Walk();
    return 1;
}

void CDMIInterface::ParseTable(const uint8_t* table, uint32_t length) {
    uint8_t* copy = length != 0 ? ReserveTable(length) : nullptr;
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, table, length);
    m_tableLength = length;
    Walk();
}

uint8_t* CDMIInterface::ReserveTable(uint32_t size) {
    if (size > m_tableSize) {
        auto* larger = new (std::nothrow) uint8_t[size]();
        if (larger == nullptr) {
            return nullptr;
        }
        delete[] m_table;
        m_table = larger;
        m_tableSize = size;
    } else {
        std::memset(m_table, 0, m_tableSize);
    }
    return m_table;
}

// The header's length keeps all its 32 bits, and never reaches past the bytes delivered.
void CDMIInterface::ReadFirmwareTable() {
    UINT needed = GetSystemFirmwareTable(platform::FIRMWARE_PROVIDER_RSMB, 0, nullptr, 0);
    if (needed <= RAW_SMBIOS_HEADER_SIZE) {
        return;
    }
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[size_t{needed} + RAW_SMBIOS_SLACK]());
    if (raw == nullptr) {
        return;
    }
    UINT delivered = GetSystemFirmwareTable(platform::FIRMWARE_PROVIDER_RSMB, 0, raw.get(), needed);
    if (delivered <= RAW_SMBIOS_HEADER_SIZE || delivered > needed) {
        return;
    }
    uint32_t bytes = delivered - RAW_SMBIOS_HEADER_SIZE;
    uint8_t* table = ReserveTable(bytes);
    if (table == nullptr) {
        return;
    }
    std::memcpy(table, raw.get() + RAW_SMBIOS_HEADER_SIZE, bytes);
    uint32_t headerLength = Read<uint32_t>(raw.get() + RAW_SMBIOS_LENGTH);
    entry.bcdRevision = raw[RAW_SMBIOS_REVISION];
    entry.tableLength = static_cast<uint16_t>(headerLength);
    m_tableLength = std::min(headerLength, bytes);
}

void CDMIInterface::ReadWmiTable() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return;
    }
    HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_SECURE_REFS, nullptr);
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* enumerator = nullptr;
    IWbemClassObject* object = nullptr;
    BSTR path = SysAllocString(u"root\\wmi");
    BSTR className = SysAllocString(u"MSSmBios_RawSMBiosTables");
    ULONG returned = 0;
    VARIANT data;
    VariantInit(&data);
    bool found =
        (SUCCEEDED(security) || security == RPC_E_TOO_LATE) &&
        SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        SUCCEEDED(services->CreateInstanceEnum(className, 0, nullptr, &enumerator)) &&
        enumerator->Next(WMI_TABLE_TIMEOUT_MS, 1, &object, &returned) == WBEM_S_NO_ERROR && returned == 1 &&
        SUCCEEDED(object->Get(u"SMBiosData", 0, &data, nullptr, nullptr)) && data.vt == (VT_ARRAY | VT_UI1);
    LONG lower = 0;
    LONG upper = -1;
    void* bytes = nullptr;
    if (found && SUCCEEDED(SafeArrayGetLBound(data.parray, 1, &lower)) &&
        SUCCEEDED(SafeArrayGetUBound(data.parray, 1, &upper)) && upper >= lower &&
        SUCCEEDED(SafeArrayAccessData(data.parray, &bytes))) {
        uint32_t count = static_cast<uint32_t>(upper - lower) + 1;
        uint8_t* table = ReserveTable(count);
        if (table != nullptr) {
            std::memcpy(table, bytes, count);
            m_tableLength = count;
        }
        SafeArrayUnaccessData(data.parray);
    }
    VariantClear(&data);
    Release(object);
    Release(enumerator);
    Release(services);
    Release(locator);
    SysFreeString(className);
    SysFreeString(path);
    CoUninitialize();
}

// The entry point's checksum is tested, so that stray bytes that happen to spell the anchor
// do not send the read elsewhere.
int CDMIInterface::ReadMemoryTable() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[BIOS_AREA_SIZE]);
    if (area == nullptr || !driver->ReadPhysicalMemory(0, BIOS_AREA, BIOS_AREA_SIZE, area.get())) {
        return 1;
    }
    uint64_t address = 0;
    uint32_t length = 0;
    if (!FindEntryPoint(area.get(), &entry, &address, &length)) {
        return 1;
    }
    uint8_t* table = length != 0 ? ReserveTable(length) : nullptr;
    if (table == nullptr || !driver->ReadPhysicalMemory(static_cast<uint32_t>(address >> 32),
                                                        static_cast<uint32_t>(address), length, table)) {
        return 0;
    }
    m_tableLength = length;
    return 1;
}

void CDMIInterface::Walk() {
    uint32_t offset = 0;
    while (offset < m_tableLength) {
        const uint8_t* structure = m_table + offset;
        int length = GetStructureLength(structure);
        if (length == 0) {
            return;
        }
        ParseStructure(structure[0], structure);
        offset += static_cast<uint32_t>(length);
    }
}

CDMIStructure* CDMIInterface::FindStructure(int type) const {
    CTListIterator<CDMIStructure> iterator(structures);
    for (CDMIStructure* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        if (each->type == type) {
            return each;
        }
    }
    return nullptr;
}

const char* CDMIInterface::GetString(int number, const uint8_t* structure) const {
    auto first = reinterpret_cast<uintptr_t>(m_table);
    auto at = reinterpret_cast<uintptr_t>(structure);
    if (number <= 0 || at < first || at + HEADER_SIZE > first + m_tableLength) {
        return nullptr;
    }
    const uint8_t* end = m_table + m_tableLength;
    if (structure[1] >= end - structure) {
        return nullptr;
    }
    const uint8_t* text = structure + structure[1];
    for (int n = 1; *text != 0; ++n) {
        const auto* terminator =
            static_cast<const uint8_t*>(std::memchr(text, 0, static_cast<size_t>(end - text)));
        if (terminator == nullptr) {
            return nullptr;
        }
        if (n == number) {
            return reinterpret_cast<const char*>(text);
        }
        text = terminator + 1;
        if (text == end) {
            return nullptr;
        }
    }
    return nullptr;
}

int CDMIInterface::GetStructureLength(const uint8_t* structure) const {
    auto first = reinterpret_cast<uintptr_t>(m_table);
    auto at = reinterpret_cast<uintptr_t>(structure);
    if (at < first || at + HEADER_SIZE > first + m_tableLength) {
        return 0;
    }
    uint32_t remaining = static_cast<uint32_t>(first + m_tableLength - at);
    uint32_t formatted = structure[1];
    if (formatted < HEADER_SIZE || formatted > remaining) {
        return 0;
    }
    // Some firmware ends its memory-controller structure without the string-set terminator.
    if (structure[0] == DMI_TYPE_MEMORY_CONTROLLER &&
        (remaining - formatted < 2 || structure[formatted] != 0 || structure[formatted + 1] != 0)) {
        return static_cast<int>(formatted);
    }
    for (uint32_t i = formatted; i + 1 < remaining; ++i) {
        if (structure[i] == 0 && structure[i + 1] == 0) {
            return static_cast<int>(i + 2);
        }
    }
    return 0;
}

void CDMIInterface::ParseStructure(int type, const uint8_t* structure) {
    if (GetStructureLength(structure) == 0) {
        return;
    }
    CDMIStructure* record = CreateRecord(type);
    if (record == nullptr) {
        return;
    }
    record->Decode(this, structure);
    structures->AddTail(record);
}

void CDMIInterface::TrimString(char* text) {
    if (strnlen(text, TRIM_LIMIT) >= TRIM_LIMIT) {
        return;
    }
    TrimBlanks(text, "\"',");
}
