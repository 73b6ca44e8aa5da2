#include "platform/power/thermal_zones.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/hw/host/system_files.h"

namespace platform {
namespace {

constexpr char ZONE_PREFIX[] = "thermal_zone";

// Only the kernel's own zone folders, so that a name never leads elsewhere.
bool ZoneNumber(const std::string& name, unsigned long* number) {
    const size_t prefix = sizeof ZONE_PREFIX - 1;
    if (name.compare(0, prefix, ZONE_PREFIX) != 0 || name.size() == prefix ||
        !std::all_of(name.begin() + prefix, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    *number = std::strtoul(name.c_str() + prefix, nullptr, 10);
    return true;
}

std::string FirstLine(const std::string& path) {
    std::string text;
    if (hw::host::ReadFileText(path, &text) != 0) {
        return {};
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::vector<stThermalZone> ThermalZones::List() const {
    std::vector<std::pair<unsigned long, stThermalZone>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_sysfsRoot + "/class/thermal", error)) {
        const std::string name = entry.path().filename().string();
        unsigned long number = 0;
        if (!ZoneNumber(name, &number)) {
            continue;
        }
        const std::string folder = entry.path().string();
        found.push_back({number, {name, FirstLine(folder + "/type"), FirstLine(folder + "/device/path")}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<stThermalZone> zones;
    for (auto& [number, zone] : found) {
        zones.push_back(std::move(zone));
    }
    return zones;
}

bool ThermalZones::ReadTemperature(const std::string& zone, long long* milliCelsius) const {
    unsigned long number = 0;
    if (!ZoneNumber(zone, &number)) {
        return false;
    }
    const std::string text = FirstLine(m_sysfsRoot + "/class/thermal/" + zone + "/temp");
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return false;
    }
    *milliCelsius = value;
    return true;
}

}  // namespace platform
