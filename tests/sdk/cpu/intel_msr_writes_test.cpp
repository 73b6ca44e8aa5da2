#include <gtest/gtest.h>
#include <map>

#include "platform/hw/sim/fixed_counters.h"
#include "platform/hw/sim/oc_mailbox.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_infos.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/intel_msr_sets.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint64_t OS_GLOBAL = 0xF;
constexpr uint64_t OS_FIXED = 0xB0;

// Every register the processor code writes on the Nehalem, Sandy Bridge, Haswell, Skylake,
// Silvermont and Goldmont families, over identification, the updates, the report and the clock measurements:
// the mailbox with its read commands, and the two counter controls, which end as they were.
class IntelMsrWritesTest : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        pc.AddPmTimer(0x808);
        sdk->timers->AddTail(new CACPITimer(0x808));
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    void Build(uint32_t signature, const char* brand) {
        Vendor("GenuineIntel", 0xB);
        Leaf(1, signature, 0, 1 << 7);
        Leaf(6, 0x3);
        Subleaf(0xB, 0, 0, 2, 0x100);
        Subleaf(0xB, 1, 0, 8, 0x201);
        Subleaf(0xB, 2, 0, 0, 2);
        Leaf(0x80000000, 0x80000008);
        Brand(brand);
        SetI7_6700KRegisters(Cpu());
        Cpu()
            .SetTscFrequency(4'000'000'000)
            .SetMsrRate(0x611, 16384 * 30)
            .SetMsrRate(0x639, 16384 * 20)
            .SetMsrRate(0x641, 16384 * 2)
            .SetMsrRate(0x619, 16384 * 3);
    }
};

TEST_F(IntelMsrWritesTest, OnlyTheMailboxAndTheRestoredCounterControlsAreWritten) {
    const struct {
        uint32_t signature;
        const char* brand;
        bool usesMailbox;
    } parts[] = {
        {0x106A5, "Intel(R) Core(TM) i7 CPU         920  @ 2.67GHz", false},
        {0x206A7, "Intel(R) Core(TM) i7-2600 CPU @ 3.40GHz", false},
        {0x306C3, "Intel(R) Core(TM) i7-4770K CPU @ 3.50GHz", true},
        {0x506E3, "Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz", true},
        {0x30673, "Intel(R) Celeron(R) CPU  J1900  @ 1.99GHz", false},
        {0x506C9, "Intel(R) Celeron(R) CPU J3455 @ 1.50GHz", false},
    };
    for (const auto& part : parts) {
        Build(part.signature, part.brand);
        sim::OcMailbox mailbox(Cpu(), 2);
        mailbox.SetReply(0x80000010, 0xFFE00000).SetReply(0x8000001C, 45 << 8);
        sim::FixedCounters counters(Cpu(), pc.Time(), 4'200'000'000, 4'000'000'000, OS_GLOBAL, OS_FIXED);
        std::vector<sim::stAccess> accesses;
        {
            TickingClock ticking(pc.Time());
            accesses = Traced([&] {
                std::unique_ptr<CCPUThread> thread = Identified();
                ASSERT_NE(thread->familyInfos, nullptr) << part.brand;
                for (int poll = 0; poll < 2; ++poll) {
                    thread->GetMultiplier();
                    thread->UpdateTemperatures();
                    thread->UpdatePower();
                    thread->familyInfos->MeasureEffectiveClock(thread.get());
                    thread->familyInfos->GetBusClock(thread.get());
                }
                CReportGenerator_Buffer report;
                thread->familyInfos->Report(&report);
            });
        }
        std::map<uint64_t, int> written;
        for (const sim::stAccess& access : accesses) {
            if (access.kind == sim::ACCESS_MSR_WRITE) {
                ++written[access.address];
                EXPECT_TRUE(access.address == 0x150 || access.address == 0x38D || access.address == 0x38F)
                    << part.brand << std::hex << " MSR 0x" << access.address;
            }
        }
        EXPECT_EQ(written[0x150] > 0, part.usesMailbox) << part.brand;
        EXPECT_GE(written[0x38D], 4) << part.brand << ": two polls' clocks";
        EXPECT_TRUE(mailbox.RefusedCommands().empty()) << part.brand;
        EXPECT_EQ(written[0x38D], written[0x38F]) << part.brand;
        EXPECT_EQ(counters.GlobalControl(), OS_GLOBAL) << part.brand;
        EXPECT_EQ(counters.FixedControl(), OS_FIXED) << part.brand;
    }
}

}  // namespace
