#include "sdk/cpu/intel/intel_silvermont_infos.h"

#include <gtest/gtest.h>

#include "platform/hw/sim/fixed_counters.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

constexpr uint64_t MILLISECOND_NS = 1000000;

// One processor as CPUID and its MSRs show it: leaf 1 signature, brand string, platform id
// (MSR 0x17), cores per package (leaf 0xB), whether CPUID reports turbo, the base ratio
// (MSR 0xCE) and the bus code (MSR 0xCD).
struct stPart {
    uint32_t signature;
    const char* brand;
    int platformId;
    int cores;
    bool turbo;
    int ratio;
    int busCode;
};

struct stProcessor {
    stPart part;
    const char* name;
    const char* codename;
    const char* stepping;
    int classCode;
    int packageCode;
    float processSize;
    int stockClock;
};

// Public CPUID dumps; the J1900's brand string rounds its clock to 1.99 GHz, so it takes the
// base ratio 24 at 83.34 MHz.
const stProcessor PROCESSORS[] = {
    {{0x30673, "Intel(R) Celeron(R) CPU  J1900  @ 1.99GHz", 0, 4, true, 24, 0},
     "Intel Celeron J1900",
     "Bay Trail-D",
     "B3",
     0x1010202,
     0x10049,
     0.022f,
     2000},
    {{0x30673, "Intel(R) Celeron(R) CPU  N2820  @ 2.13GHz", 0, 2, true, 16, 2},
     "Intel Celeron N2820",
     "Bay Trail-M",
     "B3",
     0x1010202,
     0x10049,
     0.022f,
     2133},
    {{0x30678, "Intel(R) Atom(TM) CPU  Z3735F @ 1.33GHz", 1, 4, true, 16, 0},
     "Intel Atom Z3735F",
     "Bay Trail-CR",
     "C0",
     0x1010201,
     0x1004A,
     0.022f,
     1333},
    {{0x406C3, "Intel(R) Celeron(R) CPU  N3150  @ 1.60GHz", 0, 4, true, 16, 1},
     "Intel Celeron N3150",
     "Braswell",
     "C0",
     0x1010202,
     0x10049,
     0.014f,
     1600},
    {{0x406C4, "Intel(R) Atom(TM) x5-Z8350  CPU @ 1.44GHz", 1, 4, true, 16, 1},
     "Intel Atom x5 Z8350",
     "Cherry Trail",
     "D1",
     0x1010205,
     0x1004A,
     0.014f,
     1440},
    {{0x406D8, "Intel(R) Atom(TM) CPU  C2750  @ 2.40GHz", 1, 8, true, 24, 1},
     "Intel Atom C2750",
     "Avoton",
     "",
     0x1010201,
     0x1004D,
     0.022f,
     2400},
};

class SilvermontTest : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    void Build(const stPart& part) {
        Vendor("GenuineIntel", 0xB);
        Leaf(1, part.signature, 0, 1 << 7);
        Leaf(6, part.turbo ? 0x3 : 0x1);
        Subleaf(0xB, 0, 0, 1, 0x100);
        Subleaf(0xB, 1, 0, part.cores, 0x201);
        Subleaf(0xB, 2, 0, 0, 2);
        Leaf(0x80000000, 0x80000008);
        Brand(part.brand);
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50)
            .SetMsr(0xCE, uint64_t(part.ratio) << 8)
            .SetMsr(0xCD, uint64_t(part.busCode))
            .SetMsr(0x1A0, 0);
    }
    Intel_Silvermont_Infos* Infos(const std::unique_ptr<CCPUThread>& thread) {
        return static_cast<Intel_Silvermont_Infos*>(thread->familyInfos);
    }
};

TEST_F(SilvermontTest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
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
        EXPECT_FLOAT_EQ(thread->processSize, processor.processSize) << part.brand;
        EXPECT_EQ(thread->stockClock, processor.stockClock) << part.brand;
    }
}

TEST_F(SilvermontTest, BayTrailNamesByBrandNumberAndTurbo) {
    const struct {
        stPart part;
        const char* name;
    } cases[] = {
        {{0x30678, "Intel(R) Celeron(R) CPU  N2840  @ 2.16GHz", 0, 2, true, 16, 1}, "Intel Celeron N2840"},
        {{0x30678, "Intel(R) Celeron(R) CPU  N2830  @ 2.16GHz", 0, 2, true, 16, 1}, "Intel Celeron N2830"},
        {{0x30673, "Intel(R) Celeron(R) CPU  J1850  @ 2.00GHz", 0, 4, false, 24, 0}, "Intel Celeron J1850"},
    };
    for (const auto& each : cases) {
        Build(each.part);
        EXPECT_STREQ(Identified()->name, each.name) << each.part.brand;
    }
}

// Silvermont's three bits, Airmont's four: its code 8 (87.5 MHz) is no 83 MHz.
TEST_F(SilvermontTest, BusCodes) {
    const int clocks[] = {83, 100, 133, 116, 80};
    for (int code = 0; code < 8; ++code) {
        Build({0x30673, "Intel(R) Celeron(R) CPU  J1900  @ 1.99GHz", 0, 4, true, 24, code});
        EXPECT_EQ(Identified()->ratedBusClock, code < 5 ? clocks[code] : -1) << code;
    }
    Build({0x30673, "Intel(R) Celeron(R) CPU  J1900  @ 1.99GHz", 0, 4, true, 24, 8});
    EXPECT_EQ(Identified()->ratedBusClock, 83) << "bit 3 is no part of Silvermont's code";
    for (const int code : {1, 5, 8, 9}) {
        Build({0x406C3, "Intel(R) Celeron(R) CPU  N3150  @ 1.60GHz", 0, 4, true, 16, code});
        EXPECT_EQ(Identified()->ratedBusClock, code == 1 ? 100 : -1) << "Airmont " << code;
    }
}

// Without MSR 0x1A2 the core sensor counts down from 90, the package sensor from 100.
TEST_F(SilvermontTest, TemperatureReferencesAndStaleReadings) {
    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x19C, 0x88300000).SetMsr(0x1B1, 0x88280000);
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->coreTemperatureSensor, nullptr);
    ASSERT_NE(thread->packageTemperatureSensor, nullptr);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 90.0f - 48.0f);
    EXPECT_FLOAT_EQ(thread->packageTemperatureSensor->value, 100.0f - 40.0f);
    Cpu().SetMsr(0x19C, 0x08100000);
    thread->UpdateTemperatures();
    EXPECT_FLOAT_EQ(thread->coreTemperatureSensor->value, 42.0f) << "a reading without its valid bit";

    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x1A2, 0x00690000).SetMsr(0x19C, 0x88300000);
    EXPECT_FLOAT_EQ(Identified()->UpdateTemperatures(), 105.0f - 48.0f);
}

// A Bay Trail J1900 counts 5850 units of 32 uJ in 200 ms: 0.94 W.
TEST_F(SilvermontTest, PackagePowerFromTheEnergyCounterInJoules) {
    Build(PROCESSORS[0].part);
    Cpu()
        .SetMsr(0x606, 0x505)
        .SetMsr(0x614, 10 * 8)
        .SetMsrRate(0x611, 5850 * 5)
        .SetMsrRate(0x639, 2000 * 5)
        .SetMsr(0x66C, 0x1818181A1A1A1A1A);
    std::unique_ptr<CCPUThread> thread = Identified();
    Intel_Silvermont_Infos* infos = Infos(thread);
    EXPECT_DOUBLE_EQ(infos->energyUnit, 0.000032);
    EXPECT_FLOAT_EQ(thread->tdp, 10.0f);
    ASSERT_NE(thread->packagePowerSensor, nullptr);
    pc.Time().Advance(200 * MILLISECOND_NS);
    EXPECT_NEAR(thread->UpdatePower(), 0.32f, 0.001f) << "the cores' power";
    EXPECT_NEAR(thread->packagePowerSensor->value, 0.936f, 0.001f);

    CReportGenerator_Buffer report;
    infos->Report(&report);
    EXPECT_EQ(report.text,
              "\tMax non-turbo ratio\t24x\n"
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

// An emulator's 0 or a failed read's all ones: the default unit, and no power information or
// ratio limits.
TEST_F(SilvermontTest, AZeroOrAllOnesRegisterIsNoReading) {
    for (const uint64_t units : {uint64_t{0}, ~uint64_t{0}}) {
        Build(PROCESSORS[0].part);
        Cpu().SetMsr(0x606, units);
        EXPECT_DOUBLE_EQ(Infos(Identified())->energyUnit, 0.000032) << std::hex << units;
    }
    Cpu().SetMsr(0x614, ~uint64_t{0}).SetMsr(0x66C, ~uint64_t{0});
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->tdp, -1.0f);
    EXPECT_EQ(Infos(thread)->maxPower, -1);
    EXPECT_EQ(Infos(thread)->minPower, -1);
    EXPECT_EQ(Infos(thread)->maxTurboRatio, -1) << "no ratio limit of 255";
    EXPECT_EQ(Infos(thread)->ratioLimits[0].ratio, -1);
}

// Unhalted core cycles at 2.4 GHz against reference cycles at the 2 GHz time-stamp counter;
// the counter controls get the operating system's values back.
TEST_F(SilvermontTest, EffectiveClockFromTheFixedCounters) {
    Build(PROCESSORS[0].part);
    Cpu().SetTscFrequency(2'000'000'000);
    platform::hw::sim::FixedCounters counters(Cpu(), pc.Time(), 2'400'000'000, 2'000'000'000, 0x3, 0xB0);
    std::unique_ptr<CCPUThread> thread = Identified();
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 2400.0f, 48.0f);
    EXPECT_EQ(counters.GlobalControl(), 0x3u);
    EXPECT_EQ(counters.FixedControl(), 0xB0u);
}

}  // namespace
