#include "platform/net/interface_table.h"

#include <cstdint>
#include <gtest/gtest.h>

#include "platform/kernel/clock.h"

namespace {

constexpr uint64_t SECOND = 1000000000;

class SimulatedInterfaceTableTest : public ::testing::Test {
protected:
    void SetUp() override { platform::UseClock(&clock); }
    void TearDown() override { platform::UseClock(nullptr); }

    platform::VirtualClock clock;
    platform::net::SimulatedInterfaceTable table;
};

// A counter grows by rate x time however long the machine runs: a gigabit link for a day, a
// busy disk-backup link for hours.
TEST_F(SimulatedInterfaceTableTest, CountersGrowAtTheirRateOverLongRuns) {
    const struct {
        uint64_t perSecond;
        uint64_t nanoseconds;
        uint64_t received;
        uint64_t sent;
    } cases[] = {
        {3, SECOND * 3 / 2, 4, 1},
        {2500000, 3 * 3600 * SECOND, 2500000ULL * 3 * 3600, 1250000ULL * 3 * 3600},
        {125000000, 600 * SECOND + SECOND / 2, 125000000ULL * 600 + 62500000, 62500000ULL * 600 + 31250000},
        {1250000000, 24 * 3600 * SECOND, 1250000000ULL * 24 * 3600, 625000000ULL * 24 * 3600},
    };
    for (const auto& each : cases) {
        table.Add({2, "eth0", "eth0", true, 1000, 0});
        table.SetRates(2, each.perSecond, each.perSecond / 2);
        clock.Advance(each.nanoseconds);
        const platform::net::stInterface now = table.Find(2).value();
        EXPECT_EQ(now.receivedBytes, 1000 + each.received) << each.perSecond;
        EXPECT_EQ(now.sentBytes, each.sent) << each.perSecond;
        table.Remove(2);
    }
}

}  // namespace
