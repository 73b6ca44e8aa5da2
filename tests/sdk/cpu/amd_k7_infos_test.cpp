/*
 * Feeds made-up CPUID leaves and model-specific registers of K5, K6 and K7 parts to the
 * identification code and checks what comes out. A test sets the registers it needs, lets Place
 * fill the leaves, then calls Identified, which yields a thread whose familyInfos answers for
 * multiplier, voltage and report. The tables pair rows that differ in one fact, such as cache size
 * or stepping, to pin down which fact decides a name. Simulated registers can also be changed
 * after identification, which shows that the multiplier is read anew on each call.
 */
#include "sdk/cpu/amd_k7_infos.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/fidvid_control.h"
#include "tests/sdk/cpu/cpu_fixture.h"

namespace {

constexpr uint32_t MP_CAPABLE = 1u << 19;
constexpr uint32_t FID_VID_CONTROL = 1u << 1 | 1u << 2;
// Bits 27:24 of the hardware configuration register and the table bit 19.
constexpr uint64_t Strapped(uint32_t code, bool highTable) {
    // The code lands in bits 27:24 and the flag in bit 19, so Strapped(5, true) is 0x05080010. The
    // constant 0x10 keeps even code 0 with the low table from producing a zero register, which is
    // the separate no-answer case in the multiplier test.
    return uint64_t{code} << 24 | (highTable ? 1u << 19 : 0u) | 0x10;
}

// CPUID facts of the older AMD parts: leaf 1 and leaf 0x80000001 signatures (the extended one
// counts K6 as family 6 and K7 as family 7), leaf 0x80000001 EBX and EDX, leaf 0x80000007 EDX,
// the level-2 size in KB and the brand string.
struct stPart {
    uint32_t signature;
    uint32_t extended;
    uint32_t brandId;
    uint32_t features;
    uint32_t power;
    uint32_t l2;
    const char* brand;
};

class OlderAMDTest : public CPUTest {
protected:
    // Writes the whole set of leaves anew, so a row in a loop does not inherit the signature,
    // cache or power flags of the row before. A test that wants a different leaf has to write it
    // after this call.
    void Place(const stPart& part) {
        Vendor("AuthenticAMD", 1);
        Leaf(1, part.signature, 0, 0, 0);
        Leaf(0x80000000, 0x80000008);
        Leaf(0x80000001, part.extended, part.brandId, 0, part.features);
        Brand(part.brand);
        Leaf(0x80000005, 0x0408FF08, 0xFF20FF10, 0x40020140, 0x40020140);
        // The level-2 size in KB belongs in the upper half of ECX: 256 becomes 0x01000000 before
        // the low bits 0x8140 are merged in.
        Leaf(0x80000006, 0, 0x41004100, part.l2 << 16 | 0x8140, 0);
        Leaf(0x80000007, 0, 0, 0, part.power);
    }
    // The cast is unchecked: it is valid only for a thread that was identified as a K7, and a null
    // check on the result does not prove the type.
    AMD_K7_Infos* K7(CCPUThread* thread) { return static_cast<AMD_K7_Infos*>(thread->familyInfos); }
};

// The Thoroughbred of tests/sdk/cpu/dumps.
constexpr stPart ATHLON_XP_2200{0x680, 0x780, 0, 0xC1C3FBFF, 1, 256, "AMD Athlon(tm) XP 2200+"};

TEST_F(OlderAMDTest, K7PartsAreNamed) {
    struct stCase {
        stPart part;
        const char* name;
        const char* codename;
        const char* stepping;
        int classCode;
        // A bus or rating of -1 is the expected answer where none can be derived, as for the 0x642
        // row.
        int bus;
        int rating;
        int mobile;
    };
    // Several rows share a signature, so another fact must decide. At 0x681, 64 KB means Applebred
    // and 256 KB Thoroughbred; at 0x6A0, 512 KB means Barton and 256 KB Thorton. The two
    // MP-capable 0x662 rows differ only in brand string, so the capability bit alone must not make
    // an Athlon MP. In the brand id rows the number base depends on the id: NN 6 gives 3000 under
    // id 34, but under id 32 it takes NN 8.
    const stCase cases[] = {
        {ATHLON_XP_2200, "AMD Athlon XP", "Thoroughbred", "A0", 0x2001002, 133, 2200, 0},
        {{0x612, 0x712, 0, 0, 0, 512, "AMD-K7(tm) Processor"},
         "AMD Athlon",
         "Argon",
         "C2",
         0x2001001,
         100,
         -1,
         0},
        {{0x642, 0x742, 0, 0, 0, 256, "AMD Athlon(tm) Processor"},
         "AMD Athlon",
         "Thunderbird",
         "A4",
         0x2001001,
         -1,
         -1,
         0},
        {{0x662, 0x762, 0, MP_CAPABLE, 1, 256, "AMD Athlon(tm) MP 2000+"},
         "AMD Athlon MP",
         "Palomino",
         "A5",
         0x2001003,
         133,
         2000,
         0},
        {{0x662, 0x762, 0, MP_CAPABLE, 1, 256, "AMD Athlon(tm) XP 1800+"},
         "AMD Athlon XP",
         "Palomino",
         "A5",
         0x2001002,
         133,
         1800,
         0},
        {{0x662, 0x762, 0, 0, FID_VID_CONTROL, 256, "Mobile AMD Athlon(tm) 4 Processor 1200+"},
         "AMD Athlon 4",
         "Palomino",
         "A5",
         0x2001001,
         133,
         -1,
         1},
        {{0x681, 0x781, 0, 0, 1, 64, "AMD Duron(tm) processor"},
         "AMD Duron",
         "Applebred",
         "B0",
         0x2001004,
         133,
         -1,
         0},
        {{0x681, 0x781, 0, 0, 1, 256, "AMD Athlon(tm) XP 2700+"},
         "AMD Athlon XP",
         "Thoroughbred",
         "B0",
         0x2001002,
         166,
         2700,
         0},
        {{0x681, 0x781, 0, 0, FID_VID_CONTROL, 256, "mobile AMD Athlon(tm) XP-M 2000+"},
         "AMD Athlon XP-M",
         "Thoroughbred",
         "B0",
         0x2001002,
         133,
         2000,
         1},
        {{0x6A0, 0x7A0, 0, MP_CAPABLE, 1, 512, "AMD Sempron(tm) 2800+"},
         "AMD Sempron",
         "Barton",
         "A2",
         0x2001005,
         166,
         2800,
         0},
        // Brand id 34 with NN 6; 33 with NN 4; 32 with NN 8.
        {{0x6A0, 0x7A0, 34 << 6 | 6, 0, 1, 256, "AMD Sempron(tm)   3000+"},
         "AMD Sempron 3000+",
         "Thorton",
         "A2",
         0x2001005,
         -1,
         3000,
         0},
        {{0x6A0, 0x7A0, 33 << 6 | 4, 0, FID_VID_CONTROL, 256, ""},
         "Mobile AMD Sempron 2800+",
         "Thorton",
         "A2",
         0x2001006,
         133,
         2800,
         1},
        {{0x6A0, 0x7A0, 32 << 6 | 8, 0, 1, 512, ""},
         "AMD Athlon XP 3000+",
         "Barton",
         "A2",
         0x2001002,
         -1,
         3000,
         0},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.name);
        Place(each.part);
        std::unique_ptr<CCPUThread> thread = Identified();
        // A fatal check, because the lines after it would be pointless without family data; the
        // trace above names the row that failed.
        ASSERT_NE(K7(thread.get()), nullptr);
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_STREQ(thread->codename, each.codename);
        EXPECT_STREQ(thread->steppingText, each.stepping);
        EXPECT_EQ(thread->classCode, each.classCode);
        EXPECT_EQ(thread->ratedBusClock, each.bus);
        EXPECT_EQ(thread->modelRating, each.rating);
        EXPECT_EQ(thread->mobile, each.mobile);
        EXPECT_EQ(thread->busMultiplier, 2);
    }
}

TEST_F(OlderAMDTest, K7StrappedMultiplierAndStockClock) {
    struct stCase {
        uint32_t extended;
        uint64_t configuration;
        float ratio;
    };
    // The same strap code means different ratios depending on bit 19 and on the model: code 3 is
    // 20.0 with the high table and 12.5 with the low one on 0x780, but 13.0 with the low one on
    // 0x740. A register of 0 must give -1 and not the ratio of code 0.
    const stCase cases[] = {
        {0x780, Strapped(3, true), 20.0f},
        {0x780, Strapped(3, false), 12.5f},
        {0x740, Strapped(3, false), 13.0f},
        {0x740, Strapped(4, false), 14.0f},
        {0x780, Strapped(5, true), 13.5f},
        {0x780, Strapped(15, true), 24.5f},
        {0x780, 0, -1.0f},
    };
    for (const stCase& each : cases) {
        Cpu().SetMsr(0xC0010015, each.configuration);
        // Leaf 1 counts the family one lower than the extended leaf, so 0x780 is paired with
        // 0x680. The power flags are 0, which leaves the strapped ratio as the source of the
        // multiplier.
        Place({each.extended - 0x100, each.extended, 0, 0, 0, 256, ""});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_FLOAT_EQ(thread->GetMultiplier(), each.ratio) << std::hex << each.configuration;
    }
    // The Athlon XP 2200+: 13.5 x 133 MHz.
    Cpu().SetMsr(0xC0010015, Strapped(5, true));
    Place(ATHLON_XP_2200);
    // The expected 1800 needs the exact bus clock of 133.33 MHz, since 13.5 x 133 would be only
    // 1795.5.
    EXPECT_EQ(Identified()->stockClock, 1800);
}

TEST_F(OlderAMDTest, K7MobileControlAndReport) {
    // Running FID 0x0C (9x) at VID 0x0A (1.50 V), top FID 0x0E (10x).
    Cpu().SetMsr(0xC0010042, uint64_t{0x0A0A0A} << 32 | 0x0E0C0C);
    // Bits 1 and 2 bring the FID/VID control into being, and bit 0 is what the report shows as the
    // thermal sensor; the slot parts below leave it clear and must report "no".
    Place({0x662, 0x762, 0, 0, FID_VID_CONTROL | 1, 256, ""});
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->familyInfos->fidvidControl, nullptr);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 9.0f);
    EXPECT_FLOAT_EQ(thread->familyInfos->fidvidControl->GetCurrentVoltage(), 1.5f);
    EXPECT_EQ(thread->stockClock, 1333) << "the top ratio at 133 MHz";
    // Changed after identification on purpose: the control still exists, yet the next call must
    // see the new status and answer -1 instead of a remembered 9x.
    Cpu().SetMsr(0xC0010042, 0);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f) << "an emulator's zero status";
    CReportGenerator_Buffer report;
    thread->familyInfos->Report(&report);
    EXPECT_NE(report.text.find("K7 Thermal sensor\tyes"), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find("K7 L2 ratio"), std::string::npos) << "only the slot parts have one";

    struct stRatio {
        uint32_t clockControl;
        const char* line;
    };
    // The ratio sits in the second hex digit of the register: 0x10 holds 1 and reads as 2/5, while
    // 0x50 holds 5, which has no known ratio and is printed as 5h.
    for (const stRatio& each : {stRatio{0x10, "2/5 x CPU speed"}, stRatio{0x50, "unknown (5h)"}}) {
        Cpu().SetMsr(0xC0010011, each.clockControl);
        Place({0x622, 0x722, 0, 0, 0, 512, ""});
        thread = Identified();
        // A fresh buffer for each round, so that a line from the previous report cannot satisfy
        // the search.
        CReportGenerator_Buffer slot;
        thread->familyInfos->Report(&slot);
        EXPECT_NE(slot.text.find(std::string("K7 L2 ratio\t\t") + each.line), std::string::npos) << slot.text;
        EXPECT_NE(slot.text.find("K7 Thermal sensor\tno"), std::string::npos);
    }
}

TEST_F(OlderAMDTest, K5AndK6PartsAreNamed) {
    struct stCase {
        uint32_t signature;
        uint32_t l2;
        stIdentity identity;
    };
    // Stepping and cache size split otherwise equal signatures: 0x580 and 0x58C are both Chomper,
    // but only the latter is a CXT, and 0x5D4 is a K6-2+ with 128 KB and a K6-III+ with 256 KB.
    const stCase cases[] = {
        {0x524, 0, {"AMD K5", "5k86", "", 0x2000401, -1, -1.0f}},
        {0x5A2, 128, {"AMD Geode LX", "Castle", "", 0x2000402, 0x1001F, 0.13f}},
        {0x562, 0, {"AMD K6", "", "", 0x2000801, 0x10004, 0.35f}},
        {0x570, 0, {"AMD K6", "Little Foot", "", 0x2000801, 0x10004, 0.25f}},
        {0x580, 0, {"AMD K6-2", "Chomper", "", 0x2000802, 0x10004, 0.25f}},
        {0x58C, 0, {"AMD K6-2", "Chomper", "CXT", 0x2000802, 0x10004, 0.25f}},
        {0x591, 256, {"AMD K6-III", "Sharptooth", "", 0x2000803, 0x10004, 0.25f}},
        {0x5D4, 128, {"AMD K6-2+", "", "", 0x2000802, 0x10004, 0.18f}},
        {0x5D4, 256, {"AMD K6-III+", "", "", 0x2000803, 0x10004, 0.18f}},
        // QEMU's athlon model answers family 6 in both leaves, as a K6 does.
        {0x623, 512, {"AMD K6", "", "", 0x2000801, 0x10004, -1.0f}},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.identity.name);
        // The K6 line reports one family more in the extended leaf; the K5 and the Geode do not.
        const uint32_t family = (each.signature >> 8) & 0xF;
        // Model 10 is left out because it is the Geode. So 0x58C (family 5, model 8) gets 0x68C in
        // the extended leaf, while 0x524, 0x5A2 and the family 6 signature 0x623 are repeated
        // unchanged.
        const bool k6 =
            family == 5 && ((each.signature >> 4) & 0xF) >= 6 && ((each.signature >> 4) & 0xF) != 10;
        Place({each.signature, k6 ? each.signature + 0x100 : each.signature, 0, 0, 0, each.l2, ""});
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr);
        ExpectIdentity(*thread, each.identity);
    }
}

TEST_F(OlderAMDTest, K5AndK6Multipliers) {
    struct stCase {
        uint32_t extended;
        uint32_t msr;
        uint64_t value;
        float ratio;
    };
    // The K6 rows show that value 4 is 2.5x on 0x68C but 2.0x on 0x6DC, that bit 3 voids the
    // reading, and that 0x687 and 0x670 give no ratio at all. For the Geode the field starts at
    // bit 33 and holds the ratio less one: 14 gives 15x. All zeros and all ones must both be
    // refused, and the K5 must not take the Geode's register as its own.
    const stCase cases[] = {
        {0x68C, 0xC0000087, 4, 2.5f},
        {0x6DC, 0xC0000087, 4, 2.0f},
        {0x68C, 0xC0000087, 8 | 4, -1.0f},
        {0x68C, 0xC0000087, 6, 6.0f},
        {0x687, 0xC0000087, 4, -1.0f},
        {0x670, 0xC0000087, 4, -1.0f},
        {0x5A2, 0x4C000014, uint64_t{14 << 1} << 32, 15.0f},
        {0x524, 0x4C000014, uint64_t{14 << 1} << 32, -1.0f},
        {0x5A2, 0x4C000014, 0, -1.0f},
        {0x5A2, 0x4C000014, ~uint64_t{0}, -1.0f},
    };
    for (const stCase& each : cases) {
        Cpu().SetMsr(each.msr, each.value);
        // Both leaves get the extended signature, so a K6 row has 0x68C in leaf 1 too. That does
        // not matter here, as only the multiplier is checked.
        Place({each.extended, each.extended, 0, 0, 0, 0, ""});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_FLOAT_EQ(thread->GetMultiplier(), each.ratio) << std::hex << each.extended;
    }
}

}  // namespace
