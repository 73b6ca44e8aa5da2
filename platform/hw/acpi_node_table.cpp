#include "platform/hw/acpi_node_table.h"

#include <algorithm>

namespace platform::hw {
namespace {

constexpr uint32_t ROOT_NAME = 0x5F5F5F5C;  // "\___"

uint32_t NameSegment(std::string_view segment) {
    uint32_t name = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t character = i < segment.size() ? static_cast<uint8_t>(segment[i]) : '_';
        name |= uint32_t{character} << (i * 8);
    }
    return name;
}

}  // namespace

stAcpiArgument AcpiInteger(uint32_t value) {
    return {0,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 24)}};
}

stAcpiArgument AcpiString(std::string_view text) {
    stAcpiArgument argument{1, std::vector<uint8_t>(text.begin(), text.end())};
    argument.data.push_back(0);
    return argument;
}

AcpiNodeTable::AcpiNodeTable() {
    m_nodes.push_back({ROOT_NAME, 0, {}, nullptr, false});
}

const AcpiNodeTable::stNode* AcpiNodeTable::NodeOf(uint64_t handle) const {
    return handle >= 1 && handle <= m_nodes.size() ? &m_nodes[handle - 1] : nullptr;
}

uint64_t AcpiNodeTable::Walk(std::string_view path, bool create) {
    if (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    uint64_t node = Root();
    while (!path.empty()) {
        const size_t dot = path.find('.');
        const uint32_t name = NameSegment(path.substr(0, dot));
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
        const std::vector<uint64_t>& children = m_nodes[node - 1].children;
        const auto child = std::find_if(children.begin(), children.end(),
                                        [&](uint64_t c) { return m_nodes[c - 1].name == name; });
        if (child != children.end()) {
            node = *child;
            continue;
        }
        if (!create) {
            return 0;
        }
        m_nodes.push_back({name, node, {}, nullptr, false});
        m_nodes[node - 1].children.push_back(m_nodes.size());
        node = m_nodes.size();
    }
    return node;
}

AcpiNodeTable& AcpiNodeTable::AddNode(std::string_view path) {
    Walk(path, true);
    return *this;
}

AcpiNodeTable& AcpiNodeTable::AddMethod(std::string_view path, std::vector<stAcpiArgument> results) {
    return AddMethod(path, [results = std::move(results)](std::vector<stAcpiArgument>* out) {
        *out = results;
        return true;
    });
}

AcpiNodeTable& AcpiNodeTable::AddMethod(std::string_view path, AcpiEvaluator evaluator) {
    m_nodes[Walk(path, true) - 1].evaluate = std::move(evaluator);
    return *this;
}

AcpiNodeTable& AcpiNodeTable::LinkChildrenInRing(std::string_view path) {
    m_nodes[Walk(path, true) - 1].ring = true;
    return *this;
}

uint64_t AcpiNodeTable::Find(std::string_view path) {
    return Walk(path, false);
}

uint64_t AcpiNodeTable::Parent(uint64_t node) {
    const stNode* found = NodeOf(node);
    return found != nullptr ? found->parent : 0;
}

uint64_t AcpiNodeTable::FirstChild(uint64_t node) {
    const stNode* found = NodeOf(node);
    return found != nullptr && !found->children.empty() ? found->children.front() : 0;
}

uint64_t AcpiNodeTable::LastChild(uint64_t node) {
    const stNode* found = NodeOf(node);
    return found != nullptr && !found->children.empty() && !found->ring ? found->children.back() : 0;
}

uint64_t AcpiNodeTable::NextSibling(uint64_t node) {
    const stNode* found = NodeOf(node);
    const stNode* parent = found != nullptr ? NodeOf(found->parent) : nullptr;
    if (parent == nullptr) {
        return 0;
    }
    const auto self = std::find(parent->children.begin(), parent->children.end(), node);
    if (self + 1 < parent->children.end()) {
        return *(self + 1);
    }
    return parent->ring ? parent->children.front() : 0;
}

uint32_t AcpiNodeTable::Name(uint64_t node) {
    const stNode* found = NodeOf(node);
    return found != nullptr ? found->name : 0;
}

bool AcpiNodeTable::Evaluate(uint64_t node, std::vector<stAcpiArgument>* results) {
    const stNode* found = NodeOf(node);
    return found != nullptr && found->evaluate && found->evaluate(results);
}

}  // namespace platform::hw
