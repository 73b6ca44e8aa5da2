#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/shell/app_collaborators.h"

// The IPv4 addresses of this machine's interfaces, in network order, as the kernel lists them.
std::vector<uint32_t> ReadInterfaceAddresses();

// The addresses a peer can reach this machine at, in their order: neither loopback (a Debian
// host name resolves to 127.0.1.1, which every such peer would share) nor 0.0.0.0.
std::vector<uint32_t> LocalAddressCandidates(std::span<const uint32_t> addresses);

// This machine's address for its peers: the one candidate among the interfaces' addresses, or
// the one the user picks among several; 0 without a candidate or a choice.
uint32_t ChooseLocalAddress(std::span<const uint32_t> interfaceAddresses, IAddressDialog& dialog);
