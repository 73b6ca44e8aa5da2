#include "platform/graphics/nvidia_library.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::graphics {
namespace {

std::atomic<NvidiaLibrary*> g_library{nullptr};
std::atomic<NvidiaGpuLibrary*> g_loaded{nullptr};

void Put(void* structure, uint32_t offset, uint32_t value) {
    std::memcpy(static_cast<uint8_t*>(structure) + offset, &value, sizeof value);
}

uint32_t VersionWord(const void* structure) {
    uint32_t word = 0;
    std::memcpy(&word, structure, sizeof word);
    return word;
}

// Copies the text into a field of the size given, terminated only where it leaves room.
void PutText(void* structure, uint32_t offset, uint32_t fieldSize, const std::string& text) {
    std::memcpy(static_cast<uint8_t*>(structure) + offset, text.data(),
                std::min<size_t>(text.size(), fieldSize));
}

// The reading of the GPU the handle names, for one function.
int ReadGpu(NvPhysicalGpuHandle handle, uint32_t functionId, stNvGpu* reading) {
    NvidiaGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    if (library == nullptr) {
        return NV_ERROR;
    }
    const auto number = reinterpret_cast<uintptr_t>(handle);
    if (number == 0 || number > library->GpuCount()) {
        return NV_INVALID_ARGUMENT;
    }
    return library->Read(static_cast<uint32_t>(number - 1), functionId, reading) ? NV_OK : NV_ERROR;
}

// The reading for a structure of the layout given, which the caller has zeroed.
int ReadInto(NvPhysicalGpuHandle handle, uint32_t functionId, const stNvLayout& layout, void* structure,
             stNvGpu* reading) {
    if (structure == nullptr) {
        return NV_INVALID_ARGUMENT;
    }
    if (VersionWord(structure) != layout.Word()) {
        return NV_INCOMPATIBLE_STRUCT_VERSION;
    }
    return ReadGpu(handle, functionId, reading);
}

// The entries that fit; the count says how many there are.
template <class Entry, class Write>
void PutEntries(void* structure, const stNvLayout& layout, const std::vector<Entry>& entries, Write write) {
    Put(structure, layout.countOffset, static_cast<uint32_t>(entries.size()));
    const size_t fitting = std::min<size_t>(entries.size(), layout.capacity);
    for (size_t i = 0; i < fitting; ++i) {
        write(static_cast<uint8_t*>(structure) + layout.firstEntry + i * layout.entrySize, entries[i]);
    }
}

int Initialize() {
    NvidiaGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    return library != nullptr && library->Start() ? NV_OK : NV_ERROR;
}

int Unload() {
    NvidiaGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    if (library == nullptr) {
        return NV_ERROR;
    }
    library->Stop();
    return NV_OK;
}

int EnumPhysicalGpus(NvPhysicalGpuHandle* handles, uint32_t* count) {
    NvidiaGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    if (library == nullptr || handles == nullptr || count == nullptr) {
        return NV_ERROR;
    }
    *count = library->GpuCount();
    for (uint32_t i = 0; i < std::min(*count, NV_MAX_PHYSICAL_GPUS); ++i) {
        handles[i] = reinterpret_cast<NvPhysicalGpuHandle>(static_cast<uintptr_t>(i) + 1);
    }
    return NV_OK;
}

int GetFullName(NvPhysicalGpuHandle gpu, char* name) {
    stNvGpu reading;
    const int status = ReadGpu(gpu, NV_GET_FULL_NAME, &reading);
    if (status == NV_OK) {
        std::memset(name, 0, NV_FULL_NAME_SIZE);
        std::memcpy(name, reading.fullName.data(),
                    std::min<size_t>(reading.fullName.size(), NV_FULL_NAME_SIZE - 1));
    }
    return status;
}

int GetPciIdentifiers(NvPhysicalGpuHandle gpu, uint32_t* deviceId, uint32_t* subsystemId,
                      uint32_t* revisionId, uint32_t* externalDeviceId) {
    stNvGpu reading;
    const int status = ReadGpu(gpu, NV_GET_PCI_IDENTIFIERS, &reading);
    if (status == NV_OK) {
        *deviceId = reading.deviceId;
        *subsystemId = reading.subsystemId;
        *revisionId = reading.revisionId;
        *externalDeviceId = reading.externalDeviceId;
    }
    return status;
}

template <uint32_t Id, uint32_t stNvGpu::*Field>
int GetValue(NvPhysicalGpuHandle gpu, uint32_t* value) {
    stNvGpu reading;
    const int status = ReadGpu(gpu, Id, &reading);
    if (status == NV_OK) {
        *value = reading.*Field;
    }
    return status;
}

int GetThermalSettings(NvPhysicalGpuHandle gpu, uint32_t sensor, void* settings) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_THERMAL_SETTINGS, NV_THERMAL, settings, &reading);
    if (status != NV_OK) {
        return status;
    }
    if (sensor != NV_ALL_THERMAL_SENSORS) {
        if (sensor >= reading.temperatures.size()) {
            return NV_INVALID_ARGUMENT;
        }
        reading.temperatures = {reading.temperatures[sensor]};
    }
    PutEntries(settings, NV_THERMAL, reading.temperatures, [](uint8_t* entry, int32_t celsius) {
        Put(entry, NV_THERMAL_CURRENT, static_cast<uint32_t>(celsius));
    });
    return NV_OK;
}

int GetCoolerSettings(NvPhysicalGpuHandle gpu, uint32_t cooler, void* settings) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_COOLER_SETTINGS, NV_COOLERS, settings, &reading);
    if (status != NV_OK) {
        return status;
    }
    if (cooler != NV_ALL_COOLERS) {
        if (cooler >= reading.coolerLevels.size()) {
            return NV_INVALID_ARGUMENT;
        }
        reading.coolerLevels = {reading.coolerLevels[cooler]};
    }
    PutEntries(settings, NV_COOLERS, reading.coolerLevels,
               [](uint8_t* entry, uint32_t level) { Put(entry, NV_COOLER_LEVEL, level); });
    return NV_OK;
}

int GetVoltage(NvPhysicalGpuHandle gpu, void* voltage) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_VOLTAGE, NV_VOLTAGE, voltage, &reading);
    if (status == NV_OK) {
        Put(voltage, NV_VOLTAGE_MICROVOLTS, reading.microvolts);
    }
    return status;
}

int GetPstateVoltages(NvPhysicalGpuHandle gpu, void* pstates) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_PSTATE_VOLTAGES, NV_PSTATE_VOLTAGES, pstates, &reading);
    if (status == NV_OK) {
        PutEntries(pstates, NV_PSTATE_VOLTAGES, reading.pstates,
                   [](uint8_t* entry, const stNvPstate& pstate) {
                       Put(entry, 0, pstate.id);
                       Put(entry, NV_PSTATE_VOLTAGE_MILLIVOLTS, pstate.millivolts);
                   });
    }
    return status;
}

int GetDynamicPstates(NvPhysicalGpuHandle gpu, void* pstates) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_DYNAMIC_PSTATES, NV_DYNAMIC_PSTATES, pstates, &reading);
    if (status != NV_OK) {
        return status;
    }
    for (uint32_t domain = 0; domain < NV_DYNAMIC_PSTATES.capacity; ++domain) {
        const int32_t percent = reading.utilization[domain];
        const uint32_t entry = NV_DYNAMIC_PSTATES.firstEntry + domain * NV_DYNAMIC_PSTATES.entrySize;
        Put(pstates, entry, percent >= 0 ? 1 : 0);
        Put(pstates, entry + NV_UTILIZATION_PERCENT, percent >= 0 ? static_cast<uint32_t>(percent) : 0);
    }
    return NV_OK;
}

int GetMemoryInfo(NvPhysicalGpuHandle gpu, void* memory) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_MEMORY_INFO, NV_MEMORY_INFO, memory, &reading);
    if (status == NV_OK) {
        Put(memory, NV_MEMORY_DEDICATED, reading.dedicatedMemory);
        Put(memory, NV_MEMORY_AVAILABLE, reading.availableMemory);
    }
    return status;
}

int GetPowerStatus(NvPhysicalGpuHandle gpu, void* power) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_POWER_STATUS, NV_POWER_STATUS, power, &reading);
    if (status == NV_OK) {
        PutEntries(power, NV_POWER_STATUS, reading.power, [](uint8_t* entry, const stNvPower& value) {
            Put(entry, NV_POWER_FLAGS, value.watts ? 1 : 0);
            Put(entry, value.watts ? NV_POWER_MILLIWATTS : NV_POWER_PERCENT, value.value);
        });
    }
    return status;
}

int GetPstateTable(NvPhysicalGpuHandle gpu, int32_t, void* table) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_PSTATE_TABLE, NV_PSTATE_TABLE, table, &reading);
    if (status != NV_OK) {
        return status;
    }
    size_t clocksPerPstate = 0;
    for (const stNvPstate& pstate : reading.pstates) {
        clocksPerPstate = std::max(clocksPerPstate, pstate.clocks.size());
    }
    Put(table, NV_PSTATE_CURRENT, reading.currentPstate);
    Put(table, NV_PSTATE_CLOCK_COUNT, static_cast<uint32_t>(clocksPerPstate));
    PutEntries(table, NV_PSTATE_TABLE, reading.pstates, [](uint8_t* entry, const stNvPstate& pstate) {
        Put(entry, 0, pstate.id);
        Put(entry, NV_PSTATE_KIND, pstate.kind);
        const size_t fitting = std::min<size_t>(pstate.clocks.size(), NV_PSTATE_CLOCK_CAPACITY);
        for (size_t i = 0; i < fitting; ++i) {
            uint8_t* record = entry + NV_PSTATE_FIRST_CLOCK + i * NV_PSTATE_CLOCK_SIZE;
            const stNvClock& clock = pstate.clocks[i];
            Put(record, 0, clock.domain);
            Put(record, NV_CLOCK_CURRENT, clock.current);
            Put(record, NV_CLOCK_SET, clock.set);
            Put(record, NV_CLOCK_MINIMUM, clock.minimum);
            Put(record, NV_CLOCK_MAXIMUM, clock.maximum);
        }
    });
    return NV_OK;
}

int GetAllClockFrequencies(NvPhysicalGpuHandle gpu, void* clocks) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_ALL_CLOCK_FREQUENCIES, NV_ALL_CLOCKS, clocks, &reading);
    if (status != NV_OK) {
        return status;
    }
    for (uint32_t domain = 0; domain < NV_ALL_CLOCKS.capacity; ++domain) {
        const uint32_t record = NV_ALL_CLOCKS.firstEntry + domain * NV_ALL_CLOCKS.entrySize;
        Put(clocks, record, reading.clocks[domain] != 0 ? 1 : 0);
        Put(clocks, record + 4, reading.clocks[domain]);
    }
    return NV_OK;
}

int GetPerformanceLimits(NvPhysicalGpuHandle gpu, void* limits) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_PERFORMANCE_LIMITS, NV_PERFORMANCE_LIMITS, limits, &reading);
    if (status == NV_OK) {
        Put(limits, NV_LIMITS_ACTIVE, reading.activeLimits);
    }
    return status;
}

int GetBoardInfo(NvPhysicalGpuHandle gpu, void* board) {
    if (board == nullptr) {
        return NV_INVALID_ARGUMENT;
    }
    const uint32_t word = VersionWord(board);
    const stNvLayout* layout = nullptr;
    for (const stNvLayout* known : {&NV_BOARD_INFO_V3, &NV_BOARD_INFO_V2, &NV_BOARD_INFO_V1}) {
        if (known->Word() == word) {
            layout = known;
        }
    }
    stNvGpu reading;
    const int status =
        layout != nullptr ? ReadGpu(gpu, NV_GET_BOARD_INFO, &reading) : NV_INCOMPATIBLE_STRUCT_VERSION;
    if (status != NV_OK) {
        return status;
    }
    if (layout->version > reading.boardInfoVersion) {
        return NV_INCOMPATIBLE_STRUCT_VERSION;
    }
    PutText(board, NV_BOARD_SERIAL, NV_BOARD_PART_NUMBER - NV_BOARD_SERIAL, reading.serialNumber);
    if (layout->size > NV_BOARD_PART_NUMBER) {
        PutText(board, NV_BOARD_PART_NUMBER, std::min<uint32_t>(32, layout->size - NV_BOARD_PART_NUMBER),
                reading.partNumber);
    }
    return NV_OK;
}

int GetGpuRecord(NvPhysicalGpuHandle gpu, void* record) {
    stNvGpu reading;
    return ReadInto(gpu, NV_GET_GPU_RECORD, NV_GPU_RECORD, record, &reading);
}

int GetFanCoolers(NvPhysicalGpuHandle gpu, void* coolers) {
    stNvGpu reading;
    const int status = ReadInto(gpu, NV_GET_FAN_COOLERS, NV_FAN_COOLERS, coolers, &reading);
    if (status == NV_OK) {
        PutEntries(coolers, NV_FAN_COOLERS, reading.fanRpms,
                   [](uint8_t* entry, uint32_t rpm) { Put(entry, NV_FAN_COOLER_RPM, rpm); });
    }
    return status;
}

template <class Function>
NvFunction AsFunction(Function function) {
    return reinterpret_cast<NvFunction>(function);
}

NvFunction FunctionOf(uint32_t id) {
    switch (id) {
        case NV_INITIALIZE:
            return AsFunction<NvInitialize>(Initialize);
        case NV_UNLOAD:
            return AsFunction<NvInitialize>(Unload);
        case NV_ENUM_PHYSICAL_GPUS:
            return AsFunction<NvEnumPhysicalGpus>(EnumPhysicalGpus);
        case NV_GET_FULL_NAME:
            return AsFunction<NvGetFullName>(GetFullName);
        case NV_GET_PCI_IDENTIFIERS:
            return AsFunction<NvGetPciIdentifiers>(GetPciIdentifiers);
        case NV_GET_BUS_ID:
            return AsFunction<NvGetValue>(GetValue<NV_GET_BUS_ID, &stNvGpu::bus>);
        case NV_GET_BUS_SLOT_ID:
            return AsFunction<NvGetValue>(GetValue<NV_GET_BUS_SLOT_ID, &stNvGpu::slot>);
        case NV_GET_THERMAL_SETTINGS:
            return AsFunction<NvGetIndexedStructure>(GetThermalSettings);
        case NV_GET_TACH_READING:
            return AsFunction<NvGetValue>(GetValue<NV_GET_TACH_READING, &stNvGpu::tachometer>);
        case NV_GET_COOLER_SETTINGS:
            return AsFunction<NvGetIndexedStructure>(GetCoolerSettings);
        case NV_GET_VOLTAGE:
            return AsFunction<NvGetStructure>(GetVoltage);
        case NV_GET_CURRENT_PSTATE:
            return AsFunction<NvGetValue>(GetValue<NV_GET_CURRENT_PSTATE, &stNvGpu::currentPstate>);
        case NV_GET_PSTATE_VOLTAGES:
            return AsFunction<NvGetStructure>(GetPstateVoltages);
        case NV_GET_DYNAMIC_PSTATES:
            return AsFunction<NvGetStructure>(GetDynamicPstates);
        case NV_GET_MEMORY_INFO:
            return AsFunction<NvGetStructure>(GetMemoryInfo);
        case NV_GET_POWER_STATUS:
            return AsFunction<NvGetStructure>(GetPowerStatus);
        case NV_GET_PSTATE_TABLE:
            return AsFunction<NvGetPstateTable>(GetPstateTable);
        case NV_GET_ALL_CLOCK_FREQUENCIES:
            return AsFunction<NvGetStructure>(GetAllClockFrequencies);
        case NV_GET_MEMORY_TYPE:
            return AsFunction<NvGetValue>(GetValue<NV_GET_MEMORY_TYPE, &stNvGpu::memoryType>);
        case NV_GET_MEMORY_MAKER:
            return AsFunction<NvGetValue>(GetValue<NV_GET_MEMORY_MAKER, &stNvGpu::memoryMaker>);
        case NV_GET_PERFORMANCE_LIMITS:
            return AsFunction<NvGetStructure>(GetPerformanceLimits);
        case NV_GET_BOARD_INFO:
            return AsFunction<NvGetStructure>(GetBoardInfo);
        case NV_GET_GPU_RECORD:
            return AsFunction<NvGetStructure>(GetGpuRecord);
        case NV_GET_FAN_COOLERS:
            return AsFunction<NvGetStructure>(GetFanCoolers);
        default:
            return nullptr;
    }
}

}  // namespace

NvidiaGpuLibrary::~NvidiaGpuLibrary() {
    NvidiaGpuLibrary* self = this;
    g_loaded.compare_exchange_strong(self, nullptr);
}

bool NvidiaGpuLibrary::Load() {
    if (!m_loads.Load([this] { return Open(); })) {
        return false;
    }
    g_loaded.store(this, std::memory_order_release);
    return true;
}

void NvidiaGpuLibrary::Free() {
    m_loads.Free([this] {
        NvidiaGpuLibrary* self = this;
        g_loaded.compare_exchange_strong(self, nullptr);
        Close();
    });
}

NvFunction NvidiaGpuLibrary::QueryInterface(uint32_t id) {
    return m_loads.Loaded() && Provides(id) ? FunctionOf(id) : nullptr;
}

void UseNvidiaLibrary(NvidiaLibrary* library) {
    g_library.store(library, std::memory_order_release);
}

NvidiaLibrary* CurrentNvidiaLibrary() {
    return g_library.load(std::memory_order_acquire);
}

}  // namespace platform::graphics
