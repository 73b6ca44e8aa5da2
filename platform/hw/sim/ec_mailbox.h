#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/hw/sim/port_bus.h"

namespace platform::hw::sim {

// The mailbox of an SCH56xx Super I/O's embedded controller: nine byte registers from its
// base port, through which the host reads the controller's 16-bit register space. The host
// puts the register number into registers 6 (low) and 7 (high) and starts with 0x01 in
// register 0; the controller answers after some polls of register 8 by setting bit 0 there
// and in register 1, with the byte in register 4. Writing bits back to registers 1 and 8
// clears them.
class EcMailbox final : public PortDevice {
public:
    static constexpr int NEVER = -1;
    static constexpr uint16_t PORT_COUNT = 9;

    explicit EcMailbox(uint16_t basePort);

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    // Polls of register 8 that find the controller busy before it answers; NEVER for a
    // controller that does not answer.
    int busyPolls = 0;
    std::vector<uint8_t> controller = std::vector<uint8_t>(0x10000, 0x00);
    // Mailbox register and value of every write, in order.
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    // Controller registers in the order their reads were answered.
    std::vector<uint16_t> answered;
    int polls = 0;

private:
    uint16_t m_basePort;
    uint8_t m_registers[PORT_COUNT] = {};
    bool m_pending = false;
    int m_pollsLeft = 0;
};

}  // namespace platform::hw::sim
