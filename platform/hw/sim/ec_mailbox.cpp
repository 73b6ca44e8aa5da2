#include "platform/hw/sim/ec_mailbox.h"

namespace platform::hw::sim {

namespace {

constexpr uint8_t START = 0;
constexpr uint8_t DONE = 1;
constexpr uint8_t DATA = 4;
constexpr uint8_t ADDRESS_LOW = 6;
constexpr uint8_t ADDRESS_HIGH = 7;
constexpr uint8_t STATUS = 8;
constexpr uint8_t READ_COMMAND = 0x01;
constexpr uint8_t ANSWERED = 0x01;

}  // namespace

EcMailbox::EcMailbox(uint16_t basePort) : m_basePort(basePort) {}

uint32_t EcMailbox::Read(uint16_t port, unsigned) {
    const auto mailbox = static_cast<uint8_t>(port - m_basePort);
    if (mailbox == STATUS && m_pending) {
        ++polls;
        if (m_pollsLeft != 0) {
            if (m_pollsLeft > 0) {
                --m_pollsLeft;
            }
            return 0;
        }
        const auto address = static_cast<uint16_t>(m_registers[ADDRESS_HIGH] << 8 | m_registers[ADDRESS_LOW]);
        m_registers[DATA] = controller[address];
        m_registers[STATUS] |= ANSWERED;
        m_registers[DONE] |= ANSWERED;
        answered.push_back(address);
        m_pending = false;
    }
    return m_registers[mailbox];
}

void EcMailbox::Write(uint16_t port, unsigned, uint32_t value) {
    const auto mailbox = static_cast<uint8_t>(port - m_basePort);
    const auto byte = static_cast<uint8_t>(value);
    writes.emplace_back(mailbox, byte);
    if (mailbox == DONE || mailbox == STATUS) {
        m_registers[mailbox] &= static_cast<uint8_t>(~byte);
        return;
    }
    m_registers[mailbox] = byte;
    if (mailbox == START && byte == READ_COMMAND) {
        m_pending = true;
        m_pollsLeft = busyPolls;
        m_registers[STATUS] = 0;
        m_registers[DONE] = 0;
    }
}

}  // namespace platform::hw::sim
