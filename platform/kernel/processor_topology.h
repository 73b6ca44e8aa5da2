#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_types.h"

// The processor groups and NUMA nodes of the selected machine, as Windows reports them. Groups
// are made as Windows makes them: whole NUMA nodes in node order, at most 64 processors a
// group (a larger node is split), processors without a node last; within a group, node by
// node, each node's processors by ascending number.

using KAFFINITY = uint64_t;

constexpr WORD ALL_PROCESSOR_GROUPS = 0xFFFF;
constexpr int ANYSIZE_ARRAY = 1;

struct GROUP_AFFINITY {
    KAFFINITY Mask;
    WORD Group;
    WORD Reserved[3];
};

enum LOGICAL_PROCESSOR_RELATIONSHIP : int {
    RelationProcessorCore = 0,
    RelationNumaNode = 1,
    RelationCache = 2,
    RelationProcessorPackage = 3,
    RelationGroup = 4,
    RelationAll = 0xFFFF,
};

struct NUMA_NODE_RELATIONSHIP {
    DWORD NodeNumber;
    BYTE Reserved[18];
    WORD GroupCount;
    GROUP_AFFINITY GroupMask;
};

struct PROCESSOR_GROUP_INFO {
    BYTE MaximumProcessorCount;
    BYTE ActiveProcessorCount;
    BYTE Reserved[38];
    KAFFINITY ActiveProcessorMask;
};

struct GROUP_RELATIONSHIP {
    WORD MaximumGroupCount;
    WORD ActiveGroupCount;
    BYTE Reserved[20];
    PROCESSOR_GROUP_INFO GroupInfo[ANYSIZE_ARRAY];
};

// A record of Size bytes; the next one follows it. Only the NUMA-node and group
// relationships are described: the others give no records.
struct SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX {
    LOGICAL_PROCESSOR_RELATIONSHIP Relationship;
    DWORD Size;
    union {
        NUMA_NODE_RELATIONSHIP NumaNode;
        GROUP_RELATIONSHIP Group;
    };
};

WORD GetActiveProcessorGroupCount();
// ALL_PROCESSOR_GROUPS counts every group; an unknown group has none.
DWORD GetActiveProcessorCount(WORD group);
// FALSE with ERROR_INSUFFICIENT_BUFFER and the length needed when the buffer is too small.
BOOL GetLogicalProcessorInformationEx(LOGICAL_PROCESSOR_RELATIONSHIP relationship,
                                      SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* buffer, DWORD* returnedLength);

namespace platform {

// The machine's processor numbers of each group, in group order.
std::vector<std::vector<unsigned>> ProcessorGroups();
// The machine's processors an affinity names; false when it names one the group lacks or
// none at all.
bool ProcessorsOfAffinity(const GROUP_AFFINITY& affinity, std::vector<unsigned>* processors);

}  // namespace platform
