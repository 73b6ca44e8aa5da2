/*
 * Drives a Windows-style service manager over a simulated machine and checks that starting and
 * stopping a kernel-driver service decides whether its device can be opened. The fixture builds a
 * Platform on a sim::Machine and then opens a manager handle, through which each fixture test
 * creates its services. A refused call shows as FALSE, null or INVALID_HANDLE_VALUE, and the
 * reason is read with GetLastError before another call can replace it. The plain tests at the end
 * look at what is left after the Platform is destroyed, at the size rules of GetComputerNameA and
 * at handles and paths that are no device.
 */
#include "platform/devices/service_manager.h"

#include <gtest/gtest.h>
#include <memory>

#include "platform/devices/device_io.h"
#include "platform/hw/sim/machine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/computer_name.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/platform.h"

namespace {

namespace sim = platform::hw::sim;

constexpr char DEVICE_PATH[] = "\\\\.\\vexo148";
// The driver answers this request with a 32-bit number, 328 in these tests, so the output buffer
// is passed as 4 bytes.
constexpr uint32_t VERSION_CODE = 0x9C402400;

class ServiceManagerTest : public ::testing::Test {
protected:
    // Returns null when the manager refuses. Otherwise the caller owns the handle and has to close
    // it, and has to delete the service as a separate step.
    SC_HANDLE CreateDriverService(const char16_t* name = u"vexo148") {
        return CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              u"C:\\Temp\\vexo148\\vexo148_x64.sys", nullptr, nullptr, nullptr, nullptr,
                              nullptr);
    }
    // The result of ControlService is ignored, so the status starts zeroed: if a failed call
    // leaves it alone, the state is 0, which equals neither SERVICE_STOPPED (1) nor
    // SERVICE_RUNNING (4).
    DWORD StateOf(SC_HANDLE service) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_INTERROGATE, &status);
        return status.dwCurrentState;
    }
    // The probe closes its handle at once, because an open device file would outlive a later stop.
    // On failure nothing runs after CreateFileA, so the caller can still read its last error.
    static bool DeviceOpens() {
        HANDLE device =
            CreateFileA(DEVICE_PATH, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(device);
        return true;
    }

    // Runs before the members are destroyed, so the manager handle is closed while the platform
    // still exists.
    void TearDown() override { CloseServiceHandle(manager); }

    // The order of these members matters: the platform needs the machine, and OpenSCManagerA has
    // to run once the platform is there. Destruction goes the other way round.
    sim::Machine pc;
    platform::Platform platform{pc};
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
};

TEST_F(ServiceManagerTest, StartingTheServiceMakesTheDeviceAppear) {
    EXPECT_FALSE(DeviceOpens());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SC_HANDLE service = CreateDriverService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(StateOf(service), SERVICE_STOPPED);
    EXPECT_FALSE(DeviceOpens()) << "installed, not started";
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(StateOf(service), SERVICE_RUNNING);
    EXPECT_TRUE(DeviceOpens());
    // A second start is refused, not counted, so the single stop below is enough to remove the
    // device.
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_FALSE(DeviceOpens());
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    EXPECT_EQ(OpenServiceA(manager, "vexo148", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceManagerTest, AnOpenDeviceFileOutlivesTheStop) {
    SC_HANDLE service = CreateDriverService();
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    HANDLE device =
        CreateFileA("\\\\.\\VEXO148", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << "device names ignore case";
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    uint32_t version = 0;
    DWORD returned = 0;
    // The handle was opened before the stop and still reaches the driver, which writes its 4-byte
    // answer.
    EXPECT_TRUE(DeviceIoControl(device, VERSION_CODE, nullptr, 0, &version, 4, &returned, nullptr));
    EXPECT_EQ(version, 328u);
    EXPECT_EQ(returned, 4u);
    // An unknown code gets the driver's ERROR_INVALID_FUNCTION. An invalid handle would give
    // ERROR_INVALID_HANDLE, so this also shows that the request arrived.
    EXPECT_FALSE(DeviceIoControl(device, 0x9C402454, nullptr, 0, &version, 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION) << "the driver's own answer";
    EXPECT_FALSE(DeviceIoControl(device, VERSION_CODE, nullptr, 0, &version, 4, &returned,
                                 reinterpret_cast<OVERLAPPED*>(&status)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "synchronous requests only";
    CloseHandle(device);
    DeleteService(service);
    CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, ARunningServiceMarkedForDeletionGoesWhenItStops) {
    SC_HANDLE service = CreateDriverService();
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    // Deleting a running service succeeds but only marks it. The name stays taken, so both a new
    // service of that name and a second delete are refused.
    ASSERT_TRUE(DeleteService(service));
    EXPECT_EQ(CreateDriverService(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_FALSE(DeleteService(service));
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The stop completes the deletion: even the handle that is still open can no longer query the
    // service.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    CloseServiceHandle(service);
    SC_HANDLE again = CreateDriverService();
    EXPECT_NE(again, nullptr);
    DeleteService(again);
    CloseServiceHandle(again);
}

TEST_F(ServiceManagerTest, CreatingTwiceSaysTheServiceExists) {
    SC_HANDLE service = CreateDriverService();
    ASSERT_NE(service, nullptr);
    // Service names are compared without regard to case, so the capitals collide with the first
    // service although it was never started.
    EXPECT_EQ(CreateDriverService(u"VEXO148"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    DeleteService(service);
    CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, StartFailsWithoutABuiltInDriverOrAReachableMachine) {
    // Only the name differs from the service that works; the binary path is the same. Creating it
    // succeeds, and the missing driver shows at the start.
    SC_HANDLE foreign = CreateDriverService(u"other");
    EXPECT_FALSE(StartServiceA(foreign, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    DeleteService(foreign);
    CloseServiceHandle(foreign);

    // The machine's error comes out of StartServiceA unchanged, while creating the service still
    // works. The failed start has to leave the service stopped and no device behind.
    pc.FailOpen(ERROR_ACCESS_DENIED);
    SC_HANDLE service = CreateDriverService();
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(StateOf(service), SERVICE_STOPPED);
    EXPECT_FALSE(DeviceOpens());
    DeleteService(service);
    CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, OnlyKernelDriversOnTheLocalMachine) {
    // The service type 0x10 stands where SERVICE_KERNEL_DRIVER is accepted.
    EXPECT_EQ(
        CreateServiceW(manager, u"svc", u"svc", SERVICE_ALL_ACCESS, 0x10, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, u"C:\\svc.exe", nullptr, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenSCManagerA("ANOTHER-PC-NAME", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof(name);
    ASSERT_TRUE(GetComputerNameA(name, &size));
    SC_HANDLE local = OpenSCManagerA(name, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_NE(local, nullptr);
    CloseServiceHandle(local);
}

TEST(PlatformTest, ForgetsItsServiceAndClockWhenItGoes) {
    sim::Machine pc;
    // Held by pointer so that the platform can be destroyed in mid-test while the machine and the
    // manager handle live on.
    auto chosen = std::make_unique<platform::Platform>(pc);
    // Compares addresses: the current clock has to be the machine's own object, not one that shows
    // the same time.
    EXPECT_EQ(&platform::CurrentClock(), &pc.MachineClock());
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceW(manager, u"vexo148", u"vexo148", SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       u"vexo148_x64.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    CloseServiceHandle(service);
    // The service is still running here, so destroying the platform has to take away the device,
    // the service entry and the clock without a stop or delete first.
    chosen.reset();
    EXPECT_NE(&platform::CurrentClock(), &pc.MachineClock());
    EXPECT_EQ(CreateFileA(DEVICE_PATH, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenServiceA(manager, "vexo148", SERVICE_ALL_ACCESS), nullptr);
    CloseServiceHandle(manager);
}

TEST(ComputerNameTest, TheBufferSizeRules) {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = 1;
    EXPECT_FALSE(GetComputerNameA(name, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // On failure the size includes the terminator, on success it does not: a 7-character name
    // gives 8 here and 7 below. The least possible need is 2, one character and the terminator.
    const DWORD needed = size;
    EXPECT_GE(needed, 2u);
    size = sizeof(name);
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_EQ(size + 1, needed);
    for (DWORD i = 0; i < size; ++i) {
        EXPECT_FALSE(name[i] >= 'a' && name[i] <= 'z') << "in capitals";
        EXPECT_NE(name[i], '.');
    }
}

TEST(DeviceIoTest, HandlesThatAreNoDeviceFiles) {
    uint32_t reply = 0;
    DWORD returned = 7;
    EXPECT_FALSE(
        DeviceIoControl(INVALID_HANDLE_VALUE, VERSION_CODE, nullptr, 0, &reply, 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A path without the device prefix is not opened, even when the file name contains the
    // driver's name.
    EXPECT_EQ(CreateFileA("C:\\Temp\\vexo148.sys", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

}  // namespace
