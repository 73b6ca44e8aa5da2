#include "platform/kernel/memory_status.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* MEMINFO_PATH = "/proc/meminfo";
constexpr uint64_t KIBIBYTE = 1024;
// 2^52 KB is 4 EB, beyond any machine; a larger count is a damaged line, and the sums of
// memory and swap in bytes stay inside 64 bits below it.
constexpr uint64_t LARGEST_KB = uint64_t{1} << 52;
// The kernel's file is under 2 KB; a longer line than this is damage and is passed over.
constexpr size_t BUFFER_SIZE = 4096;

std::mutex g_pathLock;
std::string g_path = MEMINFO_PATH;

int OpenMeminfo() {
    std::lock_guard<std::mutex> guard(g_pathLock);
    return open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
}

struct stMeminfo {
    uint64_t totalKb = 0;
    uint64_t availableKb = 0;
    uint64_t swapTotalKb = 0;
    uint64_t swapFreeKb = 0;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The count after the key, as a stream reads an unsigned number: a sign, then digits;
// false when there is none, it does not fit or a minus makes it wrap past the largest count.
bool ParseCount(std::string_view text, uint64_t* count) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size() || !IsDigit(text[at])) {
        return false;
    }
    uint64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > LARGEST_KB) {
            return false;
        }
    }
    if (negative && value != 0) {
        return false;
    }
    *count = value;
    return true;
}

// Lines read "Key:   value kB".
void ParseLine(std::string_view line, stMeminfo* info) {
    size_t at = 0;
    while (at < line.size() && IsSpace(line[at])) {
        ++at;
    }
    const size_t keyStart = at;
    while (at < line.size() && !IsSpace(line[at])) {
        ++at;
    }
    const std::string_view key = line.substr(keyStart, at - keyStart);
    while (at < line.size() && IsSpace(line[at])) {
        ++at;
    }
    uint64_t value = 0;
    if (key.empty() || !ParseCount(line.substr(at), &value)) {
        return;
    }
    if (key == "MemTotal:") {
        info->totalKb = value;
    } else if (key == "MemAvailable:") {
        info->availableKb = value;
    } else if (key == "SwapTotal:") {
        info->swapTotalKb = value;
    } else if (key == "SwapFree:") {
        info->swapFreeKb = value;
    }
}

// The file in one buffer, its complete lines parsed as they come; the kernel gives the whole
// file to the first read.
stMeminfo ReadMeminfo() {
    stMeminfo info;
    const int file = OpenMeminfo();
    if (file < 0) {
        return info;
    }
    char buffer[BUFFER_SIZE];
    size_t held = 0;
    bool skippingLongLine = false;
    for (;;) {
        const ssize_t got = read(file, buffer + held, sizeof buffer - held);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        const bool atEnd = got <= 0;
        held += atEnd ? 0 : static_cast<size_t>(got);
        size_t lineStart = 0;
        for (size_t at = 0; at < held; ++at) {
            if (buffer[at] != '\n') {
                continue;
            }
            if (!skippingLongLine) {
                ParseLine(std::string_view(buffer + lineStart, at - lineStart), &info);
            }
            skippingLongLine = false;
            lineStart = at + 1;
        }
        if (atEnd) {
            if (!skippingLongLine) {
                ParseLine(std::string_view(buffer + lineStart, held - lineStart), &info);
            }
            break;
        }
        if (lineStart == 0 && held == sizeof buffer) {
            skippingLongLine = true;
            held = 0;
            continue;
        }
        std::memmove(buffer, buffer + lineStart, held - lineStart);
        held -= lineStart;
    }
    close(file);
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
    const stMeminfo info = ReadMeminfo();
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
