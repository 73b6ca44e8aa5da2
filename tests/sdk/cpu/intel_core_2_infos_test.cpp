#include "sdk/cpu/intel/intel_core_2_infos.h"

#include <gtest/gtest.h>
#include <map>

#include "platform/hw/sim/fixed_counters.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

namespace sim = platform::hw::sim;

// One processor as CPUID and its MSRs show it: leaf 1 signature, brand string, platform id
// (MSR 0x17), cores per package (leaf 4), the level-2 cache in KB (leaf 4), the front-side
// bus code of MSR 0xCD and the performance status (0x198: ratio field and unlocked bit 31).
struct stPart {
    uint32_t signature;
    const char* brand;
    int platformId;
    int cores;
    int l2;
    int busCode;
    uint64_t status = 0;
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
    int busClock;
};

// Public CPUID dumps first (QEMU's core2duo is the T7700), then QEMU's Penryn model, whose
// MSRs read 0. The brand-string clocks skip 2.83 GHz: the Q9550 takes its ratio 8.5.
const stProcessor PROCESSORS[] = {
    {{0x6F6, "Intel(R) Core(TM)2 CPU          6600  @ 2.40GHz", 0, 2, 4096, 0},
     "Intel Core 2 Duo E6600",
     "Conroe",
     "B2",
     0x1008001,
     0x1001C,
     0.065f,
     2400,
     266},
    {{0x6FB, "Intel(R) Core(TM)2 Quad CPU    Q6600  @ 2.40GHz", 0, 4, 4096, 0},
     "Intel Core 2 Quad Q6600",
     "Kentsfield",
     "G0",
     0x1008005,
     0x1001C,
     0.065f,
     2400,
     266},
    {{0x6FB, "Intel(R) Core(TM)2 Duo CPU     T7700  @ 2.40GHz", 7, 2, 4096, 2},
     "Intel Mobile Core 2 Duo T7700",
     "Merom",
     "G0",
     0x1008001,
     0x1001E,
     0.065f,
     2400,
     200},
    {{0x6F6, "Intel(R) Xeon(R) CPU            5160  @ 3.00GHz", 2, 2, 4096, 4},
     "Intel Xeon 5160",
     "Woodcrest",
     "B2",
     0x1008003,
     0x1001D,
     0.065f,
     3000,
     333},
    {{0x10676, "Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz", 0, 2, 6144, 4},
     "Intel Core 2 Duo E8400",
     "Wolfdale",
     "C0",
     0x1008001,
     0x1001C,
     0.045f,
     3000,
     333},
    {{0x1067A, "Intel(R) Core(TM)2 Quad  CPU   Q9550  @ 2.83GHz", 0, 4, 6144, 4,
      uint64_t{8} << 40 | uint64_t{1} << 46},
     "Intel Core 2 Quad Q9550",
     "Yorkfield",
     "E0",
     0x1008005,
     0x1001C,
     0.045f,
     2833,
     333},
    {{0x1067A, "Intel(R) Core(TM)2 Duo CPU     P8600  @ 2.40GHz", 7, 2, 3072, 0},
     "Intel Mobile Core 2 Duo P8600",
     "Penryn",
     "R0",
     0x1008001,
     0x1001E,
     0.045f,
     2400,
     266},
    {{0x10676, "Intel(R) Xeon(R) CPU           E5420  @ 2.50GHz", 6, 4, 6144, 4},
     "Intel Xeon E5420",
     "Harpertown",
     "C0",
     0x1008003,
     0x1001D,
     0.045f,
     2500,
     333},
    {{0x1067A, "Pentium(R) Dual-Core  CPU      E5200  @ 2.50GHz", 0, 2, 2048, 2},
     "Intel Pentium E5200",
     "Wolfdale",
     "R0",
     0x1008006,
     0x1001C,
     0.045f,
     2500,
     200},
    {{0x106D1, "Intel(R) Xeon(R) CPU           X7460  @ 2.66GHz", 0, 6, 3072, 0},
     "Intel Xeon",
     "Dunnington",
     "A1",
     0x1008003,
     0x1001B,
     0.045f,
     2666,
     266},
    {{0x10673, "Intel Core 2 Duo P9xxx (Penryn Class Core 2)", 0, 1, 4096, 0},
     "Intel Core 2",
     "",
     "",
     0x1008000,
     0x1001C,
     0.045f,
     -1,
     266},
};

class Core2Test : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    void Build(const stPart& part) {
        Vendor("GenuineIntel", 0xA);
        Leaf(1, part.signature, 0, 1 << 7 | 1 << 5);
        Subleaf(4, 0, 0x121 | uint32_t(part.cores - 1) << 26, 7u << 22 | 63, 63);
        Subleaf(4, 1, 0x143 | uint32_t(part.cores - 1) << 26, 15u << 22 | 63, uint32_t(part.l2 - 1));
        Subleaf(4, 2, 0);
        Leaf(6, 0x1);
        Leaf(0x80000000, 0x80000008);
        Brand(part.brand);
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50 | 1u << 27)
            .SetMsr(0xCD, uint64_t(part.busCode))
            .SetMsr(0x198, part.status)
            .SetMsr(0xEE, 0);
    }
    Intel_Core_2_Infos* Infos(const std::unique_ptr<CCPUThread>& thread) {
        return static_cast<Intel_Core_2_Infos*>(thread->familyInfos);
    }
};

TEST_F(Core2Test, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        const stPart& part = processor.part;
        Build(part);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr) << part.brand;
        EXPECT_EQ(thread->GetL2CacheSize(), part.l2) << part.brand;
        EXPECT_STREQ(thread->name, processor.name) << part.brand;
        EXPECT_STREQ(thread->codename, processor.codename) << part.brand;
        EXPECT_STREQ(thread->steppingText, processor.stepping) << part.brand;
        EXPECT_EQ(thread->classCode, processor.classCode) << part.brand;
        EXPECT_EQ(thread->packageCode, processor.packageCode) << part.brand;
        EXPECT_FLOAT_EQ(thread->processSize, processor.processSize) << part.brand;
        EXPECT_EQ(thread->stockClock, processor.stockClock) << part.brand;
        EXPECT_EQ(thread->ratedBusClock, processor.busClock) << part.brand;
        EXPECT_EQ(thread->busMultiplier, 4) << part.brand;
    }
}

TEST_F(Core2Test, UnlockedAndLowPowerSuffixes) {
    const struct {
        stPart part;
        uint64_t platformHigh;
        const char* name;
    } cases[] = {
        {{0x1067A, "Pentium(R) Dual-Core  CPU      E6500  @ 2.93GHz", 0, 2, 2048, 2, 1u << 31},
         0,
         "Intel Pentium E6500K"},
        {{0x1067A, "Pentium(R) Dual-Core  CPU      E6500  @ 2.93GHz", 0, 2, 2048, 2},
         0,
         "Intel Pentium E6500"},
        // Bit 58 of MSR 0x17: 30 W over 35 W.
        {{0x1067A, "Intel(R) Core(TM)2 Quad  CPU   Q8400S @ 2.66GHz", 0, 4, 2048, 4},
         1u << 26,
         "Intel Core 2 Quad Q8400S"},
        {{0x1067A, "Intel(R) Core(TM)2 Quad  CPU   Q8400  @ 2.66GHz", 0, 4, 2048, 4},
         0,
         "Intel Core 2 Quad Q8400"},
        {{0x1067A, "Intel(R) Core(TM)2 Quad  CPU   Q8400S @ 2.66GHz", 0, 4, 1024, 4},
         1u << 26,
         "Intel Core 2 QuadS"},
    };
    for (const auto& each : cases) {
        Build(each.part);
        Cpu().SetMsr(0x17, (uint64_t(each.platformHigh) << 32) | 1u << 27);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, each.name) << each.part.brand;
    }
}

TEST_F(Core2Test, DualCoreTigertonHalvesTheCounts) {
    Build({0x6FB, "Intel(R) Xeon(R) CPU           E7210  @ 2.40GHz", 3, 4, 4096, 0});
    Cpu().SetMsr(0xEE, 0x2);
    std::unique_ptr<CCPUThread> thread = Identified();
    thread->coresPerPackage = 4;
    thread->threadsPerPackage = 4;
    thread->familyInfos->Identify(thread.get());
    EXPECT_STREQ(thread->name, "Intel Xeon E7210");
    EXPECT_STREQ(thread->codename, "Tigerton");
    EXPECT_EQ(thread->coresPerPackage, 2);
    EXPECT_EQ(thread->threadsPerPackage, 2);
}

TEST_F(Core2Test, ReservedBusCodeLeavesTheBusClock) {
    Build({0x10676, "Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz", 0, 2, 6144, 7});
    EXPECT_EQ(Identified()->ratedBusClock, -1);
}

// Without a clock in the brand string, the stock clock is the bus clock times the highest
// ratio of the P-state status.
TEST_F(Core2Test, StockClockFromTheStatusRatio) {
    Build({0x1067A, "Intel(R) Core(TM)2 Quad CPU", 0, 4, 6144, 4, uint64_t{8} << 40 | uint64_t{1} << 46});
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->stockRatio, 8.5f);
    EXPECT_EQ(thread->stockClock, 2833);
    EXPECT_STREQ(thread->name, "Intel Core 2 Quad Q9550");
}

TEST_F(Core2Test, TjMaxRules) {
    const struct {
        stPart part;
        uint64_t powerControl;
        float initialTjMax;
        float lazyTjMax;
    } cases[] = {
        {{0x6F6, "Intel(R) Core(TM)2 CPU          6600  @ 2.40GHz", 0, 2, 4096, 0}, 1u << 30, 85.0f, 85.0f},
        {{0x6F2, "Intel(R) Core(TM)2 CPU          6600  @ 2.40GHz", 0, 2, 4096, 0}, 1u << 30, 100.0f, 100.0f},
        {{0x1067A, "Intel(R) Core(TM)2 Extreme CPU X9650  @ 3.00GHz", 0, 4, 6144, 4, 1u << 31},
         0,
         95.0f,
         95.0f},
        {{0x10676, "Intel(R) Xeon(R) CPU           L5420  @ 2.50GHz", 6, 4, 6144, 4}, 0, 70.0f, 100.0f},
    };
    for (const auto& each : cases) {
        Build(each.part);
        Cpu().SetMsr(0xEE, each.powerControl).SetMsr(0x19C, 0x88280000);
        std::unique_ptr<CCPUThread> made = Identified();
        ASSERT_NE(made->coreTemperatureSensor, nullptr) << each.part.brand;
        EXPECT_FLOAT_EQ(made->UpdateTemperatures(), each.initialTjMax - 40.0f) << each.part.brand;

        Cpu().SetMsr(0x19C, 0x08000000);
        std::unique_ptr<CCPUThread> lazy = Identified();
        EXPECT_EQ(lazy->coreTemperatureSensor, nullptr) << "no valid reading yet";
        EXPECT_EQ(lazy->UpdateTemperatures(), -1.0f);
        Cpu().SetMsr(0x19C, 0x88280000);
        EXPECT_FLOAT_EQ(lazy->UpdateTemperatures(), each.lazyTjMax - 40.0f) << each.part.brand;
        Cpu().SetMsr(0x19C, 0x08100000);
        EXPECT_EQ(lazy->UpdateTemperatures(), -1.0f) << "a stale reading";
        EXPECT_FLOAT_EQ(lazy->coreTemperatureSensor->value, each.lazyTjMax - 40.0f);
    }
}

TEST_F(Core2Test, MultiplierInHalfStepsUnlessAccelerated) {
    Build(PROCESSORS[4].part);
    std::unique_ptr<CCPUThread> thread = Identified();
    Cpu().SetMsr(0x198, 8 << 8 | 1 << 14);
    EXPECT_FLOAT_EQ(thread->familyInfos->GetMultiplier(thread.get()), 8.5f);

    Cpu().SetMsr(0xEE, 1u << 27);
    std::unique_ptr<CCPUThread> accelerated = Identified();
    EXPECT_EQ(accelerated->familyInfos->GetMultiplier(accelerated.get()), 0.0f);
    EXPECT_FLOAT_EQ(accelerated->currentRatio, 8.5f);
}

// Model 14 belongs to the Core provider; each provider leaves what is not its own.
TEST_F(Core2Test, ProvidersKeepToTheirModels) {
    Build({0x6E8, "Genuine Intel(R) CPU           T2500  @ 2.00GHz", 0, 2, 2048, 3});
    std::unique_ptr<CCPUThread> yonah = Identified();
    Intel_Core_2_Infos core2;
    core2.Identify(yonah.get());
    EXPECT_STREQ(yonah->name, "Intel Core 2");
    EXPECT_EQ(yonah->classCode, 0x1008000);

    Build(PROCESSORS[0].part);
    std::unique_ptr<CCPUThread> conroe = Identified();
    Intel_Core_Infos core;
    core.Identify(conroe.get());
    EXPECT_STREQ(conroe->name, "Intel Core 2 Duo E6600");
    EXPECT_STREQ(conroe->codename, "Conroe");
}

TEST_F(Core2Test, YonahProcessors) {
    const struct {
        stPart part;
        bool vt;
        const char* name;
        int classCode;
    } cases[] = {
        {{0x6E8, "Genuine Intel(R) CPU           T2500  @ 2.00GHz", 0, 2, 2048, 3},
         true,
         "Intel Core Duo T2500",
         0x1004002},
        {{0x6EC, "Genuine Intel(R) CPU           L2400  @ 1.66GHz", 0, 2, 2048, 3,
          uint64_t{34} << 32 | 10 << 8},
         true,
         "Intel Core Duo L2400",
         0x1004002},
        {{0x6EC, "Genuine Intel(R) CPU           T2300  @ 1.66GHz", 0, 2, 2048, 3,
          uint64_t{35} << 32 | 10 << 8},
         true,
         "Intel Core Duo T2300",
         0x1004002},
        {{0x6EC, "Genuine Intel(R) CPU           T2300  @ 1.66GHz", 0, 2, 2048, 3,
          uint64_t{35} << 32 | 10 << 8},
         false,
         "Intel Core Duo T2300E",
         0x1004002},
        {{0x6E8, "Intel(R) Celeron(R) M CPU        430  @ 1.73GHz", 1, 1, 1024, 1},
         false,
         "Intel Celeron M 430",
         0x1004003},
    };
    for (const auto& each : cases) {
        Build(each.part);
        Leaf(1, each.part.signature, 0, 1 << 7 | (each.vt ? 1 << 5 : 0));
        // The brand list stops at "1.73GHz" and "1.86GHz": 1.66 GHz comes from the ratio.
        Cpu().SetMsr(0x198, each.part.status | uint64_t{10} << 40);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, each.name) << each.part.brand;
        EXPECT_EQ(thread->classCode, each.classCode) << each.part.brand;
        EXPECT_STREQ(thread->codename, "Yonah");
        EXPECT_EQ(thread->packageCode, 0x10018);
    }
}

TEST_F(Core2Test, YonahMultiplierAndBusClock) {
    Build({0x6E8, "Genuine Intel(R) CPU           T2500  @ 2.00GHz", 0, 2, 2048, 3,
           uint64_t{12} << 40 | 11 << 8});
    Cpu().SetTscFrequency(2'000'000'000);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->familyInfos->GetMultiplier(thread.get()), 11.0f);
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->GetBusClock(thread.get()), 166.7f, 2.0f)
        << "TSC over the stock ratio 12";
}

TEST_F(Core2Test, CoreMultiplierWithoutAControlFromThePowerOnRegister) {
    Build({0x6E8, "Genuine Intel(R) CPU           T2500  @ 2.00GHz", 0, 2, 2048, 3});
    Leaf(1, 0x6E8, 0, 0);
    Cpu().SetMsr(0x2A, 12u << 22);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->familyInfos->fidvidControl, nullptr);
    EXPECT_FLOAT_EQ(thread->familyInfos->GetMultiplier(thread.get()), 12.0f);
    Cpu().SetMsr(0x2A, 0);
    EXPECT_EQ(thread->familyInfos->GetMultiplier(thread.get()), -1.0f) << "an emulator's 0";
    Cpu().SetMsr(0x2A, ~uint64_t{0});
    EXPECT_EQ(thread->familyInfos->GetMultiplier(thread.get()), -1.0f) << "a failed read's all ones";
}

// The counter measurements write only the counter controls, and give them back.
TEST_F(Core2Test, CounterMeasurementsRestoreTheControls) {
    Build(PROCESSORS[4].part);
    Cpu().SetTscFrequency(3'000'000'000).SetMsr(0x186, 0x12345);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    sim::FixedCounters counters(Cpu(), pc.Time(), 2'000'000'000, 3'000'000'000, 0xF, 0xB0);
    std::vector<sim::stAccess> accesses;
    float effective = 0.0f;
    {
        TickingClock ticking(pc.Time());
        accesses = Traced([&] {
            std::unique_ptr<CCPUThread> thread = Identified();
            thread->GetMultiplier();
            thread->UpdateTemperatures();
            effective = thread->familyInfos->MeasureEffectiveClock(thread.get());
            thread->familyInfos->GetBusClock(thread.get());
        });
    }
    EXPECT_NEAR(effective, 2000.0f, 40.0f);
    std::map<uint64_t, int> written;
    for (const sim::stAccess& access : accesses) {
        if (access.kind == sim::ACCESS_MSR_WRITE) {
            ++written[access.address];
            EXPECT_TRUE(access.address == 0x186 || access.address == 0x38D || access.address == 0x38F)
                << std::hex << "MSR 0x" << access.address;
        }
    }
    EXPECT_GT(written[0x186], 0);
    EXPECT_EQ(counters.GlobalControl(), 0xFu);
    EXPECT_EQ(counters.FixedControl(), 0xB0u);
    uint64_t select = 0;
    ASSERT_TRUE(Cpu().ReadMsr(0x186, pc.Time().NowNanoseconds(), &select));
    EXPECT_EQ(select, 0x12345u);
}

}  // namespace
