#include "sdk/firmware/acpi_interface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/devices/library_loader.h"
#include "platform/firmware/firmware_tables.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/timer.h"

namespace {

// Boards whose tables are not read at all, and boards whose power-management timer is not
// used.
constexpr int UNREAD_TABLE_BOARDS[] = {0x35580, 0x5685A0};
constexpr int NO_TIMER_BOARDS[] = {static_cast<int>(0x8014E67A), static_cast<int>(0xA758B28A), 0x028BA654};

constexpr uint32_t HEADER_SIZE = 36;
constexpr uint32_t HEADER_LENGTH = 4;
constexpr uint32_t HEADER_REVISION = 8;

constexpr uint32_t FADT_FIRMWARE_CTRL = 36;
constexpr uint32_t FADT_PM1A_EVENT_BLOCK = 56;
constexpr uint32_t FADT_PM_TIMER_BLOCK = 76;
constexpr uint32_t FADT_X_FIRMWARE_CTRL = 132;
// The step runs for tables older than revision 3 or shorter than this.
constexpr uint8_t FADT_STEP_REVISION = 3;
constexpr uint32_t FADT_STEP_LENGTH = 300;

constexpr char VENDOR_TABLE[] = "TAMG";
constexpr char VENDOR_RECORD_MARK[] = "ESDT";

constexpr uint32_t ROOT_POINTER_AREA = 0xE0000;
constexpr uint32_t ROOT_POINTER_AREA_SIZE = 0x20000;
constexpr uint32_t ROOT_POINTER_STEP = 16;
constexpr char ROOT_POINTER_SIGNATURE[] = "RSD PTR ";
constexpr uint32_t ROOT_POINTER_RSDT = 16;
constexpr uint32_t ENTRY_SIZE = 4;
constexpr int ARCHITECTURE_IA64 = 6;

constexpr int SIBLING_STEP_LIMIT = 200;
// Far beyond any firmware's namespace: what a search or dump may visit before it gives up.
constexpr int WALK_NODE_BUDGET = 100000;
constexpr int WALK_DEPTH_LIMIT = 64;
constexpr int INDENT_SIZE = 2;
constexpr int INDENT_BUFFER = WALK_DEPTH_LIMIT * INDENT_SIZE + 1;

constexpr int GLOBAL_LOCK_ACQUIRE = 1;
constexpr int GLOBAL_LOCK_RELEASE = 0;
constexpr uint32_t GLOBAL_LOCK_RELEASE_TIMEOUT = 100;

using FirmwareTableFunction = UINT (*)(DWORD, DWORD, void*, DWORD);

template <typename T, size_t N>
bool Holds(const T (&values)[N], T value) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

template <typename T>
bool ReadField(const uint8_t* table, uint32_t length, uint32_t offset, T* value) {
    if (offset > length || length - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(value, table + offset, sizeof(T));
    return true;
}

// The bytes a table really has: its own length, cut to what was delivered.
uint32_t TableLength(const uint8_t* table, uint32_t size) {
    uint32_t length = 0;
    return ReadField(table, size, HEADER_LENGTH, &length) ? std::min(length, size) : 0;
}

bool HasSignature(const uint8_t* table, uint32_t size, const char* signature) {
    return size >= 4 && std::memcmp(table, signature, 4) == 0;
}

bool SameHandle(const uint32_t a[2], const uint32_t b[2]) {
    return a[0] == b[0] && a[1] == b[1];
}

bool NameIs(const CACPITreeNode* node, const char* name) {
    char text[5];
    CACPIInterface::NameToString(node->name, text);
    return name != nullptr && std::strncmp(text, name, 4) == 0;
}

CKMDriver* Driver() {
    return ORVIKSDK::GetInstance()->GetDriver();
}

uint8_t* CopyOf(const uint8_t* bytes, uint32_t size, uint32_t copySize) {
    auto* copy = new (std::nothrow) uint8_t[copySize]();
    if (copy != nullptr) {
        std::memcpy(copy, bytes, std::min(size, copySize));
    }
    return copy;
}

}  // namespace

CACPIInterface::CACPIInterface(int boardKey, int boardSum, int options)
    : CInterface(INTERFACE_TYPE_ACPI), boardKey(boardKey), boardSum(boardSum), options(options) {}

CACPIInterface::~CACPIInterface() {
    delete[] rsdp;
    delete[] rsdt;
    delete[] vendorRecord;
}

int CACPIInterface::Init() {
    if (Holds(UNREAD_TABLE_BOARDS, boardKey)) {
        return 1;
    }
    if (ReadTablesFromFirmware() == 0) {
        ReadTablesFromMemory();
    }
    return 1;
}

// A table larger than the buffer is not delivered at all, so nothing of an earlier table
// left in the buffer is taken for it.
int CACPIInterface::ReadTablesFromFirmware() {
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    auto read = reinterpret_cast<FirmwareTableFunction>(GetProcAddress(kernel, "GetSystemFirmwareTable"));
    if (read == nullptr) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[ACPI_TABLE_BUFFER_SIZE]);
    if (buffer == nullptr) {
        return 1;
    }
    const DWORD root = platform::AcpiTableId("RSDT");
    for (const DWORD id : {root, platform::AcpiTableId("FACP"), platform::AcpiTableId(VENDOR_TABLE)}) {
        std::memset(buffer.get(), 0, ACPI_TABLE_BUFFER_SIZE);
        const UINT size = read(platform::FIRMWARE_PROVIDER_ACPI, id, buffer.get(), ACPI_TABLE_BUFFER_SIZE);
        if (size == 0 || size > ACPI_TABLE_BUFFER_SIZE) {
            continue;
        }
        if (id == root) {
            KeepRsdt(buffer.get(), size);
        } else {
            ParseTable(buffer.get(), size);
        }
    }
    return 1;
}

void CACPIInterface::KeepRsdt(const uint8_t* table, uint32_t size) {
    delete[] rsdt;
    rsdt = CopyOf(table, size, ACPI_RSDT_COPY_SIZE);
}

void CACPIInterface::ParseTable(const uint8_t* table, uint32_t size) {
    const uint32_t length = TableLength(table, size);
    if (length < HEADER_SIZE) {
        return;
    }
    if (HasSignature(table, length, "FACP")) {
        uint32_t declared = 0;
        ReadField(table, size, HEADER_LENGTH, &declared);
        if (table[HEADER_REVISION] < FADT_STEP_REVISION || declared < FADT_STEP_LENGTH) {
            ReadFadt(table, length);
        }
    } else if (HasSignature(table, length, VENDOR_TABLE)) {
        FindVendorRecord(table, length);
    }
}

// A port that reads all ones has no timer behind it, whatever the count would make of it.
// A FIRMWARE_CTRL of 0 leaves the structure to the 64-bit field, and 0 there too is no
// address: the global lock is then not offered rather than sent to physical address 0.
void CACPIInterface::ReadFadt(const uint8_t* table, uint32_t length) {
    uint32_t port = 0;
    if (ReadField(table, length, FADT_PM_TIMER_BLOCK, &port) && port != 0 &&
        (options & ACPI_OPTION_TIMER) != 0 && !Holds(NO_TIMER_BOARDS, boardKey)) {
        auto* candidate = new CACPITimer(port);
        uint32_t raw = 0xFFFFFFFF;
        candidate->ioSpace->ReadDword(0, &raw);
        if (raw != 0xFFFFFFFF && candidate->ReadCounter() > 0.0) {
            ORVIKSDK::GetInstance()->timers->AddTail(candidate);
            timer = candidate;
        } else {
            delete candidate;
        }
    }
    uint32_t facs = 0;
    uint64_t extendedFacs = 0;
    if (ReadField(table, length, FADT_FIRMWARE_CTRL, &facs) && facs != 0) {
        facsAddress = facs;
    } else if (ReadField(table, length, FADT_X_FIRMWARE_CTRL, &extendedFacs) && extendedFacs != 0) {
        facsAddress = extendedFacs;
    }
    ReadField(table, length, FADT_PM1A_EVENT_BLOCK, &pm1aEventBlock);
}

// Only a record whose 48 bytes lie inside the table is taken.
void CACPIInterface::FindVendorRecord(const uint8_t* table, uint32_t length) {
    for (uint32_t offset = 0; offset + ACPI_VENDOR_RECORD_SIZE <= length; ++offset) {
        if (std::memcmp(table + offset, VENDOR_RECORD_MARK, 4) == 0) {
            delete[] vendorRecord;
            vendorRecord = CopyOf(table + offset, ACPI_VENDOR_RECORD_SIZE, ACPI_VENDOR_RECORD_SIZE);
            return;
        }
    }
}

int CACPIInterface::ReadTablesFromMemory() {
    CKMDriver* driver = Driver();
    if (driver == nullptr || driver->nativeArchitecture == ARCHITECTURE_IA64) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[ROOT_POINTER_AREA_SIZE]);
    if (area == nullptr ||
        !driver->ReadPhysicalMemory(0, ROOT_POINTER_AREA, ROOT_POINTER_AREA_SIZE, area.get())) {
        return 0;
    }
    for (uint32_t offset = 0; offset + ACPI_RSDP_COPY_SIZE <= ROOT_POINTER_AREA_SIZE && rsdp == nullptr;
         offset += ROOT_POINTER_STEP) {
        const uint8_t* point = area.get() + offset;
        if (std::memcmp(point, ROOT_POINTER_SIGNATURE, 8) == 0 &&
            platform::ByteSum(point, ACPI_RSDP_COPY_SIZE) == 0) {
            rsdp = CopyOf(point, ACPI_RSDP_COPY_SIZE, ACPI_RSDP_COPY_SIZE);
        }
    }
    if (rsdp == nullptr) {
        return 0;
    }
    uint32_t rsdtAddress = 0;
    std::memcpy(&rsdtAddress, rsdp + ROOT_POINTER_RSDT, sizeof rsdtAddress);
    uint8_t root[ACPI_RSDT_COPY_SIZE] = {};
    if (!driver->ReadPhysicalMemory(0, rsdtAddress, ACPI_RSDT_COPY_SIZE, root) ||
        !HasSignature(root, sizeof root, "RSDT")) {
        return 0;
    }
    KeepRsdt(root, sizeof root);
    uint32_t length = 0;
    ReadField(root, sizeof root, HEADER_LENGTH, &length);
    const uint32_t held = std::min(length, ACPI_RSDT_COPY_SIZE);
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[ACPI_TABLE_BUFFER_SIZE]);
    if (table == nullptr) {
        return 1;
    }
    for (uint32_t entry = HEADER_SIZE; entry + ENTRY_SIZE <= held; entry += ENTRY_SIZE) {
        uint32_t address = 0;
        std::memcpy(&address, root + entry, sizeof address);
        uint8_t header[HEADER_SIZE] = {};
        uint32_t tableLength = 0;
        if (!driver->ReadPhysicalMemory(0, address, HEADER_SIZE, header) ||
            !ReadField(header, HEADER_SIZE, HEADER_LENGTH, &tableLength) || tableLength == 0 ||
            tableLength > ACPI_TABLE_BUFFER_SIZE) {
            continue;
        }
        std::memset(table.get(), 0, ACPI_TABLE_BUFFER_SIZE);
        if (driver->ReadPhysicalMemory(0, address, tableLength, table.get())) {
            ParseTable(table.get(), tableLength);
        }
    }
    return 1;
}

CACPITreeNode* CACPIInterface::GetRootNode() {
    CKMDriver* driver = Driver();
    return driver != nullptr ? driver->GetACPIRootNode(rootHandle) : nullptr;
}

CACPITreeNode* CACPIInterface::GetRelatedNode(CACPITreeNode* node, int relation) {
    CKMDriver* driver = Driver();
    return driver != nullptr ? driver->GetACPINode(node, relation) : nullptr;
}

int CACPIInterface::EvaluateMethod(CACPITreeNode* node, CTList<CACPIMethod>* results) {
    CKMDriver* driver = Driver();
    return driver != nullptr ? driver->EvaluateACPIMethod(rootHandle, node, results) : 0;
}

void CACPIInterface::TrackNode(CACPITreeNode* node, CTList<CACPITreeNode>* list) {
    if (node != nullptr && list != nullptr) {
        list->AddTail(node);
    }
}

void CACPIInterface::NameToString(uint32_t name, char out[5]) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(name >> (i * 8));
    }
    out[4] = '\0';
}

CACPITreeNode* CACPIInterface::NextChild(CACPITreeNode* parent, CACPITreeNode* first, CACPITreeNode* current,
                                         CTList<CACPITreeNode>* list) {
    if (SameHandle(current->handle, parent->lastChildHandle)) {
        return nullptr;
    }
    CACPITreeNode* sibling = GetRelatedNode(current, ACPI_NODE_NEXT_SIBLING);
    if (sibling == nullptr) {
        return nullptr;
    }
    if (SameHandle(sibling->handle, first->handle)) {
        delete sibling;
        return nullptr;
    }
    TrackNode(sibling, list);
    return sibling;
}

CACPITreeNode* CACPIInterface::FindChild(CACPITreeNode* parent, const char* name,
                                         CTList<CACPITreeNode>* list) {
    CACPITreeNode* first = parent != nullptr ? GetRelatedNode(parent, ACPI_NODE_FIRST_CHILD) : nullptr;
    if (first == nullptr) {
        return nullptr;
    }
    TrackNode(first, list);
    if (NameIs(first, name)) {
        return first;
    }
    CACPITreeNode* current = first;
    for (int step = 0; step < SIBLING_STEP_LIMIT; ++step) {
        current = NextChild(parent, first, current, list);
        if (current == nullptr) {
            return nullptr;
        }
        if (NameIs(current, name)) {
            return current;
        }
    }
    return nullptr;
}

CACPITreeNode* CACPIInterface::FindNode(CACPITreeNode* parent, const char* name,
                                        CTList<CACPITreeNode>* list) {
    int budget = WALK_NODE_BUDGET;
    return SearchBelow(parent, name, list, 0, &budget);
}

CACPITreeNode* CACPIInterface::SearchBelow(CACPITreeNode* parent, const char* name,
                                           CTList<CACPITreeNode>* list, int depth, int* budget) {
    if (parent == nullptr || depth >= WALK_DEPTH_LIMIT) {
        return nullptr;
    }
    CACPITreeNode* first = GetRelatedNode(parent, ACPI_NODE_FIRST_CHILD);
    if (first == nullptr) {
        return nullptr;
    }
    TrackNode(first, list);
    for (CACPITreeNode* child = first; child != nullptr && --*budget > 0;
         child = NextChild(parent, first, child, list)) {
        if (NameIs(child, name)) {
            return child;
        }
        if (CACPITreeNode* found = SearchBelow(child, name, list, depth + 1, budget)) {
            return found;
        }
    }
    return nullptr;
}

int CACPIInterface::AcquireGlobalLock(int timeout) {
    CKMDriver* driver = Driver();
    if (driver == nullptr || facsAddress == ACPI_ADDRESS_UNKNOWN) {
        return 0;
    }
    uint32_t vendor = 0xFFFFFFFF;
    driver->ReadPCIConfig(0, 0, 0, 0, sizeof vendor, &vendor);
    return driver->ControlACPIGlobalLock(GLOBAL_LOCK_ACQUIRE, static_cast<uint32_t>(facsAddress >> 32),
                                         static_cast<uint32_t>(facsAddress), pm1aEventBlock, vendor & 0xFFFF,
                                         static_cast<uint32_t>(timeout));
}

void CACPIInterface::ReleaseGlobalLock() {
    CKMDriver* driver = Driver();
    if (driver == nullptr || facsAddress == ACPI_ADDRESS_UNKNOWN) {
        return;
    }
    uint32_t vendor = 0xFFFFFFFF;
    driver->ReadPCIConfig(0, 0, 0, 0, sizeof vendor, &vendor);
    driver->ControlACPIGlobalLock(GLOBAL_LOCK_RELEASE, static_cast<uint32_t>(facsAddress >> 32),
                                  static_cast<uint32_t>(facsAddress), pm1aEventBlock, vendor & 0xFFFF,
                                  GLOBAL_LOCK_RELEASE_TIMEOUT);
}

void CACPIInterface::Report(CReportGenerator* report) {
    report->WriteSection("ACPI");
    DumpTree(nullptr, 0, report);
}

int CACPIInterface::DumpTree(CACPITreeNode* node, int depth, CReportGenerator* report) {
    if (Driver() == nullptr) {
        return 0;
    }
    CTList<CACPITreeNode> tracked;
    if (node == nullptr) {
        report->WriteLine("ACPI Tree", "\t\t", "%s", "");
        node = GetRootNode();
        TrackNode(node, &tracked);
    }
    int budget = WALK_NODE_BUDGET;
    DumpChildren(node, depth, report, &tracked, &budget);
    tracked.DeleteAll();
    return 1;
}

void CACPIInterface::DumpChildren(CACPITreeNode* parent, int depth, CReportGenerator* report,
                                  CTList<CACPITreeNode>* list, int* budget) {
    if (parent == nullptr || depth >= WALK_DEPTH_LIMIT) {
        return;
    }
    CACPITreeNode* first = GetRelatedNode(parent, ACPI_NODE_FIRST_CHILD);
    if (first == nullptr) {
        return;
    }
    TrackNode(first, list);
    char indent[INDENT_BUFFER] = {};
    std::fill_n(indent, depth * INDENT_SIZE, ' ');
    for (CACPITreeNode* child = first; child != nullptr && --*budget > 0;
         child = NextChild(parent, first, child, list)) {
        char name[5];
        NameToString(child->name, name);
        report->WriteLine("", indent, "%s", name[0] != '\0' ? name : "[ ]");
        DumpChildren(child, depth + 1, report, list, budget);
    }
}
