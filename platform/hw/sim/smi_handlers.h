#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform::hw::sim {

class Machine;

// A firmware's system-management-interrupt service as a table of answers by function (EAX)
// and argument (EBX): a call the table holds gets its four words back, any other leaves the
// registers as they were, as firmware that does not know the function.
class SmiHandlerTable {
public:
    // The machine's SMI handler from now on answers from this table, which must outlive it.
    void Install(Machine& machine);

    void Answer(uint32_t function, uint32_t argument, std::array<uint32_t, 4> words) {
        answers[{function, argument}] = {words[0], words[1], words[2], words[3]};
    }
    // EAX alone; the other words come back as they went in.
    void AnswerEax(uint32_t function, uint32_t argument, uint32_t eax) {
        answers[{function, argument}] = {eax};
    }

    // A word without value comes back as it went in.
    std::map<std::pair<uint32_t, uint32_t>, std::array<std::optional<uint32_t>, 4>> answers;
    // (EAX, EBX) of every call, in order.
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

}  // namespace platform::hw::sim
