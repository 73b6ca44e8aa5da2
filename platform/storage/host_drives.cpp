/*
 * Turns the kernel's block devices into numbered drives and runs commands on them. A drive's
 * number is its index in the filtered, sorted list of disk names, and that list is read afresh by
 * OpenDrive and by Mounts, so numbers from two calls agree only while the set of disks stays the
 * same. OpenDrive gathers what sysfs tells about a disk and passes it with an open descriptor to a
 * HostDrive, which owns the descriptor and issues the ioctls. Mounts follows each mounted block
 * device back to a number in the same list.
 */
#include "platform/storage/host_drives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::storage {
namespace {

namespace fs = std::filesystem;

// Matched as prefixes, so "md" also covers md127. "zram" needs its own entry because "ram" does
// not match at its start.
constexpr const char* NOT_PHYSICAL[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
constexpr int BUS_SCSI = 1;
constexpr int BUS_ATA = 3;
constexpr int BUS_USB = 7;
constexpr int BUS_SATA = 11;
constexpr int BUS_SD = 12;
constexpr int BUS_MMC = 13;
constexpr int BUS_VIRTUAL = 14;
constexpr int BUS_NVME = 17;
// Bounds the recursion of DriveOfBlockDevice: depths 0 to 8 are looked at, depth 9 gives -1.
constexpr int MAX_NESTING = 8;

constexpr uint8_t ATA_16 = 0x85;
// The protocol field starts at bit 1 of CDB byte 1, hence the shift: 3 becomes 0x06 and 4 becomes
// 0x08.
constexpr uint8_t ATA_PROTOCOL_NON_DATA = 3 << 1;
constexpr uint8_t ATA_PROTOCOL_PIO_IN = 4 << 1;
// T_DIR in, BYT_BLOK, T_LENGTH in the sector count.
constexpr uint8_t ATA_TRANSFER_IN_SECTORS = 0x0E;
// Asks for the ATA registers back in the sense data even when the command succeeds; Power reads
// its answer from there.
constexpr uint8_t ATA_CHECK_CONDITION = 0x20;
constexpr uint8_t ATA_CHECK_POWER_MODE = 0xE5;
constexpr uint8_t ATA_SMART = 0xB0;
constexpr unsigned SG_TIMEOUT_MS = 6000;
constexpr unsigned NVME_TIMEOUT_MS = 2000;
// Header announces this size to the kernel, so every sense buffer handed to it must be at least
// this long.
constexpr size_t SENSE_SIZE = 32;
// The vendor command sets of USB bridges share their opcodes with other vendors' firmware
// and erase commands, so they go only to bridges of their own vendor.
struct stVendorCommandSet {
    uint8_t opcode;
    uint16_t usbVendor;
};
constexpr stVendorCommandSet VENDOR_COMMAND_SETS[] = {{0xDF, 0x152D}, {0x24, 0x04B4}};
constexpr size_t DRIVE_COMMAND_SIZE = 512;

// A file that cannot be read and an empty one both give an empty string, so callers treat a
// missing attribute as one without a value. Trailing newlines have to go because sysfs ends its
// values with one and callers compare with bare words such as "1" or "suspended".
std::string ReadTrimmed(const std::string& path) {
    std::string text;
    if (hw::host::ReadFileText(path, &text) != 0) {
        return {};
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool Physical(const std::string& name) {
    return std::none_of(std::begin(NOT_PHYSICAL), std::end(NOT_PHYSICAL),
                        [&](const char* prefix) { return name.starts_with(prefix); });
}

bool OctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// mountinfo writes space, tab, newline and backslash in octal.
std::string Unescape(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three octal digits after the backslash; anything else is copied as it stands.
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space, and the index then skips the three
        // digits.
        if (field[i] == '\\' && i + 3 < field.size() && OctalDigit(field[i + 1]) &&
            OctalDigit(field[i + 2]) && OctalDigit(field[i + 3])) {
            text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                             (field[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

// One open disk. Bus type, removability and USB vendor are fixed when it is opened; only the
// runtime power status is read again on each request.
class HostDrive final : public Drive {
public:
    HostDrive(int fd, unsigned number, int busType, bool removable, int usbVendor,
              std::string runtimeStatusPath)
        : m_fd(fd),
          m_number(number),
          m_busType(busType),
          m_removable(removable),
          m_usbVendor(usbVendor),
          m_runtimeStatusPath(std::move(runtimeStatusPath)) {}
    ~HostDrive() override { ::close(m_fd); }
    // Not copyable, since two owners would close the same descriptor twice, and by then its number
    // may belong to another file.
    HostDrive(const HostDrive&) = delete;
    HostDrive& operator=(const HostDrive&) = delete;

    int BusType() override { return m_busType; }
    bool Removable() override { return m_removable; }
    unsigned Number() override { return m_number; }

    bool AtaCommand(const stAtaTaskFile& registers, uint8_t* data, uint32_t length) override {
        // The block count has to fit the one-byte count register, so at most 255 * 512 = 130560
        // bytes pass. Length 0 passes too and makes this a command without data.
        if (length % DRIVE_COMMAND_SIZE != 0 || length / DRIVE_COMMAND_SIZE > 0xFF) {
            return false;
        }
        uint8_t cdb[16] = {ATA_16};
        cdb[1] = length > 0 ? ATA_PROTOCOL_PIO_IN : ATA_PROTOCOL_NON_DATA;
        cdb[2] = length > 0 ? ATA_TRANSFER_IN_SECTORS : 0;
        FillTaskFile(registers, cdb);
        // The transfer length is taken from the count register, so it is set from the buffer size,
        // whatever the caller put there. SMART keeps the caller's count, which then has to agree
        // with length itself.
        if (length > 0 && registers.command != ATA_SMART) {
            cdb[6] = static_cast<uint8_t>(length / DRIVE_COMMAND_SIZE);
        }
        uint8_t sense[SENSE_SIZE] = {};
        return Transfer(cdb, sizeof cdb, length > 0 ? SG_DXFER_FROM_DEV : SG_DXFER_NONE, data, length, sense);
    }

    bool DriveCommand(const stAtaTaskFile& registers, uint8_t* data, uint32_t length) override {
        if (length != DRIVE_COMMAND_SIZE) {
            return false;
        }
        // HDIO_DRIVE_CMD uses one buffer both ways: four argument bytes going in, the sector data
        // coming back behind them. The caller's buffer is written only after success.
        uint8_t arguments[4 + DRIVE_COMMAND_SIZE] = {};
        arguments[0] = registers.command;
        // For SMART the kernel reads this byte as the sector number, for other commands as the
        // sector count. The remaining LBA registers and the device register have no place in this
        // call and are not passed on.
        arguments[1] = registers.command == ATA_SMART ? registers.lbaLow : registers.sectorCount;
        arguments[2] = registers.features;
        arguments[3] = 1;
        if (::ioctl(m_fd, HDIO_DRIVE_CMD, arguments) != 0) {
            return false;
        }
        std::memcpy(data, arguments + 4, DRIVE_COMMAND_SIZE);
        return true;
    }

    bool ScsiCommand(const uint8_t* cdb, unsigned cdbLength, bool dataIn, uint8_t* data,
                     uint32_t length) override {
        for (const stVendorCommandSet& set : VENDOR_COMMAND_SETS) {
            // A disk behind no USB bridge has vendor -1, which equals no entry, so both opcodes
            // are refused there. Opcodes outside the table pass regardless of vendor.
            if (cdbLength > 0 && cdb[0] == set.opcode && m_usbVendor != set.usbVendor) {
                return false;
            }
        }
        uint8_t sense[SENSE_SIZE] = {};
        return Transfer(cdb, cdbLength,
                        length == 0 ? SG_DXFER_NONE
                        : dataIn    ? SG_DXFER_FROM_DEV
                                    : SG_DXFER_TO_DEV,
                        data, length, sense);
    }

    // True means that the controller completed the command, not that it succeeded: callers must
    // also look at status, which stays unwritten when this returns false.
    bool NvmeAdmin(NvmePath path, const stNvmeCommand& command, uint8_t* data, uint32_t length,
                   uint32_t* status) override {
        if (path != NVME_PROTOCOL_QUERY || m_busType != BUS_NVME) {
            return false;
        }
        nvme_admin_cmd request{};
        request.opcode = command.opcode;
        request.nsid = command.namespaceId;
        request.addr = reinterpret_cast<uintptr_t>(data);
        request.data_len = length;
        request.cdw10 = command.cdw10;
        request.timeout_ms = NVME_TIMEOUT_MS;
        const int result = ::ioctl(m_fd, NVME_IOCTL_ADMIN_CMD, &request);
        // A negative result is a failed system call; a positive one is the NVMe status of a
        // completed command and goes to the caller.
        if (result < 0) {
            return false;
        }
        *status = static_cast<uint32_t>(result);
        return true;
    }

    bool ScsiPort(unsigned*) override { return false; }

    bool Capacity(uint64_t* bytes, uint32_t* sectorSize) override {
        uint64_t size = 0;
        int logical = 0;
        // Both queries must succeed before either output is written, so a failure leaves the
        // caller's values alone.
        if (::ioctl(m_fd, BLKGETSIZE64, &size) != 0 || ::ioctl(m_fd, BLKSSZGET, &logical) != 0 ||
            logical <= 0) {
            return false;
        }
        *bytes = size;
        *sectorSize = static_cast<uint32_t>(logical);
        return true;
    }

    PowerState Power() override {
        // Asked first because reading sysfs sends the drive no command. A suspended device is
        // reported without being touched.
        if (ReadTrimmed(m_runtimeStatusPath) == "suspended") {
            return POWER_SPUN_DOWN;
        }
        if (m_busType != BUS_ATA && m_busType != BUS_SATA) {
            return POWER_UNKNOWN;
        }
        uint8_t cdb[16] = {ATA_16, ATA_PROTOCOL_NON_DATA, ATA_CHECK_CONDITION};
        cdb[14] = ATA_CHECK_POWER_MODE;
        uint8_t sense[SENSE_SIZE] = {};
        // Goes to SG_IO directly instead of through Transfer: with the check condition bit set, a
        // successful command also ends in CHECK CONDITION, which Transfer would count as failure.
        // Only the ioctl and the transport are checked here.
        sg_io_hdr_t header = Header(cdb, sizeof cdb, SG_DXFER_NONE, nullptr, 0, sense);
        if (::ioctl(m_fd, SG_IO, &header) != 0 || header.host_status != 0) {
            return POWER_UNKNOWN;
        }
        // The sector count comes back in the ATA status return: descriptor sense carries it
        // at byte 5 of descriptor 9, fixed sense in the information field's last byte.
        int count = -1;
        // The first descriptor begins at byte 8, so its byte 5 is sense[13]. The buffer starts
        // zeroed; if no sense data arrives, neither format matches and count stays -1.
        if (sense[0] == 0x72 && sense[8] == 0x09) {
            count = sense[8 + 5];
        } else if (sense[0] == 0x70) {
            count = sense[6];
        }
        if (count < 0) {
            return POWER_UNKNOWN;
        }
        // Count 0 means standby. Any other value, such as 0xFF for active or idle, is reported as
        // on.
        return count == 0 ? POWER_SPUN_DOWN : POWER_ON;
    }

private:
    // Fills only the low byte of each register. The bytes between them (3, 5, 7, 9 and 11) hold
    // the high halves for 48-bit commands and stay as the caller initialised them, that is zero.
    static void FillTaskFile(const stAtaTaskFile& registers, uint8_t* cdb) {
        cdb[4] = registers.features;
        cdb[6] = registers.sectorCount;
        cdb[8] = registers.lbaLow;
        cdb[10] = registers.lbaMid;
        cdb[12] = registers.lbaHigh;
        cdb[13] = registers.device;
        cdb[14] = registers.command;
    }

    // The header stores the pointers without copying, so command, data and sense buffers must live
    // until the ioctl returns. The cast is needed because the kernel structure declares the
    // command pointer non-const.
    static sg_io_hdr_t Header(const uint8_t* cdb, unsigned cdbLength, int direction, uint8_t* data,
                              uint32_t length, uint8_t* sense) {
        sg_io_hdr_t header{};
        header.interface_id = 'S';
        header.dxfer_direction = direction;
        header.cmd_len = static_cast<unsigned char>(cdbLength);
        header.mx_sb_len = SENSE_SIZE;
        header.dxfer_len = length;
        header.dxferp = data;
        header.cmdp = const_cast<uint8_t*>(cdb);
        header.sbp = sense;
        header.timeout = SG_TIMEOUT_MS;
        return header;
    }

    // A completed ioctl is not a completed command: the status, the transport and the length
    // all have to say so.
    bool Transfer(const uint8_t* cdb, unsigned cdbLength, int direction, uint8_t* data, uint32_t length,
                  uint8_t* sense) {
        sg_io_hdr_t header = Header(cdb, cdbLength, direction, data, length, sense);
        // A residue counts as failure: if 512 bytes were asked for and 500 came, resid is 12 and
        // the result is false, although the buffer may already hold the partial data.
        return ::ioctl(m_fd, SG_IO, &header) == 0 && header.status == 0 && header.host_status == 0 &&
               header.driver_status == 0 && header.resid == 0;
    }

    const int m_fd;
    const unsigned m_number;
    const int m_busType;
    const bool m_removable;
    const int m_usbVendor;
    const std::string m_runtimeStatusPath;
};

}  // namespace

std::vector<std::string> HostDrives::DiskNames() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code overload, a directory that cannot be opened yields an empty range and so
    // an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_paths.sysfs + "/block", error)) {
        const std::string name = entry.path().filename().string();
        if (Physical(name)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified, so the numbering rests entirely on this sort. sdb, vda, sdaa
    // and nvme0n1 become drives 0 to 3 in that order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

int HostDrives::DiskBusType(const std::string& disk) const {
    std::error_code error;
    // Resolves the link in the block class to the real device path, whose components name the
    // buses on the way to the disk.
    const std::string path = fs::canonical(m_paths.sysfs + "/block/" + disk, error).string();
    if (error) {
        return 0;
    }
    if (disk.starts_with("nvme")) {
        return BUS_NVME;
    }
    // Must come before the SCSI test at the end: USB storage is driven through the SCSI layer, so
    // its path contains a "/target" component as well.
    if (path.find("/usb") != std::string::npos) {
        return BUS_USB;
    }
    if (disk.starts_with("mmcblk")) {
        return ReadTrimmed(m_paths.sysfs + "/block/" + disk + "/device/type") == "MMC" ? BUS_MMC : BUS_SD;
    }
    if (path.find("/virtio") != std::string::npos && disk.starts_with("vd")) {
        return BUS_VIRTUAL;
    }
    const size_t ata = path.find("/ata");
    if (ata != std::string::npos) {
        // In ".../ata3/host2/..." the port is what follows "/ata" up to the next slash, here "3",
        // which leads to link3 in the ata_link class.
        const size_t end = path.find('/', ata + 1);
        const std::string port = path.substr(ata + 4, end - ata - 4);
        const std::string speed = ReadTrimmed(m_paths.sysfs + "/class/ata_link/link" + port + "/sata_spd");
        // Without a negotiated SATA speed the disk counts as plain ATA. This too has to precede
        // the "/target" test, because ATA disks also appear as SCSI targets.
        return speed.empty() || speed == "<unknown>" ? BUS_ATA : BUS_SATA;
    }
    return path.find("/target") != std::string::npos ? BUS_SCSI : 0;
}

int HostDrives::DiskUsbVendor(const std::string& disk) const {
    std::error_code error;
    // Climbs from the disk towards the sysfs root and stops at the first directory with an
    // idVendor. That is the nearest USB device, so a hub further up is not mistaken for the
    // bridge.
    for (fs::path path = fs::canonical(m_paths.sysfs + "/block/" + disk, error);
         !error && path.string().size() > m_paths.sysfs.size(); path = path.parent_path()) {
        const std::string vendor = ReadTrimmed((path / "idVendor").string());
        if (!vendor.empty()) {
            // The attribute is hexadecimal without a prefix: "152d" becomes 0x152D.
            return static_cast<int>(std::strtol(vendor.c_str(), nullptr, 16));
        }
    }
    return -1;
}

int HostDrives::DriveOfBlockDevice(const std::string& name, const std::vector<std::string>& disks,
                                   int depth) const {
    std::error_code error;
    const fs::path device = fs::canonical(m_paths.sysfs + "/class/block/" + name, error);
    if (error || depth > MAX_NESTING) {
        return -1;
    }
    // A partition's directory lies inside that of its disk, so sda2 is looked up as sda. Whole
    // devices are looked up by their own name.
    const std::string disk =
        fs::exists(device / "partition", error) ? device.parent_path().filename().string() : name;
    const auto found = std::find(disks.begin(), disks.end(), disk);
    if (found != disks.end()) {
        return static_cast<int>(found - disks.begin());
    }
    // A set, so that several parts on one drive count once: {0, 0} gives 0, while {0, 1} gives -1.
    // An unresolved part adds -1 and spoils the result in the same way, and a device without parts
    // also gives -1.
    std::set<int> drives;
    for (const fs::directory_entry& slave : fs::directory_iterator(device / "slaves", error)) {
        drives.insert(DriveOfBlockDevice(slave.path().filename().string(), disks, depth + 1));
    }
    return drives.size() == 1 ? *drives.begin() : -1;
}

std::unique_ptr<Drive> HostDrives::OpenDrive(unsigned number) {
    const std::vector<std::string> disks = DiskNames();
    if (number >= disks.size()) {
        return nullptr;
    }
    const std::string& disk = disks[number];
    // The descriptor is closed on exec, so child programs do not inherit access to the raw disk.
    const int fd = ::open((m_paths.dev + "/" + disk).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    const std::string block = m_paths.sysfs + "/block/" + disk;
    return std::make_unique<HostDrive>(fd, number, DiskBusType(disk),
                                       ReadTrimmed(block + "/removable") == "1", DiskUsbVendor(disk),
                                       block + "/device/power/runtime_status");
}

// Goes with HostDrive::ScsiPort, which reports no port for any drive.
std::unique_ptr<Drive> HostDrives::OpenScsiPort(unsigned) {
    return nullptr;
}

std::vector<stMount> HostDrives::Mounts() {
    std::string text;
    if (hw::host::ReadFileText(m_paths.procfs + "/self/mountinfo", &text) != 0) {
        return {};
    }
    const std::vector<std::string> disks = DiskNames();
    std::vector<stMount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint;
        // A line such as "36 25 8:2 / /home ..." gives device 8:2, root "/" and mount point
        // "/home". A root other than "/" is a bind mount or subvolume, and major number 0 marks
        // file systems without a block device of their own, such as proc and tmpfs.
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint) || root != "/" ||
            numbers.starts_with("0:")) {
            continue;
        }
        std::string name;
        std::error_code error;
        name = fs::canonical(m_paths.sysfs + "/dev/block/" + numbers, error).filename().string();
        if (error) {
            continue;
        }
        // Decoded only after the split: the escapes are what keeps a path with spaces in one
        // field.
        mountPoint = Unescape(mountPoint);
        if (std::none_of(mounts.begin(), mounts.end(),
                         [&](const stMount& mount) { return mount.mountPoint == mountPoint; })) {
            // A volume that cannot be tied to exactly one drive is still listed, with drive -1.
            mounts.push_back({mountPoint, DriveOfBlockDevice(name, disks)});
        }
    }
    return mounts;
}

bool HostDrives::FreeSpace(const std::string& mountPoint, stSpace* space) {
    struct statvfs status {};
    if (::statvfs(mountPoint.c_str(), &status) != 0 || status.f_frsize == 0) {
        return false;
    }
    space->blockSize = static_cast<uint32_t>(status.f_frsize);
    // Block counts are in units of f_frsize, not f_bsize. Widening before the multiplication keeps
    // large volumes from overflowing where the native types are 32 bits wide.
    space->totalBytes = static_cast<uint64_t>(status.f_blocks) * status.f_frsize;
    // f_bfree includes blocks reserved for the superuser, so this can exceed what an ordinary user
    // may write.
    space->freeBytes = static_cast<uint64_t>(status.f_bfree) * status.f_frsize;
    return true;
}

}  // namespace platform::storage
