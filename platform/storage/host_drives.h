#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/hw/host/system_files.h"
#include "platform/storage/drives.h"

namespace platform::storage {

// The real machine's drives, through the kernel's block devices:
// - the physical drives are the disks of the block class, by name (shorter names first, so
//   that sdz comes before sdaa); loop, RAM, device-mapper, software-RAID, optical and floppy
//   devices are none;
// - the bus type comes from where the disk sits in the device tree, removability from the
//   block class;
// - ATA commands go through SG_IO as ATA PASS-THROUGH(16), drive commands through
//   HDIO_DRIVE_CMD, SCSI commands through SG_IO, NVMe admin commands through
//   NVME_IOCTL_ADMIN_CMD (only as the storage-protocol query: Linux has no NVMe miniport);
//   a USB bridge's vendor command set goes only to a bridge of that vendor;
// - the power state is the runtime power state, or for an ATA drive CHECK POWER MODE,
//   which answers without spinning the drive up;
// - volumes are the mountinfo entries of block devices that mount a file system's root; a
//   volume on a device-mapper or RAID device lives on the one drive under all its parts;
// - free space from statvfs.
// Every device is opened read-only and without blocking.
class HostDrives final : public Drives {
public:
    explicit HostDrives(hw::host::stSystemPaths paths = {}) : m_paths(std::move(paths)) {}

    std::unique_ptr<Drive> OpenDrive(unsigned number) override;
    std::unique_ptr<Drive> OpenScsiPort(unsigned port) override;
    std::vector<stMount> Mounts() override;
    bool FreeSpace(const std::string& mountPoint, stSpace* space) override;

    // The disks that count as physical drives, in their numbering.
    std::vector<std::string> DiskNames() const;
    // The Windows bus type of the disk, 0 when unknown.
    int DiskBusType(const std::string& disk) const;
    // The USB vendor of the bridge the disk sits behind, -1 when it sits behind none.
    int DiskUsbVendor(const std::string& disk) const;
    // The number of the drive the block device (by its sysfs name) lives on, or -1.
    int DriveOfBlockDevice(const std::string& name, const std::vector<std::string>& disks,
                           int depth = 0) const;

private:
    const hw::host::stSystemPaths m_paths;
};

}  // namespace platform::storage
