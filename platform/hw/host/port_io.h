#pragma once

#include <atomic>
#include <cstdint>

namespace platform::hw::host {

// Port accesses by the processor's own in and out instructions of the exact width, after
// iopl(3) (never /dev/port, which splits a dword into bytes). The privilege belongs to a
// thread, so each thread asks for it at its first access; one the kernel refuses it fails
// every access. The guard decides which ports are touched; this class only performs them.
class PortIo {
public:
    // While disabled (closed, or under lockdown) no access is tried.
    void Enable(bool enabled) { m_enabled.store(enabled, std::memory_order_release); }

    bool Read(uint16_t port, unsigned width, uint32_t* value);
    bool Write(uint16_t port, unsigned width, uint32_t value);

    // The error with which the kernel first refused a thread the privilege, 0 while it has
    // refused none.
    int RefusalError() const { return m_refusalError.load(std::memory_order_acquire); }
    void ForgetRefusal() { m_refusalError.store(0, std::memory_order_release); }

private:
    bool Privileged();

    std::atomic<bool> m_enabled{false};
    std::atomic<int> m_refusalError{0};
};

}  // namespace platform::hw::host
