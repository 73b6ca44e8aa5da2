#include "platform/kernel/windows_version.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/processor_topology.h"

namespace platform {
namespace {

std::mutex g_versionLock;
stWindowsVersion g_version;

}  // namespace

void SetWindowsVersion(const stWindowsVersion& version) {
    std::lock_guard<std::mutex> guard(g_versionLock);
    g_version = version;
}

stWindowsVersion CurrentWindowsVersion() {
    std::lock_guard<std::mutex> guard(g_versionLock);
    return g_version;
}

}  // namespace platform

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const platform::stWindowsVersion version = platform::CurrentWindowsVersion();
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = version.platformId;
    if (size == sizeof(OSVERSIONINFOEXA)) {
        static_cast<OSVERSIONINFOEXA*>(info)->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    if (info == nullptr) {
        return;
    }
    const std::vector<std::vector<unsigned>> groups = platform::ProcessorGroups();
    const size_t processors = groups.empty() ? 0 : groups[0].size();
    std::memset(info, 0, sizeof(*info));
    info->wProcessorArchitecture = platform::CurrentWindowsVersion().processorArchitecture;
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    info->lpMinimumApplicationAddress = reinterpret_cast<void*>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<void*>(0x7FFFFFFEFFFF);
    info->dwActiveProcessorMask = processors >= 64 ? ~uintptr_t{0} : (uintptr_t{1} << processors) - 1;
    info->dwNumberOfProcessors = static_cast<DWORD>(processors);
    info->dwProcessorType = PROCESSOR_AMD_X8664;
    info->dwAllocationGranularity = 0x10000;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    GetNativeSystemInfo(info);
    const platform::stWindowsVersion version = platform::CurrentWindowsVersion();
    if (info != nullptr && version.wow64 && version.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
        info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    }
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (wow64 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = platform::CurrentWindowsVersion().wow64;
    return TRUE;
}

HANDLE GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}
