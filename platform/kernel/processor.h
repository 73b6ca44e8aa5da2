#pragma once

#include <cstdint>

namespace platform {

namespace hw {
class Hardware;
}

// Selects the machine whose processors run the instructions the program executes itself;
// null selects none. The Platform selects its machine.
void UseProcessorsOf(hw::Hardware* machine);

// The selected machine, null when none is.
hw::Hardware* ProcessorMachine();

// RDTSC on the calling thread's processor; 0 when no machine is selected.
uint64_t ReadTimeStampCounter();

// CPUID on the calling thread's processor, guarded as against an invalid-instruction fault:
// false, with the registers zeroed, where the instruction faults or no machine is selected.
bool ExecuteCpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]);

// The microcode revision of the calling thread's processor as the operating system reports
// it; false where it does not say or no machine is selected.
bool ReadMicrocodeRevision(uint32_t* revision);

}  // namespace platform
