#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// One thermal zone the kernel lists: its folder name ("thermal_zone0"), its type ("acpitz"
// for an ACPI zone) and, for a zone the firmware describes, its ACPI path ("\_TZ_.TZ01").
struct stThermalZone {
    std::string name;
    std::string type;
    std::string acpiPath;

    friend bool operator==(const stThermalZone&, const stThermalZone&) = default;
};

// The kernel's thermal zones in class/thermal. Reading a zone's temperature makes the kernel
// ask the firmware again (the "_TMP" method of an ACPI zone).
class ThermalZones {
public:
    explicit ThermalZones(std::string sysfsRoot = "/sys") : m_sysfsRoot(std::move(sysfsRoot)) {}

    // By zone number.
    std::vector<stThermalZone> List() const;
    // Millidegrees Celsius; false when the zone is gone or did not answer.
    bool ReadTemperature(const std::string& zone, long long* milliCelsius) const;

private:
    const std::string m_sysfsRoot;
};

}  // namespace platform
