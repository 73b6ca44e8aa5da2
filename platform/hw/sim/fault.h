#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/kernel/clock.h"

namespace platform::hw::sim {

enum FaultKind {
    // The access fails.
    FAULT_FAIL,
    // Reads give all ones and writes are lost, as on a bus where nothing answers.
    FAULT_ALL_ONES,
    // The access hangs for the stall time, then fails.
    FAULT_TIMEOUT,
};

struct stFault {
    FaultKind kind = FAULT_FAIL;
    // Accesses the fault lasts for; -1 for ever.
    int count = -1;
    // Accesses that pass before the fault begins.
    int skip = 0;
    uint64_t stallNanoseconds = 0;
};

// Faults injected over address ranges; the range added last wins.
class FaultMap {
public:
    void Add(uint64_t first, uint64_t last, const stFault& fault);
    // The fault that hits an access at the address, counted as used.
    std::optional<stFault> Take(uint64_t address);

private:
    struct stRange {
        uint64_t first;
        uint64_t last;
        stFault fault;
    };
    std::vector<stRange> m_ranges;
};

// True when the access completes with all ones; false when it fails, after its stall.
bool CompletesWithAllOnes(const stFault& fault, VirtualClock& clock);

constexpr uint64_t AllOnes(unsigned width) {
    return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (width * 8)) - 1;
}

// Counts of a source running at hz after the nanoseconds, exact for any span.
constexpr uint64_t TicksAt(uint64_t nanoseconds, uint64_t hz) {
    constexpr uint64_t PER_SECOND = 1000000000;
    return nanoseconds / PER_SECOND * hz + nanoseconds % PER_SECOND * hz / PER_SECOND;
}

}  // namespace platform::hw::sim
