#include "platform/hw/sim/monitor_registers.h"

namespace platform::hw::sim {

void ChipAccessLog::Record(uint16_t port, bool write, uint8_t value) {
    entries.push_back({port, write, value, m_witness ? m_witness() : false});
}

namespace {

uint8_t HighByte(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}

uint8_t LowByte(uint16_t word) {
    return static_cast<uint8_t>(word);
}

}  // namespace

uint8_t BankedRegisterFile::Bank() const {
    return m_bankRegister ? static_cast<uint8_t>((select & m_bankMask) >> m_bankShift) : 0;
}

uint8_t BankedRegisterFile::Read(uint8_t registerIndex) {
    if (m_bankRegister == registerIndex) {
        return select;
    }
    if (m_vendorRegister == registerIndex) {
        return (select & HIGH_BYTE_SELECT) != 0 ? HighByte(m_vendor) : LowByte(m_vendor);
    }
    for (const auto& [bank, modelled, read] : m_models) {
        if (bank == Bank() && modelled == registerIndex) {
            return read();
        }
    }
    for (stCounterState& state : m_counters) {
        const stLatchedCounter& counter = state.counter;
        if (counter.bank != Bank()) {
            continue;
        }
        if (registerIndex == counter.first) {
            const uint16_t count = counter.count;
            state.latched = counter.firstIsHigh ? LowByte(count) : HighByte(count);
            state.counter.count = static_cast<uint16_t>(count + counter.step);
            return counter.firstIsHigh ? HighByte(count) : LowByte(count);
        }
        if (registerIndex == counter.second) {
            return state.latched;
        }
    }
    return banks[Bank()][registerIndex];
}

void BankedRegisterFile::Write(uint8_t registerIndex, uint8_t value) {
    if (m_bankRegister == registerIndex) {
        select = value;
    } else if (m_vendorRegister != registerIndex) {
        banks[Bank()][registerIndex] = value;
    }
}

void BankedRegisterFile::SetVendorWord(uint8_t registerIndex, uint16_t vendor) {
    m_vendorRegister = registerIndex;
    m_vendor = vendor;
}

void BankedRegisterFile::SetBankField(uint8_t registerIndex, uint8_t mask, uint8_t shift) {
    m_bankRegister = registerIndex;
    m_bankMask = mask;
    m_bankShift = shift;
}

void BankedRegisterFile::AddLatchedCounter(const stLatchedCounter& counter) {
    const uint8_t latched = counter.firstIsHigh ? LowByte(counter.count) : HighByte(counter.count);
    m_counters.push_back({counter, latched});
}

void BankedRegisterFile::SetReadModel(uint8_t bank, uint8_t registerIndex, std::function<uint8_t()> read) {
    m_models.emplace_back(bank, registerIndex, std::move(read));
}

void BankedRegisterFile::Load(uint8_t bank, const std::vector<std::array<uint8_t, 16>>& rows) {
    for (size_t row = 0; row < rows.size() && row < 16; ++row) {
        for (size_t column = 0; column < 16; ++column) {
            banks.at(bank)[row * 16 + column] = rows[row][column];
        }
    }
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
