#include "sdk/cpu/amd_k10_infos.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/hw/sim/amd_northbridge.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace sim = platform::hw::sim;

namespace {

// CPUID facts of real processors: the signature, leaf 0x80000001 EBX (package type 31:28,
// string 1 14:11, brand model 10:4, string 2 3:0), leaf 0x80000008 ECX bits 7:0 (cores - 1),
// the node's core field of northbridge F3xE8, and the brand string.
struct stPart {
    const char* brand;
    uint32_t signature;
    uint32_t brandId;
    uint32_t cmpCap;
    uint32_t capabilities;
};

constexpr stPart PHENOM_II_X4_940{"AMD Phenom(tm) II X4 940 Processor", 0x00100F42, 0x10001A86, 3, 0x3000};
constexpr stPart OPTERON_2344_HE{"Quad-Core AMD Opteron(tm) Processor 2344 HE", 0x00100F2A, 0x00000ACB, 3,
                                 0x3000};
// The Thuban dump of tests/sdk/cpu/dumps: two cores in bits 13:12 and four more in bit 15.
constexpr stPart PHENOM_II_X6_1055T{"AMD Phenom(tm) II X6 1055T Processor", 0x00100FA0, 0x10000050, 5,
                                    0x9000};

class K10Test : public CPUTest {
protected:
    void Place(const stPart& part, bool hardwarePStates = false) {
        Vendor("AuthenticAMD", 6);
        Leaf(1, part.signature, 0x0800, 0, 0);
        Leaf(6, 0, 0, 0, 0);
        Leaf(0x80000000, 0x8000001B);
        Leaf(0x80000001, part.signature, part.brandId);
        Brand(part.brand);
        Leaf(0x80000006, 0, 0, 0x02008140, l3 ? 0x0030B140 : 0);
        Leaf(0x80000007, 0, 0, 0, hardwarePStates ? 0x3F9 : 0);
        Leaf(0x80000008, 0x3030, 0, 0x3000 | part.cmpCap);
        if (nb == nullptr) {
            // The chipset's host bridge (RD790) and the node's functions.
            pc.AddPciFunction(0, 0, 0).SetId(0x1002, 0x5956);
            nb = std::make_unique<sim::AmdNorthbridge>(pc, 0, 0x1200);
        }
        nb->Function(3).SetDword(0xE8, part.capabilities);
    }
    void PlaceAndScan(const stPart& part, bool hardwarePStates = false) {
        Place(part, hardwarePStates);
        ScanPci();
    }
    AMD_K10_Infos* K10(CCPUThread* thread) { return static_cast<AMD_K10_Infos*>(thread->familyInfos); }

    bool l3 = true;
    std::unique_ptr<sim::AmdNorthbridge> nb;
};

TEST_F(K10Test, RealProcessorsAreNamed) {
    struct stCase {
        const stPart& part;
        int stockClock;
        const char* name;
        const char* codename;
        const char* stepping;
        int classCode;
        int packageCode;
        float processSize;
        int cores;
    };
    const stCase cases[] = {
        {PHENOM_II_X4_940, 3000, "AMD Phenom II X4 940", "Deneb", "RB-C2", 0x2004009, 0x10022, 0.045f, 4},
        {OPTERON_2344_HE, 1700, "AMD Opteron 2344 HE", "Barcelona", "DR-BA", 0x2004004, 0x1000C, 0.065f, 4},
        {PHENOM_II_X6_1055T, 2800, "AMD Phenom II X6 1055T", "Thuban", "PH-E0", 0x2004010, 0x10024, 0.045f,
         6},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.part.brand);
        // The maximum COF in 100 MHz steps, bits 54:49.
        Cpu().SetMsr(0xC0010071, static_cast<uint64_t>(each.stockClock / 100) << 49);
        PlaceAndScan(each.part);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr);
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_STREQ(thread->codename, each.codename);
        EXPECT_STREQ(thread->steppingText, each.stepping);
        EXPECT_EQ(thread->classCode, each.classCode);
        EXPECT_EQ(thread->packageCode, each.packageCode);
        EXPECT_FLOAT_EQ(thread->processSize, each.processSize);
        EXPECT_EQ(thread->coresPerPackage, each.cores);
        EXPECT_EQ(thread->stockClock, each.stockClock);
        EXPECT_EQ(thread->engineeringSample, 0);
    }
}

// Brand ids composed field by field for the lines the real parts above do not reach.
TEST_F(K10Test, BrandFieldsChooseTheName) {
    struct stCase {
        uint32_t signature;
        uint32_t packageType;
        uint32_t string1;
        uint32_t model;
        uint32_t string2;
        uint32_t capabilities;
        bool l3;
        int stockClock;
        const char* name;
        const char* codename;
        int classCode;
    };
    const stCase cases[] = {
        {0x100F43, 1, 3, 55, 0, 0x3000, true, 3200, "AMD Phenom II X4 955", "Deneb", 0x2004009},
        {0x100F53, 1, 10, 55, 0, 0x3000, false, 3200, "AMD Athlon II X4 655", "Propus", 0x200400C},
        {0x100F62, 1, 3, 50, 0, 0x1000, false, 3000, "AMD Athlon II X2 250", "Regor", 0x200400B},
        {0x100F53, 1, 8, 20, 0, 0x3000, true, 2800, "AMD Phenom II X4", "Deneb", 0x2004009},
        {0x100F23, 1, 1, 85, 0, 0x2000, true, 2200, "AMD Phenom X3 8500", "Toliman", 0x2004002},
        {0x100FA0, 1, 0, 9, 0, 0x9000, true, 3200, "AMD Phenom II X6 1090T", "Thuban", 0x2004010},
        {0x100FA0, 1, 0, 10, 0, 0x9000, true, 3300, "AMD Phenom II X6 1100T", "Thuban", 0x2004010},
        {0x100FA0, 1, 0, 7, 0, 0x9000, true, 3000, "AMD Phenom II X6 1075T", "Thuban", 0x2004010},
        {0x100F80, 0, 1, 35, 3, 0x9000, true, 2600, "AMD Opteron 2435", "Istanbul", 0x2004004},
        {0x100F62, 2, 3, 66, 0, 0x1000, false, 2100, "AMD Turion II P650", "Caspian", 0x2004005},
        {0x100F62, 4, 2, 66, 2, 0x1000, false, 1500, "AMD Athlon II Neo K65L", "Champlain", 0x2004011},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.name);
        l3 = each.l3;
        Cpu().SetMsr(0xC0010071, static_cast<uint64_t>(each.stockClock / 100) << 49);
        const uint32_t brandId = each.packageType << 28 | each.string1 << 11 | each.model << 4 | each.string2;
        PlaceAndScan({"", each.signature, brandId, 3, each.capabilities});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_STREQ(thread->codename, each.codename);
        EXPECT_EQ(thread->classCode, each.classCode);
    }
}

TEST_F(K10Test, UnlockedPartIsABlackEditionClockedFromItsNonTurboRatio) {
    // FID 0x0E, divisor 0: (14 + 16) / 2 = 15, at VID 0x12 (1.325 V) and 23 A.
    // The status runs P0 with no maximum COF in bits 54:49.
    Cpu().SetMsr(0xC0010064, 0x80000000'0000240E | uint64_t{23} << 32).SetMsr(0xC0010071, 0x240E);
    Cpu().SetMsr(0xC0010063, 0);
    PlaceAndScan({"", 0x100F23, 1u << 28 | 1u << 11 | 85u << 4, 2, 0x2000}, true);
    std::unique_ptr<CCPUThread> thread = Identified();
    auto* k10 = K10(thread.get());
    EXPECT_EQ(k10->unlocked, 1);
    EXPECT_STREQ(thread->name, "AMD Phenom X3 8500 Black Edition");
    EXPECT_FLOAT_EQ(k10->maxNonTurboRatio, 15.0f);
    EXPECT_EQ(thread->stockClock, 3000);
    EXPECT_EQ(k10->maxCpuCof, -1);
}

TEST_F(K10Test, NorthbridgeGivesPStatesTemperatureAndPower) {
    Cpu().SetMsr(0xC0010071, uint64_t{30} << 49);
    // P-states of a Phenom II X4 940: 3.0 GHz at 1.35 V, 2.3 GHz, 1.8 GHz, 0.8 GHz; IDD 28 A
    // for P0.
    const uint64_t pstates[] = {0x80000000'0000200E | uint64_t{28} << 32, 0x80000000'00002807,
                                0x80000000'00002C02, 0x80000000'00003040 | 0x10};
    for (int index = 0; index < 4; ++index) {
        Cpu().SetMsr(0xC0010064 + index, pstates[index]);
    }
    Cpu().SetMsr(0xC0010063, 0);
    Place(PHENOM_II_X4_940, true);
    // Function 4's copies out of order, one without the enable bit.
    nb->Function(4)
        .SetDword(0x1E0, 0x08002807)
        .SetDword(0x1E4, 0x0800200E)
        .SetDword(0x1E8, 0x00002C02)
        .SetDword(0x1EC, 0x08003050)
        .SetDword(0x15C, 0);
    nb->Function(3).SetDword(0xD8, 0x1000);
    nb->SetTctl(0x1A8u << 21);
    ScanPci();
    std::unique_ptr<CCPUThread> thread = Identified();
    auto* k10 = K10(thread.get());
    ASSERT_NE(k10->ecsRegisterSpace, nullptr);
    ASSERT_EQ(k10->pStateCount, 3);
    EXPECT_EQ(k10->pStateTable[0].fid, 0x0E) << "highest ratio first";
    EXPECT_EQ(k10->pStateTable[1].fid, 0x07);
    EXPECT_EQ(k10->pStateTable[2].fid, 0x110) << "divisor 1 in bits 10:8";
    EXPECT_EQ(k10->pStateTable[0].vid, 0x10);
    EXPECT_EQ(k10->boostedPStates, 0);
    EXPECT_FLOAT_EQ(k10->maxTurboRatio, 15.0f);
    EXPECT_FLOAT_EQ(thread->maxRatio, 15.0f);
    EXPECT_EQ(thread->ratedBusClock, 200);
    EXPECT_EQ(k10->tdcLimit, 4 * 28);
    EXPECT_FLOAT_EQ(thread->tdp, 4 * 28 * (1.55f - 0.0125f * 0x10));
    ASSERT_NE(thread->coreTemperatureSensor, nullptr);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 53.0f) << "0x1A8 eighths";
    ASSERT_NE(thread->packagePowerSensor, nullptr);
    EXPECT_STREQ(thread->packagePowerSensor->name, "Package");
    EXPECT_NEAR(thread->UpdatePower(), 4 * 28 * (1.55f - 0.0125f * 0x10), 1e-3f);
    CReportGenerator_Buffer report;
    thread->familyInfos->Report(&report);
    EXPECT_NE(report.text.find("0, FID 0xE - VID 0x10 (15.00x - 1.350 V)"), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find("P-State\t\t\t3"), std::string::npos) << "the disabled P-state is left out";
    EXPECT_NE(report.text.find("112 Amps"), std::string::npos);
    EXPECT_NE(report.text.find("PCI device at bus 0, device 24, function 3"), std::string::npos);
}

TEST_F(K10Test, ZeroOrAllOnesTemperatureRegisterGivesNoReading) {
    for (const uint32_t word : {0u, 0xFFFFFFFFu}) {
        PlaceAndScan(PHENOM_II_X4_940);
        nb->SetTctl(word);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), -1.0f) << word;
        EXPECT_EQ(thread->coreTemperatureSensor, nullptr);
    }
}

TEST_F(K10Test, WithoutNorthbridgeOrPStatesNothingIsMeasured) {
    Vendor("AuthenticAMD", 6);
    Leaf(1, PHENOM_II_X4_940.signature, 0x0800);
    Leaf(0x80000000, 0x80000008);
    Leaf(0x80000001, PHENOM_II_X4_940.signature, PHENOM_II_X4_940.brandId);
    Leaf(0x80000008, 0x3030, 0, 3);
    std::unique_ptr<CCPUThread> thread = Identified();
    auto* k10 = K10(thread.get());
    ASSERT_NE(k10, nullptr);
    EXPECT_STREQ(thread->name, "AMD K10") << "the core count comes from the northbridge";
    EXPECT_EQ(thread->classCode, CPU_CLASS_AMD_K10);
    EXPECT_EQ(thread->coresPerPackage, 4);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), -1.0f);
    EXPECT_FLOAT_EQ(thread->UpdatePower(), -1.0f);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f);
}

// Emulators answer 0 for the COFVID status: neither an unlocked part nor a multiplier.
TEST_F(K10Test, ZeroCofvidStatusIsNoReading) {
    Cpu().SetMsr(0xC0010064, 0x80000000'0000240E).SetMsr(0xC0010071, 0);
    PlaceAndScan({"", 0x100F23, 1u << 28 | 1u << 11 | 85u << 4, 2, 0x2000}, true);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(K10(thread.get())->unlocked, 0);
    EXPECT_STREQ(thread->name, "AMD Phenom X3 8500");
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f);
    Cpu().SetMsr(0xC0010071, 0x240E);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 15.0f);
}

// Without APERF and MPERF the cycle counter measures, and its event select is the operating
// system's again afterwards.
TEST_F(K10Test, EffectiveClockFromTheCycleCounterRestoresTheEventSelect) {
    PlaceAndScan(PHENOM_II_X4_940);
    Cpu().SetMsr(0xC0010000, 0x12345678).SetMsrRate(0xC0010004, 3'000'000'000);
    std::unique_ptr<CCPUThread> thread = Identified();
    {
        TickingClock ticking(pc.Time());
        EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 3000.0f, 50.0f);
    }
    uint32_t high = 0;
    uint32_t low = 0;
    ASSERT_TRUE(driver.ReadMSR(0xC0010000, &high, &low));
    EXPECT_EQ(low, 0x12345678u);
    EXPECT_EQ(high, 0u);
}

// Families 12h and 14h: the signature, leaf 0x80000001 EBX, cores - 1, and what they give.
TEST_F(K10Test, LlanoAndBobcatPartsAreNamed) {
    struct stCase {
        uint32_t signature;
        uint32_t brandId;
        uint32_t cmpCap;
        const char* name;
        const char* codename;
        const char* stepping;
        int classCode;
        int packageCode;
    };
    const stCase cases[] = {
        // Real parts: A8-3850 (FM1) and E-350.
        {0x300F10, 0x20002B31, 3, "AMD A8-3850", "Llano", "LN1-B0", CPU_CLASS_AMD_K12, 0x10038},
        {0x500F10, 0x00001242, 1, "AMD E-350", "Zacate", "ON-B0", CPU_CLASS_AMD_K14, 0x10034},
        // Composed from the fields: PT 1, S1 1, NN 31, S2 1; S1 1, NN 51, S2 1; NN 0.
        {0x300F10, 1u << 28 | 1u << 11 | 31u << 4 | 1, 1, "AMD A4-3530M", "Llano", "LN1-B0",
         CPU_CLASS_AMD_K12, 0x10039},
        {0x500F10, 1u << 11 | 51u << 4 | 1, 0, "AMD C-50", "Zacate", "ON-B0", CPU_CLASS_AMD_K14, 0x10034},
        {0x500F20, 0, 1, "AMD Processor", "Zacate", "ON-C0", CPU_CLASS_AMD_K14, 0x10034},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.name);
        Vendor("AuthenticAMD", 6);
        Leaf(1, each.signature, 0x0800);
        Leaf(0x80000000, 0x80000008);
        Leaf(0x80000001, each.signature, each.brandId);
        Leaf(0x80000008, 0x3030, 0, each.cmpCap);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr);
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_STREQ(thread->codename, each.codename);
        EXPECT_STREQ(thread->steppingText, each.stepping);
        EXPECT_EQ(thread->classCode, each.classCode);
        EXPECT_EQ(thread->packageCode, each.packageCode);
        EXPECT_EQ(thread->ratedBusClock, 100);
    }
}

// Llano reads the control temperature of its function 3; family 14h has none of its own.
TEST_F(K10Test, LlanoHasAControlTemperatureAndBobcatNone) {
    pc.AddPciFunction(0, 0, 0).SetId(0x1022, 0x1705);
    sim::AmdNorthbridge node(pc, 0, 0x1700);
    node.SetTctl(0x1C0u << 21);
    ScanPci();
    for (const uint32_t signature : {0x300F10u, 0x500F10u}) {
        Vendor("AuthenticAMD", 6);
        Leaf(1, signature, 0x0800);
        Leaf(0x80000000, 0x80000008);
        Leaf(0x80000001, signature, 0x20002B31);
        Leaf(0x80000008, 0x3030, 0, 3);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->familyInfos, nullptr);
        ASSERT_NE(thread->familyInfos->attachedDevices, nullptr);
        EXPECT_GT(thread->familyInfos->attachedDevices->GetCount(), 0);
        const bool llano = signature == 0x300F10u;
        EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), llano ? 56.0f : -1.0f) << std::hex << signature;
        EXPECT_EQ(thread->coreTemperatureSensor != nullptr, llano);
    }
}

}  // namespace
