#include "platform/net/ip_helper.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD LOCALHOST = 0x0100007F;

// The kernel's older account of the configured IPv4 addresses.
std::multiset<DWORD> ConfiguredAddresses() {
    std::multiset<DWORD> addresses;
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<ifreq> requests(256);
    ifconf list{};
    list.ifc_len = static_cast<int>(requests.size() * sizeof(ifreq));
    list.ifc_req = requests.data();
    if (probe >= 0 && ioctl(probe, SIOCGIFCONF, &list) == 0) {
        for (size_t i = 0; i < list.ifc_len / sizeof(ifreq); ++i) {
            sockaddr_in address;
            std::memcpy(&address, &requests[i].ifr_addr, sizeof(address));
            addresses.insert(address.sin_addr.s_addr);
        }
    }
    if (probe >= 0) {
        close(probe);
    }
    return addresses;
}

std::vector<DWORD> Buffer(ULONG size) {
    return std::vector<DWORD>((size + sizeof(DWORD) - 1) / sizeof(DWORD));
}

TEST(IpHelper, TheTableIsSizedFirstAndHoldsEveryConfiguredAddress) {
    ULONG size = 0;
    ASSERT_EQ(GetIpAddrTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GE(size, offsetof(MIB_IPADDRTABLE, table) + sizeof(MIB_IPADDRROW));
    EXPECT_EQ(GetIpAddrTable(nullptr, nullptr, FALSE), ERROR_INVALID_PARAMETER);
    ULONG small = size - 1;
    std::vector<DWORD> tooSmall = Buffer(small);
    EXPECT_EQ(GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(tooSmall.data()), &small, FALSE),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, size);

    std::vector<DWORD> buffer = Buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    ASSERT_EQ(GetIpAddrTable(table, &size, TRUE), NO_ERROR);
    std::multiset<DWORD> listed;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPADDRROW& row = table->table[i];
        char name[IF_NAMESIZE] = {};
        EXPECT_NE(if_indextoname(row.dwIndex, name), nullptr);
        listed.insert(row.dwAddr);
        if (row.dwAddr == LOCALHOST) {
            EXPECT_EQ(row.dwMask, 0x000000FFu) << "255.0.0.0 in network order";
        }
        if (i > 0) {
            const DWORD previous = table->table[i - 1].dwAddr;
            EXPECT_LE(__builtin_bswap32(previous), __builtin_bswap32(row.dwAddr)) << "sorted by address";
        }
    }
    EXPECT_EQ(listed, ConfiguredAddresses());
}

}  // namespace
