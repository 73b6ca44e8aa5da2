#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::hw::host {

// Where the kernel's interfaces are mounted; tests point them at a tree they build.
struct stSystemPaths {
    std::string sysfs = "/sys";
    std::string procfs = "/proc";
    std::string dev = "/dev";
};

// The whole file; 0 or the errno that stopped the read.
int ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes);
int ReadFileText(const std::string& path, std::string* text);

// A file of one decimal number and an optional line end, as sysfs attributes hold them.
bool ReadDecimalFile(const std::string& path, long* value);
// The folder below the hwmon class folder whose name file holds the name; empty for none.
std::string FindHwmonFolder(const std::string& hwmonClassPath, const std::string& name);

// Whether a resource listing of the kernel (ioports, iomem) shows where its entries lie.
// To a reader without CAP_SYS_ADMIN the kernel shows every address as zero; such a listing,
// or one without any entry, says nothing about what is claimed.
bool ShowsAddresses(const std::string& listing);

}  // namespace platform::hw::host
