#pragma once

#include <cstdint>

#include "platform/hw/sim/port_bus.h"
#include "platform/hw/sim/smbus_host.h"
#include "platform/hw/sim/smbus_slaves.h"

namespace platform::hw::sim {

// The SMBus host of AMD's 756 to 8111 south bridges at a port base: word registers for the
// status (0), control (2), slave address (4) and data (6), a byte register for the command
// (8). Status bits clear when written with one; a started transaction runs at the next
// status read. Byte data only, which is all its driver asks of it.
class Amd756SMBusController final : public PortDevice {
public:
    static constexpr uint8_t STATUS = 0x0;
    static constexpr uint8_t CONTROL = 0x2;
    static constexpr uint8_t SLAVE_ADDRESS = 0x4;
    static constexpr uint8_t DATA = 0x6;
    static constexpr uint8_t COMMAND = 0x8;

    static constexpr uint16_t STATUS_PROTOCOL_ERROR = 0x0002;
    static constexpr uint16_t STATUS_COLLISION = 0x0004;
    static constexpr uint16_t STATUS_HOST_BUSY = 0x0008;
    static constexpr uint16_t STATUS_CYCLE_DONE = 0x0010;
    static constexpr uint16_t STATUS_TIMEOUT = 0x0020;
    static constexpr uint16_t STATUS_BUS_BUSY = 0x0800;

    static Amd756SMBusController& Attach(PortBus& bus, uint16_t base);

    explicit Amd756SMBusController(uint16_t base) : m_base(base) {}

    // In use is not a fault this host knows.
    void InjectFault(SMBusHostFault fault, int count = 1) { m_faults[fault] += count; }

    uint16_t Status() const { return m_status; }
    int Aborts() const { return m_aborts; }

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    SMBusSegment segment;

private:
    uint16_t& Register(unsigned offset);
    void Run();

    uint16_t m_base;
    uint16_t m_status = 0;
    uint16_t m_control = 0;
    uint16_t m_address = 0;
    uint16_t m_data = 0;
    uint16_t m_command = 0;
    uint16_t m_unused = 0;
    bool m_pending = false;
    bool m_stuck = false;
    int m_faults[4] = {};
    int m_aborts = 0;
};

}  // namespace platform::hw::sim
