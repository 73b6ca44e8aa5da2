#include "sdk/cpu/intel/intel_mobile_infos.h"

#include <gtest/gtest.h>

#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

// One processor as CPUID and its MSRs show it: leaf 1 signature and brand id, the brand
// string, the platform id (MSR 0x17) and the highest FID and VID of the P-state status
// (MSR 0x198 bits 40-47 and 32-39).
struct stPart {
    uint32_t signature;
    int brandId;
    const char* brand;
    int platformId;
    int maxFID;
    int maxVID;
};

struct stProcessor {
    stPart part;
    stIdentity identity;
};

// Signatures, brand ids and brand strings of public CPUID dumps; ratios and VIDs of the parts'
// datasheets.
const stProcessor PROCESSORS[] = {
    {{0x695, 22, "Intel(R) Pentium(R) M processor 1600MHz", 5, 16, 40},
     {"Intel Pentium M", "Banias", "B1", 0x1002001, 0x10018, NOT_STATED, 100, 1600}},
    {{0x695, 18, "Intel(R) Celeron(R) M processor         1300MHz", 5, 13, 36},
     {"Intel Celeron M 320", "Banias", "B1", 0x1002002, 0x10018, NOT_STATED, 100, 1300}},
    {{0x6D6, 22, "Intel(R) Pentium(R) M processor 1.70GHz", 5, 17, 40},
     {"Intel Pentium M 735", "Dothan", "B1", 0x1002001, 0x10018, NOT_STATED, 100, 1700}},
    {{0x6D8, 22, "Intel(R) Pentium(R) M processor 2.00GHz", 5, 15, 40},
     {"Intel Pentium M 760", "Dothan", "C0", 0x1002001, 0x10018, NOT_STATED, 133, 2000}},
    {{0x6D8, 22, "Intel(R) Pentium(R) M processor 2.00GHz", 7, 20, 40},
     {"Intel Pentium M 755", "Dothan", "C0", 0x1002001, 0x10015, NOT_STATED, 100, 2000}},
    {{0x6D8, 18, "Intel(R) Celeron(R) M processor         1.50GHz", 3, 15, 40},
     {"Intel Celeron M 370", "Dothan", "C0", 0x1002002, 0x10019, NOT_STATED, 100, 1500}},
};

class MobileTest : public CPUTest {
protected:
    std::unique_ptr<CCPUThread> Build(const stPart& part) {
        Vendor("GenuineIntel", 2);
        Leaf(1, part.signature, static_cast<uint32_t>(part.brandId), 1 << 7, 0xAFE9FBFF);
        Leaf(0x80000000, 0x80000004);
        Brand(part.brand);
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50)
            .SetMsr(0x198, uint64_t(part.maxFID) << 40 | uint64_t(part.maxVID) << 32 | 0x0C20)
            .SetMsr(0x199, 0);
        return Identified();
    }
};

TEST_F(MobileTest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        std::unique_ptr<CCPUThread> thread = Build(processor.part);
        SCOPED_TRACE(processor.part.brand);
        ASSERT_NE(thread->familyInfos, nullptr);
        ExpectIdentity(*thread, processor.identity);
        EXPECT_EQ(thread->mobile, 1);
        EXPECT_EQ(thread->busMultiplier, 4);
        EXPECT_FLOAT_EQ(thread->GetMultiplier(), 12.0f) << "the current FID";
    }
}

// The bus clock is the stock clock over the highest ratio only where that is a known bus; a
// Dothan at 1600 MHz without a known bus has no model number. Low-voltage parts have a
// highest VID below 32.
TEST_F(MobileTest, DothanNumbersByBusAndVoltage) {
    const struct {
        stPart part;
        const char* name;
    } cases[] = {
        {{0x6D8, 22, "Intel(R) Pentium(R) M processor 1.60GHz", 5, 16, 40}, "Intel Pentium M 725"},
        {{0x6D8, 22, "Intel(R) Pentium(R) M processor 1.60GHz", 5, 12, 40}, "Intel Pentium M 730"},
        {{0x6D8, 22, "Intel(R) Pentium(R) M processor 1.60GHz", 5, 9, 40}, "Intel Pentium M"},
        {{0x6D8, 22, "Intel(R) Pentium(R) M processor 1.40GHz", 5, 14, 40}, "Intel Pentium M 710"},
        {{0x6D8, 22, "Intel(R) Pentium(R) M processor 1.40GHz", 5, 14, 28}, "Intel Pentium M 738"},
        {{0x6D8, 21, "Intel(R) Processor A110 800MHz", 7, 8, 24}, "Intel A110"},
        {{0x6D8, 21, "Intel(R) Processor A100 600MHz", 7, 6, 24}, "Intel A100"},
        {{0x6D8, 21, "Intel(R) Processor 1000MHz", 7, 10, 24}, "Intel A100/A110"},
        {{0x695, 32, "Intel(R) Processor 1000MHz", 7, 10, 24}, "Intel Shelton"},
    };
    for (const auto& each : cases) {
        EXPECT_STREQ(Build(each.part)->name, each.name) << each.part.brand << " FID " << each.part.maxFID;
    }
}

TEST_F(MobileTest, WithoutSpeedStepTheMultiplierComesFromThePowerOnConfiguration) {
    Vendor("GenuineIntel", 2);
    Leaf(1, 0x6D8, 22, 0, 0xAFE9FBFF);
    Cpu().SetMsr(0x2A, uint64_t{15} << 22);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->familyInfos->fidvidControl, nullptr);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 15.0f);
}

// Core cycles on the first general-purpose counter, whose control gets its value back.
TEST_F(MobileTest, EffectiveClockRestoresTheCounterControl) {
    std::unique_ptr<CCPUThread> thread = Build(PROCESSORS[3].part);
    EXPECT_EQ(thread->familyInfos->MeasureEffectiveClock(thread.get()), -1.0f) << "no ACPI timer";
    Cpu().SetTscFrequency(2'000'000'000).SetMsr(0x186, 0x12345).SetMsrRate(0xC1, 1'600'000'000);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 1600.0f, 32.0f);
    uint64_t select = 0;
    ASSERT_TRUE(Cpu().ReadMsr(0x186, pc.Time().NowNanoseconds(), &select));
    EXPECT_EQ(select, 0x12345u);
}

}  // namespace
