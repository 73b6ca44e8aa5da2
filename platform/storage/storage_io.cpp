/*
 * Serves Windows-style storage requests from whichever Drives backend CurrentDrives returns.
 * ResolveStorageDevice, registered while globals are initialised, turns a device name into a
 * DriveDevice, which owns one opened Drive, or a VolumeDevice, which keeps only a mount point. The
 * pass-through handlers of DriveDevice copy the caller's packed records into locals, let the Drive
 * work directly in the data area of the output, and then write the records in front of it. The
 * functions at the end use the same backend, except the power query, which reaches the Drive
 * behind an open handle.
 */
#include "platform/storage/storage_io.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/kernel/last_error.h"
#include "platform/storage/drives.h"
#include "platform/storage/host_drives.h"
#include "platform/text/ascii_case.h"

namespace platform::storage {
namespace {

constexpr std::string_view DRIVE_PREFIX = "PHYSICALDRIVE";
constexpr std::string_view PORT_PREFIX = "SCSI";
constexpr uint32_t IDENTIFY_SIZE = 512;
constexpr uint8_t ATA_SMART = 0xB0;
constexpr uint8_t ATA_IDENTIFY = 0xEC;
constexpr char NVME_MINIPORT_SIGNATURE[] = "NvmeMini";
constexpr uint32_t NVME_STATUS_SHIFT = 17;
constexpr uint8_t NVME_GET_LOG_PAGE = 0x02;
constexpr uint8_t NVME_IDENTIFY = 0x06;
constexpr uint32_t NVME_HEALTH_LOG = 0x02;
constexpr uint32_t NVME_HEALTH_LOG_SIZE = 512;

// Built on first use, so it does not depend on the order in which globals are initialised.
HostDrives& HostMachineDrives() {
    static HostDrives drives;
    return drives;
}

// Not owned; null selects the host's own drives.
std::atomic<Drives*> g_drives{nullptr};

template <class Record>
bool ReadRecord(const void* in, uint32_t inLen, Record* record) {
    if (in == nullptr || inLen < sizeof(Record)) {
        return false;
    }
    // Copied rather than cast, because the caller's buffer need not be aligned for Record. Input
    // beyond the record is ignored here.
    std::memcpy(record, in, sizeof(Record));
    return true;
}

template <class Record>
int WriteRecord(const Record& record, void* out, uint32_t outLen, uint32_t* returned) {
    // The record is written whole or not at all.
    if (out == nullptr || outLen < sizeof(Record)) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, &record, sizeof(Record));
    *returned = sizeof(Record);
    return ERROR_SUCCESS;
}

// Accepts only a complete decimal number: "12" gives 12, while "", "1a", "+1" and a value too
// large for unsigned all fail. The end check is what rejects trailing characters, since from_chars
// stops at them without an error.
bool ParseNumber(std::string_view text, unsigned* number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// The requests a physical drive (or a SCSI port, which answers only the miniport) serves.
class DriveDevice final : public Device {
public:
    DriveDevice(std::unique_ptr<Drive> drive, bool port) : m_drive(std::move(drive)), m_port(port) {}

    // *returned starts at 0 and the handlers set it only when they succeed, so a failed request
    // reports no bytes.
    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override {
        *returned = 0;
        // Tested ahead of the switch, so a case added below stays closed to ports unless this line
        // changes too.
        if (m_port && code != IOCTL_SCSI_MINIPORT) {
            return ERROR_INVALID_FUNCTION;
        }
        switch (code) {
            case IOCTL_STORAGE_QUERY_PROPERTY:
                return QueryProperty(in, inLen, out, outLen, returned);
            case IOCTL_ATA_PASS_THROUGH:
                return AtaPassThrough(in, inLen, out, outLen, returned);
            case IOCTL_SCSI_PASS_THROUGH:
                return ScsiPassThrough(in, inLen, out, outLen, returned);
            case SMART_RCV_DRIVE_DATA:
                return SmartReceive(in, inLen, out, outLen, returned);
            case IOCTL_SCSI_MINIPORT:
                return Miniport(in, inLen, out, outLen, returned);
            case IOCTL_SCSI_GET_ADDRESS:
                return ScsiAddress(out, outLen, returned);
            case IOCTL_STORAGE_GET_DEVICE_NUMBER:
                return WriteRecord(STORAGE_DEVICE_NUMBER{FILE_DEVICE_DISK, m_drive->Number(), 0}, out, outLen,
                                   returned);
            case IOCTL_DISK_GET_DRIVE_GEOMETRY:
                return Geometry(out, outLen, returned);
            default:
                return ERROR_INVALID_FUNCTION;
        }
    }

    Drive& Target() { return *m_drive; }

private:
    int QueryProperty(const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned) {
        STORAGE_PROPERTY_QUERY query;
        if (!ReadRecord(in, inLen, &query) || query.QueryType != PropertyStandardQuery) {
            return ERROR_INVALID_PARAMETER;
        }
        if (query.PropertyId == StorageDeviceProperty) {
            // Zero-filled, so the vendor, product and serial offsets stay 0, which tells the
            // caller that the descriptor carries no such strings.
            STORAGE_DEVICE_DESCRIPTOR descriptor{};
            descriptor.Version = sizeof descriptor;
            descriptor.Size = sizeof descriptor;
            descriptor.RemovableMedia = m_drive->Removable() ? 1 : 0;
            descriptor.BusType = static_cast<DWORD>(m_drive->BusType());
            return WriteRecord(descriptor, out, outLen, returned);
        }
        if (query.PropertyId == StorageAdapterProtocolSpecificProperty) {
            return ProtocolQuery(in, inLen, out, outLen, returned);
        }
        return ERROR_NOT_SUPPORTED;
    }

    // An NVMe identify or log page; the data follows the protocol record at its offset.
    int ProtocolQuery(const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned) {
        // The protocol record begins where AdditionalParameters does, after the two 4-byte fields
        // of STORAGE_PROPERTY_QUERY. ProtocolDataOffset counts from this record, not from the
        // start of the buffer.
        constexpr uint32_t PROTOCOL_AT = 8;
        STORAGE_PROTOCOL_SPECIFIC_DATA protocol;
        // QueryProperty has already refused a null input, but it checked for only 12 bytes; this
        // request needs 48.
        if (inLen < PROTOCOL_AT + sizeof protocol) {
            return ERROR_INVALID_PARAMETER;
        }
        std::memcpy(&protocol, static_cast<const uint8_t*>(in) + PROTOCOL_AT, sizeof protocol);
        // Widened to 64 bits so that a huge offset or length cannot wrap around and pass the
        // outLen test. With offset 40 and length 512, the data starts at 48 and the output must
        // hold 560 bytes.
        const uint64_t dataAt = uint64_t{PROTOCOL_AT} + protocol.ProtocolDataOffset;
        if (protocol.ProtocolType != ProtocolTypeNvme || protocol.ProtocolDataOffset < sizeof protocol ||
            dataAt + protocol.ProtocolDataLength > outLen || out == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        // A log page is read in its own size; the rest of the caller's area stays zero.
        stNvmeCommand command;
        uint32_t length = protocol.ProtocolDataLength;
        if (protocol.DataType == NVMeDataTypeIdentify) {
            command = {NVME_IDENTIFY, protocol.ProtocolDataRequestSubValue,
                       protocol.ProtocolDataRequestValue};
        } else if (protocol.DataType == NVMeDataTypeLogPage &&
                   protocol.ProtocolDataRequestValue == NVME_HEALTH_LOG) {
            // The upper half of the third command value is the number of 4-byte words to read,
            // less one. A request for 4096 bytes is cut to 512, so it becomes 512 / 4 - 1 = 127
            // and the value is 0x007F0002.
            length = std::min(length, NVME_HEALTH_LOG_SIZE);
            command = {NVME_GET_LOG_PAGE, protocol.ProtocolDataRequestSubValue,
                       (length / 4 - 1) << 16 | protocol.ProtocolDataRequestValue};
        } else {
            return ERROR_NOT_SUPPORTED;
        }
        uint32_t status = 0;
        auto* data = static_cast<uint8_t*>(out) + dataAt;
        // in and out may be the same buffer: the protocol record is already copied, and dataAt is
        // at least 48, so clearing does not touch the request in front.
        std::memset(data, 0, protocol.ProtocolDataLength);
        // A status reported by the drive fails the request here, as this reply has no field that
        // passes it on; Miniport hands it to the caller instead.
        if (length == 0 || !m_drive->NvmeAdmin(NVME_PROTOCOL_QUERY, command, data, length, &status) ||
            status != 0) {
            return ERROR_GEN_FAILURE;
        }
        // The reply repeats the 48 request bytes ahead of the data. The returned count covers the
        // whole area asked for: 48 + 4096 = 4144, even when a health log filled only 512 of it.
        if (out != in) {
            std::memmove(out, in, std::min<uint64_t>(PROTOCOL_AT + sizeof protocol, outLen));
        }
        *returned = static_cast<uint32_t>(dataAt + protocol.ProtocolDataLength);
        return ERROR_SUCCESS;
    }

    int AtaPassThrough(const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned) {
        ATA_PASS_THROUGH_EX request;
        if (!ReadRecord(in, inLen, &request) || out == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        const uint64_t end = uint64_t{request.DataBufferOffset} + request.DataTransferLength;
        // A transfer must be flagged as data in, start behind the 40-byte request and end within
        // the output. The sum is 64 bits wide, so it cannot wrap.
        if (request.DataTransferLength > 0 && ((request.AtaFlags & ATA_FLAGS_DATA_IN) == 0 ||
                                               request.DataBufferOffset < sizeof request || end > outLen)) {
            return ERROR_INVALID_PARAMETER;
        }
        const uint8_t* file = request.CurrentTaskFile;
        // The order is features, sector count, three address registers, device, command, the same
        // as SmartReceive builds from IDEREGS. The eighth byte of the task file is not passed on.
        const stAtaTaskFile registers{file[0], file[1], file[2], file[3], file[4], file[5], file[6]};
        auto* data = static_cast<uint8_t*>(out) + request.DataBufferOffset;
        // A command without data gets a null buffer, whatever offset the request holds.
        if (!m_drive->AtaCommand(registers, request.DataTransferLength > 0 ? data : nullptr,
                                 request.DataTransferLength)) {
            return ERROR_IO_DEVICE;
        }
        // The caller gets its own request back, with the registers as it sent them.
        std::memcpy(out, &request, sizeof request);
        *returned = request.DataTransferLength > 0 ? static_cast<uint32_t>(end) : sizeof request;
        return ERROR_SUCCESS;
    }

    // Data in lands at the data offset of the output; data out is taken from the input.
    int ScsiPassThrough(const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned) {
        SCSI_PASS_THROUGH request;
        if (!ReadRecord(in, inLen, &request) || out == nullptr || request.CdbLength == 0 ||
            request.CdbLength > sizeof request.Cdb) {
            return ERROR_INVALID_PARAMETER;
        }
        const uint64_t end = uint64_t{request.DataBufferOffset} + request.DataTransferLength;
        // Any value other than SCSI_IOCTL_DATA_IN is handled as data out.
        const bool dataIn = request.DataIn == SCSI_IOCTL_DATA_IN;
        // The offset is checked even when no data moves, so the output has room for the 44-byte
        // request in every accepted case. Data out must also lie within the input. With offset 44
        // and length 36, end is 80.
        if (request.DataBufferOffset < sizeof request || end > outLen || (!dataIn && end > inLen)) {
            return ERROR_INVALID_PARAMETER;
        }
        auto* data = static_cast<uint8_t*>(out) + request.DataBufferOffset;
        // The drive is given one pointer, into the output, for both directions, so outgoing data
        // is first moved there. When in and out are the same buffer it is already in place.
        if (!dataIn && out != in) {
            std::memmove(data, static_cast<const uint8_t*>(in) + request.DataBufferOffset,
                         request.DataTransferLength);
        }
        if (!m_drive->ScsiCommand(request.Cdb, request.CdbLength, dataIn, data, request.DataTransferLength)) {
            return ERROR_IO_DEVICE;
        }
        std::memcpy(out, &request, sizeof request);
        *returned = static_cast<uint32_t>(end);
        return ERROR_SUCCESS;
    }

    int SmartReceive(const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned) {
        // Both structures end in a one-byte placeholder for the data. Without it the input is 32
        // bytes and the reply header 16, so the output must hold 16 + 512 = 528 bytes.
        constexpr uint32_t INPUT_SIZE = sizeof(SENDCMDINPARAMS) - 1;
        constexpr uint32_t HEADER_SIZE = sizeof(SENDCMDOUTPARAMS) - 1;
        SENDCMDINPARAMS request;
        if (in == nullptr || inLen < INPUT_SIZE || out == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        // Only the first 32 bytes are filled in; the trailing bBuffer byte stays unset and must
        // not be read.
        std::memcpy(&request, in, INPUT_SIZE);
        const IDEREGS& file = request.irDriveRegs;
        if ((file.bCommandReg != ATA_IDENTIFY && file.bCommandReg != ATA_SMART) ||
            request.cBufferSize != IDENTIFY_SIZE || outLen < HEADER_SIZE + IDENTIFY_SIZE) {
            return ERROR_INVALID_PARAMETER;
        }
        const stAtaTaskFile registers{file.bFeaturesReg, file.bSectorCountReg, file.bSectorNumberReg,
                                      file.bCylLowReg,   file.bCylHighReg,     file.bDriveHeadReg,
                                      file.bCommandReg};
        auto* reply = static_cast<uint8_t*>(out);
        if (!m_drive->DriveCommand(registers, reply + HEADER_SIZE, IDENTIFY_SIZE)) {
            return ERROR_IO_DEVICE;
        }
        const DWORD size = IDENTIFY_SIZE;
        // Written after the command, once the request has been copied, so the caller may pass one
        // buffer for both. Zeros in DriverStatus report no error, and cBufferSize is set to 512.
        std::memset(reply, 0, HEADER_SIZE);
        std::memcpy(reply, &size, sizeof size);
        *returned = HEADER_SIZE + IDENTIFY_SIZE;
        return ERROR_SUCCESS;
    }

    int Miniport(const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned) {
        SRB_IO_CONTROL header;
        NVME_PASS_THROUGH_IOCTL block;
        // The data follows both records: 28 + 124 = 152.
        constexpr uint32_t DATA_AT = sizeof header + sizeof block;
        if (in == nullptr || out == nullptr || inLen < DATA_AT) {
            return ERROR_INVALID_PARAMETER;
        }
        std::memcpy(&header, in, sizeof header);
        std::memcpy(&block, static_cast<const uint8_t*>(in) + sizeof header, sizeof block);
        // The signature fills its 8-byte field without a terminator, so it is compared by length.
        // Only reads from the device on queue 0, the admin queue, are accepted. A 4096-byte buffer
        // needs an output of 152 + 4096 = 4248 bytes.
        if (std::memcmp(header.Signature, NVME_MINIPORT_SIGNATURE, sizeof header.Signature) != 0 ||
            header.ControlCode != NVME_MINIPORT_PASS_THROUGH || block.Direction != NVME_FROM_DEV_TO_HOST ||
            block.QueueId != 0 || uint64_t{DATA_AT} + block.DataBufferLen > outLen) {
            return ERROR_INVALID_PARAMETER;
        }
        // Of the 16 command words only three go to the drive: the opcode in the low byte of word
        // 0, the namespace in word 1 and word 10. The others are dropped.
        const stNvmeCommand command{static_cast<uint8_t>(block.NVMeCmd[0]), block.NVMeCmd[1],
                                    block.NVMeCmd[10]};
        uint32_t status = 0;
        auto* reply = static_cast<uint8_t*>(out);
        if (!m_drive->NvmeAdmin(m_port ? NVME_MINIPORT_PORT : NVME_MINIPORT_DRIVE, command, reply + DATA_AT,
                                block.DataBufferLen, &status)) {
            return ERROR_IO_DEVICE;
        }
        // The status code sits above the phase bit in the last completion word, so status 2
        // becomes 0x00040000. The request still returns ERROR_SUCCESS, and the caller has to look
        // here to see that the command failed.
        block.CplEntry[3] = (status & 0xFF) << NVME_STATUS_SHIFT;
        if (out != in) {
            std::memcpy(reply, &header, sizeof header);
        }
        std::memcpy(reply + sizeof header, &block, sizeof block);
        *returned = DATA_AT + block.DataBufferLen;
        return ERROR_SUCCESS;
    }

    int ScsiAddress(void* out, uint32_t outLen, uint32_t* returned) {
        unsigned port = 0;
        // PortNumber is a single byte, so a port above 255 is refused rather than cut.
        if (!m_drive->ScsiPort(&port) || port > 0xFF) {
            return ERROR_NOT_SUPPORTED;
        }
        return WriteRecord(SCSI_ADDRESS{sizeof(SCSI_ADDRESS), static_cast<uint8_t>(port), 0, 0, 0}, out,
                           outLen, returned);
    }

    int Geometry(void* out, uint32_t outLen, uint32_t* returned) {
        uint64_t bytes = 0;
        uint32_t sectorSize = 0;
        // A sector size of 0 counts as not ready, which also keeps the division below from
        // failing.
        if (!m_drive->Capacity(&bytes, &sectorSize) || sectorSize == 0) {
            return ERROR_NOT_READY;
        }
        // One sector per track and cylinder, so that the capacity comes out exact.
        DISK_GEOMETRY geometry{};
        // A capacity of 1,000,000 bytes with 512-byte sectors gives 1953 cylinders; a partial
        // sector at the end is left out.
        geometry.Cylinders.QuadPart = static_cast<int64_t>(bytes / sectorSize);
        geometry.MediaType = m_drive->Removable() ? RemovableMedia : FixedMedia;
        geometry.TracksPerCylinder = 1;
        geometry.SectorsPerTrack = 1;
        geometry.BytesPerSector = sectorSize;
        return WriteRecord(geometry, out, outLen, returned);
    }

    // Never null: ResolveStorageDevice creates the device only after the drive has opened. The
    // handlers rely on this and do not check.
    std::unique_ptr<Drive> m_drive;
    const bool m_port;
};

// A mounted volume answers its device number, and that it is mounted while it is listed.
class VolumeDevice final : public Device {
public:
    explicit VolumeDevice(std::string mountPoint) : m_mountPoint(std::move(mountPoint)) {}

    int Ioctl(uint32_t code, const void*, uint32_t, void* out, uint32_t outLen, uint32_t* returned) override {
        *returned = 0;
        int drive = -1;
        // Looked up afresh on each request, so a volume unmounted after it was opened is reported
        // as such.
        const bool mounted = Find(&drive);
        switch (code) {
            case FSCTL_IS_VOLUME_MOUNTED:
                return mounted ? ERROR_SUCCESS : ERROR_NOT_READY;
            case IOCTL_STORAGE_GET_DEVICE_NUMBER:
                // A mount may be listed with a negative drive, which means there is no number to
                // give.
                if (!mounted || drive < 0) {
                    return ERROR_INVALID_FUNCTION;
                }
                // The partition is always 1, whereas a DriveDevice answers 0 for the whole drive.
                return WriteRecord(STORAGE_DEVICE_NUMBER{FILE_DEVICE_DISK, static_cast<DWORD>(drive), 1}, out,
                                   outLen, returned);
            default:
                return ERROR_INVALID_FUNCTION;
        }
    }

private:
    bool Find(int* drive) const {
        for (const stMount& mount : CurrentDrives().Mounts()) {
            if (mount.mountPoint == m_mountPoint) {
                *drive = mount.drive;
                return true;
            }
        }
        return false;
    }

    const std::string m_mountPoint;
};

// Drive and port names match in any letter case, as on Windows, but mount points are compared
// exactly, as paths on the host are case-sensitive. The result is null when the name has none of
// these forms or the drive does not open.
std::shared_ptr<Device> ResolveStorageDevice(std::string_view name) {
    const std::string upper = UpperAscii(name);
    const std::string_view text = upper;
    unsigned number = 0;
    if (text.starts_with(DRIVE_PREFIX) && ParseNumber(text.substr(DRIVE_PREFIX.size()), &number)) {
        std::unique_ptr<Drive> drive = CurrentDrives().OpenDrive(number);
        return drive != nullptr ? std::make_shared<DriveDevice>(std::move(drive), false) : nullptr;
    }
    // "scsi1:" leaves 6 - 4 - 1 = 1 character, the "1". The prefix and the colon together
    // guarantee at least 5 characters, so the subtraction cannot wrap; "SCSI:" leaves an empty
    // text, which ParseNumber refuses.
    if (text.starts_with(PORT_PREFIX) && text.ends_with(':') &&
        ParseNumber(text.substr(PORT_PREFIX.size(), text.size() - PORT_PREFIX.size() - 1), &number)) {
        std::unique_ptr<Drive> drive = CurrentDrives().OpenScsiPort(number);
        return drive != nullptr ? std::make_shared<DriveDevice>(std::move(drive), true) : nullptr;
    }
    if (name.starts_with('/')) {
        for (const stMount& mount : CurrentDrives().Mounts()) {
            if (mount.mountPoint == name) {
                return std::make_shared<VolumeDevice>(std::string(name));
            }
        }
    }
    return nullptr;
}

// The variable exists only so that the comma expression runs during static initialisation.
const bool g_resolverRegistered = (RegisterDeviceResolver(&ResolveStorageDevice), true);

}  // namespace

// The caller keeps ownership, and the object must outlive its use here; null goes back to the
// host's drives. A DriveDevice that is already open keeps its Drive, while a VolumeDevice asks the
// new backend from its next request on.
void UseDrives(Drives* drives) {
    g_drives.store(drives, std::memory_order_release);
}

Drives& CurrentDrives() {
    // Pairs with the release store in UseDrives, so a thread that sees the pointer also sees the
    // finished object.
    Drives* drives = g_drives.load(std::memory_order_acquire);
    return drives != nullptr ? *drives : HostMachineDrives();
}

}  // namespace platform::storage

BOOL GetDevicePowerState(HANDLE device, BOOL* on) {
    // The cast gives null for a volume or any other kind of device, so those handles are refused
    // as invalid.
    auto* drive = dynamic_cast<platform::storage::DriveDevice*>(platform::DeviceOf(device));
    if (drive == nullptr || on == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const platform::storage::PowerState state = drive->Target().Power();
    // *on is left untouched when the drive cannot tell its state.
    if (state == platform::storage::POWER_UNKNOWN) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    *on = state == platform::storage::POWER_ON ? TRUE : FALSE;
    return TRUE;
}

DWORD GetLogicalDriveStringsA(DWORD size, char* buffer) {
    std::string list;
    for (const platform::storage::stMount& mount : platform::storage::CurrentDrives().Mounts()) {
        list += mount.mountPoint;
        list.push_back('\0');
    }
    const auto length = static_cast<DWORD>(list.size());
    // Mounts "/" and "/home" make 2 + 6 = 8 characters, so a size of 9 is needed: 9 or more
    // returns 8, a smaller size returns 9 and writes nothing.
    if (buffer == nullptr || size < length + 1) {
        return length + 1;
    }
    std::memcpy(buffer, list.data(), list.size());
    buffer[length] = '\0';
    // An empty list returns 0, which callers could take for a failure; the cleared error tells
    // them otherwise.
    SetLastError(ERROR_SUCCESS);
    return length;
}

BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters) {
    platform::storage::stSpace space;
    if (root == nullptr || !platform::storage::CurrentDrives().FreeSpace(root, &space) ||
        space.blockSize == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Limited before the cast, which would otherwise wrap. With 4096-byte blocks, 20 TiB is
    // 5,368,709,120 clusters and is reported as 4,294,967,295.
    const auto clusters = [&](uint64_t bytes) {
        return static_cast<DWORD>(std::min<uint64_t>(bytes / space.blockSize, 0xFFFFFFFF));
    };
    *sectorsPerCluster = 1;
    *bytesPerSector = space.blockSize;
    *freeClusters = clusters(space.freeBytes);
    *totalClusters = clusters(space.totalBytes);
    return TRUE;
}
