/*
 * Checks the Pentium provider, which has little to go by: the fixture announces no CPUID leaf
 * above 1, so name, stepping, package and level-1 caches have to follow from the signature. Build
 * sets that signature and returns the identified thread, on which the tests read fields,
 * multiplier and report. The time stamp counter is measured during identification, so the counter
 * frequency, the ACPI timer and the moving clock must be in place before Build.
 */
#include "sdk/cpu/intel/intel_p5_infos.h"

#include <gtest/gtest.h>

#include "sdk/core/report_generator.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

// Leaf 1's signature with the processor type in bits 12-13 (1: OverDrive), and what the
// provider makes of it. The signatures are those of the parts' public CPUID dumps and
// specification updates.
struct stProcessor {
    uint32_t signature;
    const char* name;
    const char* codename;
    const char* stepping;
    float processSize;
    int classCode;
    // -1 where no package is given: the OverDrives 0x152C and 0x1531, but not 0x1544, which keeps
    // the package of 0x544.
    int packageCode;
    int mobile;
    // KB of the instruction cache and of the data cache, each. -1 means that neither record may
    // exist.
    int level1Size;
};

const stProcessor PROCESSORS[] = {
    {0x513, "Intel Pentium", "P5", "B1", 0.8f, 0x1000401, 0x10001, 0, 8},
    {0x515, "Intel Pentium", "P5", "C1", 0.8f, 0x1000401, 0x10001, 0, 8},
    {0x517, "Intel Pentium", "P5", "D1", 0.8f, 0x1000401, 0x10001, 0, 8},
    {0x503, "Intel Pentium", "P5", "", 0.8f, 0x1000401, 0x10001, 0, 8},
    {0x521, "Intel Pentium", "P54C", "B1", 0.6f, 0x1000401, 0x10002, 0, 8},
    {0x525, "Intel Pentium", "P54C", "C2", 0.6f, 0x1000401, 0x10002, 0, 8},
    {0x526, "Intel Pentium", "P54C", "E0", 0.6f, 0x1000401, 0x10002, 0, 8},
    {0x52C, "Intel Pentium", "P54C", "cC0", 0.6f, 0x1000401, 0x10002, 0, 8},
    {0x152C, "Intel Pentium OverDrive", "P54C", "cC0", 0.6f, 0x1000401, -1, 0, 8},
    {0x1531, "Intel Pentium Overdrive", "", "", 0.35f, 0x1000401, -1, 0, -1},
    {0x543, "Intel Pentium MMX", "P55C", "MXB1", 0.35f, 0x1000402, 0x10004, 0, 16},
    {0x544, "Intel Pentium MMX", "P55C", "MXA3", 0.35f, 0x1000402, 0x10004, 0, 16},
    {0x1544, "Intel Pentium MMX OverDrive", "P55C", "MXA3", 0.35f, 0x1000402, 0x10004, 0, 16},
    {0x570, "Intel Mobile Pentium MMX", "", "mA4", 0.35f, 0x1000402, 0x10003, 1, 16},
    {0x581, "Intel Mobile Pentium MMX", "", "MYA0", 0.25f, 0x1000402, 0x10003, 1, 16},
    {0x582, "Intel Mobile Pentium MMX", "", "MYB2", 0.25f, 0x1000402, 0x10003, 1, 16},
};

class P5Test : public CPUTest {
protected:
    // EDX 0x1BF has the time stamp counter bit (4) but not the MMX bit (23), even for the MMX
    // parts, so their names cannot come from the feature flags.
    std::unique_ptr<CCPUThread> Build(uint32_t signature) {
        Vendor("GenuineIntel", 1);
        Leaf(1, signature, 0, 0, 0x1BF);
        return Identified();
    }
};

TEST_F(P5Test, ModelsAndSteppingsGiveNamesPackagesAndLevel1Caches) {
    for (const stProcessor& processor : PROCESSORS) {
        std::unique_ptr<CCPUThread> thread = Build(processor.signature);
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << processor.signature);
        ASSERT_NE(thread->familyInfos, nullptr);
        EXPECT_STREQ(thread->name, processor.name);
        EXPECT_STREQ(thread->codename, processor.codename);
        EXPECT_STREQ(thread->steppingText, processor.stepping);
        EXPECT_FLOAT_EQ(thread->processSize, processor.processSize);
        EXPECT_EQ(thread->classCode, processor.classCode);
        EXPECT_EQ(thread->packageCode, processor.packageCode);
        EXPECT_EQ(thread->mobile, processor.mobile);
        CCacheDescriptor* code = thread->FindCacheDescriptor(1, CACHE_TYPE_INSTRUCTION);
        CCacheDescriptor* data = thread->FindCacheDescriptor(1, CACHE_TYPE_DATA);
        if (processor.level1Size == -1) {
            EXPECT_EQ(code, nullptr);
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(code, nullptr);
        ASSERT_NE(data, nullptr);
        // Exactly the two level-1 records: no level-2 cache may be made up.
        EXPECT_EQ(thread->cacheDescriptors->GetCount(), 2);
        for (CCacheDescriptor* cache : {code, data}) {
            EXPECT_EQ(cache->size, processor.level1Size);
            // 8 KB in 2 ways and 16 KB in 4 ways, with 32-byte lines, both make 128 sets.
            EXPECT_EQ(cache->ways, processor.level1Size == 8 ? 2 : 4);
            EXPECT_EQ(cache->lineSize, 32);
        }
    }
}

// The first two models run at the bus clock; from the P54C on the clock comes from the
// measured counter.
TEST_F(P5Test, MultiplierOfTheFirstModelsOnly) {
    EXPECT_FLOAT_EQ(Build(0x503)->GetMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(Build(0x517)->GetMultiplier(), 1.0f);
    EXPECT_EQ(Build(0x525)->GetMultiplier(), -1.0f);
    EXPECT_EQ(Build(0x544)->GetMultiplier(), -1.0f);
}

TEST_F(P5Test, TimeStampCounterMeasuredOnceAndReported) {
    // First without an ACPI timer: the clock stays -1 and Report writes nothing, which leaves the
    // buffer empty for its second use below.
    std::unique_ptr<CCPUThread> thread = Build(0x52C);
    auto* infos = static_cast<Intel_P5_Infos*>(thread->familyInfos);
    EXPECT_EQ(infos->tscClock, -1.0f) << "no ACPI timer";
    CReportGenerator_Buffer report;
    infos->Report(&report);
    EXPECT_EQ(report.text, "");

    Cpu().SetTscFrequency(133'000'000);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    TickingClock ticking(pc.Time());
    thread = Build(0x52C);
    // The assignment has destroyed the first thread, so the provider is fetched again from the new
    // one.
    infos = static_cast<Intel_P5_Infos*>(thread->familyInfos);
    EXPECT_NEAR(infos->tscClock, 133.0f, 1.0f);
    infos->Report(&report);
    // rfind from position 0 tests for a prefix. Two digits are enough to allow the 1 MHz
    // tolerance, since 132 to 134 all begin with 13.
    EXPECT_EQ(report.text.rfind("\tTSC\t\t\t13", 0), 0u) << report.text;
    EXPECT_EQ(report.text.substr(report.text.size() - 5), " MHz\n");
}

}  // namespace
