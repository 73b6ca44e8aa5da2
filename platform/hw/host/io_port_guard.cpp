#include "platform/hw/host/io_port_guard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/hw/host/system_files.h"

namespace platform::hw::host {
namespace {

struct stPortRange {
    uint16_t first;
    uint16_t last;
    const char* reason;
};

// The ports the system's chips use; every other port is refused. Left out on purpose:
// 0x22-0x23, the Cyrix configuration pair, since no Cyrix processor runs 64-bit code and
// on every other PC the pair selects how interrupts are delivered; 0x84 and 0xB2, which
// raise system-management interrupts (refused); 0xCF8-0xCFF, which the configuration
// mechanisms serve without the hardware.
// clang-format off
constexpr stPortRange ALLOWED_PORTS[] = {
    {0x002E, 0x002F, "Super I/O configuration index and data, first chip"},
    {0x004E, 0x004F, "Super I/O configuration index and data, second chip"},
    {0x0062, 0x0062, "ACPI embedded controller data"},
    {0x0066, 0x0066, "ACPI embedded controller command and status"},
    {0x00E0, 0x00E0, "uGuru data"},
    {0x00E4, 0x00E4, "uGuru command and status"},
    {0x0100, 0x0CF7, "blocks whose bases chips and firmware give at run time: Super I/O hardware monitors "
                     "and runtime registers, the ISA monitor at 0x290, the Apple SMC at 0x300, the eeePC "
                     "controller at 0x381, AMD power management at 0xCD0 and 0xCD6"},
    {0x0D00, 0xFFFF, "I/O BARs and chipset blocks: SMBus host controllers, power-management blocks and the "
                     "PM timer, the VIA hardware monitor, the controller an ESDT record names"},
};

// Standard devices inside the allowed ranges that no part of the system reaches.
constexpr stPortRange LEGACY_DEVICE_PORTS[] = {
    {0x0170, 0x0177, "secondary IDE channel"},
    {0x01F0, 0x01F7, "primary IDE channel"},
    {0x0278, 0x027F, "second parallel port and the ISA plug-and-play address"},
    {0x02E8, 0x02EF, "fourth serial port"},
    {0x02F8, 0x02FF, "second serial port"},
    {0x0376, 0x0376, "secondary IDE control"},
    {0x0378, 0x037F, "first parallel port"},
    {0x03B0, 0x03DF, "VGA"},
    {0x03E8, 0x03EF, "third serial port"},
    {0x03F0, 0x03F7, "floppy controller and primary IDE control"},
    {0x03F8, 0x03FF, "first serial port"},
    {0x04D0, 0x04D1, "edge/level control of the interrupt controllers"},
    {0x0C00, 0x0C01, "PCI interrupt routing index and data"},
};
// clang-format on

constexpr uint64_t CLAIMS_LIFETIME_NANOSECONDS = 1000000000;

// A counter the kernel reads itself and never writes.
constexpr char READ_ONLY_CLAIM[] = "ACPI PM_TMR";

bool InRanges(const stPortRange* first, const stPortRange* last, uint32_t port) {
    for (const stPortRange* range = first; range != last; ++range) {
        if (port >= range->first && port <= range->last) {
            return true;
        }
    }
    return false;
}

bool IsPciFunctionName(const std::string& name) {
    // dddd:bb:dd.f
    static constexpr char SHAPE[] = "xxxx:xx:xx.x";
    if (name.size() != sizeof(SHAPE) - 1) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (SHAPE[i] == 'x' ? !std::isxdigit(static_cast<unsigned char>(name[i])) : name[i] != SHAPE[i]) {
            return false;
        }
    }
    return true;
}

// "PNP0C09:00": an ACPI hardware id of up to eight letters and digits and the instance.
bool IsAcpiDeviceName(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon < 4 || colon > 8 || name.size() != colon + 3) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        if (!std::isupper(static_cast<unsigned char>(name[i])) &&
            !std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return std::isxdigit(static_cast<unsigned char>(name[colon + 1])) &&
           std::isxdigit(static_cast<unsigned char>(name[colon + 2]));
}

bool IsClaim(const std::string& owner) {
    return owner.rfind("PCI Bus ", 0) != 0 && owner.rfind("pnp ", 0) != 0 && !IsPciFunctionName(owner);
}

}  // namespace

std::vector<stPortClaim> ParsePortClaims(const std::string& listing) {
    std::vector<stPortClaim> claims;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const char* text = line.c_str();
        char* end = nullptr;
        const unsigned long first = std::strtoul(text, &end, 16);
        if (end == text || *end != '-') {
            continue;
        }
        const char* lastText = end + 1;
        const unsigned long last = std::strtoul(lastText, &end, 16);
        const size_t separator = line.find(" : ", static_cast<size_t>(end - text));
        if (end == lastText || separator == std::string::npos || last < first || last > 0xFFFF) {
            continue;
        }
        const std::string owner = line.substr(separator + 3);
        if (IsClaim(owner)) {
            claims.push_back(
                {static_cast<uint32_t>(first), static_cast<uint32_t>(last), owner == READ_ONLY_CLAIM, owner});
        }
    }
    return claims;
}

void IoPortGuard::Refresh() {
    std::lock_guard guard(m_lock);
    m_refusing.clear();
    RefreshLocked();
}

void IoPortGuard::RefreshLocked() {
    std::string listing;
    m_claimsKnown = ReadFileText(m_procfsRoot + "/ioports", &listing) == 0 && ShowsAddresses(listing);
    m_claims = m_claimsKnown ? ParsePortClaims(listing) : std::vector<stPortClaim>{};
    std::erase_if(m_claims, [this](const stPortClaim& claim) { return AcpiDeviceUnbound(claim.owner); });
    m_readAt = m_clock.NowNanoseconds();
}

// The driver of an ACPI device binds either the device itself or its physical node.
bool IoPortGuard::AcpiDeviceUnbound(const std::string& owner) const {
    if (m_sysfsRoot.empty() || !IsAcpiDeviceName(owner)) {
        return false;
    }
    const std::filesystem::path device = std::filesystem::path(m_sysfsRoot) / "bus/acpi/devices" / owner;
    std::error_code error;
    if (!std::filesystem::exists(device, error)) {
        return false;
    }
    if (std::filesystem::exists(device / "driver", error)) {
        return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator(device, error)) {
        if (entry.path().filename().string().rfind("physical_node", 0) == 0 &&
            std::filesystem::exists(entry.path() / "driver", error)) {
            return false;
        }
    }
    return true;
}

bool IoPortGuard::ClaimsKnown() {
    std::lock_guard guard(m_lock);
    return m_claimsKnown;
}

std::vector<stPortClaim> IoPortGuard::RefusingClaims() {
    std::lock_guard guard(m_lock);
    return m_refusing;
}

bool IoPortGuard::Allows(uint16_t port, unsigned width, bool write) {
    const uint32_t end = uint32_t{port} + width;
    if (end > 0x10000) {
        return false;
    }
    std::lock_guard guard(m_lock);
    if (m_clock.NowNanoseconds() - m_readAt >= CLAIMS_LIFETIME_NANOSECONDS) {
        RefreshLocked();
    }
    if (!m_claimsKnown) {
        return false;
    }
    for (uint32_t byte = port; byte < end; ++byte) {
        if (!InRanges(std::begin(ALLOWED_PORTS), std::end(ALLOWED_PORTS), byte) ||
            InRanges(std::begin(LEGACY_DEVICE_PORTS), std::end(LEGACY_DEVICE_PORTS), byte)) {
            return false;
        }
        for (const stPortClaim& claim : m_claims) {
            if (byte >= claim.first && byte <= claim.last && (write || !claim.readable)) {
                if (std::find(m_refusing.begin(), m_refusing.end(), claim) == m_refusing.end()) {
                    m_refusing.push_back(claim);
                }
                return false;
            }
        }
    }
    return true;
}

}  // namespace platform::hw::host
