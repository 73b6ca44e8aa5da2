/*
 * Checks how the NetBurst provider turns CPUID leaves and a few MSRs into a part's name, clocks,
 * caches and temperature. Build writes one part's registers and returns the freshly identified
 * thread, so a setting it does not make, such as the counter frequency, comes before it. The stock
 * ratio is fixed at identification, while multiplier and temperature are read again on each call;
 * several tests therefore change an MSR and ask the same thread again. To identify with a register
 * that Build would overwrite, a test changes it and calls Identified directly.
 */
#include "sdk/cpu/intel/intel_netburst_infos.h"

#include <gtest/gtest.h>

#include "sdk/core/sensor.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/list_walk.h"

namespace {

constexpr int X86_64 = 1 << 29;

// One processor as CPUID and its MSRs show it: leaf 1 signature and brand id, the logical
// processors (leaf 1 EBX bits 16-23, with the HTT bit when above 1) and cores (leaf 4) of a
// package, the level-2 byte of leaf 2 (0x7A 256 KB, 0x7B 512 KB, 0x7C 1 MB, 0x7D 2 MB),
// leaf 0x80000001 EDX (bit 29: 64-bit), the platform id (MSR 0x17) and MSR 0x2C's bus code
// (bits 16-17) and ratio (bits 24-31).
struct stPart {
    uint32_t signature;
    int brandId;
    int threads;
    int cores;
    uint8_t level2;
    uint32_t extendedFeatures;
    // Tells apart parts with one signature: 0xF41 with two threads and 1 MB is Nocona for id 0 and
    // Prescott for id 4.
    int platformId;
    // In the table below, 0 is a bus clock of 100 MHz, 1 is 133, 2 is 200 and 3 is 166.
    int busCode;
    // Multiplies the exact bus clock, not the whole number shown: 17 x 166.67 is 2833 MHz, where
    // 17 x 166 would be 2822. A 0 means that there is no ratio.
    int ratio;
};

// Register values and the identity expected from them. Row 1, the Northwood with 14 x 200 MHz, is
// also used by index in the bus clock and leaf 2 tests, so its place matters.
struct stProcessor {
    stPart part;
    stIdentity identity;
};

// Signatures and caches of public CPUID dumps; platform ids, buses and ratios of the parts'
// datasheets.
const stProcessor PROCESSORS[] = {
    {{0xF0A, 8, 1, 1, 0x7A, 0, 0, 0, 15},
     {"Intel Pentium 4", "Willamette", "C1", 0x1001001, 0x10016, NOT_STATED, 100, 1500}},
    {{0xF29, 9, 2, 1, 0x7B, 0, 2, 2, 14},
     {"Intel Pentium 4", "Northwood", "D1", 0x1001003, 0x10017, NOT_STATED, 200, 2800}},
    {{0xF34, 0, 1, 1, 0x7A, 0, 2, 1, 19},
     {"Intel Celeron 325", "Prescott", "D0", 0x1001006, 0x10017, NOT_STATED, 133, 2533}},
    {{0xF41, 0, 2, 1, 0x7C, X86_64, 0, 2, 18},
     {"Intel Xeon", "Nocona", "E0", 0x1001007, 0x1001B, NOT_STATED, 200, 3600}},
    {{0xF43, 0, 2, 1, 0x7D, X86_64, 4, 2, 15},
     {"Intel Pentium 4 630", "Prescott", "N0", 0x1001003, 0x1001C, NOT_STATED, 200, 3000}},
    {{0xF41, 0, 2, 1, 0x7C, X86_64, 4, 2, 16},
     {"Intel Pentium 4 541", "Prescott", "E0", 0x1001003, 0x1001C, NOT_STATED, 200, 3200}},
    {{0xF47, 0, 2, 2, 0x7C, X86_64, 4, 2, 14},
     {"Intel Pentium D 820", "SmithField", "B0", 0x1001008, 0x1001C, NOT_STATED, 200, 2800}},
    {{0xF65, 0, 2, 1, 0x7D, X86_64, 2, 2, 16},
     {"Intel Pentium 4 641", "Cedar Mill", "D0", 0x1001003, 0x1001C, NOT_STATED, 200, 3200}},
    {{0xF62, 0, 2, 2, 0x7D, X86_64, 2, 2, 14},
     {"Intel Pentium D 915", "Presler", "B1", 0x1001008, 0x1001C, NOT_STATED, 200, 2800}},
    {{0xF64, 0, 4, 2, 0x7D, X86_64, 0, 3, 17},
     {"Intel Xeon DP 5040", "Dempsey", "C1", 0x1001007, 0x1001D, NOT_STATED, 166, 2833}},
    {{0xF68, 0, 4, 2, 0x7D, X86_64, 1, 3, 20},
     {"Intel Xeon MP 7140N", "Tulsa", "B0", 0x1001007, 0x1001B, NOT_STATED, 166, 3333}},
    // Xeon 7110N: 15 x 166, 2.50 GHz.
    {{0xF68, 0, 4, 2, 0x7D, X86_64, 1, 3, 15},
     {"Intel Xeon MP 7110N", "Tulsa", "B0", 0x1001007, 0x1001B, NOT_STATED, 166, 2500}},
};

// The first models' ratio code of MSR 0x2A bits 8-11: 16 is 0, 17 to 23 are 1 to 7, 8 to 15
// stand as they are.
int PowerOnRatioCode(int ratio) {
    // 18 becomes 2 and 15 stays 15. Codes are unique for ratios 8 to 23; a ratio of 0 shares code
    // 0 with 16.
    return ratio >= 16 ? ratio - 16 : ratio;
}

class NetburstTest : public CPUTest {
protected:
    // The highest leaf is 4 for several cores, so that the core count can be read there, and 2 for
    // a single core, where leaf 4 is neither written nor announced. cpuidFeatures goes into ECX of
    // leaf 1.
    std::unique_ptr<CCPUThread> Build(const stPart& part, uint32_t cpuidFeatures = 0) {
        const bool multiCore = part.cores > 1;
        Vendor("GenuineIntel", multiCore ? 4 : 2);
        Leaf(1, part.signature,
             static_cast<uint32_t>(part.threads) << 16 | static_cast<uint32_t>(part.brandId), cpuidFeatures,
             0x078BFBFF | (part.threads > 1 ? 1u << 28 : 0));
        // The level-2 byte lands in EDX bits 16-23, so 0x7B makes that register 0x007B7040. The
        // other bytes are the same for each part.
        Leaf(2, 0x665B5001, 0, 0, 0x00007040 | uint32_t{part.level2} << 16);
        if (multiCore) {
            Subleaf(4, 0, static_cast<uint32_t>(part.cores - 1) << 26);
        }
        Leaf(0x80000000, 0x80000001);
        Leaf(0x80000001, 0, 0, 0, part.extendedFeatures);
        // Bit 49 of MSR 0x17 is set because a clear bit marks an engineering sample. The 0x40 in
        // MSR 0x2A keeps the register from being 0 when the ratio code is 0: a ratio of 16 must
        // stay distinct from an emulator's 0.
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50 | uint64_t{1} << 49)
            .SetMsr(0x2C, uint64_t(part.ratio) << 24 | uint64_t(part.busCode) << 16)
            .SetMsr(0x2A, uint64_t(PowerOnRatioCode(part.ratio)) << 8 | 0x40);
        return Identified();
    }
    static Intel_Netburst_Infos* Infos(const std::unique_ptr<CCPUThread>& thread) {
        return static_cast<Intel_Netburst_Infos*>(thread->familyInfos);
    }
};

TEST_F(NetburstTest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        std::unique_ptr<CCPUThread> thread = Build(processor.part);
        SCOPED_TRACE(processor.identity.name);
        ASSERT_NE(thread->familyInfos, nullptr);
        ExpectIdentity(*thread, processor.identity);
        EXPECT_EQ(thread->engineeringSample, 0);
        // The NetBurst front-side bus makes four transfers per clock, so 200 MHz is an 800 MT/s
        // bus.
        EXPECT_EQ(thread->busMultiplier, 4);
    }
}

// The ratio is bits 24-31 of MSR 0x2C, for the stock clock as for the multiplier; the low byte
// is reserved.
TEST_F(NetburstTest, StockRatioAndMultiplierFromTheSameField) {
    // 18 x 133.33 MHz is the stock clock of 2400 MHz.
    std::unique_ptr<CCPUThread> thread = Build({0xF29, 9, 1, 1, 0x7B, 0, 1, 1, 18});
    EXPECT_FLOAT_EQ(thread->stockRatio, 18.0f);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 18.0f);
    EXPECT_EQ(thread->stockClock, 2400);
    // Bits 24-31 are now 0 while the low byte is full, so a read of the wrong field would show up
    // as 255.
    Cpu().SetMsr(0x2C, 0xFF);
    EXPECT_EQ(thread->familyInfos->GetMultiplier(thread.get()), -1.0f) << "a ratio of 0 is none";

    thread = Build({0xF29, 9, 1, 1, 0x7B, 0, 1, 0, 0});
    EXPECT_EQ(thread->ratedBusClock, -1) << "an emulator's 0 gives no bus clock";
    EXPECT_EQ(thread->stockRatio, -1.0f);
    EXPECT_EQ(thread->GetMultiplier(), -1.0f);

    // Build would write 0x2C again, so the thread is identified directly. Taken at face value, all
    // ones would be bus code 3 with a ratio of 255.
    Cpu().SetMsr(0x2C, ~uint64_t{0});
    thread = Identified();
    EXPECT_EQ(thread->ratedBusClock, -1) << "a failed read's all ones gives no bus clock";
    EXPECT_EQ(thread->stockRatio, -1.0f);
    EXPECT_EQ(thread->stockClock, -1);
    EXPECT_EQ(thread->GetMultiplier(), -1.0f);
}

TEST_F(NetburstTest, BusClockIsTheTimeStampCounterOverTheStockRatio) {
    Cpu().SetTscFrequency(2'800'000'000);
    std::unique_ptr<CCPUThread> thread = Build(PROCESSORS[1].part);
    EXPECT_NEAR(thread->familyInfos->GetBusClock(thread.get()), 200.0f, 1.0f) << "2.8 GHz over 14";
    // Without a stock ratio there is no divisor; dividing by the -1 would give a clock of -2800
    // MHz.
    thread->stockRatio = -1.0f;
    EXPECT_EQ(thread->familyInfos->GetBusClock(thread.get()), -1.0f);
}

TEST_F(NetburstTest, FirstModelsTakeTheMultiplierFromThePowerOnConfiguration) {
    std::unique_ptr<CCPUThread> thread = Build({0xF07, 8, 1, 1, 0x7A, 0, 0, 0, 0});
    // Both ends of each range: codes 0 to 7 add 16, codes 8 to 15 are the ratio itself.
    const struct {
        int code;
        float multiplier;
    } cases[] = {{0, 16.0f}, {1, 17.0f}, {7, 23.0f}, {8, 8.0f}, {15, 15.0f}};
    for (const auto& each : cases) {
        Cpu().SetMsr(0x2A, uint64_t(each.code) << 8 | 0x40);
        EXPECT_FLOAT_EQ(thread->GetMultiplier(), each.multiplier) << each.code;
    }
    // Taken at face value, a register of 0 would be code 0, a ratio of 16, and all ones would be
    // code 15, a ratio of 15. Both look plausible, so the whole register has to be refused, not
    // just its code.
    Cpu().SetMsr(0x2A, 0);
    EXPECT_EQ(thread->GetMultiplier(), -1.0f) << "an emulator's 0";
    Cpu().SetMsr(0x2A, ~uint64_t{0});
    EXPECT_EQ(thread->GetMultiplier(), -1.0f) << "a failed read's all ones";
}

TEST_F(NetburstTest, BrandIdsAndSignaturesSetTheXeonAndMultiProcessorFlags) {
    // Brand ids 11 and 14 change meaning between signatures 0xF12 and 0xF13: 11 stays a Xeon but
    // loses the multiprocessor flag, and 14 goes from Xeon to neither Xeon nor Celeron. At 0xF13,
    // ids 10 and 15 are Celerons and 9 sets none of the flags.
    const struct {
        uint32_t signature;
        int brandId;
        int xeon;
        int multiProcessor;
        int celeron;
    } cases[] = {
        {0xF12, 11, 1, 1, 0}, {0xF13, 11, 1, 0, 0}, {0xF12, 12, 1, 1, 0}, {0xF12, 14, 1, 0, 0},
        {0xF13, 14, 0, 0, 0}, {0xF13, 10, 0, 0, 1}, {0xF13, 15, 0, 0, 1}, {0xF13, 9, 0, 0, 0},
    };
    for (const auto& each : cases) {
        std::unique_ptr<CCPUThread> thread = Build({each.signature, each.brandId, 1, 1, 0x7B, 0, 1, 0, 0});
        EXPECT_EQ(Infos(thread)->xeon, each.xeon) << std::hex << each.signature << " brand " << each.brandId;
        EXPECT_EQ(Infos(thread)->multiProcessor, each.multiProcessor) << each.brandId;
        EXPECT_EQ(Infos(thread)->celeron, each.celeron) << each.brandId;
    }
}

// The Celeron D numbers of display model 4 count one up with 64-bit support, except the 355;
// display model 3's do not.
TEST_F(NetburstTest, PrescottCeleronNumbers) {
    const struct {
        uint32_t signature;
        uint32_t extendedFeatures;
        int ratio;
        const char* name;
    } cases[] = {
        {0xF41, X86_64, 23, "Intel Celeron 346"},
        {0xF41, 0, 23, "Intel Celeron 345"},
        {0xF41, X86_64, 25, "Intel Celeron 355"},
        {0xF34, X86_64, 23, "Intel Celeron 345"},
    };
    for (const auto& each : cases) {
        // The temporary thread lives until the comparison is done, so its name can be read
        // straight from Build's result. At 133.33 MHz a ratio of 23 is 3066 MHz and 25 is 3333
        // MHz.
        EXPECT_STREQ(Build({each.signature, 0, 1, 1, 0x7A, each.extendedFeatures, 2, 1, each.ratio})->name,
                     each.name)
            << each.ratio;
    }
}

TEST_F(NetburstTest, PrescottNumbersOf775) {
    // Ratio 23 appears three times at the same bus: 64-bit support separates the 519K from the
    // 519, and a second thread separates the 524 from the 519K. The 662 row sets leaf 1 ECX bit 5
    // (VMX). It is built with one logical processor but expects two, so threadsPerPackage is not
    // always CPUID's count.
    const struct {
        stPart part;
        uint32_t cpuidFeatures;
        const char* name;
        int threads;
    } cases[] = {
        {{0xF41, 0, 2, 1, 0x7C, X86_64, 4, 1, 22}, 0, "Intel Pentium 4 517", 2},
        {{0xF41, 0, 1, 1, 0x7C, X86_64, 4, 1, 21}, 0, "Intel Pentium 4 511", 1},
        {{0xF41, 0, 1, 1, 0x7C, 0, 4, 1, 23}, 0, "Intel Pentium 4 519", 1},
        {{0xF41, 0, 1, 1, 0x7C, X86_64, 4, 1, 23}, 0, "Intel Pentium 4 519K", 1},
        {{0xF41, 0, 2, 1, 0x7C, X86_64, 4, 1, 23}, 0, "Intel Pentium 4 524", 2},
        {{0xF43, 0, 1, 1, 0x7D, X86_64, 4, 2, 18}, 1 << 5, "Intel Pentium 4 662", 2},
        {{0xF43, 0, 2, 1, 0x7D, X86_64, 4, 0, 14}, 0, "Intel Pentium 4 Extreme Edition", 2},
    };
    for (const auto& each : cases) {
        std::unique_ptr<CCPUThread> thread = Build(each.part, each.cpuidFeatures);
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_EQ(thread->threadsPerPackage, each.threads) << each.name;
    }
}

// The Extreme Edition's clock is its brand string's.
TEST_F(NetburstTest, PentiumExtremeEditionTakesItsClockFromTheBrandString) {
    // The registers are written by hand because Build supplies no brand string and sets bit 49 of
    // MSR 0x17, which has to be clear here. The part shows four logical processors on two cores,
    // where the Pentium D rows have two on two.
    Vendor("GenuineIntel", 5);
    Leaf(1, 0xF65, 4 << 16, 1 << 5, 0x178BFBFF);
    Leaf(2, 0x665B5001, 0, 0, 0x007D7040);
    Subleaf(4, 0, 1 << 26);
    Leaf(0x80000000, 0x80000004);
    Brand("Intel(R) Pentium(R) D CPU 3.46GHz");
    // Ratio 13 with bus code 3 would be 13 x 166.67 = 2166 MHz, so the expected 3466 shows that
    // the brand string's 3.46 GHz, exactly 26 x 133.33, was taken instead.
    Cpu().SetMsr(0x17, uint64_t{2} << 50).SetMsr(0x2C, uint64_t{13} << 24 | 3 << 16);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_STREQ(thread->name, "Intel Pentium Extreme Edition");
    EXPECT_STREQ(thread->codename, "Presler");
    EXPECT_EQ(thread->stockClock, 3466);
    EXPECT_EQ(thread->engineeringSample, 1) << "MSR 0x17 bit 49 clear";
}

// The leaf-2 bytes of fixed places fill their records; a byte of no cache (0x40 for the level
// 3) leaves none behind.
TEST_F(NetburstTest, OwnLeaf2Records) {
    std::unique_ptr<CCPUThread> thread = Build(PROCESSORS[1].part);
    std::vector<CCacheDescriptor*> caches = Walk(thread->cacheDescriptors);
    ASSERT_EQ(caches.size(), 3u);
    CCacheDescriptor* data = thread->FindCacheDescriptor(1, CACHE_TYPE_DATA);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size, 8);
    EXPECT_EQ(data->threadsSharing, 2);
    CCacheDescriptor* trace = thread->FindCacheDescriptor(1, CACHE_TYPE_TRACE);
    ASSERT_NE(trace, nullptr);
    // A trace cache is sized in thousands of micro-ops, so this 12 is not KB like the data cache's
    // 8.
    EXPECT_EQ(trace->size, 12);
    EXPECT_EQ(trace->threadsSharing, 2);
    EXPECT_EQ(thread->GetL2CacheSize(), 512);
    EXPECT_EQ(thread->FindCacheDescriptor(3, CACHE_TYPE_UNIFIED), nullptr);

    // The low byte 01 is leaf 2's read count, not a descriptor, and the other bytes are null, so
    // no cache is described.
    Leaf(2, 0x00000001, 0, 0, 0);
    thread = Identified();
    EXPECT_EQ(thread->cacheDescriptors->GetCount(), 0) << "every made record dropped again";
}

TEST_F(NetburstTest, CoreTemperatureWithTheThermalSensor) {
    Vendor("GenuineIntel", 6);
    Leaf(1, 0xF65, 2 << 16, 0, 0x178BFBFF);
    // Bit 0 announces the digital thermal sensor; the highest leaf is 6 above so that it can be
    // reached.
    Leaf(6, 1);
    // Bit 31 marks the reading valid, and bits 16-22 hold 0x28 = 40 degrees below a TjMax of 100.
    Cpu().SetMsr(0x19C, 0x88280000);
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->coreTemperatureSensor, nullptr);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 100.0f - 40.0f);
    Cpu().SetMsr(0x19C, 0x08100000);
    EXPECT_EQ(thread->UpdateTemperatures(), -1.0f) << "a reading without its valid bit";
    EXPECT_FLOAT_EQ(thread->coreTemperatureSensor->value, 60.0f);

    // The same distance of 40 with bit 31 clear: identification must not make a sensor from it.
    Cpu().SetMsr(0x19C, 0x08280000);
    EXPECT_EQ(Identified()->coreTemperatureSensor, nullptr) << "no valid reading at the start";
}

}  // namespace
