#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/host/file_descriptor.h"
#include "platform/hw/pci_config_mechanisms.h"

namespace platform::hw::host {

// Configuration spaces of PCI segment 0 through the kernel's config files in sysfs, which
// do the accesses under the kernel's own lock. A function without a file is not there: it
// reads as all ones and drops writes, as on the bus; so do the bytes past a function's
// space (256 bytes for conventional PCI), as the file's size gives it. A read the kernel
// cuts short inside the space (no privilege for the bytes past 64) fails. The functions are
// listed once, at the first read after construction or ForgetFunctions, and each keeps the
// descriptor its first read opened, so that a scan of every bus costs a system call only
// where a function is. The command register of an Intel host bridge's sideband mailbox
// (0:0.0, 0xD0) is never written: the kernel's own drivers share the mailbox, and a command
// between theirs and their data read would answer them with another unit's register.
// Thread-safe.
class SysfsPciConfig final : public PciConfigSpace {
public:
    explicit SysfsPciConfig(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

    // Lockdown forbids configuration writes; they are then refused without a try.
    void AllowWrites(bool allowed) {
        m_writesAllowed.store(allowed, std::memory_order_release);
        m_writeRefused.store(false, std::memory_order_release);
    }
    // Closes the functions' files; the next read lists them again, as a new scan should.
    void ForgetFunctions();
    // True once the kernel refused a write with EPERM.
    bool WriteRefusedByKernel() const { return m_writeRefused.load(std::memory_order_acquire); }

    bool ReadConfig(stPciAddress function, uint32_t offset, uint8_t* buffer, uint32_t size) override;
    bool WriteConfig(stPciAddress function, uint32_t offset, const uint8_t* buffer, uint32_t size) override;

private:
    struct stPresentFunction {
        uint16_t key;
        FileDescriptor file;
        uint64_t size = 0;
    };

    std::string ConfigPath(stPciAddress function) const;
    // False when the folder could not be listed for a reason other than its absence; every
    // read then opens the function's file itself.
    bool ListFunctions();
    bool ReadListed(stPciAddress function, uint32_t offset, uint8_t* buffer, uint32_t size);
    bool SidebandCommand(stPciAddress function, uint32_t offset, uint32_t size);

    const std::string m_sysfsRoot;
    std::atomic<bool> m_writesAllowed{false};
    std::atomic<bool> m_writeRefused{false};
    std::mutex m_functionsLock;
    bool m_listed = false;
    // By key (bus, device, function), ascending.
    std::vector<stPresentFunction> m_functions;
};

}  // namespace platform::hw::host
