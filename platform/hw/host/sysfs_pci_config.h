#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "platform/hw/pci_config_mechanisms.h"

namespace platform::hw::host {

// Configuration spaces of PCI segment 0 through the kernel's config files in sysfs, which
// do the accesses under the kernel's own lock. A function without a file is not there: it
// reads as all ones and drops writes, as on the bus; so do the bytes past a function's
// space (256 bytes for conventional PCI), as the file's size gives it. A read the kernel
// cuts short inside the space (no privilege for the bytes past 64) fails. Thread-safe.
class SysfsPciConfig final : public PciConfigSpace {
public:
    explicit SysfsPciConfig(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

    // Lockdown forbids configuration writes; they are then refused without a try.
    void AllowWrites(bool allowed) {
        m_writesAllowed.store(allowed, std::memory_order_release);
        m_writeRefused.store(false, std::memory_order_release);
    }
    // True once the kernel refused a write with EPERM.
    bool WriteRefusedByKernel() const { return m_writeRefused.load(std::memory_order_acquire); }

    bool ReadConfig(stPciAddress function, uint32_t offset, uint8_t* buffer, uint32_t size) override;
    bool WriteConfig(stPciAddress function, uint32_t offset, const uint8_t* buffer, uint32_t size) override;

private:
    std::string ConfigPath(stPciAddress function) const;

    const std::string m_sysfsRoot;
    std::atomic<bool> m_writesAllowed{false};
    std::atomic<bool> m_writeRefused{false};
};

}  // namespace platform::hw::host
