#include "app/shell/local_address.h"

#include <vector>

#include "platform/net/ip_helper.h"

namespace {

constexpr uint32_t LOOPBACK_NETWORK = 127;
constexpr int TABLE_ATTEMPTS = 3;

// Network order keeps the first octet in the lowest byte.
uint8_t FirstOctet(uint32_t ipv4) {
    return static_cast<uint8_t>(ipv4 & 0xFF);
}

}  // namespace

std::vector<uint32_t> ReadInterfaceAddresses() {
    ULONG size = 0;
    // Whole words keep the table's fields aligned.
    std::vector<DWORD> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // An interface can come up between asking the size and reading the table.
    for (int attempt = 0; attempt < TABLE_ATTEMPTS && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        size = static_cast<ULONG>(buffer.size() * sizeof(DWORD));
        result = GetIpAddrTable(buffer.empty() ? nullptr : reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data()),
                                &size, FALSE);
    }
    std::vector<uint32_t> addresses;
    if (result != NO_ERROR) {
        return addresses;
    }
    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        addresses.push_back(table->table[i].dwAddr);
    }
    return addresses;
}

std::vector<uint32_t> LocalAddressCandidates(std::span<const uint32_t> addresses) {
    std::vector<uint32_t> candidates;
    for (const uint32_t address : addresses) {
        if (address != 0 && FirstOctet(address) != LOOPBACK_NETWORK) {
            candidates.push_back(address);
        }
    }
    return candidates;
}

uint32_t ChooseLocalAddress(std::span<const uint32_t> interfaceAddresses, IAddressDialog& dialog) {
    const std::vector<uint32_t> candidates = LocalAddressCandidates(interfaceAddresses);
    if (candidates.size() == 1) {
        return candidates[0];
    }
    if (candidates.empty()) {
        return 0;
    }
    const int chosen = dialog.SelectAddress(candidates);
    return chosen >= 0 && chosen < static_cast<int>(candidates.size()) ? candidates[chosen] : 0;
}
