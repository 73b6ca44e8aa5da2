#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/storage/drives.h"

namespace platform::storage {

// How a USB bridge answers one of the SCSI-ATA translations (ATA(12), and the two vendor
// command sets): in full, with a CHECK CONDITION, or with fewer bytes than asked.
enum BridgeReply {
    BRIDGE_ACCEPTS,
    BRIDGE_REFUSES,
    BRIDGE_SHORT,
};

// How one NVMe path answers: with the data, not at all, with all zero bytes, or with an
// error in the completion's status.
enum NvmeReply {
    NVME_ANSWERS,
    NVME_REFUSES,
    NVME_ZEROS,
    NVME_STATUS_ERROR,
};

// One simulated drive, as a test describes it.
struct stSimulatedDrive {
    // The Windows storage bus type.
    int busType = 11;
    bool removable = false;
    // IDENTIFY DEVICE and SMART READ DATA, 512 bytes each; empty: the drive refuses them.
    std::vector<uint8_t> identify;
    std::vector<uint8_t> smart;
    // Which of the host's ATA routes pass commands to the drive.
    bool ataPassThrough = true;
    bool driveCommand = true;
    // The bridge's answer per translation: 4 ATA(12), 5 the 0xDF set, 6 the 0x24 set;
    // translations not listed are refused.
    std::map<int, BridgeReply> bridge;
    // NVMe Identify Controller (4096 bytes) and the SMART / health log (512 bytes).
    std::vector<uint8_t> nvmeIdentify;
    std::vector<uint8_t> nvmeHealth;
    // The NVMe paths: 1 the storage-protocol query, 2 the SCSI translation, 3 the miniport
    // through the SCSI port, and the miniport through the drive's own handle; paths not listed
    // are refused.
    std::map<int, NvmeReply> nvmeRoutes;
    NvmeReply miniportOnDrive = NVME_REFUSES;
    // How the SCSI translation answers the health log where it answers identify.
    NvmeReply healthThroughScsi = NVME_ANSWERS;
    int scsiPort = -1;
    // Spun down: IDENTIFY is answered from the drive's memory, SMART READ DATA and the health
    // log wake it.
    bool spunDown = false;
    bool powerStateKnown = true;
    uint64_t sizeBytes = 0;
    uint32_t sectorSize = 512;
};

struct stSimulatedMount {
    std::string mountPoint;
    int drive = -1;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint32_t blockSize = 4096;
    // statvfs fails on it.
    bool spaceFails = false;
};

// The drives and mount table of a simulated machine. A drive is numbered by the order it was
// added; a removed drive's number stays empty and its open handles fail every command.
class SimulatedDrives final : public Drives {
public:
    unsigned AddDrive(stSimulatedDrive drive);
    void RemoveDrive(unsigned number);
    void AddMount(stSimulatedMount mount);
    // How often a spun-down drive was woken, and how often any command reached it.
    unsigned Wakeups(unsigned number);
    unsigned Commands(unsigned number);
    bool SpunDown(unsigned number);

    std::unique_ptr<Drive> OpenDrive(unsigned number) override;
    std::unique_ptr<Drive> OpenScsiPort(unsigned port) override;
    std::vector<stMount> Mounts() override;
    bool FreeSpace(const std::string& mountPoint, stSpace* space) override;

private:
    struct stState {
        stSimulatedDrive drive;
        bool present = true;
        unsigned wakeups = 0;
        unsigned commands = 0;
        // The NVMe request the SCSI translation took in last, waiting for its data phase.
        int pendingRequest = -1;
    };
    class Handle;

    std::mutex m_lock;
    std::vector<std::shared_ptr<stState>> m_drives;
    std::vector<stSimulatedMount> m_mounts;
};

}  // namespace platform::storage
