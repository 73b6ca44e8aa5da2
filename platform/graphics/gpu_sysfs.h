#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::graphics {

// A PCI function's place as sysfs names it ("0000:01:00.0").
struct stPciSlot {
    unsigned domain = 0;
    unsigned bus = 0;
    unsigned device = 0;
    unsigned function = 0;
};

bool ParsePciSlot(const std::string& text, stPciSlot* slot);
// The whole of a sysfs file, or its first line; empty when it cannot be read.
std::string ReadSysfsText(const std::string& path);
std::string ReadSysfsLine(const std::string& path);
// A file's number as ParseSysfsInteger reads it ("0x10de", "45000", "-5000"), within the
// bounds; a number that is not negative for ReadSysfsNumber.
bool ReadSysfsInteger(const std::string& path, int64_t lowest, int64_t highest, int64_t* value);
bool ReadSysfsNumber(const std::string& path, uint64_t* value);
std::vector<std::string> FolderEntries(const std::string& folder);
// The name of the driver bound to the device; empty when none is.
std::string BoundDriver(const std::string& deviceFolder);
// The device's first hardware-monitor folder; empty when it has none.
std::string HwmonFolder(const std::string& deviceFolder);

}  // namespace platform::graphics
