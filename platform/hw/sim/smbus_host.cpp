#include "platform/hw/sim/smbus_host.h"

#include <algorithm>

namespace platform::hw::sim {

namespace {

constexpr uint8_t CONTROL_KILL = 0x02;
constexpr uint8_t CONTROL_START = 0x40;
constexpr uint8_t PROTOCOL_MASK = 0x1C;
constexpr uint8_t PROTOCOL_QUICK = 0x00;
constexpr uint8_t PROTOCOL_BYTE_DATA = 0x08;
constexpr uint8_t PROTOCOL_WORD_DATA = 0x0C;
constexpr uint8_t PROTOCOL_BLOCK = 0x14;
constexpr uint8_t AUX_BLOCK_BUFFER = 0x02;
constexpr uint8_t AUX_WRITABLE = 0x03;
// Every status bit but host busy clears when written with one.
constexpr uint8_t STATUS_WRITE_CLEARS = 0xFE;
constexpr size_t BLOCK_LIMIT = 32;
constexpr uint32_t ICH_PORTS = 32;
constexpr uint32_t PIIX4_PORTS = 16;

}  // namespace

SMBusHostController& SMBusHostController::Attach(PortBus& bus, uint16_t base, SMBusHostKind kind) {
    return bus.Add<SMBusHostController>(base, kind == SMBUS_HOST_ICH ? ICH_PORTS : PIIX4_PORTS, base, kind);
}

void SMBusHostController::InjectFault(SMBusHostFault fault, int count) {
    m_faults[fault] += count;
}

bool SMBusHostController::UsesBuffer() const {
    return m_kind == SMBUS_HOST_PIIX4 || (m_auxControl & AUX_BLOCK_BUFFER) != 0;
}

uint32_t SMBusHostController::Read(uint16_t port, unsigned width) {
    if (width > 1) {
        uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            value |= Read(static_cast<uint16_t>(port + i), 1) << (8 * i);
        }
        return value;
    }
    switch (port - m_base) {
        case STATUS:
            return ReadStatus();
        case CONTROL:
            m_bufferIndex = 0;
            return m_control;
        case COMMAND:
            return m_command;
        case SLAVE_ADDRESS:
            return m_slaveAddress;
        case DATA0:
            return m_data0;
        case DATA1:
            return m_data1;
        case BLOCK_DATA:
            return UsesBuffer() ? m_buffer[m_bufferIndex++ % BLOCK_LIMIT] : m_blockData;
        case AUX_CONTROL:
            return m_kind == SMBUS_HOST_ICH ? m_auxControl : 0;
        default:
            return 0;
    }
}

void SMBusHostController::Write(uint16_t port, unsigned width, uint32_t value) {
    for (unsigned i = 1; i < width; ++i) {
        Write(static_cast<uint16_t>(port + i), 1, value >> (8 * i));
    }
    const auto byte = static_cast<uint8_t>(value);
    switch (port - m_base) {
        case STATUS:
            WriteStatus(byte);
            break;
        case CONTROL:
            WriteControl(byte);
            break;
        case COMMAND:
            m_command = byte;
            break;
        case SLAVE_ADDRESS:
            m_slaveAddress = byte;
            break;
        case DATA0:
            m_data0 = byte;
            break;
        case DATA1:
            m_data1 = byte;
            break;
        case BLOCK_DATA:
            m_blockData = byte;
            if (UsesBuffer()) {
                m_buffer[m_bufferIndex++ % BLOCK_LIMIT] = byte;
            }
            break;
        case AUX_CONTROL:
            if (m_kind == SMBUS_HOST_ICH) {
                m_auxControl = byte & AUX_WRITABLE;
            }
            break;
        default:
            break;
    }
}

// A read takes the in-use flag when it is free; the answer still shows it free.
uint8_t SMBusHostController::ReadStatus() {
    uint8_t seen = m_status;
    if (m_faults[SMBUS_FAULT_IN_USE] > 0) {
        --m_faults[SMBUS_FAULT_IN_USE];
        seen |= STATUS_IN_USE;
    }
    if (m_pending && !m_stuck) {
        Run();
    }
    if (m_kind == SMBUS_HOST_ICH) {
        m_status |= STATUS_IN_USE;
    }
    return seen;
}

void SMBusHostController::WriteStatus(uint8_t value) {
    const bool byteDoneCleared = (value & m_status & STATUS_BYTE_DONE) != 0;
    m_status &= static_cast<uint8_t>(~(value & STATUS_WRITE_CLEARS));
    if (byteDoneCleared && m_blockByBytes) {
        NextBlockByte();
    }
}

void SMBusHostController::WriteControl(uint8_t value) {
    if ((value & CONTROL_KILL) != 0) {
        if ((m_status & STATUS_BUSY) != 0) {
            ++m_kills;
            m_pending = false;
            m_stuck = false;
            Finish(STATUS_FAILED);
        }
        m_control = value & static_cast<uint8_t>(~(CONTROL_KILL | CONTROL_START));
        return;
    }
    m_control = value & static_cast<uint8_t>(~CONTROL_START);
    if ((value & CONTROL_START) != 0) {
        Start();
    }
}

void SMBusHostController::Start() {
    if ((m_status & STATUS_BUSY) != 0) {
        return;
    }
    m_status |= STATUS_BUSY;
    m_pending = true;
    m_stuck = m_faults[SMBUS_FAULT_BUSY] > 0;
    if (m_stuck) {
        --m_faults[SMBUS_FAULT_BUSY];
    }
}

void SMBusHostController::Run() {
    m_pending = false;
    ++m_transactions;
    for (SMBusHostFault fault : {SMBUS_FAULT_NAK, SMBUS_FAULT_COLLISION}) {
        if (m_faults[fault] > 0) {
            --m_faults[fault];
            Finish(fault == SMBUS_FAULT_NAK ? STATUS_DEVICE_ERROR : STATUS_COLLISION);
            return;
        }
    }
    SMBusSegment* route = m_chooser ? m_chooser() : &segment;
    SMBusSlave* slave = route != nullptr ? route->At(static_cast<uint8_t>(m_slaveAddress >> 1)) : nullptr;
    const bool read = (m_slaveAddress & 1) != 0;
    if (slave == nullptr) {
        Finish(STATUS_DEVICE_ERROR);
        return;
    }
    bool done = false;
    switch (m_control & PROTOCOL_MASK) {
        case PROTOCOL_QUICK:
            done = slave->Quick();
            break;
        case PROTOCOL_BYTE_DATA:
            if (!read) {
                done = slave->WriteByteData(m_command, m_data0);
            } else if (std::optional<uint8_t> value = slave->ReadByteData(m_command)) {
                m_data0 = *value;
                done = true;
            }
            break;
        case PROTOCOL_WORD_DATA:
            if (!read) {
                done = slave->WriteWordData(m_command, static_cast<uint16_t>(m_data1 << 8 | m_data0));
            } else if (std::optional<uint16_t> value = slave->ReadWordData(m_command)) {
                m_data0 = static_cast<uint8_t>(*value);
                m_data1 = static_cast<uint8_t>(*value >> 8);
                done = true;
            }
            break;
        case PROTOCOL_BLOCK:
            RunBlock(slave, read);
            return;
        default:
            break;
    }
    Finish(done ? STATUS_INTERRUPT : STATUS_DEVICE_ERROR);
}

void SMBusHostController::RunBlock(SMBusSlave* slave, bool read) {
    m_blockRead = read;
    if (read) {
        std::optional<std::vector<uint8_t>> block = slave->ReadBlock(m_command);
        if (!block) {
            Finish(STATUS_DEVICE_ERROR);
            return;
        }
        m_data0 = static_cast<uint8_t>(block->size());
        m_block.assign(block->begin(),
                       block->begin() + static_cast<long>(std::min(block->size(), BLOCK_LIMIT)));
        if (UsesBuffer() || m_block.empty()) {
            std::copy(m_block.begin(), m_block.end(), m_buffer.begin());
            m_bufferIndex = 0;
            Finish(STATUS_INTERRUPT);
            return;
        }
        m_bufferIndex = 0;
        m_blockData = m_block[0];
        m_blockByBytes = true;
        m_status |= STATUS_BYTE_DONE;
        return;
    }
    const size_t count = std::min<size_t>(m_data0, BLOCK_LIMIT);
    if (UsesBuffer()) {
        const std::vector<uint8_t> bytes(m_buffer.begin(), m_buffer.begin() + static_cast<long>(count));
        Finish(slave->WriteBlock(m_command, bytes) ? STATUS_INTERRUPT : STATUS_DEVICE_ERROR);
        return;
    }
    if (count == 0) {
        Finish(STATUS_DEVICE_ERROR);
        return;
    }
    m_block.assign(1, m_blockData);
    m_blockLength = count;
    m_blockSlave = slave;
    m_blockByBytes = true;
    m_status |= STATUS_BYTE_DONE;
}

void SMBusHostController::NextBlockByte() {
    if (m_blockRead) {
        if (++m_bufferIndex < m_block.size()) {
            m_blockData = m_block[m_bufferIndex];
            m_status |= STATUS_BYTE_DONE;
        } else {
            Finish(STATUS_INTERRUPT);
        }
        return;
    }
    if (m_block.size() < m_blockLength) {
        m_block.push_back(m_blockData);
        m_status |= STATUS_BYTE_DONE;
        return;
    }
    Finish(m_blockSlave->WriteBlock(m_command, m_block) ? STATUS_INTERRUPT : STATUS_DEVICE_ERROR);
}

void SMBusHostController::Finish(uint8_t statusBits) {
    m_status = static_cast<uint8_t>((m_status & ~(STATUS_BUSY | STATUS_BYTE_DONE)) | statusBits);
    m_blockByBytes = false;
    m_blockSlave = nullptr;
}

}  // namespace platform::hw::sim
