#include "platform/hw/host/port_io.h"

#include <cerrno>
#include <sys/io.h>

namespace platform::hw::host {
namespace {

// Per thread: 0 once the privilege is held, the error of the refusal, or unasked.
constexpr int IO_PRIVILEGE_UNASKED = -1;

thread_local int t_ioPrivilegeError = IO_PRIVILEGE_UNASKED;

constexpr int IO_PRIVILEGE_LEVEL = 3;

}  // namespace

bool PortIo::Privileged() {
    if (!m_enabled.load(std::memory_order_acquire)) {
        return false;
    }
    if (t_ioPrivilegeError == IO_PRIVILEGE_UNASKED) {
        t_ioPrivilegeError = iopl(IO_PRIVILEGE_LEVEL) == 0 ? 0 : errno;
    }
    if (t_ioPrivilegeError != 0) {
        int none = 0;
        m_refusalError.compare_exchange_strong(none, t_ioPrivilegeError, std::memory_order_acq_rel);
    }
    return t_ioPrivilegeError == 0;
}

bool PortIo::Read(uint16_t port, unsigned width, uint32_t* value) {
    if ((width != 1 && width != 2 && width != 4) || !Privileged()) {
        return false;
    }
    switch (width) {
        case 1:
            *value = inb(port);
            break;
        case 2:
            *value = inw(port);
            break;
        default:
            *value = inl(port);
            break;
    }
    return true;
}

bool PortIo::Write(uint16_t port, unsigned width, uint32_t value) {
    if ((width != 1 && width != 2 && width != 4) || !Privileged()) {
        return false;
    }
    switch (width) {
        case 1:
            outb(static_cast<uint8_t>(value), port);
            break;
        case 2:
            outw(static_cast<uint16_t>(value), port);
            break;
        default:
            outl(value, port);
            break;
    }
    return true;
}

}  // namespace platform::hw::host
