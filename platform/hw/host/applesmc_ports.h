#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform::hw::host {

struct stAppleSmcKey {
    std::string name;
    std::string type;
    std::vector<uint8_t> data;
};

// The SMC's keys by index, in the controller's name order.
class AppleSmcKeys {
public:
    virtual ~AppleSmcKeys() = default;
    virtual bool Count(long* count) = 0;
    virtual bool Name(long index, std::string* name) = 0;
    virtual bool Entry(long index, stAppleSmcKey* key) = 0;
};

// applesmc's key files: key_count, and key_at_index, which selects the key whose name, type,
// length and data the key_at_index_* files then show.
class ApplesmcKeyFiles final : public AppleSmcKeys {
public:
    explicit ApplesmcKeyFiles(std::string devicePath) : m_devicePath(std::move(devicePath)) {}

    bool Count(long* count) override;
    bool Name(long index, std::string* name) override;
    bool Entry(long index, stAppleSmcKey* key) override;

private:
    bool Select(long index) const;
    bool ReadLine(const char* attribute, std::string* line) const;

    const std::string m_devicePath;
};

// The Apple SMC's ports 0x300 (data) and 0x304 (command and status) where the kernel's
// applesmc owns the controller: the read (0x10), key-by-index (0x12) and key-information
// (0x13) commands are decoded here and served from the driver's keys, so that its own
// traffic and ours never meet on the ports. A key is found by name as the driver finds it,
// by halving the range of indexes, since the controller keeps its keys in name order. The
// status answers as the controller's does (0x0C after a command, 0x04 after each further
// byte, 0x05 while an answer byte waits, 0x00 when done or the key is missing); writes of
// keys (0x11) and other commands are refused. Without the driver's files nothing is decoded
// and the ports are left to the guard. Not thread-safe.
class AppleSmcKeyPorts {
public:
    static constexpr uint16_t DATA_PORT = 0x300;
    static constexpr uint16_t COMMAND_PORT = 0x304;

    explicit AppleSmcKeyPorts(std::unique_ptr<AppleSmcKeys> keys) : m_keys(std::move(keys)) {}

    void Open();
    void Close() { m_open = false; }
    bool Decodes(uint16_t port) const;
    bool Read(uint16_t port, unsigned width, uint32_t* value);
    bool Write(uint16_t port, unsigned width, uint32_t value);

private:
    void TakeByte(uint8_t value);
    void Answer(const std::vector<uint8_t>& bytes);
    // The index of the key, -1 when the controller has none of that name.
    long FindKey(const std::string& name) const;

    const std::unique_ptr<AppleSmcKeys> m_keys;
    bool m_open = false;
    uint8_t m_command = 0;
    uint8_t m_status = 0;
    std::vector<uint8_t> m_received;
    std::deque<uint8_t> m_answer;
};

}  // namespace platform::hw::host
