#include "platform/graphics/host_nvidia_library.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>

#include "platform/graphics/host_graphics.h"

namespace platform::graphics {
namespace {

// The management library's declarations, as its public API reference gives them.
using NvmlDevice = void*;
constexpr int NVML_SUCCESS = 0;
constexpr int NVML_TEMPERATURE_GPU = 0;
constexpr int NVML_CLOCK_GRAPHICS = 0;
constexpr int NVML_CLOCK_SM = 1;
constexpr int NVML_CLOCK_MEM = 2;
constexpr unsigned NVML_TEXT_SIZE = 96;
constexpr int NVML_PSTATE_UNKNOWN = 32;

struct stNvmlPciInfo {
    char busIdLegacy[16];
    unsigned domain;
    unsigned bus;
    unsigned device;
    unsigned pciDeviceId;     // vendor low, device high
    unsigned pciSubSystemId;  // subsystem vendor low, subsystem high
    char busId[32];
};
struct stNvmlUtilization {
    unsigned gpu;
    unsigned memory;
};
struct stNvmlMemory {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};

// Throttle reasons and the limit bits they stand for.
struct stThrottleLimit {
    unsigned long long reason;
    uint32_t limit;
};
constexpr stThrottleLimit THROTTLE_LIMITS[] = {
    {0x1, 0x10},   // idle: held back by utilisation
    {0x4, 0x1},    // software power cap
    {0x80, 0x1},   // hardware power brake
    {0x20, 0x2},   // software thermal slowdown
    {0x40, 0x2},   // hardware thermal slowdown
    {0x10, 0x20},  // sync boost
};

constexpr uint32_t NVIDIA_VENDOR = 0x10DE;

template <class Function>
void Bind(void* module, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(module, name));
}

bool ReadHwmon(const std::string& hwmon, const char* file, int64_t lowest, int64_t highest, int64_t* value) {
    return !hwmon.empty() && ReadSysfsInteger(hwmon + "/" + file, lowest, highest, value);
}

}  // namespace

struct HostNvidiaLibrary::stManagement {
    int (*init)() = nullptr;
    int (*shutdown)() = nullptr;
    int (*count)(unsigned*) = nullptr;
    int (*handleByIndex)(unsigned, NvmlDevice*) = nullptr;
    int (*name)(NvmlDevice, char*, unsigned) = nullptr;
    int (*pciInfo)(NvmlDevice, stNvmlPciInfo*) = nullptr;
    int (*temperature)(NvmlDevice, int, unsigned*) = nullptr;
    int (*fanSpeed)(NvmlDevice, unsigned*) = nullptr;
    int (*performanceState)(NvmlDevice, int*) = nullptr;
    int (*utilization)(NvmlDevice, stNvmlUtilization*) = nullptr;
    int (*encoderUtilization)(NvmlDevice, unsigned*, unsigned*) = nullptr;
    int (*decoderUtilization)(NvmlDevice, unsigned*, unsigned*) = nullptr;
    int (*memory)(NvmlDevice, stNvmlMemory*) = nullptr;
    int (*powerUsage)(NvmlDevice, unsigned*) = nullptr;
    int (*clock)(NvmlDevice, int, unsigned*) = nullptr;
    int (*throttleReasons)(NvmlDevice, unsigned long long*) = nullptr;
    int (*serial)(NvmlDevice, char*, unsigned) = nullptr;
    int (*partNumber)(NvmlDevice, char*, unsigned) = nullptr;
};

HostNvidiaLibrary::HostNvidiaLibrary(std::string sysfsRoot, std::string managementLibrary)
    : m_sysfsRoot(std::move(sysfsRoot)), m_managementLibrary(std::move(managementLibrary)) {}

HostNvidiaLibrary::~HostNvidiaLibrary() {
    Close();
}

// By its name alone, the loader's own search: never a folder of the program or the working
// directory.
bool HostNvidiaLibrary::OpenManagement() {
    if (m_managementLibrary.empty() || m_managementLibrary.find('/') != std::string::npos) {
        return false;
    }
    m_module = dlopen(m_managementLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr) {
        return false;
    }
    auto management = std::make_unique<stManagement>();
    Bind(m_module, "nvmlInit_v2", &management->init);
    Bind(m_module, "nvmlShutdown", &management->shutdown);
    Bind(m_module, "nvmlDeviceGetCount_v2", &management->count);
    Bind(m_module, "nvmlDeviceGetHandleByIndex_v2", &management->handleByIndex);
    Bind(m_module, "nvmlDeviceGetName", &management->name);
    Bind(m_module, "nvmlDeviceGetPciInfo_v3", &management->pciInfo);
    Bind(m_module, "nvmlDeviceGetTemperature", &management->temperature);
    Bind(m_module, "nvmlDeviceGetFanSpeed", &management->fanSpeed);
    Bind(m_module, "nvmlDeviceGetPerformanceState", &management->performanceState);
    Bind(m_module, "nvmlDeviceGetUtilizationRates", &management->utilization);
    Bind(m_module, "nvmlDeviceGetEncoderUtilization", &management->encoderUtilization);
    Bind(m_module, "nvmlDeviceGetDecoderUtilization", &management->decoderUtilization);
    Bind(m_module, "nvmlDeviceGetMemoryInfo", &management->memory);
    Bind(m_module, "nvmlDeviceGetPowerUsage", &management->powerUsage);
    Bind(m_module, "nvmlDeviceGetClockInfo", &management->clock);
    Bind(m_module, "nvmlDeviceGetCurrentClocksThrottleReasons", &management->throttleReasons);
    Bind(m_module, "nvmlDeviceGetSerial", &management->serial);
    Bind(m_module, "nvmlDeviceGetBoardPartNumber", &management->partNumber);
    if (management->init == nullptr || management->shutdown == nullptr || management->count == nullptr ||
        management->handleByIndex == nullptr || management->pciInfo == nullptr) {
        dlclose(m_module);
        m_module = nullptr;
        return false;
    }
    m_management = std::move(management);
    return true;
}

std::vector<HostNvidiaLibrary::stNouveauGpu> HostNvidiaLibrary::NouveauGpus() const {
    std::vector<stNouveauGpu> gpus;
    for (const std::string& slotName : HostDisplayAdapterSlots(m_sysfsRoot)) {
        const std::string folder = m_sysfsRoot + "/bus/pci/devices/" + slotName;
        uint64_t vendor = 0;
        stPciSlot slot;
        if (ParsePciSlot(slotName, &slot) && ReadSysfsNumber(folder + "/vendor", &vendor) &&
            vendor == NVIDIA_VENDOR && BoundDriver(folder) == "nouveau") {
            gpus.push_back({folder, HwmonFolder(folder), slot});
        }
    }
    return gpus;
}

bool HostNvidiaLibrary::Open() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (OpenManagement()) {
        return true;
    }
    m_nouveau = NouveauGpus();
    return !m_nouveau.empty();
}

void HostNvidiaLibrary::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_devices.clear();
    m_nouveau.clear();
    if (m_managementStarted) {
        m_management->shutdown();
        m_managementStarted = false;
    }
    m_management.reset();
    if (m_module != nullptr) {
        dlclose(m_module);
        m_module = nullptr;
    }
}

bool HostNvidiaLibrary::Provides(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    switch (id) {
        case NV_INITIALIZE:
        case NV_UNLOAD:
        case NV_ENUM_PHYSICAL_GPUS:
        case NV_GET_FULL_NAME:
        case NV_GET_PCI_IDENTIFIERS:
        case NV_GET_BUS_ID:
        case NV_GET_BUS_SLOT_ID:
        case NV_GET_THERMAL_SETTINGS:
        case NV_GET_COOLER_SETTINGS:
        case NV_GET_POWER_STATUS:
        case NV_GET_GPU_RECORD:
            return true;
        case NV_GET_TACH_READING:
        case NV_GET_VOLTAGE:
            return m_management == nullptr;
        case NV_GET_CURRENT_PSTATE:
        case NV_GET_DYNAMIC_PSTATES:
        case NV_GET_MEMORY_INFO:
        case NV_GET_ALL_CLOCK_FREQUENCIES:
        case NV_GET_PERFORMANCE_LIMITS:
        case NV_GET_BOARD_INFO:
            return m_management != nullptr;
        default:
            return false;
    }
}

bool HostNvidiaLibrary::Start() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_management == nullptr) {
        return !m_nouveau.empty();
    }
    m_devices.clear();
    if (!m_managementStarted) {
        if (m_management->init() != NVML_SUCCESS) {
            return false;
        }
        m_managementStarted = true;
    }
    unsigned count = 0;
    if (m_management->count(&count) != NVML_SUCCESS) {
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        NvmlDevice device = nullptr;
        if (m_management->handleByIndex(i, &device) == NVML_SUCCESS) {
            m_devices.push_back(device);
        }
    }
    return true;
}

void HostNvidiaLibrary::Stop() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_managementStarted) {
        m_management->shutdown();
        m_managementStarted = false;
    }
    m_devices.clear();
}

uint32_t HostNvidiaLibrary::GpuCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<uint32_t>(m_management != nullptr ? m_devices.size() : m_nouveau.size());
}

bool HostNvidiaLibrary::Read(uint32_t gpu, uint32_t functionId, stNvGpu* reading) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_management != nullptr) {
        return gpu < m_devices.size() && ReadManagement(gpu, functionId, reading);
    }
    return gpu < m_nouveau.size() && ReadNouveau(m_nouveau[gpu], functionId, reading);
}

bool HostNvidiaLibrary::ReadManagement(uint32_t gpu, uint32_t functionId, stNvGpu* reading) {
    const stManagement& nvml = *m_management;
    NvmlDevice device = m_devices[gpu];
    char text[NVML_TEXT_SIZE] = {};
    unsigned value = 0;
    switch (functionId) {
        case NV_GET_FULL_NAME:
            if (nvml.name == nullptr || nvml.name(device, text, sizeof text) != NVML_SUCCESS) {
                return false;
            }
            reading->fullName.assign(text, strnlen(text, sizeof text));
            return true;
        case NV_GET_PCI_IDENTIFIERS:
        case NV_GET_BUS_ID:
        case NV_GET_BUS_SLOT_ID: {
            stNvmlPciInfo pci = {};
            if (nvml.pciInfo(device, &pci) != NVML_SUCCESS) {
                return false;
            }
            reading->deviceId = pci.pciDeviceId;
            reading->subsystemId = pci.pciSubSystemId;
            reading->externalDeviceId = pci.pciDeviceId >> 16;
            reading->bus = pci.bus;
            reading->slot = pci.device;
            char slot[16];
            std::snprintf(slot, sizeof slot, "%04x:%02x:%02x.0", pci.domain & 0xFFFF, pci.bus & 0xFF,
                          pci.device & 0x1F);
            uint64_t revision = 0;
            if (ReadSysfsNumber(m_sysfsRoot + "/bus/pci/devices/" + slot + "/revision", &revision)) {
                reading->revisionId = static_cast<uint32_t>(revision & 0xFF);
            }
            return true;
        }
        case NV_GET_THERMAL_SETTINGS:
            if (nvml.temperature == nullptr ||
                nvml.temperature(device, NVML_TEMPERATURE_GPU, &value) != NVML_SUCCESS) {
                return false;
            }
            reading->temperatures = {static_cast<int32_t>(value)};
            return true;
        case NV_GET_COOLER_SETTINGS:
            if (nvml.fanSpeed == nullptr || nvml.fanSpeed(device, &value) != NVML_SUCCESS) {
                return false;
            }
            reading->coolerLevels = {value};
            return true;
        case NV_GET_CURRENT_PSTATE: {
            int pstate = NVML_PSTATE_UNKNOWN;
            if (nvml.performanceState == nullptr || nvml.performanceState(device, &pstate) != NVML_SUCCESS ||
                pstate < 0 || pstate >= NVML_PSTATE_UNKNOWN) {
                return false;
            }
            reading->currentPstate = static_cast<uint32_t>(pstate);
            return true;
        }
        case NV_GET_DYNAMIC_PSTATES: {
            stNvmlUtilization rates = {};
            if (nvml.utilization == nullptr || nvml.utilization(device, &rates) != NVML_SUCCESS) {
                return false;
            }
            reading->utilization[0] = static_cast<int32_t>(rates.gpu);
            reading->utilization[1] = static_cast<int32_t>(rates.memory);
            unsigned period = 0, encoder = 0, decoder = 0;
            const bool encodes = nvml.encoderUtilization != nullptr &&
                                 nvml.encoderUtilization(device, &encoder, &period) == NVML_SUCCESS;
            const bool decodes = nvml.decoderUtilization != nullptr &&
                                 nvml.decoderUtilization(device, &decoder, &period) == NVML_SUCCESS;
            if (encodes || decodes) {
                reading->utilization[2] =
                    static_cast<int32_t>(std::max(encodes ? encoder : 0, decodes ? decoder : 0));
            }
            return true;
        }
        case NV_GET_MEMORY_INFO: {
            stNvmlMemory memory = {};
            if (nvml.memory == nullptr || nvml.memory(device, &memory) != NVML_SUCCESS) {
                return false;
            }
            reading->dedicatedMemory =
                static_cast<uint32_t>(std::min<unsigned long long>(memory.total >> 10, UINT32_MAX));
            reading->availableMemory =
                static_cast<uint32_t>(std::min<unsigned long long>(memory.free >> 10, UINT32_MAX));
            return true;
        }
        case NV_GET_POWER_STATUS:
            if (nvml.powerUsage == nullptr || nvml.powerUsage(device, &value) != NVML_SUCCESS) {
                return false;
            }
            reading->power = {{true, value}};
            return true;
        case NV_GET_ALL_CLOCK_FREQUENCIES: {
            if (nvml.clock == nullptr) {
                return false;
            }
            const std::pair<int, uint32_t> domains[] = {{NVML_CLOCK_GRAPHICS, NV_CLOCK_GRAPHICS},
                                                        {NVML_CLOCK_MEM, NV_CLOCK_MEMORY},
                                                        {NVML_CLOCK_SM, NV_CLOCK_PROCESSOR}};
            bool any = false;
            for (const auto& [type, domain] : domains) {
                if (nvml.clock(device, type, &value) == NVML_SUCCESS && value != 0) {
                    reading->clocks[domain] = value * 1000;
                    any = true;
                }
            }
            return any;
        }
        case NV_GET_PERFORMANCE_LIMITS: {
            unsigned long long reasons = 0;
            if (nvml.throttleReasons == nullptr || nvml.throttleReasons(device, &reasons) != NVML_SUCCESS) {
                return false;
            }
            reading->activeLimits = 0;
            for (const stThrottleLimit& entry : THROTTLE_LIMITS) {
                if ((reasons & entry.reason) != 0) {
                    reading->activeLimits |= entry.limit;
                }
            }
            return true;
        }
        case NV_GET_BOARD_INFO: {
            bool any = false;
            if (nvml.serial != nullptr && nvml.serial(device, text, sizeof text) == NVML_SUCCESS) {
                reading->serialNumber.assign(text, strnlen(text, sizeof text));
                any = true;
            }
            std::memset(text, 0, sizeof text);
            if (nvml.partNumber != nullptr && nvml.partNumber(device, text, sizeof text) == NVML_SUCCESS) {
                reading->partNumber.assign(text, strnlen(text, sizeof text));
                any = true;
            }
            return any;
        }
        case NV_GET_GPU_RECORD:
            return true;
        default:
            return false;
    }
}

bool HostNvidiaLibrary::ReadNouveau(const stNouveauGpu& gpu, uint32_t functionId, stNvGpu* reading) const {
    int64_t value = 0;
    switch (functionId) {
        case NV_GET_PCI_IDENTIFIERS: {
            uint64_t vendor = 0, device = 0, subsystemVendor = 0, subsystem = 0, revision = 0;
            if (!ReadSysfsNumber(gpu.folder + "/vendor", &vendor) ||
                !ReadSysfsNumber(gpu.folder + "/device", &device)) {
                return false;
            }
            ReadSysfsNumber(gpu.folder + "/subsystem_vendor", &subsystemVendor);
            ReadSysfsNumber(gpu.folder + "/subsystem_device", &subsystem);
            ReadSysfsNumber(gpu.folder + "/revision", &revision);
            reading->deviceId = static_cast<uint32_t>((device & 0xFFFF) << 16 | (vendor & 0xFFFF));
            reading->subsystemId =
                static_cast<uint32_t>((subsystem & 0xFFFF) << 16 | (subsystemVendor & 0xFFFF));
            reading->revisionId = static_cast<uint32_t>(revision & 0xFF);
            reading->externalDeviceId = static_cast<uint32_t>(device & 0xFFFF);
            return true;
        }
        case NV_GET_BUS_ID:
            reading->bus = gpu.slot.bus;
            return true;
        case NV_GET_BUS_SLOT_ID:
            reading->slot = gpu.slot.device;
            return true;
        case NV_GET_THERMAL_SETTINGS:
            // m°C, rounded to the nearest degree.
            if (!ReadHwmon(gpu.hwmon, "temp1_input", int64_t{INT32_MIN} * 1000, int64_t{INT32_MAX} * 1000,
                           &value)) {
                return false;
            }
            reading->temperatures = {static_cast<int32_t>((value + (value < 0 ? -500 : 500)) / 1000)};
            return true;
        case NV_GET_TACH_READING:
            if (!ReadHwmon(gpu.hwmon, "fan1_input", 0, UINT32_MAX, &value)) {
                return false;
            }
            reading->tachometer = static_cast<uint32_t>(value);
            return true;
        case NV_GET_COOLER_SETTINGS: {
            int64_t maximum = 255;
            if (!ReadHwmon(gpu.hwmon, "pwm1", 0, UINT32_MAX, &value)) {
                return false;
            }
            ReadHwmon(gpu.hwmon, "pwm1_max", 0, UINT32_MAX, &maximum);
            if (maximum == 0 || value > maximum) {
                return false;
            }
            reading->coolerLevels = {static_cast<uint32_t>(value * 100 / maximum)};
            return true;
        }
        case NV_GET_VOLTAGE:
            if (!ReadHwmon(gpu.hwmon, "in0_input", 0, UINT32_MAX / 1000, &value)) {
                return false;
            }
            reading->microvolts = static_cast<uint32_t>(value * 1000);
            return true;
        case NV_GET_POWER_STATUS:
            // µW into mW.
            if (!ReadHwmon(gpu.hwmon, "power1_input", 0, int64_t{UINT32_MAX} * 1000 + 999, &value)) {
                return false;
            }
            reading->power = {{true, static_cast<uint32_t>(value / 1000)}};
            return true;
        case NV_GET_GPU_RECORD:
            return true;
        default:
            return false;
    }
}

}  // namespace platform::graphics
