/*
 * Checks how K8 processors are identified and measured on simulated hardware. Most tests fill the
 * CPUID leaves with Place, prepare registers and, for sensors, the northbridge, and then inspect
 * the thread that Identified returns. Order matters: the northbridge has to be set up and ScanPci
 * called before identification, or no temperature sensor is attached. Registers changed afterwards
 * show which values are read live and which were fixed at identification. The last test boots a
 * whole simulated machine instead, so that a firmware table in its memory can supply the P-states.
 */
#include "sdk/cpu/amd_k8_infos.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/hw/sim/amd_northbridge.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/amd_fidvid_control.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/cpuid_dump.h"
#include "tests/sdk/cpu/cpuid_tool.h"
#include "tests/sdk/cpu/sim_machine_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"
#include "tests/sdk/list_walk.h"

namespace sim = platform::hw::sim;

namespace {

constexpr uint32_t FID_VID_CONTROL = 1u << 1 | 1u << 2;

// CPUID facts of a K8: the signature, leaf 0x80000001 EBX (early: brand id 11:6 and NN 5:0;
// NPT: string 1 13:9, NN 15 and 5:0, power limit 8:6 and 14), the level-2 size in KB,
// leaf 0x80000008 ECX bits 7:0 (cores - 1) and the brand string.
struct stPart {
    uint32_t signature;
    uint32_t brandId;
    uint32_t l2;
    uint32_t cmpCap;
    const char* brand;
};

// NPT brand words from their fields.
constexpr uint32_t NPT(uint32_t string1, uint32_t nn, uint32_t power) {
    // Both split fields are taken apart here: bit 6 of nn moves to bit 15, and the power limit
    // puts its lowest bit at 14 and the rest at 8:6. NPT(4, 25, 8) is 0x800 + 0x100 + 0x19 =
    // 0x919, and an odd limit as in NPT(7, 5, 1) gives 0xE00 + 0x4000 + 5 = 0x4E05.
    return (nn & 64) << 9 | string1 << 9 | (power / 2) << 6 | (power & 1) << 14 | (nn & 63);
}

// The Venice of tests/sdk/cpu/dumps (Socket 754, model 0x2C).
constexpr stPart ATHLON_64_3000{0x20FC2, 0x108, 512, 0, "AMD Athlon(tm) 64 Processor 3000+"};
constexpr stPart ATHLON_64_X2_3800{0x20FB1, 5 << 6 | 16, 512, 1,
                                   "AMD Athlon(tm) 64 X2 Dual Core Processor 3800+"};
constexpr stPart OPTERON_146{0xF58, 12 << 6 | 4, 1024, 0, "AMD Opteron(tm) Processor 146"};
constexpr stPart ATHLON_64_X2_5000{0x40F33, NPT(4, 25, 8), 512, 1,
                                   "AMD Athlon(tm) 64 X2 Dual Core Processor 5000+"};
constexpr stPart ATHLON_64_X2_4000{0x60FB1, NPT(4, 15, 8), 512, 1,
                                   "AMD Athlon(tm) 64 X2 Dual Core Processor 4000+"};
constexpr stPart OPTERON_2218{0x40F12, NPT(1, 19, 10), 1024, 1, "Dual-Core AMD Opteron(tm) Processor 2218"};
constexpr stPart TURION_X2_TL60{0x40F82, NPT(2, 31, 12), 512, 1,
                                "AMD Turion(tm) 64 X2 Mobile Technology TL-60"};
// Differs from the part above only in its signature, so the two show what the revision alone
// changes; the thermal test expects 40.0 for one and 40.75 for the other.
constexpr stPart TURION_X2_TL60_G{0x60F81, NPT(2, 31, 12), 512, 1,
                                  "AMD Turion(tm) 64 X2 Mobile Technology TL-60"};
constexpr stPart SEMPRON_LE_1150{0x70FF1, NPT(1, 16, 4), 256, 0, "AMD Sempron(tm) Processor LE-1150"};
// QEMU's Opteron_G1 and Opteron_G2 models: family 15, model 6, stepping 1, no brand id.
constexpr stPart QEMU_OPTERON_G1{0xF61, 0, 1024, 0, "AMD Opteron 240 (Gen 1 Class Opteron)"};

class K8Test : public CPUTest {
protected:
    // K8 parts carry the same signature in leaf 1 and leaf 0x80000001, unlike the K7. With the
    // default powerFlags of 0 there is no FID/VID control and no thermal sensor flag, so tests
    // that need them must pass the bits. Leaves a test wants to alter have to be written after
    // this call, which overwrites them.
    void Place(const stPart& part, uint32_t powerFlags = 0) {
        Vendor("AuthenticAMD", 1);
        Leaf(1, part.signature, 0x0800, 0, 0);
        Leaf(0x80000000, 0x80000008);
        Leaf(0x80000001, part.signature, part.brandId);
        Brand(part.brand);
        Leaf(0x80000005, 0, 0, 0x40020140, 0x40020140);
        Leaf(0x80000006, 0, 0, part.l2 << 16 | 0x4140, 0);
        Leaf(0x80000007, 0, 0, 0, powerFlags);
        Leaf(0x80000008, 0x3028, 0, part.cmpCap);
    }
    // The nForce4 host bridge and the node's four functions.
    sim::AmdNorthbridge& Northbridge() {
        // Built on first use, so a test can identify a processor without any northbridge first;
        // later calls return the same node instead of adding its PCI functions twice.
        if (nb == nullptr) {
            pc.AddPciFunction(0, 0, 0).SetId(0x10DE, 0x005E);
            nb = std::make_unique<sim::AmdNorthbridge>(pc, 0, 0x1100, 4);
        }
        return *nb;
    }
    // Unchecked cast, valid only when the thread was identified as a K8.
    AMD_K8_Infos* K8(CCPUThread* thread) { return static_cast<AMD_K8_Infos*>(thread->familyInfos); }

    std::unique_ptr<sim::AmdNorthbridge> nb;
};

TEST_F(K8Test, RealProcessorsAreNamed) {
    struct stCase {
        const stPart& part;
        stIdentity identity;
        int rating;
    };
    // Ratings follow the name only where it carries a performance number: 3000+ gives 3000 and
    // TL-60 gives 6000, while the model numbers of the Opterons and of the LE-1150 give -1. The
    // QEMU row has no brand id and falls back to a general name without codename, package or
    // process size.
    const stCase cases[] = {
        {ATHLON_64_3000, {"AMD Athlon 64 3000+", "Venice", "DH-E6", 0x2002001, 0x10007, 0.09f}, 3000},
        {ATHLON_64_X2_3800,
         {"AMD Athlon 64 X2 3800+", "Manchester", "BH-E4", 0x2002008, 0x10008, 0.09f},
         3800},
        {OPTERON_146, {"AMD Opteron 146 (UP)", "SledgeHammer", "SH7-C0", 0x2002004, 0x10009, 0.13f}, -1},
        {ATHLON_64_X2_5000, {"AMD Athlon 64 X2 5000+", "Windsor", "JH-F3", 0x2002008, 0x1000A, 0.09f}, 5000},
        {ATHLON_64_X2_4000,
         {"AMD Athlon 64 X2 4000+", "Brisbane", "BH-G1", 0x2002008, 0x1000A, 0.065f},
         4000},
        {OPTERON_2218, {"AMD Opteron 2218", "Santa Rosa", "JH-F2", 0x2002004, 0x1000C, 0.09f}, -1},
        {TURION_X2_TL60,
         {"AMD Turion 64 X2 Mobile TL-60", "Trinidad", "BH-F2", 0x2002009, 0x1000B, 0.09f},
         6000},
        {SEMPRON_LE_1150, {"AMD Sempron LE-1150", "Sparta", "DH-G1", 0x2002006, 0x1000A, 0.065f}, -1},
        {QEMU_OPTERON_G1, {"AMD Athlon 64", "", "", CPU_CLASS_AMD_K8, -1, -1.0f}, -1},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.part.brand);
        Place(each.part);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(K8(thread.get()), nullptr);
        ExpectIdentity(*thread, each.identity);
        EXPECT_EQ(thread->modelRating, each.rating);
        // The leaf stores the number of cores less one, so a cmpCap of 1 means two cores.
        EXPECT_EQ(thread->coresPerPackage, static_cast<int>(each.part.cmpCap) + 1);
        EXPECT_EQ(thread->ratedBusClock, 200);
        // A brand word of 0 marks an engineering sample; in this table only the QEMU model has
        // one.
        EXPECT_EQ(thread->engineeringSample, each.part.brandId == 0 ? 1 : 0);
    }
}

// Brand words composed from the fields for lines the real parts above do not reach.
// The codename, stepping, socket and process of the public dumps, against the Debian cpuid
// tool's decoding of the same leaves.
TEST_F(K8Test, DumpsAgreeWithTheToolsDecoding) {
    struct stCase {
        const char* dump;
        const char* name;
        const char* synth;
    };
    const stCase cases[] = {
        {"amd-athlon-64-venice", "AMD Athlon 64 3000+",
         "AMD Athlon 64 (Venice/Palermo/Albany/Roma DH-E6) [K8], 754-pin, 90nm"},
        {"amd-athlon-xp-thoroughbred", "AMD Athlon XP", "AMD Athlon (unknown type) (Thoroughbred A0) [K7]"},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.dump);
        ASSERT_TRUE(LoadCpuidDump(DumpPath(each.dump), Cpu()));
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, each.name);
        std::string synth = each.synth;
        // The recorded text is the fallback for systems without the tool. When the tool is there,
        // its live answer replaces the text, so the checks below run against either one.
        if (CpuidTool::Available()) {
            CpuidTool tool;
            ASSERT_TRUE(tool.Decode(DumpPath(each.dump)));
            synth = tool.Value("(1/eax)", "(simple synth)");
        }
        EXPECT_NE(synth.find(thread->codename), std::string::npos) << synth;
        // The closing parenthesis anchors the end of the stepping: a truncated "DH-E" would be
        // found in the text, but "DH-E)" is not.
        EXPECT_NE(synth.find(std::string(thread->steppingText) + ")"), std::string::npos) << synth;
        // Only the Venice row has this package code, so the socket and process size are not
        // compared for the Athlon XP.
        if (thread->packageCode == 0x10007) {
            EXPECT_NE(synth.find("754-pin, 90nm"), std::string::npos) << synth;
            EXPECT_FLOAT_EQ(thread->processSize, 0.09f);
        }
    }
}

TEST_F(K8Test, BrandFieldsChooseTheName) {
    struct stCase {
        uint32_t signature;
        uint32_t brandId;
        uint32_t cmpCap;
        const char* name;
        int rating;
        int engineeringSample;
    };
    // With a brand word of 0 the signature has to decide: 0xF51 becomes an Opteron and 0xF5A an
    // Athlon 64 FX. In the NPT layout an NN of 0 is enough for an engineering sample, even with
    // the other fields filled. Opteron numbers there end in NN less one, so NN 18 gives 8217 and
    // NN 11 gives 1210, and the low power limits 6 and 2 add HE and EE.
    const stCase cases[] = {
        {0xF58, 14 << 6 | 4, 0, "AMD Opteron 146 HE (UP)", -1, 0},
        {0xF58, 23 << 6 | 10, 0, "AMD Opteron 858 EE (MP)", -1, 0},
        {0x20FC2, 33 << 6 | 6, 0, "Mobile AMD Sempron 3000+", 3000, 0},
        {0x20F32, 46 << 6 | 5, 1, "AMD Opteron 170 (UP) HE", -1, 0},
        {0xF48, 24 << 6 | 21, 0, "AMD Athlon 64 3000+", 3000, 0},
        {0xF51, 0, 0, "AMD Opteron", -1, 1},
        {0xF5A, 0, 0, "AMD Athlon 64 FX", -1, 1},
        {0x60FB1, NPT(4, 0, 8), 1, "AMD Athlon 64 X2", -1, 1},
        {0x60FB1, NPT(3, 20, 4), 1, "AMD Athlon 64 X2 BE-2450", -1, 0},
        {0x40F33, NPT(5, 5, 12), 1, "AMD Athlon 64 FX-62", -1, 0},
        {0x40F12, NPT(4, 18, 6), 1, "AMD Opteron 8217 HE", -1, 0},
        {0x40F12, NPT(0, 11, 2), 1, "AMD Opteron 1210 EE", -1, 0},
        {0x60F81, NPT(2, 31, 12), 1, "AMD Turion 64 X2 Mobile TL-60", 6000, 0},
        {0x70FF2, NPT(7, 5, 1), 0, "AMD Athlon Neo MV-20", -1, 0},
        {0x60FF2, NPT(8, 20, 3), 1, "AMD Athlon 64 X2 4550e", -1, 0},
        {0x50FF2, NPT(6, 15, 4), 0, "AMD Sempron 3000+", 3000, 0},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The cache size stays at 512 KB, so the rows differ only in signature, brand word and
        // core count.
        Place({each.signature, each.brandId, 512, each.cmpCap, ""});
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_EQ(thread->modelRating, each.rating);
        EXPECT_EQ(thread->engineeringSample, each.engineeringSample);
    }
}

TEST_F(K8Test, RevisionGroupsByModelAndStepping) {
    struct stCase {
        uint32_t signature;
        int group;
    };
    // From extended model 1 on, the group is that digit times 16: 0x20FB1 gives 32 and 0x60FB1
    // gives 96, whatever the stepping. Below that, model and stepping decide together, as 0xF40,
    // 0xF48 and 0xF4A give 1, 8 and 10, and a stepping that fits no group, as in 0xF42, gives -1.
    const stCase cases[] = {{0xF40, 1},    {0xF48, 8},    {0xF4A, 10},   {0xF42, -1},  {0xF61, 10},
                            {0x10FF0, 16}, {0x20FB1, 32}, {0x40F33, 64}, {0x60FB1, 96}};
    for (const stCase& each : cases) {
        Place({each.signature, 0, 512, 0, ""});
        // The temporary thread lives until the comparison is complete, so the group is read before
        // the thread and its family data are destroyed.
        EXPECT_EQ(K8(Identified().get())->revisionGroup, each.group) << std::hex << each.signature;
    }
}

// The sensor reads 49 degrees below its count, in quarters from revision G on, and desktop
// revision G parts 21 degrees higher still: the Linux k8temp driver's formula.
TEST_F(K8Test, NorthbridgeThermalSensorOfTheThreadsCore) {
    struct stCase {
        const stPart& part;
        int coreId;
        float expected;
    };
    // Core 0 counts 89.75. The Venice drops the quarters: 89 - 49 = 40. The desktop revision G
    // part keeps them and adds 21: 89.75 - 49 + 21 = 61.75, and for core 1 94 - 49 + 21 = 66. The
    // mobile revision G part keeps the quarters but gets no 21: 40.75.
    const stCase cases[] = {
        {ATHLON_64_3000, 0, 40.0f},    {ATHLON_64_X2_3800, 1, 45.0f}, {ATHLON_64_X2_4000, 0, 61.75f},
        {ATHLON_64_X2_4000, 1, 66.0f}, {TURION_X2_TL60, 0, 40.0f},    {TURION_X2_TL60_G, 0, 40.75f},
    };
    for (const stCase& each : cases) {
        SCOPED_TRACE(each.part.brand);
        // Core 0: 89 (and three quarters), core 1: 94; the second sensors read otherwise.
        Northbridge()
            .SetK8Temperature(0, 0, 89 << 2 | 3)
            .SetK8Temperature(1, 0, 94 << 2)
            .SetK8Temperature(0, 1, 120 << 2)
            .SetK8Temperature(1, 1, 120 << 2)
            .SetK8ThermalStatus(1u << 31 | 1u << 6 | 1u << 2);
        Place(each.part);
        // Has to come after the northbridge exists and before Identified, which looks for the
        // sensor among the devices found.
        ScanPci();
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->coreTemperatureSensor, nullptr);
        EXPECT_EQ(nb->K8ThermalSelect(), 0u) << "core 0's first sensor after the start";
        // Set by hand after identification: the core is chosen when the temperature is updated,
        // and core 1 is then expected to leave bit 2 (value 4) in the selection.
        thread->coreId = each.coreId;
        EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), each.expected);
        EXPECT_EQ(nb->K8ThermalSelect(), each.coreId == 1 ? 4u : 0u);
        EXPECT_FALSE(nb->ThermalTripWritten()) << "the software trip bit is never written";
    }
}

TEST_F(K8Test, NoSensorWithoutAReadingOrBeforeRevisionC) {
    Place(ATHLON_64_3000);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->coreTemperatureSensor, nullptr) << "no northbridge";
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), -1.0f);
    // This first call creates the node, so the identification above really ran without one. From
    // here on the device exists and only its count is 0.
    Northbridge().SetK8Temperature(0, 0, 0);
    ScanPci();
    EXPECT_EQ(Identified()->coreTemperatureSensor, nullptr) << "a count of 0";
    nb->SetK8Temperature(0, 0, 89 << 2);
    // The count is now a usable 89, and the same count gives the Venice below its sensor, so the
    // refusal comes from the signature alone.
    Place({0xF40, 4 << 6 | 8, 1024, 0, ""});
    EXPECT_EQ(Identified()->coreTemperatureSensor, nullptr) << "revision B";
    Place(ATHLON_64_3000);
    std::unique_ptr<CCPUThread> measured = Identified();
    ASSERT_NE(measured->coreTemperatureSensor, nullptr);
    EXPECT_FLOAT_EQ(measured->UpdateTemperatures(), 40.0f);
    // A sensor that was attached with a good count stays attached. The failed update is reported
    // as -1 without overwriting the stored value.
    nb->SetK8Temperature(0, 0, 0);
    EXPECT_FLOAT_EQ(measured->UpdateTemperatures(), -1.0f) << "a count of 0 later is no reading";
    EXPECT_FLOAT_EQ(measured->coreTemperatureSensor->value, 40.0f) << "the last reading stays";
}

TEST_F(K8Test, FidVidStateGivesMultiplierStockClockAndUnlockedFlag) {
    // Running and top FID 0x0C (10x) at VID 0x06 (1.40 V), VIDs of 1.45 V and 1.10 V.
    Cpu().SetMsr(0xC0010042, uint64_t{0x12040406} << 32 | 0x0C0C0C);
    Place(ATHLON_64_3000, FID_VID_CONTROL);
    std::unique_ptr<CCPUThread> thread = Identified();
    // The run-time type is checked because early parts and AM2 parts decode VIDs differently, and
    // the base pointer would hide a wrong choice.
    ASSERT_NE(dynamic_cast<K8_FIDVID_Control*>(thread->familyInfos->fidvidControl), nullptr);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 10.0f);
    EXPECT_EQ(thread->stockClock, 2000);
    EXPECT_FLOAT_EQ(thread->familyInfos->fidvidControl->GetCurrentVoltage(), 1.40f);
    EXPECT_EQ(K8(thread.get())->unlocked, 0);

    // A top FID of 0x2A (25x) is an unlocked part; AM2 parts take the six-bit VIDs.
    Cpu().SetMsr(0xC0010042, uint64_t{0x12040406} << 32 | 0x2A0C0C);
    // Identified again after the register change, as the unlocked flag and its name suffix come
    // from identification. The stock clock follows the top ratio and not the running one: 25 x 200
    // MHz = 5000.
    Place(ATHLON_64_X2_4000, FID_VID_CONTROL);
    thread = Identified();
    EXPECT_NE(dynamic_cast<K8_AM2_FIDVID_Control*>(thread->familyInfos->fidvidControl), nullptr);
    EXPECT_EQ(K8(thread.get())->unlocked, 1);
    EXPECT_STREQ(thread->name, "AMD Athlon 64 X2 4000+ Black Edition");
    EXPECT_EQ(thread->stockClock, 5000);

    Cpu().SetMsr(0xC0010042, 0);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f) << "an emulator's zero status";
}

// Emulators answer 0 for the hardware configuration register: no strapped multiplier.
TEST_F(K8Test, WithoutControlTheStrappedFidGivesTheMultiplier) {
    // The strapped FID starts at bit 24 and uses the same coding as the running one: 0x0C is 4 +
    // 12 / 2 = 10x.
    Cpu().SetMsr(0xC0010015, uint64_t{0x0C} << 24 | 0x10);
    Place(ATHLON_64_3000);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->familyInfos->fidvidControl, nullptr);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 10.0f);
    Cpu().SetMsr(0xC0010015, 0);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f);
}

TEST_F(K8Test, NorthbridgeCountsAndReport) {
    // The report splits this value into its two hex digits: 0x23 is printed as 2.3.
    Cpu().SetMsr(0xC001001E, 0x23);
    Northbridge().SetK8Temperature(0, 0, 89 << 2);
    // The link frequency code is in bits 11:8: 0x500 holds 5, which is 800 MHz or four times the
    // 200 MHz bus clock.
    nb->Function(0).SetDword(0x88, 0x500);
    ScanPci();
    Place(ATHLON_64_X2_3800, 1u << 0);
    // Written after Place, which would otherwise replace it. EDX bit 28 makes the logical
    // processor count in EBX bits 23:16 count, here 4, yet the part has two cores and one thread
    // each, so the result must stay at 2.
    Leaf(1, ATHLON_64_X2_3800.signature, 0x00040800, 0, 1u << 28);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->busMultiplier, 4) << "HyperTransport at 800 MHz";
    EXPECT_EQ(thread->threadsPerPackage, 2) << "no more threads than cores";
    CReportGenerator_Buffer report;
    thread->familyInfos->Report(&report);
    EXPECT_NE(report.text.find("K8 Thermal sensor\tyes"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("K8 Revision ID\t\t2.3"), std::string::npos) << report.text;
    for (const char* line : {"function 0", "function 1", "function 2", "function 3"}) {
        EXPECT_NE(report.text.find(std::string("PCI device at bus 0, device 24, ") + line), std::string::npos)
            << line;
    }
}

// The cycle counter's event select is the operating system's: it is put back as it was.
TEST_F(K8Test, EffectiveClockRestoresTheEventSelect) {
    Place(ATHLON_64_3000);
    std::unique_ptr<CCPUThread> thread = Identified();
    // The event select gets a recognisable non-zero value, so that both a left-over selection and
    // a plain clearing would be noticed. The counter runs at 2,000,000,000 per second, which is
    // the 2000 MHz expected below.
    Cpu().SetMsr(0xC0010000, 0x12345678).SetMsrRate(0xC0010004, 2'000'000'000);
    EXPECT_FLOAT_EQ(thread->MeasureEffectiveClock(), -1.0f) << "no ACPI timer";
    // The simulated port and the timer object must agree on 0x808; without a timer there is no
    // time base and the measurement answers -1, as checked just above.
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(thread->familyInfos->MeasureEffectiveClock(thread.get()), 2000.0f, 50.0f);
    uint32_t high = 0;
    uint32_t low = 0;
    // Read back through the driver once the measurement is over, both halves, since the restore
    // has to cover the full 64 bits.
    ASSERT_TRUE(driver.ReadMSR(0xC0010000, &high, &low));
    EXPECT_EQ(low, 0x12345678u);
    EXPECT_EQ(high, 0u);
}

class K8MachineTest : public SimMachineTest {};

// The firmware's PowerNow! table in the BIOS area stands for the P-states of every K8 control.
TEST_F(K8MachineTest, FirmwarePStatesReplaceTheControlsTables) {
    std::unique_ptr<sim::Machine> machine = MachineOf("amd-athlon-64-venice", 1, 1, 2'000'000'000);
    sim::Processor& cpu = machine->ProcessorAt(0);
    // Only the two control bits are added to the dump's own power leaf, in its EDX; the rest stays
    // as recorded. These changes have to be made before Boot takes over the machine.
    sim::CpuidRegisters power = cpu.Cpuid(0x80000007, 0);
    power[3] |= FID_VID_CONTROL;
    cpu.SetCpuid(0x80000007, power).SetMsr(0xC0010042, uint64_t{0x12040406} << 32 | 0x0C0C0C);
    std::vector<uint8_t> area(0x40000, 0);
    // With the area mapped at 0xC0000, the table lies at 0xD0010, on a 16-byte boundary inside the
    // BIOS area. The signature is copied without its terminating zero, hence the length of 10.
    uint8_t* table = &area[0x10010];
    std::memcpy(table, "AMDK7PNOW!", 10);
    // 2.0 GHz at 1.40 V and 1.0 GHz at 1.10 V.
    const uint8_t pairs[] = {2, 0x0C, 0x06, 0x02, 0x12};
    std::memcpy(table + 23, pairs, sizeof(pairs));
    machine->Memory().AddImage(0xC0000, area);
    Boot(std::move(machine));
    ASSERT_EQ(sdk->CreateCPUInterface(0), 1);
    CCPUThread* thread = Walk(sdk->cpuInterface->threads).at(0);
    EXPECT_STREQ(thread->name, "AMD Athlon 64 3000+");
    FIDVID_Control* control = thread->GetFIDVIDControl();
    ASSERT_NE(control, nullptr);
    // Fatal, since the lines below index two states.
    ASSERT_EQ(control->pStateCount, 2);
    EXPECT_EQ(control->pStates[0].fid, 0x0C);
    EXPECT_EQ(control->pStates[0].vid, 0x06);
    EXPECT_EQ(control->pStates[1].fid, 0x02);
    // VID 0x12 is 18 steps of 25 mV below 1.55 V, which is 1.10 V.
    EXPECT_FLOAT_EQ(control->VIDToVoltage(control->pStates[1].vid), 1.10f);
}

}  // namespace
