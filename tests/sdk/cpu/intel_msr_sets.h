#pragma once

#include "platform/hw/sim/processor.h"

// The model-specific registers of an i7-6700K (signature 0x506E3) as a public dump gives
// them: platform id 1, TjMax 100, 31 and 35 degrees, 95 W, 40x base and 42x turbo ratios,
// unlimited O/C bins, energy in units of 2^-14 J; MSR 0x611 reads 0x01749625 200 ms after
// this value, 18.07 W.
inline void SetI7_6700KRegisters(platform::hw::sim::Processor& processor) {
    processor.SetMsr(0x17, uint64_t{0x00040000} << 32)
        .SetMsr(0xCE, 0x00080838F1012800)
        .SetMsr(0x194, 0x000F0000)
        .SetMsr(0x198, uint64_t{0x2C80} << 32 | 0x2800)
        .SetMsr(0x1A0, 0x850089)
        .SetMsr(0x1A2, 0x00641400)
        .SetMsr(0x19C, 0x88450800)
        .SetMsr(0x1B1, 0x88410800)
        .SetMsr(0x1AD, 0x2A2A2A2A)
        .SetMsr(0x606, 0x000A0E03)
        .SetMsr(0x611, 0x0173AED9)
        .SetMsr(0x614, 0x2F8);
}
