#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hw/host/io_port_guard.h"
#include "tests/fuzz/fuzz_files.h"

// Any text as /proc/ioports: every claim read from it is a range of ports, first to last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string listing(reinterpret_cast<const char*>(data), size);
    for (const platform::hw::host::stPortClaim& claim : platform::hw::host::ParsePortClaims(listing)) {
        Check(claim.first <= claim.last && claim.last <= 0xFFFF);
    }
    return 0;
}
