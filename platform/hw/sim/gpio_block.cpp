#include "platform/hw/sim/gpio_block.h"

namespace platform::hw::sim {

GpioBlock& GpioBlock::Attach(PortBus& bus, uint16_t base) {
    return bus.Add<GpioBlock>(base, 64, base);
}

uint32_t GpioBlock::Read(uint16_t port, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value |= uint32_t{registers[(port - m_base + i) % registers.size()]} << (8 * i);
    }
    return value;
}

void GpioBlock::Write(uint16_t port, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width; ++i) {
        registers[(port - m_base + i) % registers.size()] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace platform::hw::sim
