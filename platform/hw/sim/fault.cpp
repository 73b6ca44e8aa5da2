#include "platform/hw/sim/fault.h"

#include <iterator>

namespace platform::hw::sim {

void FaultMap::Add(uint64_t first, uint64_t last, const stFault& fault) {
    m_ranges.push_back({first, last, fault});
}

std::optional<stFault> FaultMap::Take(uint64_t address) {
    for (auto range = m_ranges.rbegin(); range != m_ranges.rend(); ++range) {
        if (address < range->first || address > range->last || range->fault.count == 0) {
            continue;
        }
        if (range->fault.skip > 0) {
            --range->fault.skip;
            return std::nullopt;
        }
        const stFault taken = range->fault;
        if (range->fault.count > 0 && --range->fault.count == 0) {
            // A spent fault answers no access again: dropping it keeps a long sweep of
            // single faults linear in its accesses.
            m_ranges.erase(std::next(range).base());
        }
        return taken;
    }
    return std::nullopt;
}

bool CompletesWithAllOnes(const stFault& fault, VirtualClock& clock) {
    if (fault.kind == FAULT_TIMEOUT) {
        clock.Advance(fault.stallNanoseconds);
    }
    return fault.kind == FAULT_ALL_ONES;
}

}  // namespace platform::hw::sim
