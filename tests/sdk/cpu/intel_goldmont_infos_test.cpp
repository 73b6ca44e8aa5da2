#include "sdk/cpu/intel/intel_goldmont_infos.h"

#include <gtest/gtest.h>

#include "platform/hw/sim/fixed_counters.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/intel/intel_knl_infos.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

constexpr uint64_t MILLISECOND_NS = 1000000;

// One processor as CPUID and its MSRs show it: leaf 1 signature, brand string, platform id
// (MSR 0x17), logical processors per package (leaf 0xB) and the base ratio (MSR 0xCE).
struct stPart {
    uint32_t signature;
    const char* brand;
    int platformId;
    int threads;
    int ratio;
};

struct stProcessor {
    stPart part;
    stIdentity identity;
};

// Public CPUID dumps. The N3450 and N3350 brand strings name a clock the list lacks, so their
// clocks come from the base ratio at 100 MHz.
const stProcessor PROCESSORS[] = {
    {{0x506C9, "Intel(R) Celeron(R) CPU J3455 @ 1.50GHz", 0, 4, 15},
     {"Intel Celeron J3455", "Apollo Lake", "B0/B1", 0x1010402, 0x1005C, NOT_STATED, 100, 1500}},
    {{0x506C9, "Intel(R) Celeron(R) CPU N3450 @ 1.10GHz", 0, 4, 11},
     {"Intel Celeron N3450", "Apollo Lake", "B0/B1", 0x1010402, 0x1005C, NOT_STATED, 100, 1100}},
    {{0x506C9, "Intel(R) Celeron(R) CPU N3350 @ 1.10GHz", 0, 2, 11},
     {"Intel Celeron N3350", "Apollo Lake", "B0/B1", 0x1010402, 0x1005C, NOT_STATED, 100, 1100}},
    {{0x506C9, "Intel(R) Pentium(R) CPU J4205 @ 1.50GHz", 0, 4, 15},
     {"Intel Pentium J4205", "Apollo Lake", "B0/B1", 0x1010403, 0x1005C, NOT_STATED, 100, 1500}},
    {{0x506C9, "Intel(R) Celeron(R) CPU J3355 @ 2.00GHz", 0, 2, 20},
     {"Intel Celeron J3355", "Apollo Lake", "B0/B1", 0x1010402, 0x1005C, NOT_STATED, 100, 2000}},
    {{0x506CA, "Intel(R) Atom(TM) Processor E3950 @ 1.60GHz", 0, 4, 16},
     {"Intel Atom E3950", "Apollo Lake", "", 0x1010401, 0x1005C, NOT_STATED, 100, 1600}},
    {{0x706A1, "Intel(R) Celeron(R) J4105 CPU @ 1.50GHz", 0, 4, 15},
     {"Intel Celeron J4105", "Gemini Lake", "B0", 0x1010402, 0x1005C, NOT_STATED, 100, 1500}},
    {{0x506F1, "Intel(R) Atom(TM) CPU C3958 @ 2.00GHz", 0, 16, 20},
     {"Intel Atom", "Denverton", "", 0x1010401, -1, NOT_STATED, 100, 2000}},
};

class GoldmontTest : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    void Build(const stPart& part) {
        Vendor("GenuineIntel", 0xB);
        Leaf(1, part.signature, 0, 1 << 7);
        Leaf(6, 0x3);
        Subleaf(0xB, 0, 0, 1, 0x100);
        Subleaf(0xB, 1, 0, part.threads, 0x201);
        Subleaf(0xB, 2, 0, 0, 2);
        Leaf(0x80000000, 0x80000008);
        Brand(part.brand);
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50)
            .SetMsr(0xCE, uint64_t(part.ratio) << 8)
            .SetMsr(0x198, uint64_t(part.ratio) << 8)
            .SetMsr(0x1A0, 0);
    }
    static Intel_Goldmont_Infos* Infos(const std::unique_ptr<CCPUThread>& thread) {
        return static_cast<Intel_Goldmont_Infos*>(thread->familyInfos);
    }
};

TEST_F(GoldmontTest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        SCOPED_TRACE(processor.part.brand);
        Build(processor.part);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr);
        EXPECT_EQ(thread->familyInfos->classCode, CPU_CLASS_INTEL_GOLDMONT);
        ExpectIdentity(*thread, processor.identity);
        EXPECT_FLOAT_EQ(thread->processSize, 0.014f);
    }
}

TEST_F(GoldmontTest, ABrandWithoutAFamilyWordKeepsTheGenerationName) {
    Build({0x506C9, "Genuine Intel(R) CPU 0000 @ 1.50GHz", 1, 4, 15});
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_STREQ(thread->name, "Intel Goldmont");
    EXPECT_EQ(thread->classCode, CPU_CLASS_INTEL_GOLDMONT);
    EXPECT_EQ(thread->packageCode, -1) << "platform id 1";
}

// A J3455: units of 2^-14 J and 1/8 W; the graphics counter counts 15.3 uJ whatever 0x606 says.
TEST_F(GoldmontTest, RaplUnitsPowerInformationAndEnergyCounters) {
    Build(PROCESSORS[0].part);
    Cpu()
        .SetMsr(0x606, 0xE03)
        .SetMsr(0x614, uint64_t{20 * 8} << 32 | uint64_t{6 * 8} << 16 | 10 * 8)
        .SetMsrRate(0x611, 16384 * 5)
        .SetMsrRate(0x639, 16384 * 2)
        .SetMsrRate(0x641, 100000)
        .SetMsr(0x66C, 0x1818181A1A1A1A1A);
    std::unique_ptr<CCPUThread> thread = Identified();
    Intel_Goldmont_Infos* infos = Infos(thread);
    EXPECT_DOUBLE_EQ(infos->energyUnit, 1.0 / 16384.0);
    EXPECT_FLOAT_EQ(thread->tdp, 10.0f);
    ASSERT_NE(thread->graphicsPowerSensor, nullptr);
    EXPECT_STREQ(thread->graphicsPowerSensor->name, "GT");
    pc.Time().Advance(200 * MILLISECOND_NS);
    EXPECT_NEAR(thread->UpdatePower(), 1.53f, 0.01f) << "the graphics power";
    EXPECT_NEAR(thread->packagePowerSensor->value, 5.0f, 0.01f);
    EXPECT_NEAR(thread->coresPowerSensor->value, 2.0f, 0.01f);

    CReportGenerator_Buffer report;
    infos->Report(&report);
    EXPECT_EQ(report.text,
              "\tMax Power\t\t20 Watts\n"
              "\tMin Power\t\t6 Watts\n"
              "\tMax non-turbo ratio\t15x\n"
              "\tMax turbo ratio\t\t26x\n"
              "\tRatio 1 core\t\t26x\n"
              "\tRatio 2 cores\t\t26x\n"
              "\tRatio 3 cores\t\t26x\n"
              "\tRatio 4 cores\t\t26x\n"
              "\tRatio 5 cores\t\t26x\n"
              "\tRatio 6 cores\t\t24x\n"
              "\tRatio 7 cores\t\t24x\n"
              "\tRatio 8 cores\t\t24x\n");
}

// Five bits of power unit: code 16 is 2^16 counts per watt, code 31 2^31, and the limits are
// whole watts. Without MSR 0x606, with an emulator's 0 or a failed read's all ones, the energy
// unit is 2^-16 J and the divisor 8; an MSR 0x614 of all ones is no power information.
TEST_F(GoldmontTest, PowerDivisorTakesFiveBits) {
    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x606, 0xE10).SetMsr(0x614, uint64_t{0x7FFF} << 32 | 0x4000);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->tdp, 0.25f);
    EXPECT_EQ(Infos(thread)->maxPower, 0) << "under a watt";
    EXPECT_EQ(Infos(thread)->minPower, -1) << "min field 0";

    Cpu().SetMsr(0x606, 0xE1F).SetMsr(0x614, uint64_t{0x7FFF} << 32 | 0x4000);
    thread = Identified();
    EXPECT_FLOAT_EQ(thread->tdp, 0x4000 / 2147483648.0f) << "a divisor of 2^31";
    EXPECT_EQ(Infos(thread)->maxPower, 0);

    for (const uint64_t units : {uint64_t{0}, ~uint64_t{0}}) {
        Build(PROCESSORS[0].part);
        Cpu().SetMsr(0x606, units).SetMsr(0x614, 12);
        thread = Identified();
        EXPECT_DOUBLE_EQ(Infos(thread)->energyUnit, 1.0 / 65536.0) << std::hex << units;
        EXPECT_FLOAT_EQ(thread->tdp, 1.5f) << std::hex << units;
    }

    Cpu().SetMsr(0x606, 0xE03).SetMsr(0x614, ~uint64_t{0});
    thread = Identified();
    EXPECT_EQ(thread->tdp, -1.0f);
    EXPECT_EQ(Infos(thread)->maxPower, -1);
    EXPECT_EQ(Infos(thread)->minPower, -1);
}

TEST_F(GoldmontTest, TemperaturesCountDownFromTheTargetOr100) {
    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x19C, 0x88300000).SetMsr(0x1B1, 0x88280000);
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->packageTemperatureSensor, nullptr);
    EXPECT_EQ(thread->packageTemperatureSensor->id >> SENSOR_ROLE_SHIFT, SENSOR_ROLE_PACKAGE_TEMPERATURE);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 100.0f - 48.0f);
    EXPECT_FLOAT_EQ(thread->packageTemperatureSensor->value, 100.0f - 40.0f);

    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x1A2, 0x00690000).SetMsr(0x19C, 0x88300000);
    EXPECT_FLOAT_EQ(Identified()->UpdateTemperatures(), 105.0f - 48.0f);
}

// APERF at 1.5 GHz against MPERF at the 1.5 GHz time-stamp counter, ratio 15: 100 MHz. A
// ratio that moves during the measurement gives no bus clock.
TEST_F(GoldmontTest, BusClockFromAperfAndMperfOverASteadyRatio) {
    Build(PROCESSORS[0].part);
    Cpu().SetTscFrequency(1'500'000'000).SetMsrRate(0xE8, 1'500'000'000).SetMsrRate(0xE7, 1'500'000'000);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    std::unique_ptr<CCPUThread> thread = Identified();
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->GetBusClock(thread.get()), 100.0f, 2.0f);

    int statusReads = 0;
    Cpu().SetMsrModel(
        0x198, [&statusReads] { return uint64_t(++statusReads == 1 ? 15 : 20) << 8; }, nullptr);
    EXPECT_EQ(thread->familyInfos->GetBusClock(thread.get()), -1.0f);
    Cpu().SetMsr(0x198, 0);
    EXPECT_EQ(thread->familyInfos->GetBusClock(thread.get()), -1.0f) << "ratio 0";
}

TEST_F(GoldmontTest, EffectiveClockFromTheFixedCounters) {
    Build(PROCESSORS[0].part);
    Cpu().SetTscFrequency(1'500'000'000);
    platform::hw::sim::FixedCounters counters(Cpu(), pc.Time(), 2'300'000'000, 1'500'000'000, 0x3, 0);
    std::unique_ptr<CCPUThread> thread = Identified();
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 2300.0f, 46.0f);
    EXPECT_EQ(counters.GlobalControl(), 0x3u);
    EXPECT_EQ(counters.FixedControl(), 0u);
}

TEST_F(GoldmontTest, KnightsLandingIsNamedAndItsRegistersDumped) {
    Vendor("GenuineIntel", 0xB);
    Leaf(1, 0x50671, 0, 1 << 7);
    Leaf(0x80000000, 0x80000008);
    Brand("Intel(R) Xeon Phi(TM) CPU 7210 @ 1.30GHz");
    Cpu().SetMsr(0x17, 0).SetMsr(0x611, 0x1234);
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->familyInfos, nullptr);
    EXPECT_EQ(thread->familyInfos->classCode, CPU_CLASS_INTEL_KNL);
    EXPECT_STREQ(thread->name, "Intel Xeon Phi");
    EXPECT_EQ(thread->classCode, 0x1300001);
    EXPECT_STREQ(thread->codename, "Knights Landing");
    EXPECT_EQ(thread->packageCode, 0x1005E);
    EXPECT_FLOAT_EQ(thread->processSize, 0.014f);
    EXPECT_EQ(thread->packagePowerSensor, nullptr) << "no sensors";
    EXPECT_EQ(thread->GetMultiplier(), -1.0f);

    Brand("Genuine Intel(R) CPU 0000 @ 1.30GHz");
    thread = Identified();
    EXPECT_STREQ(thread->name, "Intel Knights Landing");
}

}  // namespace
