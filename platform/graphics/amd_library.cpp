#include "platform/graphics/amd_library.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::graphics {
namespace {

std::atomic<AmdLibrary*> g_library{nullptr};
std::atomic<AmdGpuLibrary*> g_loaded{nullptr};
// Whether the loaded library's main control was created; the second interface's context.
std::atomic<bool> g_created{false};
int g_context = 0;

void Put32(void* record, int offset, int value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

int Get32(const void* record, int offset) {
    int value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

int ReadAdapter(int index, const char* function, stAdlAdapter* reading) {
    AmdGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    if (library == nullptr || !g_created.load()) {
        return ADL_ERR_NOT_INIT;
    }
    return library->Read(index, function, reading) ? ADL_OK : ADL_ERR;
}

// A record whose size word is its own.
int ReadSized(int index, const char* function, void* record, int size, stAdlAdapter* reading) {
    if (record == nullptr) {
        return ADL_ERR_NULL_POINTER;
    }
    if (Get32(record, 0) != size) {
        return ADL_ERR_INVALID_PARAM_SIZE;
    }
    return ReadAdapter(index, function, reading);
}

int MainControlCreate(AdlMallocCallback allocate, int) {
    AmdGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    if (library == nullptr || allocate == nullptr) {
        return ADL_ERR;
    }
    stAdlAdapter unused;
    g_created = library->Read(-1, "ADL_Main_Control_Create", &unused);
    return g_created ? ADL_OK : ADL_ERR;
}

int MainControlDestroy() {
    g_created = false;
    return ADL_OK;
}

int NumberOfAdapters(int* count) {
    AmdGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    std::vector<stAdlAdapter> adapters;
    if (library == nullptr || !g_created || count == nullptr ||
        !library->Adapters("ADL_Adapter_NumberOfAdapters_Get", &adapters)) {
        return ADL_ERR;
    }
    *count = static_cast<int>(adapters.size());
    return ADL_OK;
}

int AdapterInfoGet(void* records, int size) {
    AmdGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    std::vector<stAdlAdapter> adapters;
    if (library == nullptr || !g_created || records == nullptr || size < ADL_ADAPTER_INFO_SIZE ||
        !library->Adapters("ADL_Adapter_AdapterInfo_Get", &adapters)) {
        return ADL_ERR;
    }
    const size_t fitting =
        std::min<size_t>(adapters.size(), static_cast<size_t>(size / ADL_ADAPTER_INFO_SIZE));
    for (size_t i = 0; i < fitting; ++i) {
        auto* record = static_cast<uint8_t*>(records) + i * ADL_ADAPTER_INFO_SIZE;
        const stAdlAdapter& adapter = adapters[i];
        Put32(record, 0, ADL_ADAPTER_INFO_SIZE);
        Put32(record, ADL_INFO_INDEX, adapter.index);
        Put32(record, ADL_INFO_BUS, adapter.bus);
        Put32(record, ADL_INFO_DEVICE, adapter.device);
        Put32(record, ADL_INFO_FUNCTION, adapter.function);
        Put32(record, ADL_INFO_VENDOR, adapter.vendor);
        std::memset(record + ADL_INFO_NAME, 0, ADL_NAME_SIZE);
        std::memcpy(record + ADL_INFO_NAME, adapter.name.data(),
                    std::min<size_t>(adapter.name.size(), ADL_NAME_SIZE - 1));
    }
    return ADL_OK;
}

int AdapterActiveGet(int index, int* active) {
    stAdlAdapter reading;
    const int status =
        active != nullptr ? ReadAdapter(index, "ADL_Adapter_Active_Get", &reading) : ADL_ERR_NULL_POINTER;
    if (status == ADL_OK) {
        *active = reading.active ? 1 : 0;
    }
    return status;
}

int MemoryInfoGet(int index, void* record) {
    stAdlAdapter reading;
    const int status =
        record != nullptr ? ReadAdapter(index, "ADL_Adapter_MemoryInfo_Get", &reading) : ADL_ERR_NULL_POINTER;
    if (status == ADL_OK) {
        std::memcpy(record, &reading.memorySize, sizeof reading.memorySize);
    }
    return status;
}

int Adl2Create(AdlMallocCallback allocate, int, AdlContext* context) {
    AmdGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    stAdlAdapter unused;
    if (library == nullptr || allocate == nullptr || context == nullptr ||
        !library->Read(-1, "ADL2_Main_Control_Create", &unused)) {
        return ADL_ERR;
    }
    *context = &g_context;
    return ADL_OK;
}

int Adl2Destroy(AdlContext context) {
    return context == &g_context ? ADL_OK : ADL_ERR_INVALID_PARAM;
}

int CurrentPowerGet(AdlContext context, int index, int, int* value) {
    if (context != &g_context || value == nullptr) {
        return ADL_ERR_INVALID_PARAM;
    }
    AmdGpuLibrary* library = g_loaded.load(std::memory_order_acquire);
    stAdlAdapter reading;
    if (library == nullptr || !library->Read(index, "ADL2_Overdrive6_CurrentPower_Get", &reading)) {
        return ADL_ERR;
    }
    *value = reading.power;
    return ADL_OK;
}

int TemperatureGet(int index, int, void* record) {
    stAdlAdapter reading;
    const int status =
        ReadSized(index, "ADL_Overdrive5_Temperature_Get", record, ADL_TEMPERATURE_SIZE, &reading);
    if (status == ADL_OK) {
        Put32(record, 4, reading.temperature);
    }
    return status;
}

int FanSpeedGet(int index, int, void* record) {
    stAdlAdapter reading;
    const int status = ReadSized(index, "ADL_Overdrive5_FanSpeed_Get", record, ADL_FAN_SPEED_SIZE, &reading);
    if (status != ADL_OK) {
        return status;
    }
    const int type = Get32(record, 4);
    const int speed = type == ADL_FAN_SPEED_RPM       ? reading.fanRpm
                      : type == ADL_FAN_SPEED_PERCENT ? reading.fanPercent
                                                      : -1;
    if (speed < 0) {
        return ADL_ERR_NOT_SUPPORTED;
    }
    Put32(record, 8, speed);
    return ADL_OK;
}

int CurrentActivityGet(int index, void* record) {
    stAdlAdapter reading;
    const int status =
        ReadSized(index, "ADL_Overdrive5_CurrentActivity_Get", record, ADL_ACTIVITY_SIZE, &reading);
    if (status == ADL_OK) {
        Put32(record, ADL_ACTIVITY_ENGINE, reading.engineClock);
        Put32(record, ADL_ACTIVITY_MEMORY, reading.memoryClock);
        Put32(record, ADL_ACTIVITY_VOLTAGE, reading.voltage);
        Put32(record, ADL_ACTIVITY_PERCENT, reading.activity);
    }
    return status;
}

int ODParametersGet(int index, void* record) {
    stAdlAdapter reading;
    const int status =
        ReadSized(index, "ADL_Overdrive5_ODParameters_Get", record, ADL_OD_PARAMETERS_SIZE, &reading);
    if (status == ADL_OK) {
        Put32(record, ADL_OD_LEVEL_COUNT, reading.levelCount);
    }
    return status;
}

// The levels that fit the buffer its size word states.
int ODPerformanceLevelsGet(int index, int, void* levels) {
    if (levels == nullptr) {
        return ADL_ERR_NULL_POINTER;
    }
    const int size = Get32(levels, 0);
    if (size < ADL_OD_FIRST_LEVEL + ADL_OD_LEVEL_SIZE ||
        (size - ADL_OD_FIRST_LEVEL) % ADL_OD_LEVEL_SIZE != 0) {
        return ADL_ERR_INVALID_PARAM_SIZE;
    }
    stAdlAdapter reading;
    const int status = ReadAdapter(index, "ADL_Overdrive5_ODPerformanceLevels_Get", &reading);
    if (status != ADL_OK) {
        return status;
    }
    const size_t fitting = std::min<size_t>(
        reading.levels.size(), static_cast<size_t>((size - ADL_OD_FIRST_LEVEL) / ADL_OD_LEVEL_SIZE));
    for (size_t i = 0; i < fitting; ++i) {
        const int offset = ADL_OD_FIRST_LEVEL + static_cast<int>(i) * ADL_OD_LEVEL_SIZE;
        Put32(levels, offset, reading.levels[i].engineClock);
        Put32(levels, offset + 4, reading.levels[i].memoryClock);
        Put32(levels, offset + 8, reading.levels[i].voltage);
    }
    return ADL_OK;
}

template <class Function>
AdlFunction AsFunction(Function function) {
    return reinterpret_cast<AdlFunction>(function);
}

struct stNamedFunction {
    const char* name;
    AdlFunction function;
};

const stNamedFunction FUNCTIONS[] = {
    {"ADL_Main_Control_Create", AsFunction<AdlMainControlCreate>(MainControlCreate)},
    {"ADL_Main_Control_Destroy", AsFunction<AdlMainControlDestroy>(MainControlDestroy)},
    {"ADL_Adapter_NumberOfAdapters_Get", AsFunction<AdlAdapterCount>(NumberOfAdapters)},
    {"ADL_Adapter_AdapterInfo_Get", AsFunction<AdlAdapterInfoGet>(AdapterInfoGet)},
    {"ADL_Adapter_Active_Get", AsFunction<AdlAdapterActiveGet>(AdapterActiveGet)},
    {"ADL_Adapter_MemoryInfo_Get", AsFunction<AdlAdapterRecordGet>(MemoryInfoGet)},
    {"ADL2_Main_Control_Create", AsFunction<Adl2MainControlCreate>(Adl2Create)},
    {"ADL2_Main_Control_Destroy", AsFunction<Adl2MainControlDestroy>(Adl2Destroy)},
    {"ADL_Overdrive5_Temperature_Get", AsFunction<AdlControllerGet>(TemperatureGet)},
    {"ADL_Overdrive5_FanSpeed_Get", AsFunction<AdlControllerGet>(FanSpeedGet)},
    {"ADL_Overdrive5_CurrentActivity_Get", AsFunction<AdlAdapterRecordGet>(CurrentActivityGet)},
    {"ADL_Overdrive5_ODParameters_Get", AsFunction<AdlAdapterRecordGet>(ODParametersGet)},
    {"ADL_Overdrive5_ODPerformanceLevels_Get", AsFunction<AdlPerformanceLevelsGet>(ODPerformanceLevelsGet)},
    {"ADL2_Overdrive6_CurrentPower_Get", AsFunction<Adl2CurrentPowerGet>(CurrentPowerGet)},
};

}  // namespace

AmdGpuLibrary::~AmdGpuLibrary() {
    AmdGpuLibrary* self = this;
    g_loaded.compare_exchange_strong(self, nullptr);
}

bool AmdGpuLibrary::Load(const std::string& fileName) {
    if (!m_loads.Load([&] { return Open(fileName); })) {
        return false;
    }
    g_loaded.store(this, std::memory_order_release);
    return true;
}

void AmdGpuLibrary::Free() {
    m_loads.Free([this] {
        AmdGpuLibrary* self = this;
        if (g_loaded.compare_exchange_strong(self, nullptr)) {
            g_created = false;
        }
        Close();
    });
}

AdlFunction AmdGpuLibrary::GetProc(const char* name) {
    if (!m_loads.Loaded() || name == nullptr || !Provides(name)) {
        return nullptr;
    }
    for (const stNamedFunction& entry : FUNCTIONS) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.function;
        }
    }
    return nullptr;
}

void UseAmdLibrary(AmdLibrary* library) {
    g_library.store(library, std::memory_order_release);
}

AmdLibrary* CurrentAmdLibrary() {
    return g_library.load(std::memory_order_acquire);
}

}  // namespace platform::graphics
