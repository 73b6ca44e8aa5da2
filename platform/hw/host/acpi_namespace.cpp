#include "platform/hw/host/acpi_namespace.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/hw/host/system_files.h"
#include "platform/power/thermal_zones.h"

namespace platform::hw::host {
namespace {

constexpr long long MILLIDEGREES_PER_STEP = 100;
constexpr long long DECIKELVIN_ZERO_CELSIUS = 2732;

struct stDevice {
    std::string path;
    std::string folder;
};

std::string FirstLine(const std::string& path) {
    std::string text;
    if (ReadFileText(path, &text) != 0) {
        return {};
    }
    return text.substr(0, text.find('\n'));
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A path of four-character segments below the root, as the kernel prints them.
bool IsNamespacePath(const std::string& path) {
    if (path.size() < 5 || path[0] != '\\') {
        return false;
    }
    for (size_t start = 1; start < path.size(); start += 5) {
        if (path.size() - start < 4 || (start + 4 < path.size() && path[start + 4] != '.')) {
            return false;
        }
    }
    return true;
}

std::vector<stDevice> ListDevices(const std::string& sysfsRoot) {
    std::vector<stDevice> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sysfsRoot + "/bus/acpi/devices", error)) {
        const std::string folder = entry.path().string();
        const std::string path = FirstLine(folder + "/path");
        if (IsNamespacePath(path)) {
            devices.push_back({path, folder});
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const stDevice& a, const stDevice& b) { return a.path < b.path; });
    return devices;
}

void AddValue(AcpiNodeTable* table, const std::string& node, const std::string& text, bool integer) {
    if (text.empty()) {
        return;
    }
    const stAcpiArgument value =
        integer && IsNumber(text) ? AcpiInteger(static_cast<uint32_t>(std::stoul(text))) : AcpiString(text);
    table->AddMethod(node, std::vector<stAcpiArgument>{value});
}

}  // namespace

void BuildAcpiNamespace(const std::string& sysfsRoot, AcpiNodeTable* table) {
    for (const stDevice& device : ListDevices(sysfsRoot)) {
        table->AddNode(device.path);
        AddValue(table, device.path + "._HID", FirstLine(device.folder + "/hid"), false);
        AddValue(table, device.path + "._UID", FirstLine(device.folder + "/uid"), true);
        AddValue(table, device.path + "._STA", FirstLine(device.folder + "/status"), true);
    }
    const ThermalZones zones(sysfsRoot);
    for (const stThermalZone& zone : zones.List()) {
        if (!IsNamespacePath(zone.acpiPath)) {
            continue;
        }
        table->AddMethod(
            zone.acpiPath + "._TMP", [zones, name = zone.name](std::vector<stAcpiArgument>* results) {
                long long milliCelsius = 0;
                if (!zones.ReadTemperature(name, &milliCelsius)) {
                    return false;
                }
                const long long deciKelvin = milliCelsius / MILLIDEGREES_PER_STEP + DECIKELVIN_ZERO_CELSIUS;
                if (deciKelvin < 0 || deciKelvin > UINT32_MAX) {
                    return false;
                }
                *results = {AcpiInteger(static_cast<uint32_t>(deciKelvin))};
                return true;
            });
    }
}

}  // namespace platform::hw::host
