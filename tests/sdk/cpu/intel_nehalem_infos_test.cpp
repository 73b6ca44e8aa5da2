/*
 * Drives the Nehalem provider against a simulated processor and PCI bus and compares what it fills
 * in with a table of known parts. A test calls Build to load one part's CPUID leaves and MSRs,
 * overrides single registers where needed, and calls Identified, which returns a thread whose
 * familyInfos is the provider under test. Build rewrites its registers, so an override must follow
 * it and still come before Identified if identification is to see it. Registers changed later
 * reach the live readings, such as multiplier and temperature. PCI functions are added before
 * ScanPci, and that runs before Identified.
 */
#include "sdk/cpu/intel/intel_nehalem_infos.h"

#include <gtest/gtest.h>

#include "sdk/access/pcie_register_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/ticking_clock.h"

namespace {

// One processor as CPUID and its MSRs show it: leaf 1 signature, brand string, platform id
// (MSR 0x17), threads and cores per package (leaf 0xB), whether CPUID reports turbo, the
// level-3 cache in KB (leaf 4), the base and single-core turbo ratios (MSRs 0xCE, 0x1AD),
// whether the ratios are unlocked (0xCE bits 28-29) and the TDP (0x1AC).
struct stPart {
    uint32_t signature;
    const char* brand;
    // Splits parts that share a signature: 0x106A5 is Bloomfield with id 1 and Gainestown with 0,
    // 0x106E5 is Lynnfield with 1 and Clarksfield with 4. Build shifts it to bit 50, where the
    // register's field starts.
    int platformId;
    int threads;
    int cores;
    // The i3 530 has the signature, threads and cache of the i5 650 but this flag clear. Build
    // turns it into bit 1 of leaf 6 EAX.
    bool turbo;
    int l3;
    // Counts steps of the 133.33 MHz bus clock: 20 is 2666 MHz for the i7 920. A 0 is what an
    // emulator answers and must come out as no ratio, -1.
    int ratio;
    int turboRatio;
    // Set on the two Extreme rows, which expect class code 0x1020002 where the plain i7 has
    // 0x1020001.
    bool unlocked;
    int tdp;
};

// What the provider must make of the part. Strings are compared by content, so a stepping without
// a name is an empty string, not null. Tests pick rows 0, 3 and 14 by index, so a row inserted
// before those changes what they check.
struct stProcessor {
    stPart part;
    const char* name;
    const char* codename;
    const char* stepping;
    int classCode;
    int packageCode;
    float processSize;
    // In MHz, the exact clock behind the brand string's rounded one, cut to an integer: 2.67 GHz
    // stands for 20 x 133.33 = 2666.67, so 2666, and 2.27 GHz for 17 x 133.33, so 2266. QEMU's
    // brand string names no clock, hence -1.
    int stockClock;
};

// Public CPUID dumps and datasheet TDPs first, then QEMU's model and the corners of the chain.
const stProcessor PROCESSORS[] = {
    {{0x106A5, "Intel(R) Core(TM) i7 CPU         920  @ 2.67GHz", 1, 8, 4, true, 8192, 20, 22, false, 130},
     "Intel Core i7 920",
     "Bloomfield",
     "D0",
     0x1020001,
     0x10028,
     0.045f,
     2666},
    {{0x106A5, "Intel(R) Core(TM) i7 CPU         965  @ 3.20GHz", 1, 8, 4, true, 8192, 24, 26, true, 130},
     "Intel Core i7 Extreme 965",
     "Bloomfield",
     "D0",
     0x1020002,
     0x10028,
     0.045f,
     3200},
    {{0x106A5, "Intel(R) Xeon(R) CPU           X5570  @ 2.93GHz", 0, 8, 4, true, 8192, 22, 25, false, 95},
     "Intel Xeon X5570",
     "Gainestown",
     "D0",
     0x1020003,
     0x10028,
     0.045f,
     2933},
    {{0x106A5, "Intel(R) Xeon(R) CPU           E5520  @ 2.27GHz", 0, 8, 4, true, 8192, 17, 19, false, 80},
     "Intel Xeon E5520",
     "Gainestown",
     "D0",
     0x1020003,
     0x10028,
     0.045f,
     2266},
    {{0x106E5, "Intel(R) Core(TM) i7 CPU         860  @ 2.80GHz", 1, 8, 4, true, 8192, 21, 26, false, 95},
     "Intel Core i7 860",
     "Lynnfield",
     "B1",
     0x1020001,
     0x10027,
     0.045f,
     2800},
    {{0x106E5, "Intel(R) Core(TM) i5 CPU         750  @ 2.67GHz", 1, 4, 4, true, 8192, 20, 24, false, 95},
     "Intel Core i5 750",
     "Lynnfield",
     "B1",
     0x1020005,
     0x10027,
     0.045f,
     2666},
    {{0x106E5, "Intel(R) Core(TM) i7 CPU       Q 720  @ 1.60GHz", 4, 8, 4, true, 6144, 12, 21, false, 45},
     "Intel Core i7 720QM",
     "Clarksfield",
     "B1",
     0x1020001,
     0x10029,
     0.045f,
     1600},
    {{0x20652, "Intel(R) Core(TM) i5 CPU         650  @ 3.20GHz", 1, 4, 2, true, 4096, 24, 26, false, 73},
     "Intel Core i5 650",
     "Clarkdale",
     "C2",
     0x1020005,
     0x10027,
     0.032f,
     3200},
    {{0x20652, "Intel(R) Core(TM) i3 CPU         530  @ 2.93GHz", 1, 4, 2, false, 4096, 22, 22, false, 73},
     "Intel Core i3 530",
     "Clarkdale",
     "C2",
     0x1020004,
     0x10027,
     0.032f,
     2933},
    {{0x20655, "Intel(R) Core(TM) i5 CPU       M 520  @ 2.40GHz", 4, 4, 2, true, 3072, 18, 22, false, 35},
     "Intel Core i5 520M",
     "Arrandale",
     "K0",
     0x1020005,
     0x10029,
     0.032f,
     2400},
    {{0x206C2, "Intel(R) Core(TM) i7 CPU       X 980  @ 3.33GHz", 1, 12, 6, true, 12288, 25, 27, true, 130},
     "Intel Core i7 Extreme 980X",
     "Gulftown",
     "B1",
     0x1020002,
     0x10028,
     0.032f,
     3333},
    {{0x206C2, "Intel(R) Xeon(R) CPU           X5650  @ 2.67GHz", 0, 12, 6, true, 12288, 20, 23, false, 95},
     "Intel Xeon X5650",
     "Westmere-EP",
     "B1",
     0x1020003,
     0x10028,
     0.032f,
     2666},
    {{0x206F2, "Intel(R) Xeon(R) CPU E7- 4870  @ 2.40GHz", 2, 20, 10, true, 30720, 18, 21, false, 130},
     "Intel Xeon E7 4870",
     "Westmere-EX",
     "A2",
     0x1020003,
     0x1002C,
     0.032f,
     2400},
    {{0x206E6, "Intel(R) Xeon(R) CPU           E7520  @ 1.87GHz", 2, 8, 4, true, 18432, 14, 14, false, 95},
     "Intel Xeon E7520",
     "Beckton",
     "",
     0x1020003,
     0x1002C,
     0.045f,
     1866},
    // QEMU's Nehalem model: the registers it lacks read 0, which is platform id 0.
    {{0x106A3, "Intel Core i7 9xx (Nehalem Class Core i7)", 0, 1, 1, false, 16384, 0, 0, false, 0},
     "Intel Xeon",
     "Gainestown",
     "",
     0x1020003,
     0x10028,
     0.045f,
     -1},
    // The later of two clocks in the brand string wins.
    {{0x106A5, "Intel(R) Core(TM) i7 CPU 2933MHz @ 2.67GHz", 1, 8, 4, true, 8192, 20, 22, false, 130},
     "Intel Core i7 920",
     "Bloomfield",
     "D0",
     0x1020001,
     0x10028,
     0.045f,
     2666},
    {{0x20655, "Intel(R) Core(TM) i5 CPU         661  @ 3.33GHz", 1, 4, 2, true, 4096, 25, 27, false, 87},
     "Intel Core i5 661",
     "Clarkdale",
     "K0",
     0x1020005,
     0x10027,
     0.032f,
     3333},
    {{0x20655, "Intel(R) Core(TM) i5 CPU         660  @ 3.33GHz", 1, 4, 2, true, 4096, 25, 27, false, 73},
     "Intel Core i5 660",
     "Clarkdale",
     "K0",
     0x1020005,
     0x10027,
     0.032f,
     3333},
};

class NehalemTest : public CPUTest {
protected:
    // The base fixture is set up first, before its sdk is touched. The performance timer goes into
    // the SDK's timer list, to which the bus clock test later adds an ACPI timer.
    void SetUp() override {
        CPUTest::SetUp();
        sdk->timers->AddTail(new CWin32PerformanceTimer);
    }
    // Writes each of its registers on every call, zeros included, so that a loop over several
    // parts does not keep a value of the row before. MSRs outside this set, such as 0x198, 0x19C,
    // 0x1A2 and 0x300, are left to the tests.
    void Build(const stPart& part) {
        Vendor("GenuineIntel", 0xB);
        // ECX bit 7 reports Enhanced SpeedStep. EBX is 0 and so carries no logical processor
        // count; the counts are in leaves 4 and 0xB below.
        Leaf(1, part.signature, 0, 1 << 7);
        // Describes a unified cache (type 3) of level 3. With 16 ways (15 + 1) of 64-byte lines,
        // one set is exactly 1 KB, so the number of sets equals the size in KB and ECX is l3 - 1:
        // 8192 KB gives 8191. EAX holds the threads sharing the cache less one from bit 14 and the
        // cores less one from bit 26.
        Subleaf(4, 0, 3 | 3 << 5 | uint32_t(part.threads - 1) << 14 | uint32_t(part.cores - 1) << 26,
                15u << 22 | 63, uint32_t(part.l3 - 1));
        // Cache type 0 ends the enumeration.
        Subleaf(4, 1, 0);
        // Bit 0 is the digital thermal sensor, which the temperature tests rely on; bit 1 is
        // turbo.
        Leaf(6, part.turbo ? 0x3 : 0x1);
        // Subleaf 0 is the SMT level (type 1) with the threads of one core, 8 / 4 = 2 on the i7
        // 920; subleaf 1 is the core level (type 2) with the threads of the package. Type 0 in
        // subleaf 2 ends the list.
        Subleaf(0xB, 0, 0, part.threads / part.cores, 0x100);
        Subleaf(0xB, 1, 0, part.threads, 0x201);
        Subleaf(0xB, 2, 0, 0, 2);
        Leaf(0x80000000, 0x80000008);
        Brand(part.brand);
        // The limits in 0x1AC count in eighths: 130 W is stored as 1040 from bit 0, and 120 A as
        // 960 from bit 16, which is the same as 120 << 19. 0x1A0 is 0 so that bit 38, which
        // disables turbo, is clear.
        Cpu()
            .SetMsr(0x17, uint64_t(part.platformId) << 50)
            .SetMsr(0xCE, uint64_t(part.ratio) << 8 | (part.unlocked ? 1u << 28 : 0u))
            .SetMsr(0x1AD, uint64_t(part.turboRatio))
            .SetMsr(0x1AC, uint64_t(part.tdp) * 8 | uint64_t(120) << 19)
            .SetMsr(0x1A0, 0);
    }
    // Casts down without a check, so the signature given to Build must be one that the Nehalem
    // provider takes. Use the pointer only while the thread is alive.
    Intel_Nehalem_Infos* Infos(const std::unique_ptr<CCPUThread>& thread) {
        return static_cast<Intel_Nehalem_Infos*>(thread->familyInfos);
    }
};

// The brand string streamed into each check tells which row failed. The rated bus clock is 133 on
// every row, QEMU's included, so a missing ratio must not take it away.
TEST_F(NehalemTest, ProcessorsAreNamedFromCpuidAndTheirRegisters) {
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
        EXPECT_EQ(thread->ratedBusClock, 133) << part.brand;
    }
}

TEST_F(NehalemTest, RatiosLimitsAndReport) {
    Build(PROCESSORS[0].part);
    // Replaces Build's value to add the maximum efficiency ratio in bits 40-47, which Build leaves
    // 0. The base ratio in bits 8-15 has to be written again with it.
    Cpu().SetMsr(0xCE, uint64_t{12} << 40 | 20 << 8);
    std::unique_ptr<CCPUThread> thread = Identified();
    Intel_Nehalem_Infos* infos = Infos(thread);
    EXPECT_FLOAT_EQ(thread->tdp, 130.0f);
    EXPECT_EQ(infos->tdcLimit, 120);
    EXPECT_EQ(infos->maxNonTurboRatio, 20);
    EXPECT_EQ(infos->maxEfficiencyRatio, 12);
    EXPECT_EQ(infos->maxTurboRatio, 22);
    EXPECT_EQ(infos->maxTurboFrequency, 2933) << "133.33 MHz x 22";
    EXPECT_FLOAT_EQ(thread->maxRatio, 22.0f);
    ASSERT_NE(thread->packagePowerSensor, nullptr);
    EXPECT_STREQ(thread->packagePowerSensor->name, "Package");
    // The role sits in the id's bits from SENSOR_ROLE_SHIFT up, so the shift drops the rest of the
    // id.
    EXPECT_EQ(thread->packagePowerSensor->id >> SENSOR_ROLE_SHIFT, SENSOR_ROLE_PACKAGE_POWER);
    CReportGenerator_Buffer report;
    infos->Report(&report);
    // The whole text is compared, so line order and tabs count. This test sets up neither MSR
    // 0x300 nor a PCI function, and the expected report has no lines for bus number, links or
    // attached devices.
    EXPECT_EQ(report.text,
              "\tTurbo Mode\t\tsupported, enabled\n"
              "\tMax turbo frequency\t2933 MHz\n"
              "\tMax non-turbo ratio\t20x\n"
              "\tMax turbo ratio\t\t22x\n"
              "\tMax efficiency ratio\t12x\n"
              "\tTDC Limit\t\t120 Amps\n");
}

// Firmware that leaves the limit register unprogrammed fills it with one of two patterns;
// an emulator answers 0.
TEST_F(NehalemTest, UnprogrammedPowerLimitsGiveNoPowerSensor) {
    // Taken as ordinary limits in eighths, the low 15 bits of the two patterns would be 4095.875 W
    // and 4063.75 W. The register has to be refused instead: the current limit is -1, no sensor is
    // made and UpdatePower answers -1.
    for (uint64_t limits : {uint64_t{0xFFFFFFFF}, uint64_t{0xFEFEFEFE}, uint64_t{0}}) {
        Build(PROCESSORS[0].part);
        Cpu().SetMsr(0x1AC, limits);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_EQ(Infos(thread)->tdcLimit, -1) << std::hex << limits;
        EXPECT_EQ(thread->packagePowerSensor, nullptr) << std::hex << limits;
        EXPECT_EQ(thread->UpdatePower(), -1.0f);
    }
}

TEST_F(NehalemTest, MultiplierAboveTheNonTurboRatioFallsThrough) {
    Build(PROCESSORS[0].part);
    std::unique_ptr<CCPUThread> thread = Identified();
    Intel_Nehalem_Infos* infos = Infos(thread);
    // Read again by each GetMultiplier call. 23 is above the base ratio of 20, so the result is 0,
    // yet currentRatio still records 23. A ratio equal to the base, 20, is returned as it is.
    Cpu().SetMsr(0x198, 23);
    EXPECT_EQ(infos->GetMultiplier(thread.get()), 0.0f) << "turbo: the vendor level measures it";
    EXPECT_FLOAT_EQ(thread->currentRatio, 23.0f);
    Cpu().SetMsr(0x198, 20);
    EXPECT_FLOAT_EQ(infos->GetMultiplier(thread.get()), 20.0f);

    // Row 14 is QEMU's model, whose base ratio register reads 0. With no base ratio to compare
    // against, GetMultiplier gives 0 as it does in turbo.
    Build(PROCESSORS[14].part);
    std::unique_ptr<CCPUThread> emulated = Identified();
    EXPECT_EQ(Infos(emulated)->maxNonTurboRatio, -1) << "a ratio of 0 is no ratio";
    EXPECT_EQ(Infos(emulated)->GetMultiplier(emulated.get()), 0.0f);
}

// Core temperature counts down from TjMax; an emulator's 0 target falls back to 100.
TEST_F(NehalemTest, CoreTemperatureFromTheThermalStatus) {
    const struct {
        uint64_t target;
        float tjMax;
    } cases[] = {{0x00620000, 98.0f}, {0, 100.0f}};
    for (const auto& each : cases) {
        Build(PROCESSORS[0].part);
        // The target is in bits 16-23 of 0x1A2: 0x62 is 98. In 0x88400000, bit 31 marks the
        // reading valid and bits 16-22 hold the distance below TjMax, 0x40 = 64, so the two cases
        // give 34 and 36 degrees.
        Cpu().SetMsr(0x1A2, each.target).SetMsr(0x19C, 0x88400000);
        std::unique_ptr<CCPUThread> thread = Identified();
        ASSERT_NE(thread->coreTemperatureSensor, nullptr);
        EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), each.tjMax - 64.0f);
        EXPECT_EQ(thread->tjMax, -1.0f) << "Initialize leaves the thread's TjMax";
        // Without the valid bit the reading is stale and the sensor keeps its value.
        Cpu().SetMsr(0x19C, 0x08100000);
        // 0x08100000 has bit 31 clear; taken as valid, its distance of 16 would have moved the
        // sensor to 82 or 84.
        EXPECT_EQ(thread->UpdateTemperatures(), -1.0f);
        EXPECT_FLOAT_EQ(thread->coreTemperatureSensor->value, each.tjMax - 64.0f);
    }
}

// Without a valid reading during identification there is no sensor yet, and a later
// UpdateTemperatures makes it: 0x64 less 0x32 is 100 - 50 = 50. On this path the thread's tjMax is
// filled in as well, unlike when identification already made the sensor.
TEST_F(NehalemTest, TemperatureSensorMadeOnTheFirstValidReading) {
    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x1A2, 0x00640000).SetMsr(0x19C, 0);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->coreTemperatureSensor, nullptr);
    EXPECT_EQ(thread->UpdateTemperatures(), -1.0f);
    Cpu().SetMsr(0x19C, 0x88320000);
    EXPECT_FLOAT_EQ(thread->UpdateTemperatures(), 50.0f);
    EXPECT_FLOAT_EQ(thread->tjMax, 100.0f);
}

// TDP 130 W, TDC 120 A: the ratio's cube scales the current part of the power.
TEST_F(NehalemTest, PowerEstimateFromRatioAndCoreVoltage) {
    Build(PROCESSORS[0].part);
    std::unique_ptr<CCPUThread> thread = Identified();
    // Half the base ratio of 20, and 0.5 cubed is 0.125. With no Vcore sensor yet, 1.0 V is
    // assumed: 0.125 x 120 A is 15 W, and the 130 - 120 = 10 W that do not scale bring it to 25 W.
    thread->currentRatio = 10.0f;
    EXPECT_FLOAT_EQ(thread->UpdatePower(), 0.125f * 120.0f + 10.0f);
    auto* vcore = new CVoltageSensor(0);
    // The role bits are what mark this sensor as the core voltage; they are set before it joins
    // the list.
    vcore->id |= SENSOR_ROLE_VCORE << SENSOR_ROLE_SHIFT;
    vcore->SetValue(1.0f, 1);
    sdk->sensors->AddTail(vcore);
    // At the base ratio the cube is 1, so 1.0 V gives 120 + 10 = 130 W. The two voltages after it
    // reach the same sum, because each falls back to 120 for the current part.
    thread->currentRatio = 20.0f;
    EXPECT_FLOAT_EQ(thread->UpdatePower(), 130.0f);
    vcore->SetValue(1.2f, 1);
    EXPECT_FLOAT_EQ(thread->UpdatePower(), 130.0f) << "144 W of current is above the TDP: h = TDC";
    vcore->SetValue(1.5f, 1);
    EXPECT_FLOAT_EQ(thread->UpdatePower(), 130.0f) << "an implausible Vcore counts as 1.0";
    EXPECT_FLOAT_EQ(thread->packagePowerSensor->value, 130.0f);
}

TEST_F(NehalemTest, UncoreFunctionsOfTheSocketAreAttached) {
    // Bit 0 of MSR 0x300 enables the window and bits 1-3 give its size: 0 is 256 buses, 7 is 128
    // and 6 is 64, so 0x1, 0xF and 0xD end at bus 255, 127 and 63. 0xB holds size 5, which is none
    // of these, and 0x0 is not enabled; both give -1.
    const struct {
        uint64_t busNumber;
        int maxBus;
        int attached;
    } cases[] = {{0x1, 255, 2}, {0xF, 127, 0}, {0xD, 63, 0}, {0xB, -1, 0}, {0x0, -1, 0}};
    for (const auto& each : cases) {
        // Takes away what the previous pass added, so that each pass scans the same four
        // functions.
        pc.RemovePciFunction(255, 0, 0);
        pc.RemovePciFunction(255, 2, 0);
        pc.RemovePciFunction(254, 0, 0);
        pc.RemovePciFunction(0, 0, 0);
        pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x3405);
        pc.AddPciFunction(255, 0, 0).SetId(0x8086, 0x2C10);
        pc.AddPciFunction(255, 2, 0).SetId(0x8086, 0x2D94);
        // Has the identity of the function at bus 255, device 0, but sits on another bus, so it
        // must not be attached: the socket's own functions are on its highest bus.
        pc.AddPciFunction(254, 0, 0).SetId(0x8086, 0x2C10);
        ScanPci();
        Build(PROCESSORS[0].part);
        Cpu().SetMsr(0x300, each.busNumber);
        std::unique_ptr<CCPUThread> thread = Identified();
        Intel_Nehalem_Infos* infos = Infos(thread);
        EXPECT_EQ(infos->maxBusNumber, each.maxBus) << each.busNumber;
        EXPECT_EQ(infos->qpiLinks, 2) << "a link's function anywhere counts";
        // The list exists in each case, even where nothing is attached and its count is 0.
        ASSERT_NE(infos->attachedDevices, nullptr);
        EXPECT_EQ(infos->attachedDevices->GetCount(), each.attached) << each.busNumber;
        if (each.attached != 0) {
            CReportGenerator_Buffer report;
            infos->Report(&report);
            EXPECT_NE(report.text.find("\tMax bus number\t\t255\n\t# of QPI Links\t\t2\n"
                                       "\tAttached device\t\tPCI device at bus 255, device 0, function 0\n"
                                       "\tAttached device\t\tPCI device at bus 255, device 2, function 0\n"),
                      std::string::npos)
                << report.text;
        }
    }
}

// MSR 0x300's base gives the PCI interface its enhanced configuration window, only where the
// window answers with the host bridge's identity.
TEST_F(NehalemTest, ConfigurationWindowFromTheUncoreRegisterWhereItAnswers) {
    constexpr uint64_t WINDOW = 0xE0000000;
    // Offset 0x100 is the first beyond the 256 bytes of conventional configuration space, so
    // reading the value back proves that the enhanced window is in use.
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x3405).SetDword(0x100, 0x12345678);
    CPCIInterface* pci = ScanPci();
    ASSERT_EQ(pci->GetExtendedConfigSpace(), nullptr);
    Build(PROCESSORS[0].part);
    Cpu().SetMsr(0x300, WINDOW | 0x1);
    Identified();
    EXPECT_EQ(pci->GetExtendedConfigSpace(), nullptr) << "nothing answers at the base";

    pc.SetEcam(0xF0000000, 256);
    Identified();
    EXPECT_EQ(pci->GetExtendedConfigSpace(), nullptr) << "the window is elsewhere";

    pc.SetEcam(WINDOW, 256);
    // Called for its side effect: the returned thread is dropped at once, while the window stays
    // with the PCI interface.
    Identified();
    ASSERT_NE(pci->GetExtendedConfigSpace(), nullptr);
    uint32_t value = 0;
    EXPECT_EQ(pci->ReadConfigDword(0, 0, 0, 0x100, &value), 1);
    EXPECT_EQ(value, 0x12345678u);
    CPCIExpressRegisterSpace* attached = pci->GetExtendedConfigSpace();
    Cpu().SetMsr(0x300, 0xF0000001);
    Identified();
    EXPECT_EQ(pci->GetExtendedConfigSpace(), attached) << "a window already there stays";
}

TEST_F(NehalemTest, BusMultiplierFromTheQpiFunction) {
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x3405);
    // The low byte 0x12 is the multiplier 18; the ones above it check that the other bits are left
    // out.
    pc.AddPciFunction(255, 2, 1).SetId(0x8086, 0x2C91).SetDword(0x50, 0xFFFFFF12);
    ScanPci();
    Build(PROCESSORS[3].part);
    EXPECT_EQ(Identified()->busMultiplier, 18);
    pc.RemovePciFunction(255, 2, 1);
    pc.AddPciFunction(255, 2, 1).SetId(0x8086, 0x2C91).SetDword(0x50, 0xFFFFFFFF);
    ScanPci();
    EXPECT_EQ(Identified()->busMultiplier, -1) << "an absent word is no multiplier";
}

TEST_F(NehalemTest, BusClockFromTheTimeStampCounterOverTheBaseRatio) {
    Build(PROCESSORS[0].part);
    // 2666.67 MHz over the base ratio of 20 is 133.33 MHz.
    Cpu().SetTscFrequency(2'666'666'666);
    pc.AddPmTimer(0x808);
    sdk->timers->AddTail(new CACPITimer(0x808));
    std::unique_ptr<CCPUThread> thread = Identified();
    // Created just before the measurement, since simulated time has to advance while GetBusClock
    // compares the counter with a timer. The result is measured, hence the tolerance of 1 MHz.
    TickingClock ticking(pc.Time());
    EXPECT_NEAR(Infos(thread)->GetBusClock(thread.get()), 133.3f, 1.0f);
}

}  // namespace
