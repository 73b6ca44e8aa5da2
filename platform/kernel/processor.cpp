/*
 * Forwards timestamp, CPUID and microcode reads to one process-wide machine pointer, answering
 * zero or false while that pointer is null.
 */
#include "platform/kernel/processor.h"

#include <algorithm>
#include <atomic>

#include "platform/hw/hardware.h"

namespace platform {
namespace {

// Not owned, so the machine must outlive its selection. The release store pairs with the acquire
// load: a thread that sees the pointer also sees what was written to the machine before it was
// selected.
std::atomic<hw::Hardware*> g_machine{nullptr};

}  // namespace

void UseProcessorsOf(hw::Hardware* machine) {
    g_machine.store(machine, std::memory_order_release);
}

hw::Hardware* ProcessorMachine() {
    return g_machine.load(std::memory_order_acquire);
}

uint64_t ReadTimeStampCounter() {
    hw::Hardware* machine = ProcessorMachine();
    return machine != nullptr ? machine->ReadTimeStampCounter() : 0;
}

bool ExecuteCpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
    std::fill_n(registers, 4, 0u);
    hw::Hardware* machine = ProcessorMachine();
    if (machine == nullptr || !machine->CpuidPresent()) {
        return false;
    }
    machine->Cpuid(leaf, subleaf, registers);
    return true;
}

bool ReadMicrocodeRevision(uint32_t* revision) {
    hw::Hardware* machine = ProcessorMachine();
    return machine != nullptr && machine->ReadMicrocodeRevision(revision);
}

}  // namespace platform
