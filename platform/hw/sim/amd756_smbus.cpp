#include "platform/hw/sim/amd756_smbus.h"

namespace platform::hw::sim {

namespace {

constexpr uint16_t CONTROL_PROTOCOL = 0x0007;
constexpr uint16_t PROTOCOL_BYTE_DATA = 0x0002;
constexpr uint16_t CONTROL_START = 0x0008;
constexpr uint16_t CONTROL_ABORT = 0x0020;
constexpr uint32_t PORTS = 16;

}  // namespace

Amd756SMBusController& Amd756SMBusController::Attach(PortBus& bus, uint16_t base) {
    return bus.Add<Amd756SMBusController>(base, PORTS, base);
}

uint16_t& Amd756SMBusController::Register(unsigned offset) {
    switch (offset & ~1u) {
        case STATUS:
            return m_status;
        case CONTROL:
            return m_control;
        case SLAVE_ADDRESS:
            return m_address;
        case DATA:
            return m_data;
        case COMMAND:
            return m_command;
        default:
            return m_unused;
    }
}

uint32_t Amd756SMBusController::Read(uint16_t port, unsigned width) {
    const unsigned offset = port - m_base;
    const uint16_t value = Register(offset);
    if ((offset & ~1u) == STATUS && m_pending && !m_stuck) {
        Run();
    }
    const uint32_t shifted = (offset & 1) != 0 ? value >> 8 : value;
    return width == 1 ? shifted & 0xFF : shifted;
}

void Amd756SMBusController::Write(uint16_t port, unsigned width, uint32_t value) {
    const unsigned offset = port - m_base;
    const unsigned shift = (offset & 1) != 0 ? 8 : 0;
    const uint16_t mask = width == 1 ? static_cast<uint16_t>(0xFF << shift) : 0xFFFF;
    const auto bits = static_cast<uint16_t>((value << shift) & mask);
    switch (offset & ~1u) {
        case STATUS:
            m_status &= static_cast<uint16_t>(~(bits & ~STATUS_HOST_BUSY));
            return;
        case CONTROL:
            m_control =
                static_cast<uint16_t>((m_control & ~mask) | (bits & ~(CONTROL_START | CONTROL_ABORT)));
            if ((bits & CONTROL_ABORT) != 0 && (m_status & STATUS_HOST_BUSY) != 0) {
                ++m_aborts;
                m_pending = m_stuck = false;
                m_status = static_cast<uint16_t>((m_status & ~STATUS_HOST_BUSY) | STATUS_TIMEOUT);
            } else if ((bits & CONTROL_START) != 0 && (m_status & STATUS_HOST_BUSY) == 0) {
                m_status |= STATUS_HOST_BUSY;
                m_pending = true;
                m_stuck = m_faults[SMBUS_FAULT_BUSY] > 0;
                m_faults[SMBUS_FAULT_BUSY] -= m_stuck ? 1 : 0;
            }
            return;
        default:
            Register(offset) = static_cast<uint16_t>((Register(offset) & ~mask) | bits);
            return;
    }
}

void Amd756SMBusController::Run() {
    m_pending = false;
    uint16_t result = STATUS_PROTOCOL_ERROR;
    if (m_faults[SMBUS_FAULT_COLLISION] > 0) {
        --m_faults[SMBUS_FAULT_COLLISION];
        result = STATUS_COLLISION;
    } else if (m_faults[SMBUS_FAULT_NAK] > 0) {
        --m_faults[SMBUS_FAULT_NAK];
    } else if (SMBusSlave* slave = segment.At(static_cast<uint8_t>(m_address >> 1 & 0x7F));
               slave != nullptr && (m_control & CONTROL_PROTOCOL) == PROTOCOL_BYTE_DATA) {
        const auto command = static_cast<uint8_t>(m_command);
        if ((m_address & 1) != 0) {
            if (std::optional<uint8_t> read = slave->ReadByteData(command)) {
                m_data = *read;
                result = STATUS_CYCLE_DONE;
            }
        } else if (slave->WriteByteData(command, static_cast<uint8_t>(m_data))) {
            result = STATUS_CYCLE_DONE;
        }
    }
    m_status = static_cast<uint16_t>((m_status & ~STATUS_HOST_BUSY) | result);
}

}  // namespace platform::hw::sim
