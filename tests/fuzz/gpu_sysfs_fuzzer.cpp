#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/graphics/gpu_sysfs_text.h"
#include "platform/graphics/host_amd_library.h"
#include "platform/graphics/host_nvidia_library.h"
#include "tests/fuzz/fuzz_files.h"

// Any text as every file amdgpu and nouveau give a GPU's readings through: each parser keeps
// to its bounds, and each reading of both libraries is a value its field can hold or none.
namespace {

namespace graphics = platform::graphics;

constexpr const char* AMDGPU = "sys/bus/pci/devices/0000:03:00.0";
constexpr const char* NOUVEAU = "sys/bus/pci/devices/0000:01:00.0";
constexpr const char* AMDGPU_FILES[] = {
    "hwmon/hwmon0/temp1_input",
    "hwmon/hwmon0/fan1_input",
    "hwmon/hwmon0/pwm1",
    "hwmon/hwmon0/in0_input",
    "hwmon/hwmon0/freq1_input",
    "hwmon/hwmon0/freq2_input",
    "hwmon/hwmon0/power1_average",
    "pp_dpm_sclk",
    "pp_dpm_mclk",
    "gpu_busy_percent",
    "mem_info_vram_total",
    "product_name",
};
constexpr const char* NOUVEAU_FILES[] = {
    "hwmon/hwmon0/temp1_input", "hwmon/hwmon0/fan1_input", "hwmon/hwmon0/pwm1",
    "hwmon/hwmon0/pwm1_max",    "hwmon/hwmon0/in0_input",  "hwmon/hwmon0/power1_input",
};
constexpr uint32_t NVIDIA_FUNCTIONS[] = {
    graphics::NV_GET_THERMAL_SETTINGS, graphics::NV_GET_TACH_READING, graphics::NV_GET_COOLER_SETTINGS,
    graphics::NV_GET_VOLTAGE,          graphics::NV_GET_POWER_STATUS,
};
constexpr int HIGHEST_MEGAHERTZ = INT_MAX / 100;

void AddGpu(const std::string& folder, const char* vendor, const char* driver) {
    WriteFuzzFile(folder + "/vendor", std::string(vendor) + "\n");
    WriteFuzzFile(folder + "/device", "0x1000\n");
    WriteFuzzFile(folder + "/class", "0x030000\n");
    const std::string drivers = FuzzFolder() + "/sys/bus/pci/drivers/" + driver;
    std::filesystem::create_directories(drivers);
    std::filesystem::create_directory_symlink(drivers, FuzzFolder() + "/" + folder + "/driver");
}

// A clock in 10 kHz, or none.
bool Clock(int units) {
    return units == -1 || units > 0;
}

bool Percent(int value) {
    return value >= -1 && value <= 100;
}

void CheckAmdgpu() {
    graphics::HostAmdLibrary library(FuzzFolder() + "/sys");
    Check(library.Load("atiadlxx.dll"));
    graphics::stAdlAdapter reading;
    if (library.Read(0, "ADL_Overdrive5_FanSpeed_Get", &reading)) {
        Check(Percent(reading.fanPercent) && reading.fanRpm >= -1);
    }
    if (library.Read(0, "ADL_Overdrive5_CurrentActivity_Get", &reading)) {
        Check(Clock(reading.engineClock) && Clock(reading.memoryClock));
        Check(reading.voltage >= -1 && Percent(reading.activity));
    }
    if (library.Read(0, "ADL_Overdrive5_ODPerformanceLevels_Get", &reading)) {
        Check(!reading.levels.empty() && reading.levels.size() == static_cast<size_t>(reading.levelCount));
        for (const graphics::stAdlLevel& level : reading.levels) {
            Check(level.engineClock > 0 && level.memoryClock >= 0);
        }
    }
    if (library.Read(0, "ADL2_Overdrive6_CurrentPower_Get", &reading)) {
        Check(reading.power >= 0);
    }
    if (library.Read(0, "ADL_Adapter_MemoryInfo_Get", &reading)) {
        Check(reading.memorySize > 0);
    }
    library.Read(0, "ADL_Overdrive5_Temperature_Get", &reading);
    library.Free();
}

void CheckNouveau() {
    graphics::HostNvidiaLibrary library(FuzzFolder() + "/sys", "");
    Check(library.Load() && library.Start());
    for (uint32_t function : NVIDIA_FUNCTIONS) {
        graphics::stNvGpu reading;
        if (library.Read(0, function, &reading)) {
            Check(reading.coolerLevels.empty() || reading.coolerLevels[0] <= 100);
        }
    }
    library.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = [] {
        AddGpu(AMDGPU, "0x1002", "amdgpu");
        AddGpu(NOUVEAU, "0x10de", "nouveau");
        return true;
    }();
    (void)made;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    int64_t value = 0;
    if (graphics::ParseSysfsInteger(text, INT_MIN, INT_MAX, &value)) {
        Check(value >= INT_MIN && value <= INT_MAX);
    }
    const graphics::stDpmTable table = graphics::ParseDpmTable(text, HIGHEST_MEGAHERTZ);
    Check(table.current >= -1 && table.current < static_cast<int>(table.megahertz.size()));
    for (int megahertz : table.megahertz) {
        Check(megahertz > 0 && megahertz <= HIGHEST_MEGAHERTZ);
    }

    for (const char* file : AMDGPU_FILES) {
        WriteFuzzFile(std::string(AMDGPU) + "/" + file, text);
    }
    for (const char* file : NOUVEAU_FILES) {
        WriteFuzzFile(std::string(NOUVEAU) + "/" + file, text);
    }
    CheckAmdgpu();
    CheckNouveau();
    return 0;
}
