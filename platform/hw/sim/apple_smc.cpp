#include "platform/hw/sim/apple_smc.h"

#include <iterator>

namespace platform::hw::sim {

namespace {

constexpr uint8_t READ_KEY = 0x10;
constexpr uint8_t WRITE_KEY = 0x11;
constexpr uint8_t KEY_BY_INDEX = 0x12;
constexpr uint8_t KEY_INFO = 0x13;

constexpr uint8_t DONE = 0x00;
constexpr uint8_t BUSY = 0x02;
constexpr uint8_t BYTE_TAKEN = 0x04;
constexpr uint8_t ANSWER_WAITING = 0x05;
constexpr uint8_t REFUSED = 0x08;
constexpr uint8_t COMMAND_TAKEN = 0x0C;

constexpr size_t HEADER = 5;

std::string KeyName(const std::vector<uint8_t>& received) {
    return std::string(received.begin(), received.begin() + 4);
}

}  // namespace

void AppleSmc::SetKey(const std::string& name, std::vector<uint8_t> bytes) {
    const char* type = bytes.size() == 1 ? "ui8 " : bytes.size() == 2 ? "ui16" : "ch8*";
    keys[name] = {type, std::move(bytes)};
}

uint8_t AppleSmc::Status() {
    if (m_busyLeft == NEVER) {
        return BUSY;
    }
    if (m_busyLeft > 0) {
        --m_busyLeft;
        return BUSY;
    }
    return m_status;
}

uint32_t AppleSmc::Read(uint16_t port, unsigned) {
    if (port == BASE + 4) {
        return Status();
    }
    if (port != BASE || m_answer.empty()) {
        return 0;
    }
    const uint8_t byte = m_answer.front();
    m_answer.pop_front();
    m_status = m_answer.empty() ? DONE : ANSWER_WAITING;
    return byte;
}

void AppleSmc::Write(uint16_t port, unsigned, uint32_t value) {
    const auto byte = static_cast<uint8_t>(value);
    writes.emplace_back(port, byte);
    m_busyLeft = busyPolls;
    if (port == BASE + 4) {
        m_command = byte;
        m_received.clear();
        m_answer.clear();
        const bool known = byte == READ_KEY || byte == WRITE_KEY || byte == KEY_BY_INDEX || byte == KEY_INFO;
        m_status = known ? COMMAND_TAKEN : REFUSED;
        return;
    }
    if (port == BASE && m_status != REFUSED) {
        TakeByte(byte);
    }
}

void AppleSmc::Answer(std::vector<uint8_t> bytes) {
    m_answer.assign(bytes.begin(), bytes.end());
    m_status = m_answer.empty() ? DONE : ANSWER_WAITING;
}

void AppleSmc::TakeByte(uint8_t value) {
    m_received.push_back(value);
    m_status = BYTE_TAKEN;
    if (m_received.size() < HEADER) {
        return;
    }
    const size_t length = m_received[4];
    if (m_command == KEY_BY_INDEX) {
        const uint32_t index = uint32_t{m_received[0]} << 24 | uint32_t{m_received[1]} << 16 |
                               uint32_t{m_received[2]} << 8 | m_received[3];
        if (m_received.size() == HEADER && index < keys.size()) {
            const std::string& name = std::next(keys.begin(), index)->first;
            Answer({name.begin(), name.end()});
        } else {
            Answer({});
        }
        return;
    }
    const auto key = keys.find(KeyName(m_received));
    if (key == keys.end()) {
        Answer({});
        return;
    }
    if (m_command == READ_KEY && m_received.size() == HEADER) {
        std::vector<uint8_t> bytes = key->second.bytes;
        bytes.resize(length, 0);
        Answer(std::move(bytes));
    } else if (m_command == KEY_INFO && m_received.size() == HEADER) {
        std::vector<uint8_t> info{static_cast<uint8_t>(key->second.bytes.size())};
        info.insert(info.end(), key->second.type.begin(), key->second.type.end());
        info.resize(length, 0);
        Answer(std::move(info));
    } else if (m_command == WRITE_KEY && m_received.size() == HEADER + length) {
        std::vector<uint8_t> bytes(m_received.begin() + HEADER, m_received.end());
        key->second.bytes = bytes;
        written.emplace_back(key->first, std::move(bytes));
        m_status = DONE;
    }
}

}  // namespace platform::hw::sim
