#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"

namespace platform::hw::host {

// One range of /proc/ioports that a kernel driver holds.
struct stPortClaim {
    uint32_t first;
    uint32_t last;
    // A register the kernel only marks, which reads leave as they find it.
    bool readable;
    std::string owner;

    friend bool operator==(const stPortClaim&, const stPortClaim&) = default;
};

// Decides which port accesses may reach the hardware: those of the ranges the system's
// chips use, outside every range a kernel driver has claimed. The claims are read again
// when they are a second old, so that a driver loaded meanwhile is left alone too; while
// /proc/ioports cannot be read or shows no addresses, no port is allowed. An ACPI device's own
// entry (such as "APP0001:00") says only where the device lies, like a PCI function's: it
// claims the range only while sysfs shows a driver bound to the device, or when sysfs is not
// given. Thread-safe.
class IoPortGuard {
public:
    IoPortGuard(std::string procfsRoot, Clock& clock, std::string sysfsRoot = "")
        : m_procfsRoot(std::move(procfsRoot)), m_sysfsRoot(std::move(sysfsRoot)), m_clock(clock) {}

    // Reads the claims and forgets which of them refused accesses.
    void Refresh();
    // Every byte of the access must be allowed.
    bool Allows(uint16_t port, unsigned width, bool write);
    // False while the claims are unknown.
    bool ClaimsKnown();
    // The claims that refused an access since the last Refresh, in the order they did.
    std::vector<stPortClaim> RefusingClaims();

private:
    void RefreshLocked();
    bool AcpiDeviceUnbound(const std::string& owner) const;

    const std::string m_procfsRoot;
    const std::string m_sysfsRoot;
    Clock& m_clock;
    std::mutex m_lock;
    bool m_claimsKnown = false;
    uint64_t m_readAt = 0;
    std::vector<stPortClaim> m_claims;
    std::vector<stPortClaim> m_refusing;
};

// The claims of an ioports listing: every entry, at any depth, but bridge windows, the PCI
// functions' own ranges and the board's firmware reservations, which only say where a
// driver may come.
std::vector<stPortClaim> ParsePortClaims(const std::string& listing);

}  // namespace platform::hw::host
