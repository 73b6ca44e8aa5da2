#include "platform/hw/sim/monitor_registers.h"

namespace platform::hw::sim {

void ChipAccessLog::Record(uint16_t port, bool write, uint8_t value) {
    entries.push_back({port, write, value, m_witness ? m_witness() : false});
}

uint8_t BankedRegisterFile::Read(uint8_t registerIndex) const {
    if (registerIndex == BANK_SELECT) {
        return select;
    }
    if (m_vendorRegister == registerIndex) {
        return static_cast<uint8_t>((select & HIGH_BYTE_SELECT) != 0 ? m_vendor >> 8 : m_vendor);
    }
    return banks[select & 0x0F][registerIndex];
}

void BankedRegisterFile::Write(uint8_t registerIndex, uint8_t value) {
    if (registerIndex == BANK_SELECT) {
        select = value;
    } else if (m_vendorRegister != registerIndex) {
        banks[select & 0x0F][registerIndex] = value;
    }
}

void BankedRegisterFile::SetVendorWord(uint8_t registerIndex, uint16_t vendor) {
    m_vendorRegister = registerIndex;
    m_vendor = vendor;
}

uint32_t IndexDataWindow::Read(uint16_t port, unsigned) {
    uint8_t value = 0xFF;
    if (port == m_indexPort) {
        value = m_index;
    } else if (port == m_indexPort + 1) {
        value = m_file.Read(m_index);
    }
    if (m_log != nullptr) {
        m_log->Record(port, false, value);
    }
    return value;
}

void IndexDataWindow::Write(uint16_t port, unsigned, uint32_t value) {
    auto byte = static_cast<uint8_t>(value);
    if (m_log != nullptr) {
        m_log->Record(port, true, byte);
    }
    if (port == m_indexPort) {
        m_index = byte;
    } else if (port == m_indexPort + 1) {
        m_file.Write(m_index, byte);
    }
}

}  // namespace platform::hw::sim
