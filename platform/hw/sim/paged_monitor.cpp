#include "platform/hw/sim/paged_monitor.h"

namespace platform::hw::sim {

namespace {

constexpr uint16_t PAGE_OFFSET = 0;
constexpr uint16_t INDEX_OFFSET = 1;
constexpr uint16_t DATA_OFFSET = 2;

}  // namespace

void PagedMonitorWindow::HoldByFirmware(uint8_t firmwarePage, int reads) {
    m_firmwarePage = firmwarePage;
    m_firmwareReads = reads;
}

uint32_t PagedMonitorWindow::Read(uint16_t port, unsigned) {
    uint8_t value = 0xFF;
    const uint16_t offset = static_cast<uint16_t>(port - m_basePort);
    if (offset == PAGE_OFFSET) {
        if (m_firmwareReads > 0) {
            --m_firmwareReads;
            value = m_firmwarePage;
        } else {
            value = page;
        }
    } else if (offset == INDEX_OFFSET) {
        value = m_index;
    } else if (offset == DATA_OFFSET && page != NO_PAGE) {
        value = pages[page & 0x0F][m_index];
    }
    if (m_log != nullptr) {
        m_log->Record(port, false, value);
    }
    return value;
}

void PagedMonitorWindow::Write(uint16_t port, unsigned, uint32_t value) {
    const auto byte = static_cast<uint8_t>(value);
    if (m_log != nullptr) {
        m_log->Record(port, true, byte);
    }
    const uint16_t offset = static_cast<uint16_t>(port - m_basePort);
    if (offset == PAGE_OFFSET && m_firmwareReads == 0) {
        page = byte;
    } else if (offset == INDEX_OFFSET) {
        m_index = byte;
    }
}

}  // namespace platform::hw::sim
