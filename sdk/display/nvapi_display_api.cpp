#include "sdk/display/nvapi_display_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sdk/display/display_adapter.h"
#include "sdk/display/display_interface.h"
#include "sdk/display/nvidia_io_display_api.h"

namespace nv = platform::graphics;

namespace {

constexpr uint32_t FUNCTION_IDS[] = {
    nv::NV_INITIALIZE,          nv::NV_UNLOAD,
    nv::NV_ENUM_PHYSICAL_GPUS,  nv::NV_GET_FULL_NAME,
    nv::NV_GET_PCI_IDENTIFIERS, nv::NV_GET_BUS_ID,
    nv::NV_GET_BUS_SLOT_ID,     nv::NV_GET_THERMAL_SETTINGS,
    nv::NV_GET_TACH_READING,    nv::NV_GET_COOLER_SETTINGS,
    nv::NV_GET_VOLTAGE,         nv::NV_GET_CURRENT_PSTATE,
    nv::NV_GET_PSTATE_VOLTAGES, nv::NV_GET_DYNAMIC_PSTATES,
    nv::NV_GET_MEMORY_INFO,     nv::NV_GET_POWER_STATUS,
    nv::NV_GET_PSTATE_TABLE,    nv::NV_GET_ALL_CLOCK_FREQUENCIES,
    nv::NV_SET_PSTATE_TABLE,    nv::NV_GET_MEMORY_TYPE,
    nv::NV_GET_MEMORY_MAKER,    nv::NV_I2C_READ,
    nv::NV_UNUSED_FUNCTION,     nv::NV_GET_PERFORMANCE_LIMITS,
    nv::NV_GET_BOARD_INFO,      nv::NV_GET_GPU_RECORD,
    nv::NV_GET_FAN_COOLERS,
};

// Class bands by the class code with its low 12 bits cleared.
constexpr int CLASS_MASK = static_cast<int>(0xFFFFF000);
constexpr int CLASS_NEWEST = 0x10A0000;

int ClassBand(const CDisplayAdapter* adapter) {
    return adapter->classCode & CLASS_MASK;
}

// The GPUs whose performance levels are the P-state table.
bool OlderClass(const CDisplayAdapter* adapter) {
    const int band = ClassBand(adapter);
    return band == 0x1005000 || (band >= 0x1010000 && band <= 0x1060000);
}

bool NewestClass(const CDisplayAdapter* adapter) {
    return ClassBand(adapter) == CLASS_NEWEST;
}

bool PstateVoltageClass(const CDisplayAdapter* adapter) {
    const int band = ClassBand(adapter);
    return band == 0x1005000 || (band >= 0x1010000 && band <= 0x1080000);
}

bool VoltRailClass(const CDisplayAdapter* adapter) {
    const int band = ClassBand(adapter);
    return band == 0x1090000 || band == CLASS_NEWEST;
}

uint32_t Word(const std::vector<uint8_t>& structure, size_t offset) {
    uint32_t value = 0;
    if (offset + sizeof value <= structure.size()) {
        std::memcpy(&value, structure.data() + offset, sizeof value);
    }
    return value;
}

// A text field of the structure, cut at its end and at the adapter's field size.
void CopyField(char* target, const std::vector<uint8_t>& structure, size_t offset, size_t end) {
    const size_t room = std::min<size_t>(end > offset ? end - offset : 0, DISPLAY_BOARD_TEXT_SIZE - 1);
    const auto* text = reinterpret_cast<const char*>(structure.data() + offset);
    const size_t length = strnlen(text, room);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

uint32_t EntryCount(const std::vector<uint8_t>& structure, const nv::stNvLayout& layout) {
    return std::min(Word(structure, layout.countOffset), layout.capacity);
}

size_t EntryOffset(const nv::stNvLayout& layout, uint32_t index) {
    return layout.firstEntry + static_cast<size_t>(index) * layout.entrySize;
}

const char* PstateKindName(uint32_t kind) {
    switch (kind) {
        case 0:
            return "Default";
        case 1:
            return "Overclocked";
        case 2:
            return "2D Desktop";
        case 4:
            return "3D Applications";
        case 8:
        case 16:
            return "Test";
        default:
            return "Unknown";
    }
}

// The entry of the P-state of the id in the table; -1 when none.
long PstateEntry(const std::vector<uint8_t>& table, int id) {
    const uint32_t count = EntryCount(table, nv::NV_PSTATE_TABLE);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = EntryOffset(nv::NV_PSTATE_TABLE, i);
        if (static_cast<int>(Word(table, entry)) == id) {
            return static_cast<long>(entry);
        }
    }
    return -1;
}

constexpr float KHZ_PER_MHZ = 1000.0f;

}  // namespace

NVAPI_DisplayAPI::NVAPI_DisplayAPI(CDisplayInterface* owner)
    : CDisplayAPI(DISPLAY_API_NVAPI), m_owner(owner) {
    std::snprintf(name, sizeof name, "NVIDIA NVAPI");
}

NVAPI_DisplayAPI::~NVAPI_DisplayAPI() {
    FreeLibrary();
}

bool NVAPI_DisplayAPI::LoadLibrary() {
    if (m_library != nullptr) {
        return true;
    }
    nv::NvidiaLibrary* library = nv::CurrentNvidiaLibrary();
    if (library == nullptr || !library->Load()) {
        return false;
    }
    m_library = library;
    return true;
}

void NVAPI_DisplayAPI::FreeLibrary() {
    if (m_library != nullptr) {
        m_library->Free();
        m_library = nullptr;
    }
    std::fill(std::begin(m_functions), std::end(m_functions), nullptr);
}

void NVAPI_DisplayAPI::ObtainFunctions(std::initializer_list<Function> which) {
    for (Function function : which) {
        m_functions[function] = m_library->QueryInterface(FUNCTION_IDS[function]);
    }
}

int NVAPI_DisplayAPI::Init() {
    m_gpuCount = 0;
    if (!LoadLibrary()) {
        return 0;
    }
    for (unsigned function = 0; function < FUNCTION_COUNT; ++function) {
        m_functions[function] = m_library->QueryInterface(FUNCTION_IDS[function]);
    }
    for (unsigned function = FN_INITIALIZE; function <= FN_BUS_SLOT_ID; ++function) {
        if (m_functions[function] == nullptr) {
            return 0;
        }
    }
    if (Get<nv::NvInitialize>(FN_INITIALIZE)() != nv::NV_OK) {
        return 0;
    }
    uint32_t count = 0;
    if (Get<nv::NvEnumPhysicalGpus>(FN_ENUM_GPUS)(m_gpus, &count) != nv::NV_OK) {
        return 1;
    }
    m_gpuCount = static_cast<int>(std::min(count, nv::NV_MAX_PHYSICAL_GPUS));
    for (int i = 0; i < m_gpuCount; ++i) {
        AttachGpu(static_cast<uint32_t>(i));
    }
    return 1;
}

// A GPU joins the adapter with its ids on its bus. Without its bus, the only adapter with its
// ids is taken, so that the GPU does not get a second adapter.
void NVAPI_DisplayAPI::AttachGpu(uint32_t index) {
    nv::NvPhysicalGpuHandle gpu = m_gpus[index];
    uint32_t deviceWord = 0, subsystemWord = 0, revision = 0, externalDevice = 0;
    if (Get<nv::NvGetPciIdentifiers>(FN_PCI_IDENTIFIERS)(gpu, &deviceWord, &subsystemWord, &revision,
                                                         &externalDevice) != nv::NV_OK) {
        return;
    }
    uint32_t busWord = 0;
    const bool busKnown = Get<nv::NvGetValue>(FN_BUS_ID)(gpu, &busWord) == nv::NV_OK;
    const int bus = busKnown ? static_cast<int>(busWord) : 0;
    uint32_t slot = 0;
    Get<nv::NvGetValue>(FN_BUS_SLOT_ID)(gpu, &slot);
    if (m_owner == nullptr) {
        return;
    }
    const int vendor = static_cast<int>(deviceWord & 0xFFFF);
    CTList<CDisplayAdapter> found;
    if (m_owner->FindAdaptersByIds(vendor, static_cast<int>(deviceWord >> 16), &found) == 0) {
        m_owner->FindAdaptersByIds(vendor, static_cast<int>(externalDevice), &found);
    }
    CTListIterator<CDisplayAdapter> iterator(&found);
    CDisplayAdapter* matched = nullptr;
    for (CDisplayAdapter* adapter = iterator.GetFirst(); adapter != nullptr; adapter = iterator.GetNext()) {
        if (adapter->GetBus() == bus) {
            matched = adapter;
            break;
        }
    }
    if (matched == nullptr && !busKnown && found.GetCount() == 1) {
        matched = iterator.GetFirst();
    }
    found.RemoveAll();
    if (matched != nullptr) {
        matched->AddAPI(this, static_cast<int>(index));
        NameAdapter(matched, gpu);
        ReadBoardInfo(matched, gpu);
        if (m_functions[FN_GPU_RECORD] != nullptr) {
            std::vector<uint8_t> record(nv::NV_GPU_RECORD.size, 0);
            const uint32_t word = nv::NV_GPU_RECORD.Word();
            std::memcpy(record.data(), &word, sizeof word);
            Get<nv::NvGetStructure>(FN_GPU_RECORD)(gpu, record.data());
        }
        return;
    }
    auto* adapter = new CDisplayAdapter;
    adapter->id = m_owner->GetMaxAdapterId() + 1;
    adapter->pciBus = bus;
    adapter->classCode = GPU_CLASS_NVIDIA;
    adapter->vendorId = vendor;
    adapter->deviceId = static_cast<int>(deviceWord >> 16);
    adapter->subsystemVendorId = static_cast<int>(subsystemWord & 0xFFFF);
    adapter->subsystemId = static_cast<int>(subsystemWord >> 16);
    adapter->AttachPCIDevices();
    adapter->SetBoardManufacturer();
    auto* registers = new NVIDIA_DirectIO_DisplayAPI(m_owner);
    if (registers->IdentifyAdapter(adapter) == 1) {
        m_owner->AddAPI(registers);
    } else {
        delete registers;
    }
    NameAdapter(adapter, gpu);
    adapter->AddAPI(this, static_cast<int>(index));
    m_owner->AddAdapter(adapter);
}

void NVAPI_DisplayAPI::NameAdapter(CDisplayAdapter* adapter, nv::NvPhysicalGpuHandle gpu) {
    char fullName[nv::NV_FULL_NAME_SIZE] = {};
    if (Get<nv::NvGetFullName>(FN_FULL_NAME)(gpu, fullName) != nv::NV_OK) {
        return;
    }
    fullName[sizeof fullName - 1] = '\0';
    if (std::strstr(fullName, "NVIDIA") != nullptr || std::strstr(fullName, "NVidia") != nullptr ||
        std::strstr(fullName, "nvidia") != nullptr) {
        std::snprintf(adapter->name, sizeof adapter->name, "%s", fullName);
    } else {
        std::snprintf(adapter->name, sizeof adapter->name, "NVIDIA %s", fullName);
    }
}

// Newest version first; the part number only from a version whose structure holds it.
void NVAPI_DisplayAPI::ReadBoardInfo(CDisplayAdapter* adapter, nv::NvPhysicalGpuHandle gpu) {
    if (m_functions[FN_BOARD_INFO] == nullptr) {
        return;
    }
    std::vector<uint8_t> board(nv::NV_BOARD_INFO_V3.size);
    for (const nv::stNvLayout* layout :
         {&nv::NV_BOARD_INFO_V3, &nv::NV_BOARD_INFO_V3, &nv::NV_BOARD_INFO_V2, &nv::NV_BOARD_INFO_V1}) {
        std::fill(board.begin(), board.end(), 0);
        const uint32_t word = layout->Word();
        std::memcpy(board.data(), &word, sizeof word);
        if (Get<nv::NvGetStructure>(FN_BOARD_INFO)(gpu, board.data()) != nv::NV_OK) {
            continue;
        }
        CopyField(adapter->boardSerialNumber, board, nv::NV_BOARD_SERIAL,
                  std::min<size_t>(layout->size, nv::NV_BOARD_PART_NUMBER));
        if (layout->size > nv::NV_BOARD_PART_NUMBER) {
            CopyField(adapter->boardPartNumber, board, nv::NV_BOARD_PART_NUMBER, layout->size);
        }
        return;
    }
}

void NVAPI_DisplayAPI::Release() {
    if (m_functions[FN_UNLOAD] != nullptr) {
        Get<nv::NvInitialize>(FN_UNLOAD)();
    }
}

int NVAPI_DisplayAPI::Reinitialize() {
    m_gpuCount = 0;
    if (m_functions[FN_INITIALIZE] == nullptr || m_functions[FN_ENUM_GPUS] == nullptr ||
        Get<nv::NvInitialize>(FN_INITIALIZE)() != nv::NV_OK) {
        return 0;
    }
    uint32_t count = 0;
    if (Get<nv::NvEnumPhysicalGpus>(FN_ENUM_GPUS)(m_gpus, &count) != nv::NV_OK) {
        return 0;
    }
    m_gpuCount = static_cast<int>(std::min(count, nv::NV_MAX_PHYSICAL_GPUS));
    return 1;
}

void NVAPI_DisplayAPI::Preload() {
    if (m_functions[FN_INITIALIZE] == nullptr || m_functions[FN_ENUM_GPUS] == nullptr ||
        m_functions[FN_PCI_IDENTIFIERS] == nullptr) {
        if (!LoadLibrary()) {
            return;
        }
        ObtainFunctions({FN_INITIALIZE, FN_ENUM_GPUS, FN_PCI_IDENTIFIERS});
    }
    if (m_functions[FN_INITIALIZE] == nullptr || Get<nv::NvInitialize>(FN_INITIALIZE)() != nv::NV_OK ||
        m_functions[FN_ENUM_GPUS] == nullptr) {
        return;
    }
    nv::NvPhysicalGpuHandle gpus[nv::NV_MAX_PHYSICAL_GPUS] = {};
    uint32_t count = 0;
    if (Get<nv::NvEnumPhysicalGpus>(FN_ENUM_GPUS)(gpus, &count) != nv::NV_OK ||
        m_functions[FN_PCI_IDENTIFIERS] == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < std::min(count, nv::NV_MAX_PHYSICAL_GPUS); ++i) {
        uint32_t deviceWord = 0, subsystemWord = 0, revision = 0, externalDevice = 0;
        Get<nv::NvGetPciIdentifiers>(FN_PCI_IDENTIFIERS)(gpus[i], &deviceWord, &subsystemWord, &revision,
                                                         &externalDevice);
    }
}

void NVAPI_DisplayAPI::Report(CReportGenerator* report) {
    ReportName(report, name);
}

void NVAPI_DisplayAPI::ReportValues(CValueWriter* writer) {
    ReportNameValue(writer, name);
}

nv::NvPhysicalGpuHandle NVAPI_DisplayAPI::Handle(CDisplayAdapter* adapter) const {
    const int index = adapter->GetAPIIndex(this);
    return index >= 0 && index < m_gpuCount ? m_gpus[index] : nullptr;
}

bool NVAPI_DisplayAPI::Query(CDisplayAdapter* adapter, Function function, const nv::stNvLayout& layout,
                             std::vector<uint8_t>* structure) const {
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    if (gpu == nullptr || m_functions[function] == nullptr) {
        return false;
    }
    structure->assign(layout.size, 0);
    const uint32_t word = layout.Word();
    std::memcpy(structure->data(), &word, sizeof word);
    return Get<nv::NvGetStructure>(function)(gpu, structure->data()) == nv::NV_OK;
}

int NVAPI_DisplayAPI::GetTemperature(CDisplayAdapter* adapter, float* temperature) {
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    if (gpu == nullptr || m_functions[FN_THERMAL] == nullptr) {
        return 0;
    }
    std::vector<uint8_t> thermal(nv::NV_THERMAL.size, 0);
    const uint32_t word = nv::NV_THERMAL.Word();
    std::memcpy(thermal.data(), &word, sizeof word);
    if (Get<nv::NvGetIndexedStructure>(FN_THERMAL)(gpu, nv::NV_ALL_THERMAL_SENSORS, thermal.data()) !=
        nv::NV_OK) {
        return 0;
    }
    const auto current =
        static_cast<int32_t>(Word(thermal, nv::NV_THERMAL.firstEntry + nv::NV_THERMAL_CURRENT));
    if (Word(thermal, nv::NV_THERMAL.countOffset) == 0 || current <= 0) {
        return 0;
    }
    *temperature = static_cast<float>(current);
    return 1;
}

int NVAPI_DisplayAPI::GetFanSpeed(CDisplayAdapter* adapter, int fan, float* rpm) {
    if (NewestClass(adapter)) {
        std::vector<uint8_t> coolers;
        if (fan < 0 || !Query(adapter, FN_FAN_COOLERS, nv::NV_FAN_COOLERS, &coolers) ||
            static_cast<uint32_t>(fan) >= EntryCount(coolers, nv::NV_FAN_COOLERS)) {
            return 0;
        }
        *rpm = static_cast<float>(Word(
            coolers, EntryOffset(nv::NV_FAN_COOLERS, static_cast<uint32_t>(fan)) + nv::NV_FAN_COOLER_RPM));
        return 1;
    }
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    uint32_t reading = 0;
    if (fan != 0 || gpu == nullptr || m_functions[FN_TACHOMETER] == nullptr ||
        Get<nv::NvGetValue>(FN_TACHOMETER)(gpu, &reading) != nv::NV_OK) {
        return 0;
    }
    *rpm = static_cast<float>(reading);
    return 1;
}

int NVAPI_DisplayAPI::GetFanDuty(CDisplayAdapter* adapter, int* percent) {
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    if (NewestClass(adapter) || gpu == nullptr || m_functions[FN_COOLERS] == nullptr) {
        return 0;
    }
    std::vector<uint8_t> coolers(nv::NV_COOLERS.size, 0);
    const uint32_t word = nv::NV_COOLERS.Word();
    std::memcpy(coolers.data(), &word, sizeof word);
    if (Get<nv::NvGetIndexedStructure>(FN_COOLERS)(gpu, nv::NV_ALL_COOLERS, coolers.data()) != nv::NV_OK ||
        Word(coolers, nv::NV_COOLERS.countOffset) == 0) {
        return 0;
    }
    *percent = static_cast<int>(Word(coolers, nv::NV_COOLERS.firstEntry + nv::NV_COOLER_LEVEL));
    return 1;
}

int NVAPI_DisplayAPI::GetCoreVoltage(CDisplayAdapter* adapter, float* volts) {
    if (VoltRailClass(adapter)) {
        std::vector<uint8_t> voltage;
        if (!Query(adapter, FN_VOLTAGE, nv::NV_VOLTAGE, &voltage)) {
            return 0;
        }
        const uint32_t microvolts = Word(voltage, nv::NV_VOLTAGE_MICROVOLTS);
        if (microvolts == 0) {
            return 0;
        }
        *volts = static_cast<float>(microvolts) / 1000000.0f;
        return 1;
    }
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    std::vector<uint8_t> pstates;
    uint32_t current = 0;
    if (!PstateVoltageClass(adapter) ||
        !Query(adapter, FN_PSTATE_VOLTAGES, nv::NV_PSTATE_VOLTAGES, &pstates) ||
        m_functions[FN_CURRENT_PSTATE] == nullptr ||
        Get<nv::NvGetValue>(FN_CURRENT_PSTATE)(gpu, &current) != nv::NV_OK) {
        return 0;
    }
    const uint32_t count = EntryCount(pstates, nv::NV_PSTATE_VOLTAGES);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = EntryOffset(nv::NV_PSTATE_VOLTAGES, i);
        const uint32_t millivolts = Word(pstates, entry + nv::NV_PSTATE_VOLTAGE_MILLIVOLTS);
        if (Word(pstates, entry) == current && millivolts != 0) {
            *volts = static_cast<float>(millivolts) / 1000.0f;
            return 1;
        }
    }
    return 0;
}

int NVAPI_DisplayAPI::GetUtilization(CDisplayAdapter* adapter, int domain, float* percent) {
    std::vector<uint8_t> structure;
    if (domain == UTILIZATION_MEMORY) {
        if (!Query(adapter, FN_MEMORY_INFO, nv::NV_MEMORY_INFO, &structure)) {
            return 0;
        }
        const uint32_t dedicated = Word(structure, nv::NV_MEMORY_DEDICATED);
        const uint32_t available = Word(structure, nv::NV_MEMORY_AVAILABLE);
        if (dedicated == 0 || available > dedicated) {
            return 0;
        }
        *percent = static_cast<float>(100.0 - available * 100.0 / dedicated);
        return 1;
    }
    if (domain < 0 || static_cast<uint32_t>(domain) >= nv::NV_DYNAMIC_PSTATES.capacity ||
        !Query(adapter, FN_DYNAMIC_PSTATES, nv::NV_DYNAMIC_PSTATES, &structure)) {
        return 0;
    }
    // A domain the GPU lacks is flagged absent, its percentage left at 0.
    const size_t entry = EntryOffset(nv::NV_DYNAMIC_PSTATES, static_cast<uint32_t>(domain));
    if ((Word(structure, entry) & 1) == 0) {
        return 0;
    }
    *percent = static_cast<float>(Word(structure, entry + nv::NV_UTILIZATION_PERCENT));
    return 1;
}

int NVAPI_DisplayAPI::GetPower(CDisplayAdapter* adapter, int index, float* value, int* unit) {
    std::vector<uint8_t> power;
    if (index < 0 || !Query(adapter, FN_POWER, nv::NV_POWER_STATUS, &power) ||
        static_cast<uint32_t>(index) >= EntryCount(power, nv::NV_POWER_STATUS)) {
        return 0;
    }
    const size_t entry = EntryOffset(nv::NV_POWER_STATUS, static_cast<uint32_t>(index));
    if ((power[entry + nv::NV_POWER_FLAGS] & 1) != 0) {
        *value = static_cast<float>(Word(power, entry + nv::NV_POWER_MILLIWATTS)) / 1000.0f;
        *unit = POWER_UNIT_WATTS;
    } else {
        *value = static_cast<float>(Word(power, entry + nv::NV_POWER_PERCENT)) / 1000.0f;
        *unit = POWER_UNIT_PERCENT;
    }
    return 1;
}

int NVAPI_DisplayAPI::GetPerformanceLimits(CDisplayAdapter* adapter, int* active, int* supported) {
    std::vector<uint8_t> limits;
    if (!Query(adapter, FN_LIMITS, nv::NV_PERFORMANCE_LIMITS, &limits)) {
        return 0;
    }
    *active = static_cast<int>(Word(limits, nv::NV_LIMITS_ACTIVE));
    *supported = PERFORMANCE_LIMIT_POWER | PERFORMANCE_LIMIT_TEMPERATURE |
                 PERFORMANCE_LIMIT_RELIABILITY_VOLTAGE | PERFORMANCE_LIMIT_OPERATING_VOLTAGE |
                 PERFORMANCE_LIMIT_UTILIZATION | PERFORMANCE_LIMIT_GPU_SYNC;
    return 1;
}

int NVAPI_DisplayAPI::GetMemorySize(CDisplayAdapter* adapter, int* megabytes) {
    std::vector<uint8_t> memory;
    if (!Query(adapter, FN_MEMORY_INFO, nv::NV_MEMORY_INFO, &memory)) {
        return 0;
    }
    // The first memory size answered is kept, so a size of none must not answer.
    const uint32_t size = Word(memory, nv::NV_MEMORY_DEDICATED) >> 10;
    if (size == 0) {
        return 0;
    }
    *megabytes = static_cast<int>(size);
    return 1;
}

int NVAPI_DisplayAPI::GetMemoryType(CDisplayAdapter* adapter, int* type) {
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    uint32_t code = 0;
    if (gpu == nullptr || m_functions[FN_MEMORY_TYPE] == nullptr ||
        Get<nv::NvGetValue>(FN_MEMORY_TYPE)(gpu, &code) != nv::NV_OK) {
        return 0;
    }
    *type = static_cast<int>(code);
    return 1;
}

int NVAPI_DisplayAPI::GetMemoryVendor(CDisplayAdapter* adapter, int* vendor) {
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    uint32_t code = 0;
    if (gpu == nullptr || m_functions[FN_MEMORY_MAKER] == nullptr ||
        Get<nv::NvGetValue>(FN_MEMORY_MAKER)(gpu, &code) != nv::NV_OK) {
        return 0;
    }
    *vendor = static_cast<int>(code);
    return 1;
}

bool NVAPI_DisplayAPI::ReadPstateTable(CDisplayAdapter* adapter, std::vector<uint8_t>* table) const {
    nv::NvPhysicalGpuHandle gpu = Handle(adapter);
    if (!OlderClass(adapter) || gpu == nullptr || m_functions[FN_PSTATE_TABLE] == nullptr) {
        return false;
    }
    table->assign(nv::NV_PSTATE_TABLE.size, 0);
    const uint32_t word = nv::NV_PSTATE_TABLE.Word();
    std::memcpy(table->data(), &word, sizeof word);
    return Get<nv::NvGetPstateTable>(FN_PSTATE_TABLE)(gpu, nv::NV_ALL_PSTATES, table->data()) == nv::NV_OK;
}

int NVAPI_DisplayAPI::GetPerformanceLevelCount(CDisplayAdapter* adapter) {
    std::vector<uint8_t> table;
    if (!ReadPstateTable(adapter, &table)) {
        return 1;
    }
    return static_cast<int>(EntryCount(table, nv::NV_PSTATE_TABLE));
}

int NVAPI_DisplayAPI::GetCurrentPerformanceLevel(CDisplayAdapter* adapter) {
    std::vector<uint8_t> table;
    if (!ReadPstateTable(adapter, &table)) {
        return -1;
    }
    return static_cast<int>(Word(table, nv::NV_PSTATE_CURRENT));
}

int NVAPI_DisplayAPI::GetPerformanceLevelName(CDisplayAdapter* adapter, int level, char* levelName) {
    std::vector<uint8_t> table;
    if (!ReadPstateTable(adapter, &table)) {
        return 0;
    }
    const long entry = PstateEntry(table, level);
    if (entry < 0) {
        return 0;
    }
    std::snprintf(levelName, PERFORMANCE_LEVEL_NAME_SIZE, "%s",
                  PstateKindName(Word(table, static_cast<size_t>(entry) + nv::NV_PSTATE_KIND)));
    return 1;
}

bool NVAPI_DisplayAPI::ReadClock(CDisplayAdapter* adapter, int level, uint32_t domain,
                                 stClockRecord* clock) const {
    std::vector<uint8_t> table;
    if (ReadPstateTable(adapter, &table)) {
        const int id =
            level == PERFORMANCE_LEVEL_CURRENT ? static_cast<int>(Word(table, nv::NV_PSTATE_CURRENT)) : level;
        const long entry = PstateEntry(table, id);
        if (entry < 0) {
            return false;
        }
        const uint32_t clocks =
            std::min(Word(table, nv::NV_PSTATE_CLOCK_COUNT), nv::NV_PSTATE_CLOCK_CAPACITY);
        for (uint32_t i = 0; i < clocks; ++i) {
            const size_t record =
                static_cast<size_t>(entry) + nv::NV_PSTATE_FIRST_CLOCK + i * nv::NV_PSTATE_CLOCK_SIZE;
            if (Word(table, record) == domain) {
                clock->current = static_cast<float>(Word(table, record + nv::NV_CLOCK_CURRENT)) / KHZ_PER_MHZ;
                clock->set = static_cast<float>(Word(table, record + nv::NV_CLOCK_SET)) / KHZ_PER_MHZ;
                clock->minimum = static_cast<float>(Word(table, record + nv::NV_CLOCK_MINIMUM)) / KHZ_PER_MHZ;
                clock->maximum = static_cast<float>(Word(table, record + nv::NV_CLOCK_MAXIMUM)) / KHZ_PER_MHZ;
                clock->ranged = true;
                return true;
            }
        }
        return false;
    }
    std::vector<uint8_t> frequencies;
    if (OlderClass(adapter) || !Query(adapter, FN_ALL_CLOCKS, nv::NV_ALL_CLOCKS, &frequencies)) {
        return false;
    }
    const size_t record = EntryOffset(nv::NV_ALL_CLOCKS, domain);
    if ((Word(frequencies, record) & 1) == 0) {
        return false;
    }
    clock->current = static_cast<float>(Word(frequencies, record + 4)) / KHZ_PER_MHZ;
    return true;
}

int NVAPI_DisplayAPI::GetClocks(CDisplayAdapter* adapter, int level, CClockSet* clocks) {
    clocks->Reset();
    stClockRecord clock = {};
    int any = 0;
    if (ReadClock(adapter, level, nv::NV_CLOCK_GRAPHICS, &clock)) {
        clocks->graphicsClock = clock.current;
        any = 1;
    }
    if (ReadClock(adapter, level, nv::NV_CLOCK_MEMORY, &clock)) {
        clocks->memoryClock = clock.current;
        any = 1;
    }
    if (ReadClock(adapter, level, nv::NV_CLOCK_PROCESSOR, &clock)) {
        clocks->processorClock = clock.current;
        any = 1;
    }
    return any;
}

// On the P-state table also the record's range.
int NVAPI_DisplayAPI::AnswerClock(CDisplayAdapter* adapter, int level, uint32_t domain, float* value,
                                  float* minimum, float* maximum) const {
    stClockRecord clock = {};
    if (!ReadClock(adapter, level, domain, &clock)) {
        return 0;
    }
    *value = clock.current;
    if (clock.ranged) {
        *minimum = clock.minimum;
        *maximum = clock.maximum;
    }
    return 1;
}

int NVAPI_DisplayAPI::AnswerClockSetting(CDisplayAdapter* adapter, int level, uint32_t domain,
                                         float* value) const {
    stClockRecord clock = {};
    if (!OlderClass(adapter) || !ReadClock(adapter, level, domain, &clock)) {
        return 0;
    }
    *value = clock.set;
    return 1;
}

int NVAPI_DisplayAPI::GetGraphicsClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                                       float* maximum) {
    return AnswerClock(adapter, level, nv::NV_CLOCK_GRAPHICS, clock, minimum, maximum);
}

int NVAPI_DisplayAPI::GetProcessorClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                                        float* maximum) {
    return AnswerClock(adapter, level, nv::NV_CLOCK_PROCESSOR, clock, minimum, maximum);
}

int NVAPI_DisplayAPI::GetMemoryClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                                     float* maximum) {
    return AnswerClock(adapter, level, nv::NV_CLOCK_MEMORY, clock, minimum, maximum);
}

int NVAPI_DisplayAPI::GetGraphicsClockSetting(CDisplayAdapter* adapter, int level, float* clock) {
    return AnswerClockSetting(adapter, level, nv::NV_CLOCK_GRAPHICS, clock);
}

int NVAPI_DisplayAPI::GetProcessorClockSetting(CDisplayAdapter* adapter, int level, float* clock) {
    return AnswerClockSetting(adapter, level, nv::NV_CLOCK_PROCESSOR, clock);
}

int NVAPI_DisplayAPI::GetMemoryClockSetting(CDisplayAdapter* adapter, int level, float* clock) {
    return AnswerClockSetting(adapter, level, nv::NV_CLOCK_MEMORY, clock);
}
