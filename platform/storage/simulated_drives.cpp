/*
 * Simulates a machine's drives and mounts in memory, answering commands from the data each drive
 * was described with. An opened Handle shares the drive's state with the SimulatedDrives object,
 * so it stays usable after the drive is removed, but it borrows that object's mutex and must not
 * outlive it. Commands first check and count the drive's presence, then the setting of the route
 * they came by, and only then fetch data. The mutex is not recursive: public methods take it, and
 * the private helpers of Handle expect it to be held.
 */
#include "platform/storage/simulated_drives.h"

#include <algorithm>
#include <cstring>

namespace platform::storage {
namespace {

constexpr uint8_t ATA_IDENTIFY = 0xEC;
constexpr uint8_t ATA_SMART = 0xB0;
constexpr uint8_t SMART_READ_DATA = 0xD0;
constexpr uint8_t NVME_IDENTIFY = 0x06;
constexpr uint8_t NVME_GET_LOG_PAGE = 0x02;
constexpr uint32_t NVME_CNS_CONTROLLER = 1;
constexpr uint8_t NVME_HEALTH_LOG = 0x02;
constexpr uint32_t NVME_STATUS_INVALID_FIELD = 0x02;
constexpr uint8_t SECURITY_PROTOCOL_OUT = 0xB5;
constexpr uint8_t SECURITY_PROTOCOL_IN = 0xA2;
constexpr uint8_t NVME_SCSI_PROTOCOL = 0xFE;
// These are the keys of stSimulatedDrive::nvmeRoutes, so changing a number means changing every
// drive description that uses it.
constexpr int ROUTE_PROTOCOL_QUERY = 1;
constexpr int ROUTE_SCSI = 2;
constexpr int ROUTE_PORT = 3;

// Where each translation puts the ATA command and its features register.
struct stTranslation {
    // The key under which stSimulatedDrive::bridge holds the reply for this translation.
    int variant;
    uint8_t opcode;
    unsigned cdbLength;
    unsigned featuresAt;
    unsigned commandAt;
};

// In the first row, a 12-byte command with opcode 0xA1 carries features at byte 3 and the ATA
// command at byte 9. Both offsets must stay below cdbLength, since ScsiCommand indexes with them
// after checking only the length.
constexpr stTranslation TRANSLATIONS[] = {
    {4, 0xA1, 12, 3, 9},
    {5, 0xDF, 12, 5, 11},
    {6, 0x24, 16, 6, 12},
};

}  // namespace

// One open drive. Several handles to the same drive share one stState, so a wakeup or a pending
// NVMe request made through one is seen by the others.
class SimulatedDrives::Handle final : public Drive {
public:
    Handle(std::mutex& lock, std::shared_ptr<stState> state, unsigned number)
        : m_lock(lock), m_state(std::move(state)), m_number(number) {}

    // Answers for a removed drive as well, because the description outlives the removal.
    int BusType() override {
        std::lock_guard guard(m_lock);
        return m_state->drive.busType;
    }

    bool Removable() override {
        std::lock_guard guard(m_lock);
        return m_state->drive.removable;
    }

    unsigned Number() override { return m_number; }

    bool AtaCommand(const stAtaTaskFile& registers, uint8_t* data, uint32_t length) override {
        std::lock_guard guard(m_lock);
        // Reached comes first, so a command that the route setting then refuses still raises the
        // command count.
        return Reached() && m_state->drive.ataPassThrough &&
               Answer(registers.command, registers.features, data, length);
    }

    bool DriveCommand(const stAtaTaskFile& registers, uint8_t* data, uint32_t length) override {
        std::lock_guard guard(m_lock);
        return Reached() && m_state->drive.driveCommand &&
               Answer(registers.command, registers.features, data, length);
    }

    bool ScsiCommand(const uint8_t* cdb, unsigned cdbLength, bool dataIn, uint8_t* data,
                     uint32_t length) override {
        std::lock_guard guard(m_lock);
        if (!Reached()) {
            return false;
        }
        // Tested before the translations. Both phases of an NVMe request use these opcodes, and
        // the opcode tells which phase it is.
        if (cdbLength >= 2 && cdb[1] == NVME_SCSI_PROTOCOL &&
            (cdb[0] == SECURITY_PROTOCOL_OUT || cdb[0] == SECURITY_PROTOCOL_IN)) {
            return NvmeThroughScsi(cdb[0] == SECURITY_PROTOCOL_OUT, dataIn, data, length);
        }
        for (const stTranslation& translation : TRANSLATIONS) {
            // The length is compared first, so cdb[0] is read here only when the command has the
            // full length of that translation.
            if (cdbLength != translation.cdbLength || cdb[0] != translation.opcode || !dataIn) {
                continue;
            }
            const auto reply = m_state->drive.bridge.find(translation.variant);
            if (reply == m_state->drive.bridge.end() || reply->second == BRIDGE_REFUSES) {
                return false;
            }
            // Runs before the reply is judged: with BRIDGE_SHORT the buffer is filled and a SMART
            // read wakes the drive, yet the caller gets false.
            const bool answered =
                Answer(cdb[translation.commandAt], cdb[translation.featuresAt], data, length);
            return answered && reply->second == BRIDGE_ACCEPTS;
        }
        return false;
    }

    bool NvmeAdmin(NvmePath path, const stNvmeCommand& command, uint8_t* data, uint32_t length,
                   uint32_t* status) override {
        std::lock_guard guard(m_lock);
        if (!Reached()) {
            return false;
        }
        // The miniport on the drive's own handle has a separate setting; the protocol query uses
        // route 1 and any other path route 3. Route 2 is reached only through ScsiCommand.
        const NvmeReply reply = path == NVME_MINIPORT_DRIVE
                                    ? m_state->drive.miniportOnDrive
                                    : Route(path == NVME_PROTOCOL_QUERY ? ROUTE_PROTOCOL_QUERY : ROUTE_PORT);
        return NvmeReplyTo(reply, command, data, length, status);
    }

    bool ScsiPort(unsigned* port) override {
        std::lock_guard guard(m_lock);
        // Looks at presence directly instead of through Reached, so asking for the port does not
        // count as a command. Capacity and Power do the same.
        if (!m_state->present || m_state->drive.scsiPort < 0) {
            return false;
        }
        *port = static_cast<unsigned>(m_state->drive.scsiPort);
        return true;
    }

    bool Capacity(uint64_t* bytes, uint32_t* sectorSize) override {
        std::lock_guard guard(m_lock);
        // Size 0, the default, stands for a drive that does not tell its capacity.
        if (!m_state->present || m_state->drive.sizeBytes == 0) {
            return false;
        }
        *bytes = m_state->drive.sizeBytes;
        *sectorSize = m_state->drive.sectorSize;
        return true;
    }

    PowerState Power() override {
        std::lock_guard guard(m_lock);
        if (!m_state->present || !m_state->drive.powerStateKnown) {
            return POWER_UNKNOWN;
        }
        return m_state->drive.spunDown ? POWER_SPUN_DOWN : POWER_ON;
    }

private:
    // Has a side effect, so call it exactly once per command.
    bool Reached() {
        if (!m_state->present) {
            return false;
        }
        ++m_state->commands;
        return true;
    }

    // Counts only the change from spun down to running: two SMART reads in a row on a sleeping
    // drive make one wakeup. Nothing here spins a drive down again, so a drive's count does not go
    // above 1.
    void Wake() {
        if (m_state->drive.spunDown) {
            m_state->drive.spunDown = false;
            ++m_state->wakeups;
        }
    }

    NvmeReply Route(int route) const {
        const auto found = m_state->drive.nvmeRoutes.find(route);
        return found != m_state->drive.nvmeRoutes.end() ? found->second : NVME_REFUSES;
    }

    // Cuts or pads the source to the requested length: 512 stored bytes read into a 4096-byte
    // buffer leave 3584 zeros behind them. An empty source means refusal and leaves the buffer
    // untouched.
    static bool Copy(const std::vector<uint8_t>& source, uint8_t* data, uint32_t length) {
        if (source.empty() || data == nullptr) {
            return false;
        }
        std::memset(data, 0, length);
        std::memcpy(data, source.data(), std::min<size_t>(source.size(), length));
        return true;
    }

    bool Answer(uint8_t command, uint8_t features, uint8_t* data, uint32_t length) {
        if (command == ATA_IDENTIFY) {
            return Copy(m_state->drive.identify, data, length);
        }
        if (command == ATA_SMART && features == SMART_READ_DATA) {
            // Waking comes before the copy, so a drive without SMART data is woken even though the
            // read fails.
            Wake();
            return Copy(m_state->drive.smart, data, length);
        }
        return false;
    }

    bool NvmeData(const stNvmeCommand& command, uint8_t* data, uint32_t length) {
        if (command.opcode == NVME_IDENTIFY && command.cdw10 == NVME_CNS_CONTROLLER) {
            return Copy(m_state->drive.nvmeIdentify, data, length);
        }
        // Only the low byte of cdw10 names the log page; higher bits carry the length, so
        // 0x007F0002 still matches 0x02. Identify is compared without a mask.
        if (command.opcode == NVME_GET_LOG_PAGE && (command.cdw10 & 0xFF) == NVME_HEALTH_LOG) {
            Wake();
            return Copy(m_state->drive.nvmeHealth, data, length);
        }
        return false;
    }

    // The return value tells whether the path delivered a completion, and status tells what the
    // completion says. Only NVME_REFUSES gives false and leaves status unset. Zeros and status
    // errors never reach NvmeData, so they do not wake the drive.
    bool NvmeReplyTo(NvmeReply reply, const stNvmeCommand& command, uint8_t* data, uint32_t length,
                     uint32_t* status) {
        switch (reply) {
            case NVME_REFUSES:
                return false;
            case NVME_ZEROS:
                std::memset(data, 0, length);
                *status = 0;
                return true;
            case NVME_STATUS_ERROR:
                std::memset(data, 0, length);
                *status = NVME_STATUS_INVALID_FIELD;
                return true;
            case NVME_ANSWERS:
                *status = NvmeData(command, data, length) ? 0 : NVME_STATUS_INVALID_FIELD;
                return true;
        }
        return false;
    }

    // The request goes out as data of the first command; the second brings in its data.
    bool NvmeThroughScsi(bool requestPhase, bool dataIn, uint8_t* data, uint32_t length) {
        const NvmeReply reply = Route(ROUTE_SCSI);
        if (reply == NVME_REFUSES || data == nullptr || length == 0) {
            return false;
        }
        if (requestPhase) {
            // Only the first byte of the request is kept. A request phase with the wrong direction
            // fails and also discards a request that was still pending.
            m_state->pendingRequest = dataIn ? -1 : data[0];
            return !dataIn;
        }
        const int request = m_state->pendingRequest;
        // Cleared before the checks, so each request serves one data phase at most, even a failing
        // one; a second read without a new request is refused.
        m_state->pendingRequest = -1;
        if (!dataIn || request < 0) {
            return false;
        }
        // Byte 1 selects identify; every other value is taken as a request for the health log.
        const bool identify = request == 1;
        const stNvmeCommand command = identify
                                          ? stNvmeCommand{NVME_IDENTIFY, 0, NVME_CNS_CONTROLLER}
                                          : stNvmeCommand{NVME_GET_LOG_PAGE, 0xFFFFFFFF, NVME_HEALTH_LOG};
        // healthThroughScsi matters only where the route itself answers. With the route at
        // NVME_ZEROS, both identify and the health log come back as zeros.
        const NvmeReply answer = identify || reply != NVME_ANSWERS ? reply : m_state->drive.healthThroughScsi;
        uint32_t status = 0;
        // This route has no way to hand back an NVMe status, so a nonzero one becomes a failed
        // command.
        return NvmeReplyTo(answer, command, data, length, &status) && status == 0;
    }

    std::mutex& m_lock;
    std::shared_ptr<stState> m_state;
    const unsigned m_number;
};

unsigned SimulatedDrives::AddDrive(stSimulatedDrive drive) {
    std::lock_guard guard(m_lock);
    auto state = std::make_shared<stState>();
    state->drive = std::move(drive);
    m_drives.push_back(std::move(state));
    // The number is the index in m_drives. Entries are never erased, so numbers already given out
    // keep their meaning.
    return static_cast<unsigned>(m_drives.size() - 1);
}

void SimulatedDrives::RemoveDrive(unsigned number) {
    std::lock_guard guard(m_lock);
    if (number < m_drives.size()) {
        // Only marks the drive absent. Open handles see the flag at their next command, and the
        // counters remain readable. An unknown number is ignored.
        m_drives[number]->present = false;
    }
}

void SimulatedDrives::AddMount(stSimulatedMount mount) {
    std::lock_guard guard(m_lock);
    m_mounts.push_back(std::move(mount));
}

unsigned SimulatedDrives::Wakeups(unsigned number) {
    std::lock_guard guard(m_lock);
    // An unknown number reads as 0, the same as a drive that was never woken.
    return number < m_drives.size() ? m_drives[number]->wakeups : 0;
}

unsigned SimulatedDrives::Commands(unsigned number) {
    std::lock_guard guard(m_lock);
    return number < m_drives.size() ? m_drives[number]->commands : 0;
}

bool SimulatedDrives::SpunDown(unsigned number) {
    std::lock_guard guard(m_lock);
    return number < m_drives.size() && m_drives[number]->drive.spunDown;
}

std::unique_ptr<Drive> SimulatedDrives::OpenDrive(unsigned number) {
    std::lock_guard guard(m_lock);
    if (number >= m_drives.size() || !m_drives[number]->present) {
        return nullptr;
    }
    return std::make_unique<Handle>(m_lock, m_drives[number], number);
}

std::unique_ptr<Drive> SimulatedDrives::OpenScsiPort(unsigned port) {
    std::lock_guard guard(m_lock);
    for (unsigned number = 0; number < m_drives.size(); ++number) {
        const stState& state = *m_drives[number];
        // The sign is checked before the cast, because -1 would turn into the largest unsigned
        // value and could match such a port. Where drives share a port, the lowest number still
        // present is opened.
        if (state.present && state.drive.scsiPort >= 0 &&
            static_cast<unsigned>(state.drive.scsiPort) == port) {
            return std::make_unique<Handle>(m_lock, m_drives[number], number);
        }
    }
    return nullptr;
}

std::vector<stMount> SimulatedDrives::Mounts() {
    std::lock_guard guard(m_lock);
    std::vector<stMount> mounts;
    for (const stSimulatedMount& mount : m_mounts) {
        // The drive number is passed on as described, even if that drive has been removed or never
        // existed.
        mounts.push_back({mount.mountPoint, mount.drive});
    }
    return mounts;
}

bool SimulatedDrives::FreeSpace(const std::string& mountPoint, stSpace* space) {
    std::lock_guard guard(m_lock);
    for (const stSimulatedMount& mount : m_mounts) {
        // The first mount with this path decides, including its failure; later ones with the same
        // path are not consulted.
        if (mount.mountPoint == mountPoint) {
            if (mount.spaceFails) {
                return false;
            }
            *space = {mount.totalBytes, mount.freeBytes, mount.blockSize};
            return true;
        }
    }
    return false;
}

}  // namespace platform::storage
