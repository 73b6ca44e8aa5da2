#include "platform/graphics/host_amd_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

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

constexpr uint64_t HZ_PER_CLOCK_UNIT = 10000;
constexpr int CLOCK_UNITS_PER_MHZ = 100;
constexpr int PWM_FULL = 255;

// A DPM table ("0: 300Mhz", "1: 1340Mhz *") as clocks in 10 kHz, with the current level.
std::vector<int> DpmClocks(const std::string& file, int* current) {
    std::vector<int> clocks;
    std::istringstream lines(ReadSysfsText(file));
    std::string line;
    while (std::getline(lines, line)) {
        int level = 0, megahertz = 0;
        if (std::sscanf(line.c_str(), "%d: %dMhz", &level, &megahertz) == 2 && megahertz > 0) {
            if (current != nullptr && line.find('*') != std::string::npos) {
                *current = static_cast<int>(clocks.size());
            }
            clocks.push_back(megahertz * CLOCK_UNITS_PER_MHZ);
        }
    }
    return clocks;
}

// The clock of a hardware-monitor frequency file, else the DPM table's current level.
bool ReadClock(const std::string& hwmonFile, const std::string& dpmFile, int* clock) {
    uint64_t hertz = 0;
    if (ReadSysfsNumber(hwmonFile, &hertz) && hertz > 0) {
        *clock = static_cast<int>(hertz / HZ_PER_CLOCK_UNIT);
        return true;
    }
    int current = -1;
    const std::vector<int> clocks = DpmClocks(dpmFile, &current);
    if (current < 0) {
        return false;
    }
    *clock = clocks[static_cast<size_t>(current)];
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

bool HostAmdLibrary::ReadActivity(const stGpu& gpu, stAdlAdapter* reading) {
    bool any = ReadClock(gpu.hwmon + "/freq1_input", gpu.folder + "/pp_dpm_sclk", &reading->engineClock);
    any |= ReadClock(gpu.hwmon + "/freq2_input", gpu.folder + "/pp_dpm_mclk", &reading->memoryClock);
    uint64_t value = 0;
    if (!gpu.hwmon.empty() && ReadSysfsNumber(gpu.hwmon + "/in0_input", &value)) {
        reading->voltage = static_cast<int>(value);
        any = true;
    }
    if (ReadSysfsNumber(gpu.folder + "/gpu_busy_percent", &value) && value <= 100) {
        reading->activity = static_cast<int>(value);
        any = true;
    }
    return any;
}

// The memory clock of a level is the memory table's level of that number, or its last.
bool HostAmdLibrary::ReadLevels(const stGpu& gpu, stAdlAdapter* reading) {
    const std::vector<int> engine = DpmClocks(gpu.folder + "/pp_dpm_sclk", nullptr);
    const std::vector<int> memory = DpmClocks(gpu.folder + "/pp_dpm_mclk", nullptr);
    if (engine.empty()) {
        return false;
    }
    reading->levelCount = static_cast<int>(engine.size());
    reading->levels.clear();
    for (size_t i = 0; i < engine.size(); ++i) {
        const int memoryClock = memory.empty() ? 0 : memory[std::min(i, memory.size() - 1)];
        reading->levels.push_back({engine[i], memoryClock, 0});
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
    uint64_t value = 0;
    if (name == "ADL_Adapter_Active_Get") {
        reading->active = true;
        return true;
    }
    if (name == "ADL_Overdrive5_Temperature_Get") {
        if (gpu.hwmon.empty() || !ReadSysfsNumber(gpu.hwmon + "/temp1_input", &value)) {
            return false;
        }
        reading->temperature = static_cast<int>(value);
        return true;
    }
    if (name == "ADL_Overdrive5_FanSpeed_Get") {
        uint64_t pwm = 0;
        const bool tachometer = !gpu.hwmon.empty() && ReadSysfsNumber(gpu.hwmon + "/fan1_input", &value);
        const bool duty = !gpu.hwmon.empty() && ReadSysfsNumber(gpu.hwmon + "/pwm1", &pwm) && pwm <= PWM_FULL;
        reading->fanRpm = tachometer ? static_cast<int>(value) : -1;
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
        if (gpu.hwmon.empty() || (!ReadSysfsNumber(gpu.hwmon + "/power1_average", &value) &&
                                  !ReadSysfsNumber(gpu.hwmon + "/power1_input", &value))) {
            return false;
        }
        reading->power = static_cast<int>(value * 256 / 1000000);
        return true;
    }
    if (name == "ADL_Adapter_MemoryInfo_Get") {
        if (!ReadSysfsNumber(gpu.folder + "/mem_info_vram_total", &value)) {
            return false;
        }
        reading->memorySize = static_cast<int64_t>(value);
        return true;
    }
    return name == "ADL_Main_Control_Create" || name == "ADL2_Main_Control_Create";
}

}  // namespace platform::graphics
