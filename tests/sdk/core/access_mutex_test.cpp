#include "sdk/core/access_mutex.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/windows_version.h"
#include "sdk/core/orviksdk.h"

namespace {

constexpr DWORD OPEN_ACCESS = SYNCHRONIZE | READ_CONTROL | MUTEX_MODIFY_STATE;

class AccessMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
    }
    void TearDown() override {
        ORVIKSDK::DeleteInstance();
        platform::SetWindowsVersion({});
    }

    // 1 when a mutex of exactly this full name exists.
    static int Exists(const std::string& fullName) {
        HANDLE opened = OpenMutexA(OPEN_ACCESS, FALSE, fullName.c_str());
        if (opened == nullptr) {
            return 0;
        }
        CloseHandle(opened);
        return 1;
    }

    ORVIKSDK* sdk = nullptr;
};

TEST_F(AccessMutexTest, EveryIdMakesTheMutexOtherToolsKnow) {
    struct Named {
        int id;
        const char* name;
    };
    const Named names[] = {
        {1, "Access_ISABUS.HTP.Method"},
        {2, "Access_SMBUS.HTP.Method"},
        {3, "Access_PCI"},
        {4, "Access_EC"},
        {5, "Access_MUX"},
        {6, "Access_APIC_Clk_Measure"},
        {7, "Access_I2C"},
        {8, "Access_USB_Sensors"},
        {16, "Access_Intel_OC_Mailbox"},
        {17, "Access_ABIT_UGURU"},
        {18, "AC2005_MUTEX"},
        {19, "Access_NV_I2C"},
        {20, "Access_ATI_I2C"},
        {21, "Access_Apple_SMC"},
        {22, "Access_Asus_eeePC"},
        {23, "Asus_ROG"},
        {24, "Access_Compal_EC"},
        {25, "Access_Gigabyte_ODIN"},
        {26, "Access_NVIDIA_SMI"},
        {27, "Access_Thinkpad_EC"},
        {28, "Access_Fujitsu_EC"},
        {29, "CorsairLinkReadWriteGuardMutex"},
    };
    for (const Named& named : names) {
        SCOPED_TRACE(named.name);
        EXPECT_EQ(sdk->FindAccessMutex(named.id), nullptr);
        HANDLE handle = sdk->CreateAccessMutex(named.id);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(sdk->FindAccessMutex(named.id), handle);
        EXPECT_EQ(Exists(std::string("Global\\") + named.name), 1);
    }
    EXPECT_EQ(sdk->accessMutexes->GetCount(), static_cast<int>(std::size(names)));
}

TEST_F(AccessMutexTest, IdsWithoutANameMakeNothing) {
    for (int id : {0, 9, 15, 30, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(sdk->CreateAccessMutex(id), nullptr);
        EXPECT_EQ(sdk->FindAccessMutex(id), nullptr);
    }
    EXPECT_EQ(sdk->accessMutexes->GetCount(), 0);
}

TEST_F(AccessMutexTest, GlobalPrefixFollowsTheWindowsVersion) {
    struct Version {
        DWORD platformId;
        DWORD major;
        DWORD minor;
        const char* prefix;
    };
    const Version versions[] = {
        {VER_PLATFORM_WIN32_NT, 4, 0, ""},         {VER_PLATFORM_WIN32_NT, 5, 0, ""},
        {VER_PLATFORM_WIN32_NT, 5, 1, "Global\\"}, {VER_PLATFORM_WIN32_NT, 6, 2, "Global\\"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, ""},
    };
    for (const Version& version : versions) {
        SCOPED_TRACE(testing::Message()
                     << version.platformId << " " << version.major << "." << version.minor);
        platform::SetWindowsVersion({version.platformId, version.major, version.minor});
        std::string name = "CalvanexPrefixTest" + std::to_string(getpid()) + "_" +
                           std::to_string(version.platformId) + std::to_string(version.major) +
                           std::to_string(version.minor);
        HANDLE handle = ORVIKSDK::CreateNamedMutex(0, name.c_str());
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Exists(version.prefix + name), 1);
        EXPECT_EQ(Exists(*version.prefix == 0 ? "Global\\" + name : name), 0);
        CloseHandle(handle);
    }
    platform::SetWindowsVersion({VER_PLATFORM_WIN32s, 3, 1});
    EXPECT_EQ(ORVIKSDK::CreateNamedMutex(0, "CalvanexPrefixTest"), nullptr);
    EXPECT_EQ(sdk->CreateAccessMutex(ACCESS_MUTEX_SMBUS), nullptr);
    EXPECT_EQ(sdk->accessMutexes->GetCount(), 0);
}

TEST_F(AccessMutexTest, MutexThatAnotherProcessMadeIsOpenedWithAlreadyExists) {
    std::string name = "CalvanexOpenTest" + std::to_string(getpid());
    int made[2];
    int done[2];
    ASSERT_EQ(pipe(made), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        HANDLE handle = ORVIKSDK::CreateNamedMutex(0, name.c_str());
        char byte = handle != nullptr && GetLastError() == 0 ? 1 : 0;
        (void)!write(made[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(made[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1) << "the child made it afresh";
    SetLastError(0);
    HANDLE handle = ORVIKSDK::CreateNamedMutex(0, name.c_str());
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    (void)!write(done[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, 0);
    CloseHandle(handle);
}

}  // namespace
