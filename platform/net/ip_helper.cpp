#include "platform/net/ip_helper.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <vector>

namespace {

constexpr DWORD REASSEMBLY_SIZE = 65535;

DWORD AddressOf(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return 0;
    }
    sockaddr_in inet;
    std::memcpy(&inet, address, sizeof(inet));
    return inet.sin_addr.s_addr;
}

// Windows keeps the rows in address order by the octets as they are sent.
bool ComesFirst(const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
    return ntohl(a.dwAddr) < ntohl(b.dwAddr);
}

}  // namespace

DWORD GetIpAddrTable(MIB_IPADDRTABLE* table, ULONG* size, BOOL order) {
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return ERROR_NOT_SUPPORTED;
    }
    std::vector<MIB_IPADDRROW> rows;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        MIB_IPADDRROW row{};
        row.dwAddr = AddressOf(entry->ifa_addr);
        row.dwIndex = if_nametoindex(entry->ifa_name);
        row.dwMask = AddressOf(entry->ifa_netmask);
        row.dwBCastAddr = (entry->ifa_flags & IFF_BROADCAST) != 0 ? AddressOf(entry->ifa_broadaddr) : 0;
        row.dwReasmSize = REASSEMBLY_SIZE;
        rows.push_back(row);
    }
    freeifaddrs(interfaces);
    if (order) {
        std::stable_sort(rows.begin(), rows.end(), ComesFirst);
    }
    const size_t needed =
        offsetof(MIB_IPADDRTABLE, table) + std::max<size_t>(rows.size(), ANY_SIZE) * sizeof(MIB_IPADDRROW);
    if (table == nullptr || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty()) {
        std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
    }
    return NO_ERROR;
}
