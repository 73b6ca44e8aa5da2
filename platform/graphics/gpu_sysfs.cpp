#include "platform/graphics/gpu_sysfs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/graphics/gpu_sysfs_text.h"
#include "platform/hw/host/system_files.h"

namespace platform::graphics {
namespace fs = std::filesystem;

bool ParsePciSlot(const std::string& text, stPciSlot* slot) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%4x:%2x:%2x.%1x%c", &slot->domain, &slot->bus, &slot->device,
                       &slot->function, &tail) == 4 &&
           slot->device < 32 && slot->function < 8;
}

std::string ReadSysfsText(const std::string& path) {
    std::string text;
    if (hw::host::ReadFileText(path, &text) != 0) {
        return {};
    }
    return text;
}

std::string ReadSysfsLine(const std::string& path) {
    const std::string text = ReadSysfsText(path);
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

bool ReadSysfsInteger(const std::string& path, int64_t lowest, int64_t highest, int64_t* value) {
    return ParseSysfsInteger(ReadSysfsLine(path), lowest, highest, value);
}

bool ReadSysfsNumber(const std::string& path, uint64_t* value) {
    int64_t number = 0;
    if (!ReadSysfsInteger(path, 0, INT64_MAX, &number)) {
        return false;
    }
    *value = static_cast<uint64_t>(number);
    return true;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path().string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string BoundDriver(const std::string& deviceFolder) {
    std::error_code error;
    const fs::path driver = fs::read_symlink(deviceFolder + "/driver", error);
    return error ? std::string() : driver.filename().string();
}

std::string HwmonFolder(const std::string& deviceFolder) {
    for (const std::string& entry : FolderEntries(deviceFolder + "/hwmon")) {
        if (fs::path(entry).filename().string().rfind("hwmon", 0) == 0) {
            return entry;
        }
    }
    return {};
}

}  // namespace platform::graphics
