#pragma once

#include <cstddef>
#include <string>

#include "platform/win32_types.h"

// GlobalMemoryStatus from /proc/meminfo. The load is the share of physical memory not
// available to new allocations, (MemTotal - MemAvailable) * 100 / MemTotal; the page file is
// memory and swap together. A file that cannot be read or has no MemTotal gives zeros.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
};

void GlobalMemoryStatus(MEMORYSTATUS* status);

namespace platform {

// Where GlobalMemoryStatus reads; an empty path selects /proc/meminfo again.
void UseMeminfoFile(const std::string& path);

}  // namespace platform
