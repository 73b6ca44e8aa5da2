#include "platform/storage/storage_io.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/storage/simulated_drives.h"

namespace {

using platform::storage::SimulatedDrives;
using platform::storage::stSimulatedDrive;

// The storage device files over simulated drives.
class StorageIoTest : public ::testing::Test {
protected:
    void SetUp() override { platform::storage::UseDrives(&drives); }
    void TearDown() override { platform::storage::UseDrives(nullptr); }

    static HANDLE Open(const char* name) {
        return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }

    // An IDENTIFY DEVICE through ATA pass-through, its data at the offset.
    static std::vector<uint8_t> IdentifyRequest(uint32_t offset, uint32_t length, uint32_t bufferSize) {
        std::vector<uint8_t> buffer(bufferSize);
        ATA_PASS_THROUGH_EX request{};
        request.Length = sizeof request;
        request.AtaFlags = ATA_FLAGS_DATA_IN;
        request.DataTransferLength = length;
        request.DataBufferOffset = offset;
        request.CurrentTaskFile[6] = 0xEC;
        std::memcpy(buffer.data(), &request, sizeof request);
        return buffer;
    }

    SimulatedDrives drives;
};

TEST_F(StorageIoTest, DrivesPortsAndVolumesOpenByTheirNames) {
    stSimulatedDrive drive;
    drive.scsiPort = 3;
    drives.AddDrive(drive);
    drives.AddMount({"/home", 0, 1 << 20, 1 << 19});
    for (const char* name :
         {"\\\\.\\PhysicalDrive0", "\\\\.\\physicaldrive0", "\\\\.\\SCSI3:", "\\\\.\\/home"}) {
        HANDLE file = Open(name);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
        CloseHandle(file);
    }
    for (const char* name : {"\\\\.\\PhysicalDrive1", "\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDrive0x",
                             "\\\\.\\SCSI3", "\\\\.\\SCSI2:", "\\\\.\\/srv"}) {
        EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE) << name;
    }
}

TEST_F(StorageIoTest, PassThroughRecordsThatDoNotFitAreRefused) {
    stSimulatedDrive drive;
    drive.identify.assign(512, 0x41);
    drives.AddDrive(drive);
    HANDLE file = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct stCase {
        const char* why;
        uint32_t offset;
        uint32_t length;
        uint32_t bufferSize;
        BOOL result;
    };
    for (const stCase& test :
         {stCase{"fits", 44, 512, 556, TRUE}, stCase{"ends past the buffer", 48, 512, 556, FALSE},
          stCase{"data inside the record", 8, 512, 556, FALSE}}) {
        std::vector<uint8_t> buffer = IdentifyRequest(test.offset, test.length, test.bufferSize);
        DWORD returned = 0;
        EXPECT_EQ(DeviceIoControl(file, IOCTL_ATA_PASS_THROUGH, buffer.data(), test.bufferSize, buffer.data(),
                                  test.bufferSize, &returned, nullptr),
                  test.result)
            << test.why;
        if (test.result) {
            EXPECT_EQ(returned, test.offset + test.length) << test.why;
            EXPECT_EQ(buffer[test.offset], 0x41) << test.why;
        }
    }
    CloseHandle(file);
}

TEST_F(StorageIoTest, AVanishedDriveFailsItsOpenHandle) {
    stSimulatedDrive drive;
    drive.identify.assign(512, 0x41);
    drives.AddDrive(drive);
    HANDLE file = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    drives.RemoveDrive(0);
    BOOL on = TRUE;
    EXPECT_EQ(GetDevicePowerState(file, &on), FALSE);
    DWORD returned = 0;
    std::vector<uint8_t> buffer = IdentifyRequest(44, 512, 556);
    EXPECT_EQ(DeviceIoControl(file, IOCTL_ATA_PASS_THROUGH, buffer.data(), 556, buffer.data(), 556, &returned,
                              nullptr),
              FALSE);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    CloseHandle(file);
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);
}

TEST_F(StorageIoTest, VolumeRootsAndTheirSpace) {
    drives.AddMount({"/", 0, 8ull << 40, 2ull << 40, 1024});
    drives.AddMount({"/home", 0, 0, 0, 4096, true});
    EXPECT_EQ(GetLogicalDriveStringsA(0, nullptr), 9u);
    char roots[9];
    EXPECT_EQ(GetLogicalDriveStringsA(sizeof roots, roots), 8u);
    EXPECT_EQ(std::string(roots, 8), std::string("/\0/home\0", 8));
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    ASSERT_EQ(GetDiskFreeSpaceA("/", &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters),
              TRUE);
    EXPECT_EQ(bytesPerSector, 1024u);
    EXPECT_EQ(totalClusters, 0xFFFFFFFFu) << "more clusters than 32 bits hold";
    EXPECT_EQ(freeClusters, 2u << 30);
    EXPECT_EQ(GetDiskFreeSpaceA("/home", &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters),
              FALSE);
}

}  // namespace
