#include "platform/kernel/windows_version.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/hw/sim/machine.h"
#include "platform/kernel/last_error.h"
#include "platform/platform.h"

namespace {

class WindowsVersionTest : public testing::Test {
protected:
    void TearDown() override { platform::SetWindowsVersion({}); }
};

TEST_F(WindowsVersionTest, ReportsNt10ForEitherRecord) {
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof(extended);
    ASSERT_TRUE(GetVersionExA(&extended));
    EXPECT_EQ(extended.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(extended.dwMajorVersion, 10u);
    EXPECT_EQ(extended.dwMinorVersion, 0u);
    EXPECT_EQ(extended.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(extended.dwOSVersionInfoSize, 156u);

    OSVERSIONINFOA plain{};
    plain.dwOSVersionInfoSize = sizeof(plain);
    ASSERT_TRUE(GetVersionExA(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 10u);
    EXPECT_EQ(plain.szCSDVersion[0], '\0');
}

TEST_F(WindowsVersionTest, RefusesAnotherRecordSize) {
    for (DWORD size : {0u, 147u, 152u, 157u}) {
        OSVERSIONINFOEXA record{};
        record.dwOSVersionInfoSize = size;
        record.dwMajorVersion = 77;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetVersionExA(&record)) << size;
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << size;
        EXPECT_EQ(record.dwMajorVersion, 77u) << "nothing written for size " << size;
    }
}

TEST_F(WindowsVersionTest, X64MachineUnderWow64) {
    platform::hw::sim::Machine pc(70);
    platform::Platform selected(pc);
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(info.dwNumberOfProcessors, 64u) << "one group holds 64";
    EXPECT_EQ(info.dwActiveProcessorMask, ~uintptr_t{0});
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    SYSTEM_INFO seen{};
    GetSystemInfo(&seen);
    EXPECT_EQ(seen.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL) << "as a 32-bit program sees it";
    EXPECT_EQ(seen.dwNumberOfProcessors, 64u);

    BOOL wow64 = FALSE;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64, TRUE);
    int otherProcess = 0;
    EXPECT_FALSE(IsWow64Process(&otherProcess, &wow64));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WindowsVersionTest, AnswersAFakedPlatform) {
    const struct {
        DWORD platformId, major, minor;
    } versions[] = {{VER_PLATFORM_WIN32_NT, 5, 0},
                    {VER_PLATFORM_WIN32_NT, 5, 1},
                    {VER_PLATFORM_WIN32_NT, 6, 2},
                    {VER_PLATFORM_WIN32_WINDOWS, 4, 10}};
    for (const auto& version : versions) {
        platform::SetWindowsVersion(
            {version.platformId, version.major, version.minor, 2600, PROCESSOR_ARCHITECTURE_INTEL, FALSE});
        OSVERSIONINFOA plain{};
        plain.dwOSVersionInfoSize = sizeof(plain);
        ASSERT_TRUE(GetVersionExA(&plain));
        EXPECT_EQ(plain.dwPlatformId, version.platformId);
        EXPECT_EQ(plain.dwMajorVersion, version.major);
        EXPECT_EQ(plain.dwMinorVersion, version.minor);
    }
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    BOOL wow64 = TRUE;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64, FALSE);
}

}  // namespace
