#include "platform/graphics/host_amd_library.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/graphics/gpu_sysfs_text.h"
#include "platform/graphics/host_graphics.h"

namespace platform::graphics {
namespace {

constexpr uint64_t AMD_VENDOR = 0x1002;
constexpr const char* FILE_NAMES[] = {"atiadlxx.dll", "atiadlxy.dll"};
constexpr const char* PROVIDED[] = {
    "ADL_Main_Control_Create",
    "ADL_Main_Control_Destroy",
    "ADL_Adapter_NumberOfAdapters_Get",
    "ADL_Adapter_AdapterInfo_Get",
    "ADL_Adapter_Active_Get",
    "ADL_Adapter_MemoryInfo_Get",
    "ADL2_Main_Control_Create",
    "ADL2_Main_Control_Destroy",
    "ADL_Overdrive5_Temperature_Get",
    "ADL_Overdrive5_FanSpeed_Get",
    "ADL_Overdrive5_CurrentActivity_Get",
    "ADL_Overdrive5_ODParameters_Get",
    "ADL_Overdrive5_ODPerformanceLevels_Get",
    "ADL2_Overdrive6_CurrentPower_Get",
};

constexpr int64_t HZ_PER_CLOCK_UNIT = 10000;
constexpr int CLOCK_UNITS_PER_MHZ = 100;
constexpr int64_t PWM_FULL = 255;
constexpr int64_t MICROWATTS_PER_WATT = 1000000;
constexpr int64_t FIXED_POINT_WATT = 256;

// The file's number when it fits an int field, after dividing by the unit given.
bool ReadIntField(const std::string& path, int64_t lowest, int64_t unit, int* value) {
    int64_t number = 0;
    if (!ReadSysfsInteger(path, lowest * unit, int64_t{INT_MAX} * unit + (unit - 1), &number)) {
        return false;
    }
    *value = static_cast<int>(number / unit);
    return true;
}

// A DPM table as clocks in 10 kHz.
stDpmTable DpmClocks(const std::string& file) {
    return ParseDpmTable(ReadSysfsText(file), INT_MAX / CLOCK_UNITS_PER_MHZ);
}

// The clock of a hardware-monitor frequency file, else the DPM table's current level.
bool ReadClock(const std::string& hwmonFile, const std::string& dpmFile, int* clock) {
    if (ReadIntField(hwmonFile, 1, HZ_PER_CLOCK_UNIT, clock)) {
        return true;
    }
    const stDpmTable table = DpmClocks(dpmFile);
    if (table.current < 0) {
        return false;
    }
    *clock = table.megahertz[static_cast<size_t>(table.current)] * CLOCK_UNITS_PER_MHZ;
    return true;
}

}  // namespace

std::vector<HostAmdLibrary::stGpu> HostAmdLibrary::AmdgpuGpus() const {
    std::vector<stGpu> gpus;
    for (const std::string& slotName : HostDisplayAdapterSlots(m_sysfsRoot)) {
        const std::string folder = m_sysfsRoot + "/bus/pci/devices/" + slotName;
        uint64_t vendor = 0;
        stPciSlot slot;
        if (ParsePciSlot(slotName, &slot) && ReadSysfsNumber(folder + "/vendor", &vendor) &&
            vendor == AMD_VENDOR && BoundDriver(folder) == "amdgpu") {
            gpus.push_back({folder, HwmonFolder(folder), slot});
        }
    }
    return gpus;
}

bool HostAmdLibrary::Open(const std::string& fileName) {
    std::lock_guard<std::mutex> hold(m_lock);
    bool known = false;
    for (const char* name : FILE_NAMES) {
        known |= fileName == name;
    }
    m_gpus = known ? AmdgpuGpus() : std::vector<stGpu>{};
    return !m_gpus.empty();
}

void HostAmdLibrary::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_gpus.clear();
}

bool HostAmdLibrary::Provides(const char* name) {
    for (const char* provided : PROVIDED) {
        if (std::strcmp(provided, name) == 0) {
            return true;
        }
    }
    return false;
}

bool HostAmdLibrary::Adapters(const char*, std::vector<stAdlAdapter>* adapters) {
    std::lock_guard<std::mutex> hold(m_lock);
    adapters->clear();
    for (size_t i = 0; i < m_gpus.size(); ++i) {
        stAdlAdapter adapter;
        adapter.index = static_cast<int>(i);
        adapter.bus = static_cast<int>(m_gpus[i].slot.bus);
        adapter.device = static_cast<int>(m_gpus[i].slot.device);
        adapter.function = static_cast<int>(m_gpus[i].slot.function);
        adapter.name = ReadSysfsLine(m_gpus[i].folder + "/product_name");
        adapters->push_back(adapter);
    }
    return true;
}

// A part the files do not give stays at -1, which the library's callers take for no value.
bool HostAmdLibrary::ReadActivity(const stGpu& gpu, stAdlAdapter* reading) {
    reading->engineClock = reading->memoryClock = reading->voltage = reading->activity = -1;
    bool any = ReadClock(gpu.hwmon + "/freq1_input", gpu.folder + "/pp_dpm_sclk", &reading->engineClock);
    any |= ReadClock(gpu.hwmon + "/freq2_input", gpu.folder + "/pp_dpm_mclk", &reading->memoryClock);
    any |= !gpu.hwmon.empty() && ReadIntField(gpu.hwmon + "/in0_input", 0, 1, &reading->voltage);
    int64_t busy = 0;
    if (ReadSysfsInteger(gpu.folder + "/gpu_busy_percent", 0, 100, &busy)) {
        reading->activity = static_cast<int>(busy);
        any = true;
    }
    return any;
}

// The memory clock of a level is the memory table's level of that number, or its last.
bool HostAmdLibrary::ReadLevels(const stGpu& gpu, stAdlAdapter* reading) {
    const std::vector<int> engine = DpmClocks(gpu.folder + "/pp_dpm_sclk").megahertz;
    const std::vector<int> memory = DpmClocks(gpu.folder + "/pp_dpm_mclk").megahertz;
    if (engine.empty()) {
        return false;
    }
    reading->levelCount = static_cast<int>(engine.size());
    reading->levels.clear();
    for (size_t i = 0; i < engine.size(); ++i) {
        const int memoryClock = memory.empty() ? 0 : memory[std::min(i, memory.size() - 1)];
        reading->levels.push_back({engine[i] * CLOCK_UNITS_PER_MHZ, memoryClock * CLOCK_UNITS_PER_MHZ, 0});
    }
    return true;
}

bool HostAmdLibrary::Read(int index, const char* function, stAdlAdapter* reading) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (index == -1) {
        return !m_gpus.empty();
    }
    if (index < 0 || static_cast<size_t>(index) >= m_gpus.size()) {
        return false;
    }
    const stGpu& gpu = m_gpus[static_cast<size_t>(index)];
    const std::string name = function;
    if (name == "ADL_Adapter_Active_Get") {
        reading->active = true;
        return true;
    }
    if (name == "ADL_Overdrive5_Temperature_Get") {
        return !gpu.hwmon.empty() &&
               ReadIntField(gpu.hwmon + "/temp1_input", INT_MIN, 1, &reading->temperature);
    }
    if (name == "ADL_Overdrive5_FanSpeed_Get") {
        int64_t pwm = 0;
        const bool tachometer =
            !gpu.hwmon.empty() && ReadIntField(gpu.hwmon + "/fan1_input", 0, 1, &reading->fanRpm);
        const bool duty = !gpu.hwmon.empty() && ReadSysfsInteger(gpu.hwmon + "/pwm1", 0, PWM_FULL, &pwm);
        if (!tachometer) {
            reading->fanRpm = -1;
        }
        reading->fanPercent = duty ? static_cast<int>(pwm * 100 / PWM_FULL) : -1;
        return tachometer || duty;
    }
    if (name == "ADL_Overdrive5_CurrentActivity_Get") {
        return ReadActivity(gpu, reading);
    }
    if (name == "ADL_Overdrive5_ODParameters_Get" || name == "ADL_Overdrive5_ODPerformanceLevels_Get") {
        return ReadLevels(gpu, reading);
    }
    if (name == "ADL2_Overdrive6_CurrentPower_Get") {
        // µW into watts in 8.8 fixed point.
        int64_t microwatts = 0;
        const int64_t highest = int64_t{INT_MAX} * MICROWATTS_PER_WATT / FIXED_POINT_WATT;
        if (gpu.hwmon.empty() || (!ReadSysfsInteger(gpu.hwmon + "/power1_average", 0, highest, &microwatts) &&
                                  !ReadSysfsInteger(gpu.hwmon + "/power1_input", 0, highest, &microwatts))) {
            return false;
        }
        reading->power = static_cast<int>(microwatts * FIXED_POINT_WATT / MICROWATTS_PER_WATT);
        return true;
    }
    if (name == "ADL_Adapter_MemoryInfo_Get") {
        return ReadSysfsInteger(gpu.folder + "/mem_info_vram_total", 1, INT64_MAX, &reading->memorySize);
    }
    return name == "ADL_Main_Control_Create" || name == "ADL2_Main_Control_Create";
}

}  // namespace platform::graphics
