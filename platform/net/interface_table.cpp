#include "platform/net/interface_table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <set>

#include "platform/hw/host/system_files.h"
#include "platform/kernel/clock.h"

namespace platform::net {
namespace {

constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000;

// Whole seconds and the rest apart: a rate times the nanoseconds of a long run does not fit in
// 64 bits (2.5 MB/s for two hours).
uint64_t BytesGained(uint64_t perSecond, uint64_t elapsedNanoseconds) {
    return perSecond * (elapsedNanoseconds / NANOSECONDS_PER_SECOND) +
           perSecond * (elapsedNanoseconds % NANOSECONDS_PER_SECOND) / NANOSECONDS_PER_SECOND;
}

std::string FirstLine(const std::string& path) {
    std::string text;
    if (hw::host::ReadFileText(path, &text) != 0) {
        return {};
    }
    return text.substr(0, text.find('\n'));
}

// A counter file of class/net; 0 for one that cannot be read or holds anything but digits.
uint64_t Counter(const std::string& path) {
    const std::string text = FirstLine(path);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 ? value : 0;
}

// An interface name as the kernel allows it: never a way out of class/net.
bool IsInterfaceName(const std::string& name) {
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
           name.find('/') == std::string::npos;
}

HostInterfaceTable& HostInterfaces() {
    static HostInterfaceTable table;
    return table;
}

std::atomic<InterfaceTable*> g_table{nullptr};

}  // namespace

stInterface HostInterfaceTable::Describe(uint32_t index, const std::string& name) const {
    const std::string folder = m_sysfsRoot + "/class/net/" + name;
    stInterface interface;
    interface.index = index;
    interface.name = name;
    interface.description = name;
    interface.operational = FirstLine(folder + "/operstate") == "up";
    interface.receivedBytes = Counter(folder + "/statistics/rx_bytes");
    interface.sentBytes = Counter(folder + "/statistics/tx_bytes");
    return interface;
}

std::vector<stInterface> HostInterfaceTable::List() {
    std::vector<stInterface> found;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return found;
    }
    std::set<std::string> seen;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        const std::string name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || !IsInterfaceName(name) || !seen.insert(name).second) {
            continue;
        }
        if (const unsigned index = if_nametoindex(name.c_str()); index != 0) {
            found.push_back(Describe(index, name));
        }
    }
    freeifaddrs(interfaces);
    std::sort(found.begin(), found.end(),
              [](const stInterface& a, const stInterface& b) { return a.index < b.index; });
    return found;
}

std::optional<stInterface> HostInterfaceTable::Find(uint32_t index) {
    char name[IF_NAMESIZE] = {};
    if (index == 0 || if_indextoname(index, name) == nullptr || !IsInterfaceName(name)) {
        return std::nullopt;
    }
    return Describe(index, name);
}

stInterface SimulatedInterfaceTable::Now(const stEntry& entry) const {
    const uint64_t elapsed = CurrentClock().NowNanoseconds() - entry.setAtNanoseconds;
    stInterface interface = entry.interface;
    interface.receivedBytes += BytesGained(entry.receivedPerSecond, elapsed);
    interface.sentBytes += BytesGained(entry.sentPerSecond, elapsed);
    return interface;
}

void SimulatedInterfaceTable::Restart(stEntry* entry) {
    entry->interface = Now(*entry);
    entry->setAtNanoseconds = CurrentClock().NowNanoseconds();
}

void SimulatedInterfaceTable::Add(const stInterface& interface) {
    std::lock_guard guard(m_lock);
    m_entries[interface.index] = {interface, CurrentClock().NowNanoseconds(), 0, 0};
}

void SimulatedInterfaceTable::Remove(uint32_t index) {
    std::lock_guard guard(m_lock);
    m_entries.erase(index);
}

void SimulatedInterfaceTable::SetOperational(uint32_t index, bool operational) {
    std::lock_guard guard(m_lock);
    m_entries.at(index).interface.operational = operational;
}

void SimulatedInterfaceTable::SetCounters(uint32_t index, uint64_t receivedBytes, uint64_t sentBytes) {
    std::lock_guard guard(m_lock);
    stEntry& entry = m_entries.at(index);
    Restart(&entry);
    entry.interface.receivedBytes = receivedBytes;
    entry.interface.sentBytes = sentBytes;
}

void SimulatedInterfaceTable::SetRates(uint32_t index, uint64_t receivedPerSecond, uint64_t sentPerSecond) {
    std::lock_guard guard(m_lock);
    stEntry& entry = m_entries.at(index);
    Restart(&entry);
    entry.receivedPerSecond = receivedPerSecond;
    entry.sentPerSecond = sentPerSecond;
}

std::vector<stInterface> SimulatedInterfaceTable::List() {
    std::lock_guard guard(m_lock);
    std::vector<stInterface> interfaces;
    for (const auto& [index, entry] : m_entries) {
        interfaces.push_back(Now(entry));
    }
    return interfaces;
}

std::optional<stInterface> SimulatedInterfaceTable::Find(uint32_t index) {
    std::lock_guard guard(m_lock);
    const auto found = m_entries.find(index);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    return Now(found->second);
}

void UseInterfaces(InterfaceTable* table) {
    g_table.store(table, std::memory_order_release);
}

InterfaceTable& CurrentInterfaces() {
    InterfaceTable* table = g_table.load(std::memory_order_acquire);
    return table != nullptr ? *table : HostInterfaces();
}

}  // namespace platform::net
