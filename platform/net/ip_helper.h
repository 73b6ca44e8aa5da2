#pragma once

#include "platform/win32_types.h"

// IP Helper's table of the machine's IPv4 interface addresses, from the kernel's interface
// list. As on Windows, the loopback interface is among them.

constexpr DWORD NO_ERROR = 0;
constexpr int ANY_SIZE = 1;

// Addresses, masks and broadcast addresses in network order (first octet in the lowest byte).
struct MIB_IPADDRROW {
    DWORD dwAddr;
    DWORD dwIndex;
    DWORD dwMask;
    DWORD dwBCastAddr;
    DWORD dwReasmSize;
    unsigned short unused1;
    unsigned short wType;
};

struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[ANY_SIZE];
};

// Fills the caller's table of *size bytes; ERROR_INSUFFICIENT_BUFFER with *size set to the
// bytes needed when it does not fit (or is null). order sorts the rows by address.
DWORD GetIpAddrTable(MIB_IPADDRTABLE* table, ULONG* size, BOOL order);
