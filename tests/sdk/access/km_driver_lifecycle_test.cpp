#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/devices/device_io.h"
#include "platform/devices/service_manager.h"
#include "platform/hw/sim/machine.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/windows_version.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"
#include "tests/sdk/access/km_driver_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr char DRIVER_MUTEX[] = "Global\\vexo148";

// A PC on which the driver has never been installed.
class KMDriverLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { NameImageResources(driver); }
    void TearDown() override {
        driver.Unload(1, 1, 1);
        platform::SetWindowsVersion({});
    }

    sim::Machine pc;
    platform::Platform platform{pc};
    CKMDriver driver;
    int error = -1;
};

TEST_F(KMDriverLifecycleTest, StartsClosedAndUnknown) {
    EXPECT_EQ(driver.deviceHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.serviceManager, nullptr);
    EXPECT_EQ(driver.platformId, -1);
    EXPECT_EQ(driver.nativeArchitecture, -1);
    EXPECT_EQ(driver.driverVersion, -1);
    EXPECT_EQ(driver.isNewOS, 1);
    EXPECT_EQ(driver.driverMutex, nullptr);
    EXPECT_EQ(driver.Lock(&error, 2000), 0);
    EXPECT_EQ(error, KMD_ERROR_NO_MUTEX);
}

TEST_F(KMDriverLifecycleTest, LoadInstallsTheServiceAndClosesTheDeviceAgain) {
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(driver.platformId, 2);
    EXPECT_EQ(driver.majorVersion, 10);
    EXPECT_EQ(driver.isWow64, 1);
    EXPECT_EQ(driver.nativeArchitecture, 9);
    EXPECT_STREQ(driver.serviceName, "vexo148");
    EXPECT_STREQ(driver.driverFileName, "vexo148_x64.sys");
    EXPECT_STREQ(driver.baseFolder, "C:\\Temp");
    EXPECT_STREQ(driver.driverFolder, "C:\\Temp\\vexo148\\");
    EXPECT_NE(driver.computerName[0], '\0') << "the service manager was opened";
    EXPECT_TRUE(ServiceInstalled());
    EXPECT_EQ(driver.deviceHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.serviceManager, nullptr);

    ASSERT_EQ(driver.Lock(&error, 2000), 1);
    EXPECT_NE(driver.deviceHandle, INVALID_HANDLE_VALUE);
    int version = 0;
    EXPECT_EQ(driver.GetDriverVersion(&version), 1);
    EXPECT_EQ(version, KMD_REQUIRED_VERSION);
    driver.Unlock();
    EXPECT_EQ(driver.deviceHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.GetDriverVersion(&version), 0);

    driver.Unload(1, 1, 1);
    EXPECT_FALSE(ServiceInstalled());
    EXPECT_EQ(driver.driverMutex, nullptr);
}

TEST_F(KMDriverLifecycleTest, ADriverAlreadyRunningNeedsNoServiceManager) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceW(
        manager, u"vexo148", u"vexo148", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
        SERVICE_ERROR_NORMAL, u"C:\\other\\vexo148_x64.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    EXPECT_EQ(driver.computerName[0], '\0');
}

TEST_F(KMDriverLifecycleTest, AnOlderDriverIsUnloadedByItsOwner) {
    platform.Driver().SetVersion(327);
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    ASSERT_EQ(driver.Lock(&error, 2000), 1);
    driver.GetDriverVersion(&driver.driverVersion);
    driver.Unlock();
    ASSERT_NE(driver.driverVersion, KMD_REQUIRED_VERSION);
    driver.Unload(1, 1, 1);

    EXPECT_FALSE(ServiceInstalled());
    EXPECT_EQ(
        CreateFileA("\\\\.\\vexo148", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE)
        << "stopped";
    EXPECT_EQ(driver.Lock(&error, 2000), 0);
    EXPECT_EQ(error, KMD_ERROR_NO_MUTEX);
}

TEST_F(KMDriverLifecycleTest, AMachineThatCannotBeReachedFailsTheLoad) {
    pc.FailOpen(ERROR_ACCESS_DENIED);
    EXPECT_EQ(driver.Load("C:\\Temp", &error, 1), 0);
    EXPECT_EQ(error, static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ServiceInstalled()) << "the failed start deleted it";
    EXPECT_EQ(driver.driverMutex, nullptr) << "unloaded";
    uint8_t value = 0x5A;
    EXPECT_EQ(driver.ReadPortByte(0x80, &value), 0);
    EXPECT_EQ(value, 0x5A);
}

TEST_F(KMDriverLifecycleTest, ALockThatTimesOutLeavesTheDeviceClosed) {
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread other([&] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, DRIVER_MUTEX);
        WaitForSingleObject(mutex, INFINITE);
        held = true;
        while (!release) {
            std::this_thread::yield();
        }
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    while (!held) {
        std::this_thread::yield();
    }
    EXPECT_EQ(driver.Lock(&error, 20), 0);
    EXPECT_EQ(error, 258);
    EXPECT_EQ(driver.deviceHandle, INVALID_HANDLE_VALUE);
    driver.Unlock();
    release = true;
    other.join();
    EXPECT_EQ(driver.Lock(&error, 2000), 1) << "an Unlock after the failed Lock did no harm";
    driver.Unlock();
}

TEST_F(KMDriverLifecycleTest, AHolderThatDiedFailsOneLockWithAbandoned) {
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int childError = 0;
        _exit(driver.Lock(&childError, 2000) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child held the lock when it ended";

    EXPECT_EQ(driver.Lock(&error, 2000), 0);
    EXPECT_EQ(error, 128);
    EXPECT_EQ(driver.deviceHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.Lock(&error, 2000), 1);
    EXPECT_EQ(error, 0);
    driver.Unlock();
}

struct stWindowsCase {
    const char* system;
    platform::stWindowsVersion version;
    const char* fileName;
    // The one image resource the system needs, -1 for none.
    int resource;
    int isNewOS;
};

TEST_F(KMDriverLifecycleTest, EachWindowsLineNamesItsImage) {
    const stWindowsCase cases[] = {
        {"64-bit Windows 10, 32-bit program",
         {2, 10, 0, 19045, PROCESSOR_ARCHITECTURE_AMD64, TRUE},
         "vexo148_x64.sys",
         KMD_RESOURCE_X64_NEW_OS,
         1},
        {"64-bit Windows 7",
         {2, 6, 1, 7601, PROCESSOR_ARCHITECTURE_AMD64, TRUE},
         "vexo148_x64.sys",
         KMD_RESOURCE_X64_OLD_OS,
         0},
        {"32-bit Windows 8.1",
         {2, 6, 3, 9600, PROCESSOR_ARCHITECTURE_INTEL, FALSE},
         "vexo148_x32.sys",
         KMD_RESOURCE_X86_NEW_OS,
         1},
        {"Windows XP",
         {2, 5, 1, 2600, PROCESSOR_ARCHITECTURE_INTEL, FALSE},
         "vexo148_x32.sys",
         KMD_RESOURCE_X86_OLD_OS,
         0},
        {"Itanium Server 2003",
         {2, 5, 2, 3790, PROCESSOR_ARCHITECTURE_IA64, FALSE},
         "vexo148_ia64.sys",
         KMD_RESOURCE_IA64,
         1},
        {"Alpha NT 4", {2, 4, 0, 1381, PROCESSOR_ARCHITECTURE_ALPHA, FALSE}, "vexo148_x32.sys", -1, 0},
    };
    for (const stWindowsCase& c : cases) {
        SCOPED_TRACE(c.system);
        platform::SetWindowsVersion(c.version);
        for (const bool named : {true, false}) {
            CKMDriver manager;
            for (int i = 0; i < KMD_RESOURCE_COUNT; ++i) {
                manager.resourceIds[i] = (i == c.resource) == named ? 106 + i : -1;
            }
            const int loaded = manager.Load("C:\\Temp", &error, 1);
            EXPECT_STREQ(manager.driverFileName, c.fileName);
            EXPECT_EQ(manager.isNewOS, c.isNewOS);
            if (named || c.resource == -1) {
                EXPECT_EQ(loaded, 1);
                EXPECT_EQ(error, 0);
            } else {
                EXPECT_EQ(loaded, 0);
                EXPECT_EQ(error, KMD_ERROR_NO_IMAGE);
            }
            manager.Unload(1, 1, 1);
        }
    }
}

TEST_F(KMDriverLifecycleTest, WithoutExtractionNoImageNeedsANameAndTheFolderStays) {
    CKMDriver manager;
    ASSERT_EQ(manager.Load("C:\\Drivers", &error, 0), 1);
    EXPECT_STREQ(manager.driverFolder, "C:\\Drivers");
    manager.Unload(1, 1, 1);
}

TEST_F(KMDriverLifecycleTest, TheMutexIsGlobalFromNT51On) {
    platform::SetWindowsVersion({2, 5, 0, 2195, PROCESSOR_ARCHITECTURE_INTEL, FALSE});
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    HANDLE plain = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "vexo148");
    EXPECT_NE(plain, nullptr) << "Windows 2000 names it plainly";
    CloseHandle(plain);
    driver.Unload(1, 1, 1);

    platform::SetWindowsVersion({});
    ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << "error " << error;
    SetLastError(0);
    HANDLE global = CreateMutexA(nullptr, FALSE, DRIVER_MUTEX);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(global);
}

TEST_F(KMDriverLifecycleTest, TheNinetyFiveLineIsAnUnknownPlatform) {
    platform::SetWindowsVersion({1, 4, 10, 2222, PROCESSOR_ARCHITECTURE_INTEL, FALSE});
    EXPECT_EQ(driver.Load("C:\\Temp", &error, 1), 0);
    EXPECT_EQ(error, KMD_ERROR_UNKNOWN_PLATFORM);
}

}  // namespace
