#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hw/sim/pci_bus.h"

namespace platform::hw::sim {

constexpr int SMU_ARGUMENT_COUNT = 6;
using SmuArguments = std::array<uint32_t, SMU_ARGUMENT_COUNT>;
// The answer to a message (1 OK, 0xFE unknown, ...); the arguments come back overwritten.
using SmuHandler = std::function<uint32_t(uint32_t message, SmuArguments& arguments)>;

// An AMD root complex: its function's ids and the system-management network behind it,
// reached through the two index/data pairs of its configuration space (0x60/0x64 as the
// kernel's driver uses it, 0xB8/0xBC as the host bridge's). Unset network registers read 0.
// A firmware mailbox may sit on the network: a message written to its message register
// is answered after some reads of the response register as 0 (busy).
class AmdRootComplex {
public:
    static constexpr uint32_t DRIVER_INDEX = 0x60;
    static constexpr uint32_t HOST_INDEX = 0xB8;

    AmdRootComplex(PciFunction& function, uint16_t deviceId);

    AmdRootComplex& SetSmn(uint32_t address, uint32_t value);
    uint32_t Smn(uint32_t address) const;
    AmdRootComplex& SetSmu(uint32_t messageRegister, uint32_t responseRegister, uint32_t firstArgument,
                           unsigned busyPolls, SmuHandler handler);
    // Every message the mailbox was sent, in order.
    std::vector<uint32_t> SmuMessages() const;
    // Every network address written through either pair.
    std::vector<uint32_t> SmnWrites() const;

private:
    struct stMailbox {
        uint32_t messageRegister = 0;
        uint32_t responseRegister = 0;
        uint32_t firstArgument = 0;
        unsigned busyPolls = 0;
        SmuHandler handler;
        unsigned pendingPolls = 0;
    };
    struct stState {
        mutable std::mutex lock;
        std::map<uint32_t, uint32_t> registers;
        std::array<uint32_t, 2> index{};
        stMailbox mailbox;
        std::vector<uint32_t> messages;
        std::vector<uint32_t> writes;

        uint32_t Read(uint32_t address);
        void Write(uint32_t address, uint32_t value);
    };

    void AttachPair(PciFunction& function, uint32_t indexOffset, int pair);

    std::shared_ptr<stState> m_state = std::make_shared<stState>();
};

}  // namespace platform::hw::sim
