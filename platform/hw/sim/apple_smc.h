#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/sim/port_bus.h"

namespace platform::hw::sim {

// One SMC key: its type's four characters and its value's bytes.
struct stSmcKey {
    std::string type;
    std::vector<uint8_t> bytes;
};

// An Apple System Management Controller at 0x300 (data) and 0x304 (command and status), with
// its keys in name order. The low four bits of the status acknowledge the host: 0x0C once a
// command is taken, 0x04 after each further byte, 0x05 while an answer byte waits, 0x00 when
// the command is done or its key is missing. Read (0x10): four key characters and a length,
// then that many bytes of the value (zeros past its end). Write (0x11): key, length, bytes.
// Key by index (0x12): four index bytes, most significant first, and 4, then the name. Key
// information (0x13): key and 5, then the value's length and its type. Any other command is
// refused with 0x08. After every byte the host writes the controller stays busy (0x02) for
// busyPolls status reads; NEVER keeps it busy.
class AppleSmc final : public PortDevice {
public:
    static constexpr uint16_t BASE = 0x300;
    static constexpr uint16_t PORT_COUNT = 5;
    static constexpr int NEVER = -1;

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    static AppleSmc& Attach(PortBus& bus) { return bus.Add<AppleSmc>(BASE, PORT_COUNT); }

    // A value of the bytes given, with a type that suits its length.
    void SetKey(const std::string& name, std::vector<uint8_t> bytes);

    std::map<std::string, stSmcKey> keys;
    int busyPolls = 0;
    // Port and value of every write, in order.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // Every completed key write: name and bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;

private:
    void TakeByte(uint8_t value);
    void Answer(std::vector<uint8_t> bytes);
    uint8_t Status();

    uint8_t m_command = 0;
    uint8_t m_status = 0;
    int m_busyLeft = 0;
    // The bytes written after the command, and the length the host asked for.
    std::vector<uint8_t> m_received;
    std::deque<uint8_t> m_answer;
};

}  // namespace platform::hw::sim
