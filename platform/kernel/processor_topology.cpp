/*
 * Works out processor groups and NUMA nodes from the selected machine's processor list and hands
 * them out as lists, counts or Windows-layout records. ProcessorsByNode gathers the processors,
 * Layout packs them into groups and notes which bits each node holds, and Records turns that into
 * bytes. Nothing is cached: the layout is rebuilt whenever it is needed, so two calls agree only
 * while the selected machine and its processor list stay the same.
 */
#include "platform/kernel/processor_topology.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>

#include "platform/hw/hardware.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/processor.h"

namespace platform {
namespace {

constexpr unsigned PROCESSORS_PER_GROUP = 64;
constexpr DWORD RECORD_HEADER_SIZE = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, NumaNode);
// Everything before the first PROCESSOR_GROUP_INFO: the 8-byte record header plus 24 bytes of
// counts and reserved space, 32 in all.
constexpr DWORD GROUP_RECORD_FIXED_SIZE =
    RECORD_HEADER_SIZE + static_cast<DWORD>(offsetof(GROUP_RELATIONSHIP, GroupInfo));

// One node's share of one group. A node split over several groups has one entry for each.
struct stNodeGroup {
    int node;
    WORD group;
    KAFFINITY mask;
};

// The index must be below 64, because shifting a 64-bit value by its full width is undefined.
KAFFINITY BitOf(size_t index) {
    return KAFFINITY{1} << index;
}

// The lowest count bits set: 4 gives 0xF and 0 gives 0. A full group takes the other branch, since
// BitOf(64) would be undefined.
KAFFINITY FullMask(size_t count) {
    return count >= PROCESSORS_PER_GROUP ? ~KAFFINITY{0} : BitOf(count) - 1;
}

// The machine's processors by node, in node order; those without a node come last.
std::vector<std::pair<int, std::vector<unsigned>>> ProcessorsByNode() {
    hw::Hardware* machine = ProcessorMachine();
    std::map<int, std::vector<unsigned>> nodes;
    std::vector<unsigned> unplaced;
    if (machine != nullptr) {
        for (const hw::stLogicalProcessor& processor : machine->LogicalProcessors()) {
            (processor.node < 0 ? unplaced : nodes[processor.node]).push_back(processor.id);
        }
    }
    // The map iterates by ascending key, which gives the node order. The -1 entry is added
    // afterwards, as a negative key in the map would have come first.
    std::vector<std::pair<int, std::vector<unsigned>>> ordered(nodes.begin(), nodes.end());
    if (!unplaced.empty()) {
        ordered.emplace_back(-1, std::move(unplaced));
    }
    return ordered;
}

// A processor's position in its group's list is its bit number in the affinity masks, so the order
// within a group must not change once the node masks are made.
struct stLayout {
    std::vector<std::vector<unsigned>> groups;
    std::vector<stNodeGroup> nodes;
};

// Only the last group is ever filled further. Nodes of 40, 30 and 20 processors give group 0 with
// 40, then group 1 with 30 because 70 would not fit, and the third node joins group 1 to make 50.
stLayout Layout() {
    stLayout layout;
    for (auto& [node, processors] : ProcessorsByNode()) {
        std::sort(processors.begin(), processors.end());
        // Takes a node in pieces of at most 64: 100 processors become pieces of 64 and 36. A node
        // of up to 64 is a single piece and is never divided.
        for (size_t first = 0; first < processors.size(); first += PROCESSORS_PER_GROUP) {
            const size_t count = std::min<size_t>(PROCESSORS_PER_GROUP, processors.size() - first);
            if (layout.groups.empty() || layout.groups.back().size() + count > PROCESSORS_PER_GROUP) {
                layout.groups.emplace_back();
            }
            std::vector<unsigned>& group = layout.groups.back();
            const size_t start = group.size();
            group.insert(group.end(), processors.begin() + first, processors.begin() + first + count);
            if (node >= 0) {
                const auto index = static_cast<WORD>(layout.groups.size() - 1);
                // The bits from start up to start + count. A piece of 20 placed after 30 others
                // gets FullMask(50) without FullMask(30), which is bits 30 to 49.
                layout.nodes.push_back({node, index, FullMask(start + count) & ~FullMask(start)});
            }
        }
    }
    return layout;
}

// RelationAll gives the node records first and then the single group record. With no groups there
// is no group record, and a relationship other than these gives an empty result.
std::vector<BYTE> Records(LOGICAL_PROCESSOR_RELATIONSHIP relationship) {
    const stLayout layout = Layout();
    std::vector<BYTE> bytes;
    auto append = [&](const void* record, size_t size) {
        const auto* first = static_cast<const BYTE*>(record);
        bytes.insert(bytes.end(), first, first + size);
    };
    if (relationship == RelationNumaNode || relationship == RelationAll) {
        for (const stNodeGroup& node : layout.nodes) {
            SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX record{};
            record.Relationship = RelationNumaNode;
            record.Size = sizeof(record);
            record.NumaNode.NodeNumber = static_cast<DWORD>(node.node);
            record.NumaNode.GroupCount = 1;
            record.NumaNode.GroupMask.Group = node.group;
            record.NumaNode.GroupMask.Mask = node.mask;
            append(&record, sizeof(record));
        }
    }
    if ((relationship == RelationGroup || relationship == RelationAll) && !layout.groups.empty()) {
        // GroupInfo is declared with one element but holds one per group, so the size is computed:
        // 32 + 48 = 80 bytes for one group, 128 for two. Size must carry this value, as a reader
        // steps by it to the next record.
        const DWORD size =
            GROUP_RECORD_FIXED_SIZE + static_cast<DWORD>(layout.groups.size() * sizeof(PROCESSOR_GROUP_INFO));
        std::vector<BYTE> record(std::max<size_t>(size, sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX)));
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX header{};
        header.Relationship = RelationGroup;
        header.Size = size;
        header.Group.MaximumGroupCount = static_cast<WORD>(layout.groups.size());
        header.Group.ActiveGroupCount = header.Group.MaximumGroupCount;
        std::memcpy(record.data(), &header, GROUP_RECORD_FIXED_SIZE);
        for (size_t index = 0; index < layout.groups.size(); ++index) {
            PROCESSOR_GROUP_INFO info{};
            info.MaximumProcessorCount = static_cast<BYTE>(layout.groups[index].size());
            info.ActiveProcessorCount = info.MaximumProcessorCount;
            info.ActiveProcessorMask = FullMask(layout.groups[index].size());
            // Copied as bytes because the vector holds raw bytes, with no typed objects to assign
            // to.
            std::memcpy(record.data() + GROUP_RECORD_FIXED_SIZE + index * sizeof(info), &info, sizeof(info));
        }
        append(record.data(), size);
    }
    return bytes;
}

}  // namespace

std::vector<std::vector<unsigned>> ProcessorGroups() {
    return Layout().groups;
}

// The output is cleared before the checks, so it is empty whenever the result is false. The group
// is checked before it is used as an index.
bool ProcessorsOfAffinity(const GROUP_AFFINITY& affinity, std::vector<unsigned>* processors) {
    const std::vector<std::vector<unsigned>> groups = ProcessorGroups();
    processors->clear();
    if (affinity.Group >= groups.size() || affinity.Mask == 0 ||
        (affinity.Mask & ~FullMask(groups[affinity.Group].size())) != 0) {
        return false;
    }
    for (size_t index = 0; index < groups[affinity.Group].size(); ++index) {
        // The mask bit is a position in the group, not a processor number: bit 0 of group 1 names
        // the first processor listed there.
        if ((affinity.Mask & BitOf(index)) != 0) {
            processors->push_back(groups[affinity.Group][index]);
        }
    }
    return true;
}

}  // namespace platform

WORD GetActiveProcessorGroupCount() {
    return static_cast<WORD>(platform::ProcessorGroups().size());
}

DWORD GetActiveProcessorCount(WORD group) {
    const std::vector<std::vector<unsigned>> groups = platform::ProcessorGroups();
    if (group == ALL_PROCESSOR_GROUPS) {
        size_t total = 0;
        for (const std::vector<unsigned>& each : groups) {
            total += each.size();
        }
        return static_cast<DWORD>(total);
    }
    return group < groups.size() ? static_cast<DWORD>(groups[group].size()) : 0;
}

BOOL GetLogicalProcessorInformationEx(LOGICAL_PROCESSOR_RELATIONSHIP relationship,
                                      SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* buffer,
                                      DWORD* returnedLength) {
    if (returnedLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<BYTE> records = platform::Records(relationship);
    const auto needed = static_cast<DWORD>(records.size());
    // A caller can pass a null buffer to learn the length and then call again. The null test comes
    // first, so a null buffer fails even when there are no records and the length is 0.
    if (buffer == nullptr || *returnedLength < needed) {
        *returnedLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!records.empty()) {
        std::memcpy(buffer, records.data(), records.size());
    }
    *returnedLength = needed;
    return TRUE;
}
