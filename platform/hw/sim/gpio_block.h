#pragma once

#include <array>
#include <cstdint>

#include "platform/hw/sim/port_bus.h"

namespace platform::hw::sim {

// A south bridge's GPIO registers at a port base: 64 plain bytes, read and written at any
// width, low byte first. A board's SMBus multiplexer hangs off one of its level bits.
class GpioBlock final : public PortDevice {
public:
    static GpioBlock& Attach(PortBus& bus, uint16_t base);

    explicit GpioBlock(uint16_t base) : m_base(base) {}

    bool Bit(uint8_t offset, unsigned bit) const {
        return (registers[offset + bit / 8] >> (bit % 8) & 1) != 0;
    }

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    std::array<uint8_t, 64> registers{};

private:
    uint16_t m_base;
};

}  // namespace platform::hw::sim
