#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::storage {

// The ATA registers of one command, as a pass-through carries them.
struct stAtaTaskFile {
    uint8_t features = 0;
    uint8_t sectorCount = 0;
    uint8_t lbaLow = 0;
    uint8_t lbaMid = 0;
    uint8_t lbaHigh = 0;
    uint8_t device = 0;
    uint8_t command = 0;
};

// One NVMe admin command: opcode, namespace and command dwords 10 and up.
struct stNvmeCommand {
    uint8_t opcode = 0;
    uint32_t namespaceId = 0;
    uint32_t cdw10 = 0;
};

// The ways an NVMe admin command reaches a drive: a storage-protocol query on the drive,
// the vendor miniport through the drive's handle, or the miniport through its SCSI port.
enum NvmePath {
    NVME_PROTOCOL_QUERY,
    NVME_MINIPORT_DRIVE,
    NVME_MINIPORT_PORT,
};

// Power states as GetDevicePowerState tells them.
enum PowerState {
    POWER_UNKNOWN,
    POWER_ON,
    POWER_SPUN_DOWN,
};

// One opened physical drive. Every command answers false when the drive refused it, did not
// answer in full or is gone; a reply buffer is then not to be read.
class Drive {
public:
    virtual ~Drive() = default;

    // The Windows storage bus type, 0 when unknown.
    virtual int BusType() = 0;
    virtual bool Removable() = 0;
    // The drive's number among the machine's physical drives.
    virtual unsigned Number() = 0;

    // ATA PASS-THROUGH with PIO data in of length bytes (none when 0).
    virtual bool AtaCommand(const stAtaTaskFile& registers, uint8_t* data, uint32_t length) = 0;
    // The disk driver's own drive command (IDENTIFY or SMART), 512 bytes in.
    virtual bool DriveCommand(const stAtaTaskFile& registers, uint8_t* data, uint32_t length) = 0;
    // A SCSI command with data in or out of exactly length bytes: false on a CHECK CONDITION,
    // a transport error or a shorter transfer.
    virtual bool ScsiCommand(const uint8_t* cdb, unsigned cdbLength, bool dataIn, uint8_t* data,
                             uint32_t length) = 0;
    // An NVMe admin command with data in; status receives the completion's status field.
    virtual bool NvmeAdmin(NvmePath path, const stNvmeCommand& command, uint8_t* data, uint32_t length,
                           uint32_t* status) = 0;
    // The SCSI port the drive sits on.
    virtual bool ScsiPort(unsigned* port) = 0;
    virtual bool Capacity(uint64_t* bytes, uint32_t* sectorSize) = 0;
    // Read without waking a drive that is spun down.
    virtual PowerState Power() = 0;
};

// One mounted file system: its mount point and the number of the physical drive it lives
// on, -1 when it lives on none or on several.
struct stMount {
    std::string mountPoint;
    int drive = -1;
};

struct stSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint32_t blockSize = 0;
};

// The physical drives and mounted volumes of one machine. Thread-safe.
class Drives {
public:
    virtual ~Drives() = default;

    // Null when there is no such drive.
    virtual std::unique_ptr<Drive> OpenDrive(unsigned number) = 0;
    // The first drive on the SCSI port, answering the port's requests; null when none.
    virtual std::unique_ptr<Drive> OpenScsiPort(unsigned port) = 0;
    // The mounted file systems on block devices, in the order they were mounted.
    virtual std::vector<stMount> Mounts() = 0;
    virtual bool FreeSpace(const std::string& mountPoint, stSpace* space) = 0;
};

// Selects the machine's drives for the storage calls; null selects the host's again. The
// drives must outlive their use.
void UseDrives(Drives* drives);
Drives& CurrentDrives();

}  // namespace platform::storage
