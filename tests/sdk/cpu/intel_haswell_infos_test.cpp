/*
 * Checks how Intel_Haswell_Infos names a processor and reads its power, temperature, ratios and
 * clocks, all against a simulated CPU. Build() turns one row of PROCESSORS into CPUID leaves and
 * MSRs, a test then adds the registers it cares about, and Identified() makes the thread whose
 * fields are compared. Registers are therefore set before Identified(). Besides the walk over the
 * whole table, tests pick rows by index (3, 4 and 6), so a row inserted ahead of those changes
 * which processor they run on.
 */
#include "sdk/cpu/intel/intel_haswell_infos.h"

#include <gtest/gtest.h>

#include "platform/hw/sim/fixed_counters.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

constexpr uint64_t MILLISECOND_NS = 1000000;

// One processor as CPUID and a few MSRs show it: leaf 1 signature, brand string, platform id
// (MSR 0x17), threads and cores per package (leaf 0xB), whether CPUID reports turbo, and what
// the provider makes of it.
struct stProcessor {
    uint32_t signature;
    const char* brand;
    int platformId;
    int threads;
    int cores;
    bool turbo;
    const char* name;
    const char* codename;
    // Empty where no stepping text is expected, as for signature 0x50663.
    const char* stepping;
    int classCode;
    // -1 where no package is expected, as for signature 0x306F2 on platform id 1.
    int packageCode;
    // In micrometres: 0.022 stands for 22 nm.
    float processSize;
};

// Real parts (public CPUID dumps) first, then the corners of the chain.
const stProcessor PROCESSORS[] = {
    {0x40661, "Intel(R) Core(TM) i7-4770R CPU @ 3.20GHz", 5, 8, 4, true, "Intel Core i7 4770R",
     "Crystal Well", "C1", 0x1020201, 0x10047, 0.022f},
    {0x306F2, "Intel(R) Core(TM) i7-5820K CPU @ 3.30GHz", 2, 12, 6, true, "Intel Core i7 5820K",
     "Haswell-E/EP", "R2", 0x1020201, 0x1002E, 0.022f},
    {0x406F1, "Intel(R) Core(TM) i7-6900K CPU @ 3.20GHz", 0, 16, 8, true, "Intel Core i7 6900K",
     "Broadwell-E/EP", "M0", 0x1020201, 0x1002E, 0.014f},
    {0x306D4, "Intel(R) Core(TM) i5-5250U CPU @ 1.60GHz", 6, 4, 2, true, "Intel Core i5 5250U", "Broadwell-U",
     "E0/F0", 0x1020205, 0x10048, 0.014f},
    {0x306C3, "Intel(R) Core(TM) i7-4770K CPU @ 3.50GHz", 1, 8, 4, true, "Intel Core i7 4770K", "Haswell",
     "C0", 0x1020201, 0x10040, 0.022f},
    {0x306C3, "Intel(R) Xeon(R) CPU E3-1246 v3 @ 3.50GHz", 1, 8, 4, true, "Intel Xeon E3 1246 v3",
     "Haswell-WS", "C0", 0x1020203, 0x10040, 0.022f},
    {0x306C3, "Intel(R) Core(TM) i5-4440 CPU @ 3.10GHz", 1, 4, 4, true, "Intel Core i5 4440", "Haswell", "C0",
     0x1020205, 0x10040, 0.022f},
    {0x306C3, "Intel(R) Core(TM) i3-4350T CPU @ 3.10GHz", 1, 4, 2, false, "Intel Core i3 4350T", "Haswell",
     "C0", 0x1020204, 0x10040, 0.022f},
    {0x306F2, "Intel(R) Core(TM) i7-5960X CPU @ 3.00GHz", 1, 16, 8, true, "Intel Core i7", "Haswell-E/EP",
     "R2", 0x1020201, -1, 0.022f},
    {0x50663, "Intel(R) Pentium(R) CPU D1508 @ 2.20GHz", 4, 4, 2, true, "Intel Pentium", "Haswell", "",
     0x1020207, 0x10052, 0.014f},
    {0x50663, "Intel(R) Xeon(R) CPU D-1540 @ 2.00GHz", 4, 16, 8, true, "Intel Xeon D 1540", "Broadwell-DE",
     "", 0x1020203, 0x10052, 0.014f},
};

class HaswellTest : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        // gtest calls SetUp before each test body, so the performance timer is listed before a
        // thread is identified. The ACPI timer is added only by the test that measures the desktop
        // clocks.
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    // May be called again within a test to change the part, as the table walk does for each row.
    void Build(const stProcessor& part) {
        // The highest basic leaf has to reach 0xB, or the topology leaf filled in below would lie
        // out of range.
        Vendor("GenuineIntel", 0xB);
        Leaf(1, part.signature, 0, 1 << 7);
        // EAX bit 0 reports the digital temperature sensor and bit 1 turbo, so the two values
        // differ in turbo alone.
        Leaf(6, part.turbo ? 0x3 : 0x1);
        // Each subleaf describes one level: EBX counts logical processors, and ECX bits 8-15 hold
        // the type, 1 for threads and 2 for cores. For 8 threads on 4 cores, subleaf 0 says 2 and
        // subleaf 1 says 8; type 0 in subleaf 2 ends the list.
        Subleaf(0xB, 0, 0, part.threads / part.cores, 0x100);
        Subleaf(0xB, 1, 0, part.threads, 0x201);
        Subleaf(0xB, 2, 0, 0, 2);
        Leaf(0x80000000, 0x80000008);
        Brand(part.brand);
        // The platform id sits in bits 50-52 of MSR 0x17.
        Cpu().SetMsr(0x17, uint64_t(part.platformId) << 50).SetMsr(0x1A0, 0);
    }
};

TEST_F(HaswellTest, ProcessorsAreNamedFromCpuidAndPlatformId) {
    for (const stProcessor& part : PROCESSORS) {
        Build(part);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr) << part.brand;
        EXPECT_STREQ(thread->name, part.name) << part.brand;
        EXPECT_STREQ(thread->codename, part.codename) << part.brand;
        EXPECT_STREQ(thread->steppingText, part.stepping) << part.brand;
        EXPECT_EQ(thread->classCode, part.classCode) << part.brand;
        EXPECT_EQ(thread->packageCode, part.packageCode) << part.brand;
        EXPECT_FLOAT_EQ(thread->processSize, part.processSize) << part.brand;
    }
}

// The brand string here carries a clock but no model number. Signature, platform id, clock and the
// 4 threads on 4 cores stay the same in both halves, so the turbo bit alone decides between the
// two names.
TEST_F(HaswellTest, OneClockNamesAnI5WithTurboAndAnI3Without) {
    stProcessor part = PROCESSORS[6];
    part.brand = "Intel(R) Core(TM) CPU @ 3.10GHz";
    Build(part);
    EXPECT_STREQ(Identified()->name, "Intel Core i5 4670S");
    part.turbo = false;
    Build(part);
    EXPECT_STREQ(Identified()->name, "Intel Core i3 4350T");
}

TEST_F(HaswellTest, PowerInTheRaplUnitAndUncoreLessMemory) {
    Build(PROCESSORS[4]);
    // In 0x606 the low bits 3 make the power unit 1/8 W and 0x0E in bits 8-12 makes the energy
    // unit 1/16384 J, so a rate of 16384 * 30 is 30 W. In 0x614, 0x118 is 280 eighths or 35 W, and
    // 0x258 is 600 eighths or 75 W.
    Cpu()
        .SetMsr(0xCE, 0x0008083CF0012200)
        .SetMsr(0x1A2, 0x00641400)
        .SetMsr(0x19C, 0x88470000)
        .SetMsr(0x1B1, 0x88440000)
        .SetMsr(0x606, 0x000A0E03)
        .SetMsr(0x614, uint64_t{0x258} << 32 | uint64_t{0x118} << 16 | 0x2A0)
        .SetMsrRate(0x611, 16384 * 30)
        .SetMsrRate(0x639, 16384 * 20)
        .SetMsrRate(0x641, 16384 * 1)
        .SetMsrRate(0x619, 16384 * 4);
    std::unique_ptr<CCPUThread> thread = Identified();
    // The cast is unchecked, so the chosen row must be one that gets the Haswell provider.
    auto* haswell = static_cast<Intel_Haswell_Infos*>(thread->familyInfos);
    EXPECT_FLOAT_EQ(thread->tdp, 84.0f) << "0x2A0 eighths of a watt";
    EXPECT_EQ(haswell->minPower, 35);
    EXPECT_EQ(haswell->maxPower, 75);
    ASSERT_NE(thread->packageTemperatureSensor, nullptr) << "made by Initialize";
    EXPECT_EQ(thread->packageTemperatureSensor->id >> SENSOR_ROLE_SHIFT, 0);
    // The limit is 0x64 = 100 degrees and 0x19C reads 0x47 = 71 below it, giving 29. The package
    // register 0x1B1 reads 0x44 = 68 below, which would give 32, so the two cannot be confused.
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 29.0f);
    // The energy registers count up with simulated time, so power needs time to pass between two
    // readings.
    pc.Time().Advance(1000 * MILLISECOND_NS);
    // 30 W for the package less 20, 1 and 4 W for the other three counters leaves 5 W.
    EXPECT_NEAR(thread->UpdatePower(), 5.0f, 0.001f);
    EXPECT_NEAR(thread->memoryPowerSensor->value, 4.0f, 0.001f);
    EXPECT_EQ(thread->GetBusClock(), -1.0f) << "not mobile";
}

// An emulator's 0 or a failed read's all ones: the default energy unit, no power unit, and no
// power information from a register of all ones.
TEST_F(HaswellTest, RaplRegistersOfAllZerosOrAllOnesAreNoReading) {
    for (const uint64_t units : {uint64_t{0}, ~uint64_t{0}}) {
        Build(PROCESSORS[4]);
        // 0x614 holds a valid 84 W here, so the missing TDP can come only from the missing power
        // unit.
        Cpu().SetMsr(0x606, units).SetMsr(0x614, 0x2A0);
        std::unique_ptr<CCPUThread> thread = Identified();
        auto* haswell = static_cast<Intel_Haswell_Infos*>(thread->familyInfos);
        EXPECT_DOUBLE_EQ(haswell->energyUnit, 1.0 / 65536.0) << std::hex << units;
        EXPECT_DOUBLE_EQ(haswell->powerUnit, -1.0) << std::hex << units;
        EXPECT_EQ(thread->tdp, -1.0f) << "no power unit";
    }
    // The reverse case: a valid unit of 1/8 W with a bad 0x614. Merely masking the field would
    // give 0x7FFF / 8, about 4096 W, instead of -1.
    Cpu().SetMsr(0x606, 0x000A0E03).SetMsr(0x614, ~uint64_t{0});
    std::unique_ptr<CCPUThread> thread = Identified();
    auto* haswell = static_cast<Intel_Haswell_Infos*>(thread->familyInfos);
    EXPECT_DOUBLE_EQ(haswell->powerUnit, 0.125);
    EXPECT_EQ(thread->tdp, -1.0f);
    EXPECT_EQ(haswell->maxPower, -1);
    EXPECT_EQ(haswell->minPower, -1);
}

TEST_F(HaswellTest, MaximumRatioOnlyRises) {
    Build(PROCESSORS[4]);
    // The base ratio is 0x22 = 34, and the turbo bytes from the lowest up are 40, 39, 38 and 37.
    // The later, smaller ones must not pull the maximum below 40.
    Cpu().SetMsr(0xCE, 0x2200).SetMsr(0x1AD, 0x25262728);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->maxRatio, 40.0f);
    auto* haswell = static_cast<Intel_Haswell_Infos*>(thread->familyInfos);
    EXPECT_EQ(haswell->maxTurboRatio, 40);
}

TEST_F(HaswellTest, MobileBusClockIsTheCounterOverTheBaseRatio) {
    Build(PROCESSORS[3]);
    // Ratio 0x10 = 16 at 1600 MHz gives a bus of 100 MHz.
    Cpu().SetMsr(0xCE, 0x1000).SetTscFrequency(1600000000);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->mobile, 1);
    EXPECT_NEAR(thread->GetBusClock(), 100.0f, 1.0f);

    Build(PROCESSORS[3]);
    // Without a usable base ratio there is nothing to divide by, so the answer is -1.
    Cpu().SetMsrModel(0xCE, {}, {});
    std::unique_ptr<CCPUThread> noRatio = Identified();
    auto* haswell = static_cast<Intel_Haswell_Infos*>(noRatio->familyInfos);
    EXPECT_EQ(haswell->GetBusClock(noRatio.get()), -1.0f);
}

TEST_F(HaswellTest, DesktopBusClockAndEffectiveClockFromTheFixedCounters) {
    Build(PROCESSORS[4]);
    Cpu().SetMsr(0xCE, 0x2200).SetMsr(0x198, 0x2200).SetTscFrequency(3'400'000'000);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    platform::hw::sim::FixedCounters counters(Cpu(), pc.Time(), 3'400'000'000, 3'400'000'000, 0, 0);
    std::unique_ptr<CCPUThread> thread = Identified();
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->GetBusClock(thread.get()), 100.0f, 5.0f) << "3400 MHz at ratio 34";
    EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 3400.0f, 68.0f);
    // Four writes per measurement: two controls set, then both put back.
    EXPECT_EQ(counters.Writes().size(), 8u) << "two measurements, each restoring both controls";
}

}  // namespace
