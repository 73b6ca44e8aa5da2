#include "sdk/cpu/intel/intel_p6_infos.h"

#include <gtest/gtest.h>

#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"

namespace {

// One processor as CPUID and its MSRs show it: leaf 1 signature and brand id, the level-2
// byte of leaf 2 (0x41 128 KB, 0x42 and 0x82 256 KB, 0x43 512 KB, 0x44 1 MB, 0x45 2 MB), the
// platform id of MSR 0x17 (-1: the register faults), and MSR 0x2A's bus code (bits 18-19),
// ratio code (bits 22-25) and extended-ratio bit (27).
struct stPart {
    uint32_t signature;
    int brandId;
    uint8_t level2;
    int platformId;
    int busCode;
    int ratioCode;
    int extended;
};

struct stProcessor {
    stPart part;
    stIdentity identity;
};

// Signatures, brand ids and caches of public CPUID dumps; the clocks those parts were sold at.
const stProcessor PROCESSORS[] = {
    // Pentium Pro 200: 3 x 66.
    {{0x617, 0, 0x42, -1, 0, 1, 0},
     {"Intel Pentium Pro", "P6", "sA1", 0x1000801, 0x10005, NOT_STATED, 66, 200}},
    // Pentium II 300 (Klamath): 4.5 x 66.
    {{0x634, 0, 0x43, -1, 0, 6, 0},
     {"Intel Pentium II", "Klamath", "C1", 0x1000802, 0x20001, NOT_STATED, 66, 300}},
    // Pentium II 400 (Deschutes): 4 x 100, platform 1 of the Slot 1 parts.
    {{0x652, 0, 0x43, 1 << 2, 2, 2, 0},
     {"Intel Pentium II", "Deschutes", "dB0", 0x1000802, 0x20001, NOT_STATED, 100, 400}},
    // Pentium II Xeon 450 (Drake): 4.5 x 100, 1 MB, the Xeon platform.
    {{0x652, 0, 0x44, 2, 2, 6, 0},
     {"Intel Pentium II Xeon", "Drake", "dB0", 0x1000805, 0x20004, NOT_STATED, 100, 450}},
    // Celeron 366 (Mendocino, PPGA): 5.5 x 66.
    {{0x665, 0, 0x41, 4, 0, 4, 0},
     {"Intel Celeron", "Mendocino", "mB0", 0x1000804, 0x1000E, NOT_STATED, 66, 366}},
    // Pentium III 500 (Katmai, SECC2): 5 x 100.
    {{0x672, 0, 0x43, 0, 2, 0, 0},
     {"Intel Pentium III", "Katmai", "kB0", 0x1000806, 0x20002, NOT_STATED, 100, 500}},
    // Pentium III 733EB (Coppermine, FC-PGA): 5.5 x 133.
    {{0x683, 2, 0x82, 4, 1, 4, 0},
     {"Intel Pentium III EB", "Coppermine", "cB0", 0x1000806, 0x1000F, NOT_STATED, 133, 733}},
    // Celeron 600 (Coppermine-128): 9 x 66.
    {{0x686, 1, 0x41, 4, 0, 0, 1},
     {"Intel Celeron", "Coppermine", "cC0", 0x1000809, 0x1000F, NOT_STATED, 66, 600}},
    // Pentium III Xeon 700 (Cascades): 7 x 100.
    {{0x6A1, 3, 0x44, 2, 2, 9, 0},
     {"Intel Pentium III Xeon", "Cascades", "A1", 0x100080A, 0x20004, NOT_STATED, 100, 700}},
    // Pentium III-S 1400 (Tualatin, FC-PGA2): 10.5 x 133.
    {{0x6B1, 4, 0x83, 4, 1, 15, 1},
     {"Intel Pentium III-S", "Tualatin", "tA1", 0x1000808, 0x10010, NOT_STATED, 133, 1400}},
    // Pentium III-M 1133 (Tualatin, micro-FCPGA on p 1): 8.5 x 133.
    {{0x6B4, 6, 0x82, 5, 1, 6, 1},
     {"Intel Pentium III-M", "Tualatin", "tB1", 0x1000807, 0x10014, NOT_STATED, 133, 1133}},
};

class P6Test : public CPUTest {
protected:
    std::unique_ptr<CCPUThread> Build(const stPart& part, uint64_t l2Control = 0) {
        Vendor("GenuineIntel", 2);
        Leaf(1, part.signature, static_cast<uint32_t>(part.brandId), 0, 0x0383FBFF);
        Leaf(2, 0x03020101, 0, 0, 0x0C040800 | part.level2);
        if (part.platformId >= 0) {
            Cpu().SetMsr(0x17, uint64_t(part.platformId) << 50);
        }
        Cpu()
            .SetMsr(0x2A, uint64_t(part.extended) << 27 | uint64_t(part.ratioCode) << 22 |
                              uint64_t(part.busCode) << 18 | 0x40)
            .SetMsr(0x11E, l2Control);
        return Identified();
    }
};

TEST_F(P6Test, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
    for (const stProcessor& processor : PROCESSORS) {
        std::unique_ptr<CCPUThread> thread = Build(processor.part);
        SCOPED_TRACE(testing::Message()
                     << std::hex << "0x" << processor.part.signature << " " << processor.identity.name);
        ASSERT_NE(thread->familyInfos, nullptr);
        ExpectIdentity(*thread, processor.identity);
    }
}

TEST_F(P6Test, MultiplierTablesByModelSteppingAndExtendedBit) {
    const struct {
        uint32_t signature;
        int ratioCode;
        int extended;
        float multiplier;
    } cases[] = {
        {0x683, 1, 1, 11.0f}, {0x681, 3, 0, 5.0f}, {0x681, 3, 1, 5.0f},  {0x683, 3, 0, 2.0f},
        {0x6A1, 2, 1, 4.0f},  {0x6A1, 2, 0, 4.0f}, {0x6B1, 8, 0, 16.0f}, {0x6B1, 14, 1, 15.0f},
        {0x672, 15, 1, 6.5f}, {0x652, 4, 0, 5.5f}, {0x691, 0, 0, -1.0f}, {0x6D6, 0, 0, -1.0f},
    };
    for (const auto& each : cases) {
        std::unique_ptr<CCPUThread> thread =
            Build({each.signature, 0, 0x43, -1, 2, each.ratioCode, each.extended});
        Intel_P6_Infos p6;
        EXPECT_FLOAT_EQ(p6.GetMultiplier(thread.get()), each.multiplier)
            << std::hex << "0x" << each.signature << std::dec << " code " << each.ratioCode;
    }
}

// An emulator answers 0 for the power-on configuration, a failed read all ones: no bus clock,
// multiplier or clock.
TEST_F(P6Test, AZeroOrAllOnesPowerOnConfigurationIsNoReading) {
    for (const uint64_t powerOn : {uint64_t{0}, ~uint64_t{0}}) {
        Vendor("GenuineIntel", 2);
        Leaf(1, 0x673, 0, 0, 0x0383FBFF);
        Cpu().SetMsr(0x17, 0).SetMsr(0x2A, powerOn);
        std::unique_ptr<CCPUThread> thread = Identified();
        SCOPED_TRACE(testing::Message() << std::hex << "MSR 0x2A 0x" << powerOn);
        EXPECT_EQ(thread->familyInfos->GetMultiplier(thread.get()), -1.0f);
        EXPECT_EQ(thread->stockClock, -1);
        EXPECT_STREQ(thread->name, "Intel Pentium III");
        EXPECT_STREQ(thread->steppingText, "kC0");
        EXPECT_EQ(thread->ratedBusClock, 100) << "a Katmai that is not on 133 MHz is on 100";
    }
}

TEST_F(P6Test, KatmaiBusRulesAndTheBSuffix) {
    std::unique_ptr<CCPUThread> thread = Build({0x673, 0, 0x43, 0, 0, 0, 0});
    EXPECT_EQ(thread->ratedBusClock, 100) << "stepping 3 at 66 MHz";
    EXPECT_STREQ(thread->name, "Intel Pentium III");
    thread = Build({0x673, 0, 0x43, 0, 1, 0, 0});
    EXPECT_EQ(thread->ratedBusClock, 133);
    EXPECT_STREQ(thread->name, "Intel Pentium III B");
    thread = Build({0x673, 0, 0x43, 2, 1, 0, 0});
    EXPECT_STREQ(thread->name, "Intel Pentium III Xeon") << "no B for the Xeon";
    EXPECT_STREQ(thread->codename, "Tanner");
}

TEST_F(P6Test, CovingtonAndDixonByTheirCaches) {
    std::unique_ptr<CCPUThread> thread = Build({0x650, 0, 0x40, -1, 0, 5, 0}, uint64_t{1} << 23);
    EXPECT_STREQ(thread->name, "Intel Celeron");
    EXPECT_STREQ(thread->codename, "Covington");
    EXPECT_EQ(thread->packageCode, 0x20003) << "platform id not read for stepping 0";
    EXPECT_EQ(thread->platformId, -1);

    thread = Build({0x66A, 0, 0x43, 1, 0, 5, 0});
    EXPECT_STREQ(thread->name, "Intel Mobile Pentium II");
    EXPECT_STREQ(thread->steppingText, "dmmA0");
    EXPECT_EQ(thread->classCode, 0x1000803);
    EXPECT_EQ(thread->packageCode, 0x20005) << "mobile on p 0";
    thread = Build({0x66A, 0, 0x41, 5, 0, 5, 0});
    EXPECT_STREQ(thread->name, "Intel Mobile Celeron");
    EXPECT_STREQ(thread->steppingText, "dpcA0");
    EXPECT_EQ(thread->packageCode, 0x10014);
}

TEST_F(P6Test, TualatinEngineeringSampleAndOverdrive) {
    std::unique_ptr<CCPUThread> thread = Build({0x6B0, 7, 0x82, 1, 1, 6, 1});
    EXPECT_STREQ(thread->name, "Mobile Celeron");
    EXPECT_EQ(thread->engineeringSample, 1);
    EXPECT_STREQ(thread->steppingText, "tA0");

    Vendor("GenuineIntel", 2);
    Leaf(1, 0x1632, 0, 0, 0x0383FBFF);
    thread = Identified();
    EXPECT_STREQ(thread->name, "Intel Pentium II Overdrive");
    EXPECT_STREQ(thread->codename, "Deschutes");
    EXPECT_EQ(thread->packageCode, 0x10005);
}

}  // namespace
