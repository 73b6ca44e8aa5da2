#include "platform/hw/host/applesmc_ports.h"

#include <cstdio>

#include "platform/hw/host/system_files.h"

namespace platform::hw::host {

namespace {

constexpr uint8_t READ_KEY = 0x10;
constexpr uint8_t KEY_BY_INDEX = 0x12;
constexpr uint8_t KEY_INFO = 0x13;

constexpr uint8_t DONE = 0x00;
constexpr uint8_t BYTE_TAKEN = 0x04;
constexpr uint8_t ANSWER_WAITING = 0x05;
constexpr uint8_t REFUSED = 0x08;
constexpr uint8_t COMMAND_TAKEN = 0x0C;

constexpr size_t KEY_LENGTH = 4;
// The key and the length of the answer.
constexpr size_t HEADER = KEY_LENGTH + 1;

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

bool ApplesmcKeyFiles::Select(long index) const {
    FILE* file = std::fopen((m_devicePath + "/key_at_index").c_str(), "we");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fprintf(file, "%ld\n", index) > 0;
    return std::fclose(file) == 0 && written;
}

bool ApplesmcKeyFiles::ReadLine(const char* attribute, std::string* line) const {
    std::string text;
    if (ReadFileText(m_devicePath + "/" + attribute, &text) != 0) {
        return false;
    }
    *line = FirstLine(text);
    return true;
}

bool ApplesmcKeyFiles::Count(long* count) {
    return ReadDecimalFile(m_devicePath + "/key_count", count);
}

bool ApplesmcKeyFiles::Name(long index, std::string* name) {
    return Select(index) && ReadLine("key_at_index_name", name);
}

// The data file holds the value's bytes as they are, as many as the length file says.
bool ApplesmcKeyFiles::Entry(long index, stAppleSmcKey* key) {
    long length = 0;
    if (!Select(index) || !ReadLine("key_at_index_name", &key->name) ||
        !ReadLine("key_at_index_type", &key->type) ||
        !ReadDecimalFile(m_devicePath + "/key_at_index_data_length", &length) ||
        ReadFileBytes(m_devicePath + "/key_at_index_data", &key->data) != 0 ||
        key->data.size() != static_cast<size_t>(length)) {
        return false;
    }
    return true;
}

void AppleSmcKeyPorts::Open() {
    long count = 0;
    m_open = m_keys->Count(&count) && count > 0;
    m_status = DONE;
    m_received.clear();
    m_answer.clear();
}

bool AppleSmcKeyPorts::Decodes(uint16_t port) const {
    return m_open && (port == DATA_PORT || port == COMMAND_PORT);
}

long AppleSmcKeyPorts::FindKey(const std::string& name) const {
    long count = 0;
    if (!m_keys->Count(&count)) {
        return -1;
    }
    long begin = 0;
    long end = count;
    while (begin < end) {
        const long middle = begin + (end - begin) / 2;
        std::string key;
        if (!m_keys->Name(middle, &key)) {
            return -1;
        }
        if (key == name) {
            return middle;
        }
        if (key < name) {
            begin = middle + 1;
        } else {
            end = middle;
        }
    }
    return -1;
}

void AppleSmcKeyPorts::Answer(const std::vector<uint8_t>& bytes) {
    m_answer.assign(bytes.begin(), bytes.end());
    m_status = m_answer.empty() ? DONE : ANSWER_WAITING;
}

// A key that is missing, or holds fewer bytes than asked for, gives no answer.
void AppleSmcKeyPorts::TakeByte(uint8_t value) {
    m_received.push_back(value);
    m_status = BYTE_TAKEN;
    if (m_received.size() != HEADER) {
        return;
    }
    const size_t length = m_received[KEY_LENGTH];
    if (m_command == KEY_BY_INDEX) {
        const long index = long{m_received[0]} << 24 | long{m_received[1]} << 16 | long{m_received[2]} << 8 |
                           long{m_received[3]};
        std::string name;
        Answer(m_keys->Name(index, &name) && name.size() == KEY_LENGTH && length == KEY_LENGTH
                   ? std::vector<uint8_t>(name.begin(), name.end())
                   : std::vector<uint8_t>{});
        return;
    }
    const std::string name(m_received.begin(), m_received.begin() + KEY_LENGTH);
    const long index = FindKey(name);
    stAppleSmcKey key;
    // Another program may select a key between the lookup and the read: its key is no answer.
    if (index < 0 || !m_keys->Entry(index, &key) || key.name != name) {
        Answer({});
        return;
    }
    if (m_command == KEY_INFO) {
        std::vector<uint8_t> info{static_cast<uint8_t>(key.data.size())};
        key.type.resize(KEY_LENGTH, ' ');
        info.insert(info.end(), key.type.begin(), key.type.end());
        info.resize(length, 0);
        Answer(info);
        return;
    }
    if (key.data.size() < length) {
        Answer({});
        return;
    }
    key.data.resize(length);
    Answer(key.data);
}

bool AppleSmcKeyPorts::Read(uint16_t port, unsigned width, uint32_t* value) {
    if (width != 1) {
        return false;
    }
    if (port == COMMAND_PORT) {
        *value = m_status;
        return true;
    }
    if (m_answer.empty()) {
        *value = 0;
        return true;
    }
    *value = m_answer.front();
    m_answer.pop_front();
    m_status = m_answer.empty() ? DONE : ANSWER_WAITING;
    return true;
}

bool AppleSmcKeyPorts::Write(uint16_t port, unsigned width, uint32_t value) {
    if (width != 1) {
        return false;
    }
    const auto byte = static_cast<uint8_t>(value);
    if (port == COMMAND_PORT) {
        m_command = byte;
        m_received.clear();
        m_answer.clear();
        m_status = byte == READ_KEY || byte == KEY_BY_INDEX || byte == KEY_INFO ? COMMAND_TAKEN : REFUSED;
        return m_status == COMMAND_TAKEN;
    }
    if (m_status == REFUSED || m_received.size() >= HEADER) {
        return false;
    }
    TakeByte(byte);
    return true;
}

}  // namespace platform::hw::host
