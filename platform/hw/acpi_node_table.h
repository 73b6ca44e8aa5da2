#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/hw/hardware.h"

namespace platform::hw {

stAcpiArgument AcpiInteger(uint32_t value);
// The text with its terminator.
stAcpiArgument AcpiString(std::string_view text);

// Answers a method's evaluation; false when it has nothing to give.
using AcpiEvaluator = std::function<bool(std::vector<stAcpiArgument>* results)>;

// A namespace built from paths such as "\\_TZ_.TZ01._TMP"; segments shorter than four
// characters are padded with '_', as ASL pads them. Handles are positions in the node table
// plus one.
class AcpiNodeTable final : public AcpiNamespace {
public:
    AcpiNodeTable();

    // Adds the node and whatever parents it lacks; an existing node is left as it is.
    AcpiNodeTable& AddNode(std::string_view path);
    // A method that returns the results when evaluated.
    AcpiNodeTable& AddMethod(std::string_view path, std::vector<stAcpiArgument> results);
    AcpiNodeTable& AddMethod(std::string_view path, AcpiEvaluator evaluator);
    // A driver fault: the children of the node link their last back to their first, and the
    // node names no last child.
    AcpiNodeTable& LinkChildrenInRing(std::string_view path);
    // The handle of the node at the path, 0 when there is none.
    uint64_t Find(std::string_view path);

    uint64_t Root() override { return 1; }
    uint64_t Parent(uint64_t node) override;
    uint64_t FirstChild(uint64_t node) override;
    uint64_t LastChild(uint64_t node) override;
    uint64_t NextSibling(uint64_t node) override;
    uint32_t Name(uint64_t node) override;
    bool Evaluate(uint64_t node, std::vector<stAcpiArgument>* results) override;

private:
    struct stNode {
        uint32_t name;
        uint64_t parent;
        std::vector<uint64_t> children;
        AcpiEvaluator evaluate;
        bool ring = false;
    };
    const stNode* NodeOf(uint64_t handle) const;
    uint64_t Walk(std::string_view path, bool create);

    std::vector<stNode> m_nodes;
};

}  // namespace platform::hw
