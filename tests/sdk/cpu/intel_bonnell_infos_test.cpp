#include "sdk/cpu/intel/intel_bonnell_infos.h"

#include <gtest/gtest.h>

#include "platform/hw/sim/fixed_counters.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

// One processor as CPUID and its MSRs show it: leaf 1 signature, brand string, platform id
// and stock ratio (MSR 0x17 bits 50-52 and 8-12), cores per package, the bus code of MSR
// 0xCD, and whether the platform is mobile (0x17 bit 28).
struct stPart {
    uint32_t signature;
    const char* brand;
    int platformId;
    int ratio;
    int cores;
    int busCode;
    bool mobile;
};

struct stProcessor {
    stPart part;
    const char* name;
    const char* codename;
    const char* stepping;
    int classCode;
    int packageCode;
    int stockClock;
};

// Public CPUID dumps and the 0xCD codes of their bus clocks.
const stProcessor PROCESSORS[] = {
    {{0x106C2, "Intel(R) Atom(TM) CPU N270   @ 1.60GHz", 2, 12, 1, 1, true},
     "Intel Atom N270",
     "Diamondville",
     "C0",
     0x1010001,
     0x10026,
     1600},
    {{0x106C2, "Intel(R) Atom(TM) CPU  330   @ 1.60GHz", 3, 12, 2, 1, false},
     "Intel Atom 330",
     "Diamondville",
     "C0",
     0x1010001,
     0x10026,
     1600},
    {{0x106CA, "Intel(R) Atom(TM) CPU D525   @ 1.80GHz", 0, 9, 2, 2, false},
     "Intel Atom D525",
     "Pineview-D",
     "B0",
     0x1010001,
     0x10037,
     1800},
    {{0x106CA, "Intel(R) Atom(TM) CPU N450   @ 1.66GHz", 2, 10, 1, 3, true},
     "Intel Atom N450",
     "Pineview-N",
     "B0",
     0x1010001,
     0x10037,
     1666},
    {{0x30661, "Intel(R) Atom(TM) CPU D2550   @ 1.86GHz", 0, 14, 2, 1, false},
     "Intel Atom D2550",
     "Cedarview",
     "B0/B2/B3",
     0x1010001,
     0x1002F,
     1866},
};

class BonnellTest : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    void Build(const stPart& part) {
        Vendor("GenuineIntel", 0xA);
        Leaf(1, part.signature, 0, 1 << 7);
        Subleaf(4, 0, 0x121 | uint32_t(part.cores - 1) << 26, 7u << 22 | 63, 63);
        Subleaf(4, 1, 0);
        Leaf(6, 0x1);
        Leaf(0x80000000, 0x80000008);
        Brand(part.brand);
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50 | (part.mobile ? 1u << 28 : 0u) |
                              uint64_t(part.ratio) << 8)
            .SetMsr(0xCD, uint64_t(part.busCode))
            .SetMsr(0x198, 0);
    }
};

TEST_F(BonnellTest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        const stPart& part = processor.part;
        Build(part);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr) << part.brand;
        EXPECT_STREQ(thread->name, processor.name) << part.brand;
        EXPECT_STREQ(thread->codename, processor.codename) << part.brand;
        EXPECT_STREQ(thread->steppingText, processor.stepping) << part.brand;
        EXPECT_EQ(thread->classCode, processor.classCode) << part.brand;
        EXPECT_EQ(thread->packageCode, processor.packageCode) << part.brand;
        EXPECT_EQ(thread->stockClock, processor.stockClock) << part.brand;
        EXPECT_EQ(thread->busMultiplier, 4) << part.brand;
    }
}

// Model 28 counts down from 105, the later models from 100; a stale reading is skipped.
TEST_F(BonnellTest, CoreTemperature) {
    const struct {
        stPart part;
        float tjMax;
    } cases[] = {{PROCESSORS[0].part, 105.0f}, {PROCESSORS[4].part, 100.0f}};
    for (const auto& each : cases) {
        Build(each.part);
        Cpu().SetMsr(0x19C, 0x88280000);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->coreTemperatureSensor, nullptr);
        EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), each.tjMax - 40.0f);
        Cpu().SetMsr(0x19C, 0x08100000);
        EXPECT_EQ(thread->UpdateTemperatures(), -1.0f);
        EXPECT_FLOAT_EQ(thread->coreTemperatureSensor->value, each.tjMax - 40.0f);
    }
}

TEST_F(BonnellTest, MultiplierFromTheStatusElseThePowerOnRegister) {
    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x2A, 12u << 22);
    std::unique_ptr<CCPUThread> thread = Identified();
    Cpu().SetMsr(0x198, 6 << 8);
    EXPECT_FLOAT_EQ(thread->familyInfos->GetMultiplier(thread.get()), 6.0f);
    Cpu().SetMsr(0x198, 0);
    EXPECT_FLOAT_EQ(thread->familyInfos->GetMultiplier(thread.get()), 12.0f);
    Cpu().SetMsr(0x2A, 0);
    EXPECT_EQ(thread->familyInfos->GetMultiplier(thread.get()), -1.0f);
}

// Unhalted core cycles at 1.6 GHz against reference cycles at the 1.6 GHz time-stamp counter
// over the ACPI timer; the counter controls end as the operating system left them.
TEST_F(BonnellTest, EffectiveClockFromTheFixedCounters) {
    Build(PROCESSORS[0].part);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->familyInfos->MeasureEffectiveClock(thread.get()), -1.0f) << "no ACPI timer";
    Cpu().SetTscFrequency(1'600'000'000);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    platform::hw::sim::FixedCounters counters(Cpu(), pc.Time(), 1'200'000'000, 1'600'000'000, 0x3, 0xB0);
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 1200.0f, 24.0f);
    EXPECT_EQ(counters.GlobalControl(), 0x3u);
    EXPECT_EQ(counters.FixedControl(), 0xB0u);
}

TEST_F(BonnellTest, CloverviewSteppingFromTheHostBridgeRevision) {
    const struct {
        uint32_t revision;
        const char* stepping;
    } cases[] = {{0x06000004, "B0"}, {0x06000005, "C0"}, {0x06000003, "B0/C0"}};
    for (const auto& each : cases) {
        pc.RemovePciFunction(0, 0, 0);
        pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x08C0).SetDword(8, each.revision);
        ScanPci();
        Build({0x30651, "Intel(R) Atom(TM) CPU Z2760  @ 1.80GHz", 4, 18, 2, 5, true});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, "Intel Atom Z2760");
        EXPECT_STREQ(thread->steppingText, each.stepping) << std::hex << each.revision;
        EXPECT_EQ(thread->classCode, 0x1010101);
    }
}

}  // namespace
