#include "platform/kernel/memory_status.h"

#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

constexpr const char* MEMINFO_PATH = "/proc/meminfo";
constexpr uint64_t KIBIBYTE = 1024;
// 2^52 KB is 4 EB, beyond any machine; a larger count is a damaged line, and the sums of
// memory and swap in bytes stay inside 64 bits below it.
constexpr uint64_t LARGEST_KB = uint64_t{1} << 52;

std::mutex g_pathLock;
std::string g_path = MEMINFO_PATH;

std::string MeminfoPath() {
    std::lock_guard<std::mutex> guard(g_pathLock);
    return g_path;
}

struct stMeminfo {
    uint64_t totalKb = 0;
    uint64_t availableKb = 0;
    uint64_t swapTotalKb = 0;
    uint64_t swapFreeKb = 0;
};

// Lines read "Key:   value kB".
stMeminfo ReadMeminfo(const std::string& path) {
    stMeminfo info;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t value = 0;
        if (!(fields >> key >> value) || value > LARGEST_KB) {
            continue;
        }
        if (key == "MemTotal:") {
            info.totalKb = value;
        } else if (key == "MemAvailable:") {
            info.availableKb = value;
        } else if (key == "SwapTotal:") {
            info.swapTotalKb = value;
        } else if (key == "SwapFree:") {
            info.swapFreeKb = value;
        }
    }
    if (info.availableKb > info.totalKb) {
        info.availableKb = info.totalKb;
    }
    if (info.swapFreeKb > info.swapTotalKb) {
        info.swapFreeKb = info.swapTotalKb;
    }
    return info;
}

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (status == nullptr) {
        return;
    }
    const stMeminfo info = ReadMeminfo(MeminfoPath());
    *status = {};
    status->dwLength = sizeof(MEMORYSTATUS);
    if (info.totalKb == 0) {
        return;
    }
    status->dwMemoryLoad = static_cast<DWORD>((info.totalKb - info.availableKb) * 100 / info.totalKb);
    status->dwTotalPhys = static_cast<size_t>(info.totalKb * KIBIBYTE);
    status->dwAvailPhys = static_cast<size_t>(info.availableKb * KIBIBYTE);
    status->dwTotalPageFile = static_cast<size_t>((info.totalKb + info.swapTotalKb) * KIBIBYTE);
    status->dwAvailPageFile = static_cast<size_t>((info.availableKb + info.swapFreeKb) * KIBIBYTE);
}

namespace platform {

void UseMeminfoFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_pathLock);
    g_path = path.empty() ? MEMINFO_PATH : path;
}

}  // namespace platform
