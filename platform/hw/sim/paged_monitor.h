#pragma once

#include <array>
#include <cstdint>

#include "platform/hw/sim/monitor_registers.h"
#include "platform/hw/sim/port_bus.h"

namespace platform::hw::sim {

// A monitor whose registers sit in pages behind a page register, shared with the chip's own
// firmware: base + 0 is the page register, base + 1 the index and base + 2 the data of the
// page held. The page register reads 0xFF while no page is held; writing a page takes it,
// writing 0xFF frees it. The firmware may hold the interface for a number of reads, during
// which the page register reads its page and writes are ignored. Data of a page that is not
// held reads as all ones.
class PagedMonitorWindow final : public PortDevice {
public:
    static constexpr uint8_t NO_PAGE = 0xFF;

    PagedMonitorWindow(uint16_t basePort, ChipAccessLog* log = nullptr) : m_basePort(basePort), m_log(log) {}

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    // The firmware holds its page for the next reads of the page register.
    void HoldByFirmware(uint8_t page, int reads);

    std::array<std::array<uint8_t, 256>, 16> pages{};
    uint8_t page = NO_PAGE;

private:
    uint16_t m_basePort;
    ChipAccessLog* m_log;
    uint8_t m_index = 0;
    uint8_t m_firmwarePage = NO_PAGE;
    int m_firmwareReads = 0;
};

}  // namespace platform::hw::sim
