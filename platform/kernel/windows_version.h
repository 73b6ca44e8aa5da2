#pragma once

#include <cstdint>

#include "platform/win32_types.h"

// The Windows version and processor architecture the program reports. By default a 32-bit
// program on 64-bit Windows 10 (NT 10.0, x64, WOW64), so that every branch that depends on
// the platform takes the one of current Windows.

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr BYTE VER_NT_WORKSTATION = 1;

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ALPHA = 2;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

// The plain record's fields first, as in the Windows layout.
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156, "the sizes callers pass");

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    uintptr_t dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// Fills either record as its dwOSVersionInfoSize says; any other size fails with
// ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Architecture as reported; page size from the host; processors those of the selected
// machine's group 0 (none without a machine).
void GetNativeSystemInfo(SYSTEM_INFO* info);
// As the native record, but a 32-bit program on 64-bit Windows sees an x86 processor.
void GetSystemInfo(SYSTEM_INFO* info);

// Knows only the current process.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

// The pseudo-handle of the current process, which needs no CloseHandle.
HANDLE GetCurrentProcess();

namespace platform {

struct stWindowsVersion {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 10;
    DWORD minor = 0;
    DWORD build = 19045;
    WORD processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    BOOL wow64 = TRUE;
};

// For tests of other platforms' branches; stWindowsVersion{} restores the default.
void SetWindowsVersion(const stWindowsVersion& version);
stWindowsVersion CurrentWindowsVersion();

}  // namespace platform
