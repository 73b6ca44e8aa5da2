#include "platform/storage/host_drives.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/platform/hw/fake_system_tree.h"

namespace {

using platform::storage::HostDrives;
using platform::storage::stMount;

constexpr const char* AHCI_PORT = "devices/pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0";
constexpr const char* IDE_PORT = "devices/pci0000:00/0000:00:01.1/ata1/host0/target0:0:0/0:0:0:0";
constexpr const char* USB_PORT = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
constexpr const char* NVME_CONTROLLER = "devices/pci0000:00/0000:00:03.0/nvme/nvme0";
constexpr const char* VIRTUAL = "devices/virtual";

// A sysfs tree of block devices as the kernel lays it out: the device under its bus, links to
// it from the block class and from its device number, partitions inside their disks.
class HostDrivesTest : public ::testing::Test {
protected:
    void Block(const std::string& parent, const std::string& name, const std::string& numbers,
               const std::vector<std::string>& slaves = {}) {
        const bool partition = parent.find("/block/") != std::string::npos;
        const std::string device = "sys/" + parent + (partition ? "/" : "/block/") + name;
        tree.WriteText(device + "/removable", "0\n");
        for (const std::string& slave : slaves) {
            Link("sys/class/block/" + slave, device + "/slaves/" + slave);
        }
        Link(device, "sys/class/block/" + name);
        Link(device, "sys/dev/block/" + numbers);
        if (partition) {
            tree.WriteText(device + "/partition", "1\n");
        } else {
            Link(device, "sys/block/" + name);
        }
    }
    void Link(const std::string& target, const std::string& link) {
        std::filesystem::create_directories(std::filesystem::path(tree.PathOf(link)).parent_path());
        std::filesystem::create_directory_symlink(tree.PathOf(target), tree.PathOf(link));
    }

    FakeSystemTree tree;
};

TEST_F(HostDrivesTest, DrivesAreTheDisksByNameWithTheirBuses) {
    tree.WriteText("sys/class/ata_link/link3/sata_spd", "6.0 Gbps\n");
    tree.WriteText("sys/class/ata_link/link1/sata_spd", "<unknown>\n");
    Block(AHCI_PORT, "sda", "8:0");
    Block(IDE_PORT, "sdb", "8:16");
    Block(USB_PORT, "sdaa", "65:160");
    tree.WriteText("sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/idVendor", "152d\n");
    Block(NVME_CONTROLLER, "nvme0n1", "259:0");
    Block(VIRTUAL, "loop0", "7:0");
    Block(VIRTUAL, "dm-0", "253:0");
    Block(VIRTUAL, "md0", "9:0");
    Block(IDE_PORT, "sr0", "11:0");
    const HostDrives drives(tree.Paths());
    const std::vector<std::string> names = drives.DiskNames();
    EXPECT_EQ(names, (std::vector<std::string>{"sda", "sdb", "sdaa", "nvme0n1"}));
    struct stCase {
        const char* disk;
        int bus;
    };
    for (const stCase& test :
         {stCase{"sda", 11}, stCase{"sdb", 3}, stCase{"sdaa", 7}, stCase{"nvme0n1", 17}, stCase{"sdz", 0}}) {
        EXPECT_EQ(drives.DiskBusType(test.disk), test.bus) << test.disk;
    }
}

TEST_F(HostDrivesTest, VolumesAreMountedFileSystemRootsOnTheirDrives) {
    Block(AHCI_PORT, "sda", "8:0");
    Block(IDE_PORT, "sdb", "8:16");
    Block(std::string(AHCI_PORT) + "/block/sda", "sda2", "8:2");
    Block(std::string(AHCI_PORT) + "/block/sda", "sda3", "8:3");
    Block(std::string(IDE_PORT) + "/block/sdb", "sdb1", "8:17");
    Block(VIRTUAL, "dm-0", "253:0", {"sda3"});
    Block(VIRTUAL, "md0", "9:0", {"sda2", "sdb1"});
    tree.WriteText("proc/self/mountinfo",
                   "22 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
                   "23 22 0:5 / /proc rw - proc proc rw\n"
                   "24 22 253:0 / /home\\040dir rw - ext4 /dev/mapper/home rw\n"
                   "25 22 8:2 /var/lib /srv rw - ext4 /dev/sda2 rw\n"
                   "26 22 9:0 / /raid rw - ext4 /dev/md0 rw\n"
                   "27 22 8:16 / /data rw - ext4 /dev/sdb rw\n"
                   "28 22 8:16 / /data rw - ext4 /dev/sdb rw\n"
                   "29 22 8:99 / /gone rw - ext4 /dev/sdx rw\n");
    HostDrives drives(tree.Paths());
    const std::vector<stMount> mounts = drives.Mounts();
    ASSERT_EQ(mounts.size(), 4u);
    const std::vector<std::pair<std::string, int>> expected = {
        {"/", 0}, {"/home dir", 0}, {"/raid", -1}, {"/data", 1}};
    for (size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(mounts[i].mountPoint, expected[i].first);
        EXPECT_EQ(mounts[i].drive, expected[i].second) << mounts[i].mountPoint;
    }
}

TEST_F(HostDrivesTest, ADiskThatCannotBeOpenedIsNoDrive) {
    Block(AHCI_PORT, "sda", "8:0");
    HostDrives drives(tree.Paths());
    EXPECT_EQ(drives.OpenDrive(0), nullptr);
    EXPECT_EQ(drives.OpenDrive(1), nullptr);
    EXPECT_EQ(drives.OpenScsiPort(0), nullptr);
}

}  // namespace
