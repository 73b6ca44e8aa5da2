#include "platform/hw/sim/smi_handlers.h"

#include "platform/hw/sim/machine.h"

namespace platform::hw::sim {

void SmiHandlerTable::Install(Machine& machine) {
    machine.SetSmiHandler([this](std::array<uint32_t, 4>& registers) {
        calls.emplace_back(registers[0], registers[1]);
        const auto answer = answers.find({registers[0], registers[1]});
        if (answer == answers.end()) {
            return;
        }
        for (size_t word = 0; word < registers.size(); ++word) {
            registers[word] = answer->second[word].value_or(registers[word]);
        }
    });
}

}  // namespace platform::hw::sim
