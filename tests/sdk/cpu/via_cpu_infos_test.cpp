#include "sdk/cpu/via_cpu_infos.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/fidvid_control.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/cpuid_tool.h"
#include "tests/sdk/cpu/ticking_clock.h"
#include "tests/temp_folder.h"

namespace {

// MSR 0x2A of a C3: the bus code in bits 18-19 (1 133 MHz, 2 100 MHz) and the ratio code in
// bit 27 and bits 22-25.
constexpr uint64_t PowerOn(uint32_t bus, uint32_t ratioCode) {
    return uint64_t{bus} << 18 | uint64_t{ratioCode & 0xF} << 22 | uint64_t{ratioCode >> 4} << 27;
}

// Brand ids into the C7's MSRs 0x1153 (bits 18-19 against 20-21) and 0x1154 (bits 2-3
// against 4-5).
constexpr uint64_t BrandA(uint32_t id) {
    return uint64_t{id} << 18;
}
constexpr uint64_t BrandD(uint32_t id) {
    return uint64_t{id} << 2;
}

// Leaf 0xC0000002 of a C7: EBX bits 8-15 the current ratio, ECX bits 8-15 the rated one, EDX
// bits 18-19 the bus code (0 100, 1 133, 2 200, 3 166).
struct stC7Clock {
    uint32_t bus;
    uint32_t ratio;
};

// One processor as its CPUID and registers show it.
struct stPart {
    uint32_t signature;
    const char* brand;
    uint64_t powerOn;
    uint64_t brandA;
    uint64_t brandD;
    stC7Clock c7;
    // Leaf 1 EBX bits 16-23 of a Nano, and its MSR 0x198 with the current FID in bits 8-12 and
    // the highest in bits 40-44 (half ratios), and MSR 0xCD's bus code.
    uint32_t nanoThreads;
    uint64_t nanoStatus;
    uint32_t nanoBus;
};

struct stProcessor {
    stPart part;
    const char* name;
    const char* codename;
    const char* stepping;
    int classCode;
    int packageCode;
    float process;
    int stockClock;
    float tdp;
};

constexpr uint64_t NanoStatus(uint32_t currentHalfRatio, uint32_t highestHalfRatio) {
    return uint64_t{currentHalfRatio} << 8 | uint64_t{highestHalfRatio} << 40;
}

// Signatures and brand strings as the parts report them; clocks from their data sheets.
const stProcessor PROCESSORS[] = {
    {{0x541, "", 0, 0, 0, {}, 0, 0, 0}, "IDT WinChip C6", "", "", 0x8000400, 0x10004, 0.35f, -1, -1},
    {{0x585, "", 0, 0, 0, {}, 0, 0, 0}, "IDT WinChip 2", "", "", 0x8000400, 0x10004, 0.25f, -1, -1},
    {{0x587, "", 0, 0, 0, {}, 0, 0, 0}, "IDT WinChip 2A", "", "", 0x8000400, 0x10004, 0.25f, -1, -1},
    {{0x58A, "", 0, 0, 0, {}, 0, 0, 0}, "IDT WinChip 2B", "", "", 0x8000400, 0x10004, 0.25f, -1, -1},
    {{0x591, "", 0, 0, 0, {}, 0, 0, 0}, "IDT WinChip 3", "", "", 0x8000400, 0x10004, 0.35f, -1, -1},
    // Cyrix III 600 (Samuel): 6 x 100.
    {{0x662, "CYRIX III(tm)", PowerOn(2, 0xB), 0, 0, {}, 0, 0, 0},
     "VIA C3",
     "Samuel",
     "C5A",
     0x8000801,
     0x1000D,
     0.18f,
     600,
     -1},
    // C3 800 (Samuel 2): 6 x 133 from the early table.
    {{0x673, "VIA Samuel 2", PowerOn(1, 0xB), 0, 0, {}, 0, 0, 0},
     "VIA C3",
     "Samuel 2",
     "C5B",
     0x8000801,
     0x1000D,
     0.15f,
     800,
     -1},
    // C3 866 (Ezra): 6.5 x 133.
    {{0x678, "VIA Ezra", PowerOn(1, 0xF), 0, 0, {}, 0, 0, 0},
     "VIA C3",
     "Ezra",
     "C5C",
     0x8000801,
     0x1000D,
     0.13f,
     866,
     -1},
    // C3 1.0 GHz (Ezra-T): 7.5 x 133.
    {{0x68A, "VIA C3 Ezra", PowerOn(1, 0xD), 0, 0, {}, 0, 0, 0},
     "VIA C3",
     "Ezra-T",
     "C5N",
     0x8000801,
     0x1000D,
     0.13f,
     1000,
     -1},
    // C3 1.2 GHz (Nehemiah): 9 x 133.
    {{0x698, "VIA Nehemiah", PowerOn(1, 0x8), 0, 0, {}, 0, 0, 0},
     "VIA C3",
     "Nehemiah",
     "C5P",
     0x8000801,
     0x1000D,
     0.13f,
     1200,
     -1},
    // C3 1.4 GHz (Nehemiah, first stepping): 10.5 x 133 from bit 27.
    {{0x691, "VIA Nehemiah", PowerOn(1, 0x17), 0, 0, {}, 0, 0, 0},
     "VIA C3",
     "Nehemiah",
     "C5XL",
     0x8000801,
     0x1000D,
     0.13f,
     1400,
     -1},
    {{0x6A9, "VIA C7-M Processor 1600MHz", 0, BrandA(0), 0, {1, 12}, 0, 0, 0},
     "VIA C7-M 765",
     "Esther",
     "C5J",
     0x8001002,
     0x10014,
     0.09f,
     1600,
     -1},
    {{0x6A9, "VIA C7-M Processor 1600MHz", 0, BrandA(0), 0, {0, 16}, 0, 0, 0},
     "VIA C7-M 764",
     "Esther",
     "C5J",
     0x8001002,
     0x10014,
     0.09f,
     1600,
     -1},
    {{0x6A9, "VIA C7-M Processor 1500MHz", 0, BrandA(0), 0, {0, 15}, 0, 0, 0},
     "VIA C7-M 754",
     "Esther",
     "C5J",
     0x8001002,
     0x10014,
     0.09f,
     1500,
     -1},
    {{0x6A9, "VIA C7-M Processor 1200MHz", 0, BrandA(0), 0, {0, 12}, 0, 0, 0},
     "VIA C7-M",
     "Esther",
     "C5J",
     0x8001002,
     0x10014,
     0.09f,
     1200,
     -1},
    {{0x6D0, "VIA C7 Processor 2000MHz", 0, 0, BrandD(1), {1, 15}, 0, 0, 0},
     "VIA C7",
     "Esther",
     "C5R",
     0x8001001,
     0x10014,
     0.09f,
     2000,
     -1},
    {{0x6D0, "VIA Eden Processor 1200MHz", 0, 0, BrandD(2), {0, 12}, 0, 0, 0},
     "VIA Eden",
     "Esther",
     "C5R",
     0x8001003,
     0x10014,
     0.09f,
     1200,
     -1},
    {{0x6D0, "VIA C7-D Processor 1800MHz", 0, 0, BrandD(3), {0, 18}, 0, 0, 0},
     "VIA C7-D",
     "Esther",
     "C5R",
     0x8001004,
     0x10014,
     0.09f,
     1800,
     -1},
    // Model 10 names by brand id A: D says nothing there.
    {{0x6A9, "VIA C7 Processor 1800MHz", 0, BrandA(1), BrandD(0), {0, 18}, 0, 0, 0},
     "VIA C7",
     "Esther",
     "C5J",
     0x8001001,
     0x10014,
     0.09f,
     1800,
     -1},
    {{0x6F2, "VIA Nano processor L2100@1800MHz", 0, 0, 0, {}, 1, NanoStatus(27, 27), 1},
     "VIA Nano 1000/2000",
     "CN",
     "",
     0x8002000,
     0x10014,
     0.065f,
     -1,
     -1},
    {{0x6F3, "VIA Nano processor L2007@1600MHz", 0, 0, 0, {}, 1, NanoStatus(24, 24), 1},
     "VIA Nano L2007",
     "CN",
     "A3",
     0x8002000,
     0x10014,
     0.065f,
     -1,
     25},
    {{0x6F8, "VIA Nano processor U3300@1200MHz", 0, 0, 0, {}, 1, NanoStatus(18, 18), 1},
     "VIA Nano U3300",
     "CN",
     "A1",
     0x8002000,
     0x10014,
     0.065f,
     -1,
     7},
    {{0x6FA, "VIA Nano processor U3500@1000MHz", 0, 0, 0, {}, 1, NanoStatus(15, 15), 1},
     "VIA Nano 3000",
     "CN",
     "A2",
     0x8002000,
     0x10014,
     0.065f,
     -1,
     -1},
    {{0x6FC, "VIA Nano X2 U4025 @ 1.2+ GHz", 0, 0, 0, {}, 4, NanoStatus(18, 18), 1},
     "VIA Nano X2 U4025",
     "CNC",
     "A1",
     0x8002001,
     0x10014,
     0.04f,
     -1,
     -1},
    {{0x6FC, "VIA Nano X2 L4350 @ 1.6+ GHz", 0, 0, 0, {}, 4, NanoStatus(24, 24), 1},
     "VIA Nano X2 L4350",
     "CNC",
     "A1",
     0x8002001,
     0x10014,
     0.04f,
     -1,
     27},
    {{0x6FC, "VIA Eden X2 U4200 @ 1.0+ GHz", 0, 0, 0, {}, 4, NanoStatus(15, 15), 1},
     "VIA Eden X2 U4200",
     "CNC",
     "A1",
     0x8002002,
     0x10014,
     0.04f,
     -1,
     9},
    {{0x6FD, "VIA Nano X3 L4500 @ 1.6+ GHz", 0, 0, 0, {}, 6, NanoStatus(24, 24), 1},
     "VIA Nano X3 L4500",
     "CNQ",
     "A2",
     0x8002003,
     0x10014,
     0.04f,
     -1,
     60},
    {{0x6FD, "VIA QuadCore L4700 @ 1.2+ GHz", 0, 0, 0, {}, 8, NanoStatus(18, 18), 1},
     "VIA QuadCore L4700",
     "CNQ",
     "A2",
     0x8002005,
     0x10014,
     0.04f,
     -1,
     27},
    {{0x6FE, "VIA Eden X4 C4250 @ 1.2+ GHz", 0, 0, 0, {}, 4, NanoStatus(18, 18), 1},
     "VIA Eden X4 C4250",
     "CNR",
     "",
     0x8002004,
     0x10014,
     0.028f,
     -1,
     6},
    {{0x6FE, "VIA QuadCore C4650 @ 2.0+ GHz", 0, 0, 0, {}, 4, NanoStatus(30, 30), 1},
     "VIA QuadCore C4650",
     "CNR",
     "",
     0x8002005,
     0x10014,
     0.028f,
     -1,
     18},
};

class VIATest : public CPUTest {
protected:
    void Build(const stPart& part) {
        const bool nano = (part.signature & 0xFF0) == 0x6F0;
        Vendor("CentaurHauls", nano ? 0xA : 1);
        Leaf(1, part.signature, part.nanoThreads << 16 | 3u << 24, 0, 0x0080A135);
        Leaf(0x80000000, 0x80000006);
        Leaf(0x80000001, part.signature);
        Brand(part.brand);
        // 64 KB 4-way instruction and data caches, a 64 KB level 2 of 16 ways.
        Leaf(0x80000005, 0, 0, 0x40040120, 0x40040120);
        Leaf(0x80000006, 0, 0, 0x00408120, 0);
        Leaf(0xC0000000, nano ? 0xC0000004 : 0xC0000002);
        Leaf(0xC0000002, 0, part.c7.ratio << 8, part.c7.ratio << 8, part.c7.bus << 18);
        Leaf(0xC0000004, 47);
        Cpu()
            .SetMsr(0x2A, part.powerOn)
            .SetMsr(0x1153, part.brandA)
            .SetMsr(0x1154, part.brandD)
            .SetMsr(0x198, part.nanoStatus)
            .SetMsr(0x199, 0)
            .SetMsr(0xCD, part.nanoBus);
    }
};

TEST_F(VIATest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        const stPart& part = processor.part;
        Build(part);
        std::unique_ptr<CCPUThread> thread = Identified();
        SCOPED_TRACE(testing::Message() << std::hex << part.signature << " " << part.brand);
        ASSERT_NE(dynamic_cast<VIA_CPU_Infos*>(thread->vendorInfos), nullptr);
        EXPECT_STREQ(thread->name, processor.name);
        EXPECT_STREQ(thread->codename, processor.codename);
        EXPECT_STREQ(thread->steppingText, processor.stepping);
        EXPECT_STREQ(thread->specification, part.brand);
        EXPECT_EQ(thread->classCode, processor.classCode);
        EXPECT_EQ(thread->packageCode, processor.packageCode);
        EXPECT_FLOAT_EQ(thread->processSize, processor.process);
        EXPECT_EQ(thread->stockClock, processor.stockClock);
        EXPECT_FLOAT_EQ(thread->tdp, processor.tdp);
    }
}

TEST_F(VIATest, FamilyProvidersByModel) {
    const struct {
        uint32_t signature;
        bool c7;
        bool nano;
    } cases[] = {{0x698, false, false}, {0x6A9, true, false}, {0x6D0, true, false}, {0x6F2, false, true}};
    for (const auto& each : cases) {
        Build({each.signature, "", 0, 0, 0, {}, 1, 0, 0});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_EQ(dynamic_cast<VIA_C7_Infos*>(thread->familyInfos) != nullptr, each.c7)
            << std::hex << each.signature;
        EXPECT_EQ(dynamic_cast<VIA_CNA_Infos*>(thread->familyInfos) != nullptr, each.nano)
            << std::hex << each.signature;
    }
}

// The ratio codes of the Samuel and Ezra cores, the early steppings' three that differ, and
// the codes of the later cores that name no ratio.
TEST_F(VIATest, C3MultiplierTables) {
    const struct {
        uint32_t signature;
        uint32_t code;
        float multiplier;
    } cases[] = {
        {0x678, 0x0, 5.0f},   {0x678, 0x1, 3.0f},   {0x678, 0x7, 9.5f},   {0x678, 0xE, 8.5f},
        {0x673, 0x1, -1.0f},  {0x673, 0x7, 11.0f},  {0x673, 0xE, 13.0f},  {0x673, 0x4, 5.5f},
        {0x68A, 0x10, -1.0f}, {0x68A, 0x13, -1.0f}, {0x698, 0x1C, -1.0f}, {0x698, 0x1E, -1.0f},
        {0x698, 0x1A, 16.0f}, {0x698, 0x1F, 14.5f}, {0x698, 0x14, 13.5f},
    };
    for (const auto& each : cases) {
        Build({each.signature, "", PowerOn(1, each.code), 0, 0, {}, 0, 0, 0});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_FLOAT_EQ(thread->GetMultiplier(), each.multiplier)
            << std::hex << each.signature << " code " << each.code;
    }
    Build({0x68A, "", PowerOn(1, 0x10), 0, 0, {}, 0, 0, 0});
    EXPECT_EQ(Identified()->stockClock, -1) << "no multiplier, no stock clock";
    for (const uint64_t powerOn : {uint64_t{0}, ~uint64_t{0}}) {
        Build({0x678, "", powerOn, 0, 0, {}, 0, 0, 0});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f) << "an emulator's 0, a failed read's all ones";
        EXPECT_EQ(thread->ratedBusClock, -1) << std::hex << powerOn;
        EXPECT_EQ(thread->stockClock, -1) << std::hex << powerOn;
    }
}

// WinChip 2 before stepping 7 from the feature control register alone, the later ones from
// the ratio register over it.
TEST_F(VIATest, WinChipMultiplier) {
    const struct {
        uint32_t signature;
        uint64_t fcr;
        uint64_t ratio;
        float multiplier;
    } cases[] = {{0x585, 1, 0, 3.0f},
                 {0x585, 3, 0, 5.0f},
                 {0x587, 0, 5u << 23, 3.5f},
                 {0x591, 1, 7u << 23, 3.0f},
                 {0x541, 1, 0, -1.0f}};
    for (const auto& each : cases) {
        Build({each.signature, "", 0, 0, 0, {}, 0, 0, 0});
        Cpu().SetMsr(0x10A, each.fcr).SetMsr(0x147, each.ratio);
        EXPECT_FLOAT_EQ(Identified()->GetMultiplier(), each.multiplier) << std::hex << each.signature;
    }
}

TEST_F(VIATest, CachesFromTheExtendedLeavesWithTheC3AndC7Corrections) {
    const struct {
        uint32_t signature;
        uint32_t level2Ecx;
        int size;
        int ways;
    } cases[] = {
        {0x673, 0x00408120, 64, 32},  // code 8: 32 ways
        {0x673, 0x40008120, 64, 32},  // Samuel 2, Ezra and Ezra-T: the size in bits 24-31
        {0x678, 0x40004020, 64, 4},   {0x68A, 0x40004020, 64, 4},
        {0x68A, 0x00404020, 64, 4},   {0x698, 0x00408040, 64, 32},  // Nehemiah: 16 KB steps from bit 20
        {0x691, 0x00418040, 64, 16},   // the first Nehemiah: its reversed bit 16 and 16 ways
        {0x6A9, 0x00804080, 128, 32},  // C7: 32 ways whatever the code
    };
    for (const auto& each : cases) {
        Build({each.signature, "", 0, 0, 0, {}, 0, 0, 0});
        Leaf(0x80000006, 0, 0, each.level2Ecx, 0);
        std::unique_ptr<CCPUThread> thread = Identified();
        CCacheDescriptor* level2 = thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED);
        ASSERT_NE(level2, nullptr) << std::hex << each.signature;
        EXPECT_EQ(level2->size, each.size) << std::hex << each.signature;
        EXPECT_EQ(level2->ways, each.ways) << std::hex << each.signature;
        CCacheDescriptor* data = thread->FindCacheDescriptor(1, CACHE_TYPE_DATA);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->size, 64);
        EXPECT_EQ(data->ways, 4);
        EXPECT_EQ(data->lineSize, 32);
    }
    Build({0x698, "", 0, 0, 0, {}, 0, 0, 0});
    Leaf(0x80000005, 0, 0, 0x00FFFFFF, 0);
    Leaf(0x80000006, 0, 0, 0xFFFF, 0);
    EXPECT_EQ(Identified()->cacheDescriptors->GetCount(), 0) << "top bytes of 0, ECX below 0x10000";
}

TEST_F(VIATest, NanoClocksTemperatureAndDump) {
    Build({0x6F2, "VIA Nano processor L2100@1800MHz", 0, 0, 0, {}, 1, NanoStatus(16, 27), 1});
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->stockRatio, 13.5f);
    EXPECT_EQ(thread->ratedBusClock, 133);
    EXPECT_EQ(thread->busMultiplier, 4);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 8.0f);
    ASSERT_NE(thread->coreTemperatureSensor, nullptr);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 47.0f);
    EXPECT_EQ(thread->coreTemperatureSensor->raw, 47);
    CReportGenerator_Buffer dump;
    thread->familyInfos->ReportThreadDump(&dump);
    EXPECT_EQ(dump.text.substr(0, dump.text.find('\n') + 1),
              "\t0xC0000000\t\t0xC0000004\t0x00000000\t0x00000000\t0x00000000\n");
    EXPECT_EQ(std::count(dump.text.begin(), dump.text.end(), '\n'), 5);

    Build({0x6F2, "", 0, 0, 0, {}, 0, NanoStatus(16, 27), 1});
    std::unique_ptr<CCPUThread> noCount = Identified();
    EXPECT_EQ(noCount->coresPerPackage, 1) << "a count of 0 leaves the package this one processor";
    EXPECT_EQ(noCount->threadsPerPackage, 1);

    Leaf(0xC0000004, 0);
    EXPECT_FLOAT_EQ(Identified()->UpdateTemperatures(), -1.0f) << "an emulator's 0 is no reading";

    Leaf(0xC0000000, 0xC0000002);
    std::unique_ptr<CCPUThread> withoutSensorLeaf = Identified();
    EXPECT_FLOAT_EQ(withoutSensorLeaf->UpdateTemperatures(), -1.0f) << "no leaf 0xC0000004, no reading";

    const struct {
        uint32_t code;
        int bus;
    } buses[] = {{0, 266}, {3, 166}, {5, 100}, {6, 400}, {7, -1}};
    for (const auto& each : buses) {
        Cpu().SetMsr(0xCD, each.code);
        EXPECT_EQ(Identified()->ratedBusClock, each.bus) << each.code;
    }
}

// The time-stamp counter over the stock ratio.
TEST_F(VIATest, NanoBusClockFromTheTimeStampCounter) {
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    Cpu().SetTscFrequency(1'800'000'000);
    Build({0x6F2, "VIA Nano processor L2100@1800MHz", 0, 0, 0, {}, 1, NanoStatus(27, 27), 1});
    std::unique_ptr<CCPUThread> thread = Identified();
    float bus = 0.0f;
    {
        TickingClock ticking(pc.Time());
        bus = thread->GetBusClock();
    }
    EXPECT_NEAR(bus, 133.33f, 1.0f);
}

TEST_F(VIATest, C7DumpHasTheBrandIdsAndTheCentaurLeaves) {
    Build({0x6A9, "VIA C7-M Processor 1600MHz", 0, BrandA(0), BrandD(2), {1, 12}, 0, 0, 0});
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 12.0f);
    EXPECT_EQ(thread->mobile, 1);
    EXPECT_EQ(thread->ratedBusClock, 133);
    CReportGenerator_Buffer dump;
    thread->familyInfos->ReportThreadDump(&dump);
    EXPECT_EQ(dump.text,
              "\tVIA Brand ID (A)\t0\n"
              "\tVIA Brand ID (D)\t2\n"
              "\t0xC0000000\t\t0xC0000002\t0x00000000\t0x00000000\t0x00000000\n"
              "\t0xC0000001\t\t0x00000000\t0x00000000\t0x00000000\t0x00000000\n"
              "\t0xC0000002\t\t0x00000000\t0x00000C00\t0x00000C00\t0x00040000\n");
}

TEST_F(VIATest, AC7WithoutARatedRatioHasNoStockClock) {
    Build({0x6A9, "VIA C7-M Processor 1600MHz", 0, BrandA(0), 0, {1, 0}, 0, 0, 0});
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->ratedBusClock, 133);
    EXPECT_FLOAT_EQ(thread->stockRatio, -1.0f);
    EXPECT_EQ(thread->stockClock, -1);
    EXPECT_STREQ(thread->name, "VIA C7-M");
}

TEST_F(VIATest, CentaurLeavesTheProcessorOverstatesAreCut) {
    Build({0x6A9, "", 0, 0, 0, {}, 0, 0, 0});
    Leaf(0xC0000000, 0xFFFFFFFF);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f) << "a highest leaf out of range names no leaf";
    EXPECT_EQ(thread->stockClock, -1);
    CReportGenerator_Buffer dump;
    thread->familyInfos->ReportThreadDump(&dump);
    EXPECT_EQ(std::count(dump.text.begin(), dump.text.end(), '\n'), 2 + 0x100);
}

// The cpuid tool names these cores by signature alone: its account holds the codename and
// stepping text ours gives. It knows model 13 by another stepping name ("C5J Model D"), the
// later Nehemiah by its mobile name (Antaur), the first Nano steppings by other codenames
// (CNA, CNB) and leaves the series by core count to the brand string, so those are left to the
// table above.
TEST_F(VIATest, CodenamesAndSteppingsAgreeWithTheCpuidTool) {
    if (!CpuidTool::Available()) {
        GTEST_SKIP() << "the cpuid tool is not installed (tools/common.sh installs it)";
    }
    TempFolder folder;
    int compared = 0;
    for (const stProcessor& processor : PROCESSORS) {
        const uint32_t signature = processor.part.signature;
        const uint32_t model = signature >> 4 & 0xF;
        if ((signature >> 8) != 6 || model == 13 || (model == 15 && (signature & 0xF) < 12) ||
            processor.stepping[0] == '\0') {
            continue;
        }
        char dump[256];
        std::snprintf(dump, sizeof(dump),
                      "CPU 0:\n"
                      "   0x00000000 0x00: eax=0x00000001 ebx=0x746e6543 ecx=0x736c7561 edx=0x48727561\n"
                      "   0x00000001 0x00: eax=0x%08x ebx=0x00000000 ecx=0x00000000 edx=0x0080a135\n",
                      signature);
        folder.WriteBytes("dump.txt", dump);
        CpuidTool tool;
        ASSERT_TRUE(tool.Decode(folder.File("dump.txt")));
        const std::string synth = tool.Value("(1/eax)", "(simple synth)");
        SCOPED_TRACE(testing::Message() << std::hex << signature << ": " << synth);
        Build(processor.part);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_NE(synth.find(thread->steppingText), std::string::npos);
        if (model != 15 && std::string(thread->steppingText) != "C5P") {
            EXPECT_NE(synth.find(std::string(thread->codename) + " " + thread->steppingText),
                      std::string::npos);
        }
        ++compared;
    }
    EXPECT_GE(compared, 8);
}

}  // namespace
