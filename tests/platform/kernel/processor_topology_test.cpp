/*
 * Checks how the processors of a simulated machine are sorted into Windows processor groups and
 * reported. A test builds a machine, sets nodes or takes processors offline, then selects it
 * through a Platform object, whose scope decides how long the queries see that machine. Query
 * fetches the raw records and NumaRecords picks the node records out of them. The rule behind most
 * numbers is that a mask bit is a position within a group, not a processor number.
 */
#include "platform/kernel/processor_topology.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/machine.h"
#include "platform/kernel/last_error.h"
#include "platform/platform.h"

namespace {

namespace sim = platform::hw::sim;

struct stNumaRecord {
    DWORD node;
    WORD group;
    KAFFINITY mask;
};

// The records of one call, walked by their size fields as callers walk them.
std::vector<BYTE> Query(LOGICAL_PROCESSOR_RELATIONSHIP relationship) {
    // The first call has no buffer and must fail, but leaves the needed size in length; the second
    // fills a buffer of exactly that size.
    DWORD length = 0;
    EXPECT_FALSE(GetLogicalProcessorInformationEx(relationship, nullptr, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> bytes(length);
    EXPECT_TRUE(GetLogicalProcessorInformationEx(
        relationship, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(bytes.data()), &length));
    EXPECT_EQ(length, bytes.size());
    return bytes;
}

std::vector<stNumaRecord> NumaRecords(const std::vector<BYTE>& bytes) {
    std::vector<stNumaRecord> records;
    // Records differ in size, so each step adds the record's own Size. A Size of zero would never
    // end the loop.
    for (size_t offset = 0; offset < bytes.size();) {
        const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(&bytes[offset]);
        // RelationAll mixes several kinds of record, and NumaNode may be read only in records of
        // this kind.
        if (record->Relationship == RelationNumaNode) {
            records.push_back({record->NumaNode.NodeNumber, record->NumaNode.GroupMask.Group,
                               record->NumaNode.GroupMask.Mask});
        }
        offset += record->Size;
    }
    return records;
}

TEST(ProcessorTopologyTest, WholeNodesFillGroupsOfAtMost64) {
    sim::Machine pc(70);
    // Processors 40 to 69 go to node 1, which leaves 40 on node 0 and 30 on node 1.
    for (unsigned index = 40; index < 70; ++index) {
        pc.ProcessorAt(index).SetNode(1);
    }
    platform::Platform selected(pc);
    ASSERT_EQ(GetActiveProcessorGroupCount(), 2) << "40 + 30 do not fit one group";
    EXPECT_EQ(GetActiveProcessorCount(0), 40u);
    EXPECT_EQ(GetActiveProcessorCount(1), 30u);
    EXPECT_EQ(GetActiveProcessorCount(2), 0u);
    EXPECT_EQ(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), 70u);

    const std::vector<stNumaRecord> nodes = NumaRecords(Query(RelationAll));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].node, 0u);
    EXPECT_EQ(nodes[0].group, 0);
    // Forty low bits set. The mask of node 1 below starts at bit 0 again, because its processors
    // open a new group.
    EXPECT_EQ(nodes[0].mask, (KAFFINITY{1} << 40) - 1);
    EXPECT_EQ(nodes[1].node, 1u);
    EXPECT_EQ(nodes[1].group, 1);
    EXPECT_EQ(nodes[1].mask, (KAFFINITY{1} << 30) - 1);

    const std::vector<BYTE> groups = Query(RelationGroup);
    const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(groups.data());
    ASSERT_EQ(record->Relationship, RelationGroup);
    ASSERT_EQ(record->Group.ActiveGroupCount, 2);
    // The group entries follow one another from GroupInfo on, inside the single record that fills
    // the buffer.
    const auto* info = reinterpret_cast<const PROCESSOR_GROUP_INFO*>(
        groups.data() + offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Group.GroupInfo));
    EXPECT_EQ(info[0].ActiveProcessorCount, 40);
    EXPECT_EQ(info[1].ActiveProcessorCount, 30);
    EXPECT_EQ(info[1].ActiveProcessorMask, (KAFFINITY{1} << 30) - 1);
    EXPECT_EQ(record->Size, groups.size());
}

TEST(ProcessorTopologyTest, GroupsListNodeByNodeAndSplitANodeOf70) {
    sim::Machine interleaved(6);
    // Processors 1, 3 and 5 move to node 1, so the group lists 0, 2, 4 and then 1, 3, 5. Node 0
    // holds positions 0 to 2 (0x07) and node 1 positions 3 to 5 (0x38), although the processor
    // numbers alternate.
    for (unsigned index = 1; index < 6; index += 2) {
        interleaved.ProcessorAt(index).SetNode(1);
    }
    {
        // The inner scope ends this selection before the larger machine is selected.
        platform::Platform selected(interleaved);
        EXPECT_EQ(platform::ProcessorGroups(), (std::vector<std::vector<unsigned>>{{0, 2, 4, 1, 3, 5}}));
        const std::vector<stNumaRecord> nodes = NumaRecords(Query(RelationNumaNode));
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[0].mask, 0x07u);
        EXPECT_EQ(nodes[1].mask, 0x38u);
    }
    sim::Machine large(70);
    platform::Platform selected(large);
    const std::vector<std::vector<unsigned>> groups = platform::ProcessorGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].size(), 64u);
    // One node of 70 exceeds the limit of 64, so the remaining 6 open group 1 and have the mask
    // 0x3F there.
    EXPECT_EQ(groups[1], (std::vector<unsigned>{64, 65, 66, 67, 68, 69}));
    const std::vector<stNumaRecord> nodes = NumaRecords(Query(RelationNumaNode));
    ASSERT_EQ(nodes.size(), 2u) << "one record for each group the node spans";
    EXPECT_EQ(nodes[0].mask, ~KAFFINITY{0});
    EXPECT_EQ(nodes[1].group, 1);
    EXPECT_EQ(nodes[1].mask, 0x3Fu);
}

TEST(ProcessorTopologyTest, ProcessorsWithoutNodeOrOfflineGiveNoRecord) {
    sim::Machine pc(5);
    pc.ProcessorAt(1).SetOnline(false);
    for (unsigned index = 0; index < 5; ++index) {
        pc.ProcessorAt(index).SetNode(-1);
    }
    platform::Platform selected(pc);
    EXPECT_EQ(platform::ProcessorGroups(), (std::vector<std::vector<unsigned>>{{0, 2, 3, 4}}));
    EXPECT_TRUE(NumaRecords(Query(RelationAll)).empty());

    std::vector<unsigned> processors;
    GROUP_AFFINITY affinity{};
    // Bits 1 and 2 are positions in the list 0, 2, 3, 4, so they name processors 2 and 3.
    affinity.Mask = 0x6;
    ASSERT_TRUE(platform::ProcessorsOfAffinity(affinity, &processors));
    EXPECT_EQ(processors, (std::vector<unsigned>{2, 3}));
    // Bit 4 is a fifth position. An empty mask and a group that does not exist are refused below
    // as well.
    affinity.Mask = 0x10;
    EXPECT_FALSE(platform::ProcessorsOfAffinity(affinity, &processors)) << "the group has four";
    affinity.Mask = 0;
    EXPECT_FALSE(platform::ProcessorsOfAffinity(affinity, &processors));
    affinity.Mask = 1;
    affinity.Group = 1;
    EXPECT_FALSE(platform::ProcessorsOfAffinity(affinity, &processors));
}

TEST(ProcessorTopologyTest, NoMachineHasNoProcessors) {
    EXPECT_EQ(GetActiveProcessorGroupCount(), 0);
    // No machine is selected here. The call succeeds with nothing to report and lowers length from
    // 76 to 0, while a missing length pointer is an invalid parameter.
    DWORD length = 76;
    std::vector<BYTE> bytes(length);
    EXPECT_TRUE(GetLogicalProcessorInformationEx(
        RelationAll, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(bytes.data()), &length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(GetLogicalProcessorInformationEx(RelationAll, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
