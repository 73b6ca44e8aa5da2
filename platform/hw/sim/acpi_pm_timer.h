#pragma once

#include <cstdint>

#include "platform/hw/sim/port_bus.h"
#include "platform/kernel/clock.h"

namespace platform::hw::sim {

// The ACPI power-management timer: a 24-bit count at 3.579545 MHz from the machine clock.
class AcpiPmTimer final : public PortDevice {
public:
    static constexpr uint64_t FREQUENCY_HZ = 3579545;

    explicit AcpiPmTimer(const Clock& clock) : m_clock(clock) {}

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t, unsigned, uint32_t) override {}

private:
    const Clock& m_clock;
};

}  // namespace platform::hw::sim
