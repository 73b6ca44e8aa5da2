#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/amd_fidvid_control.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"
#include "tests/sdk/cpu/cpu_fixture.h"

// Expected values come from the processors' datasheets: AMD's family 0Fh-16h BKDGs (core
// multiplier (CpuFid + 16) / 2^CpuDid of half the 200 MHz reference, VID 1.55 V - 12.5 mV
// steps), the family 17h PPR (CpuFid x 200 MHz / CpuDfsId, 6.25 mV steps) and Intel's
// description of IA32_PERF_STATUS.

namespace {

constexpr uint64_t ENABLED = uint64_t{1} << 63;

std::string Volts(float volts) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(volts));
    return text;
}

struct stDecodeCase {
    const char* name;
    std::function<FIDVID_Control*()> make;
    uint32_t statusMsr;
    uint64_t status;
    int currentFID;
    float currentRatio;
    int currentVID;
    const char* currentVolts;
    float minRatio;
    float maxRatio;
    const char* minVolts;
    const char* maxVolts;
};

// K7: FID 12 (9x), start 4 (5x), maximum 14 (10x); VID 1, start 16, maximum 0.
constexpr uint64_t K7_STATUS = 12 | 4 << 8 | 14 << 16 | uint64_t{1} << 32 | uint64_t{16} << 40;
// K8: FID 14 (11x, 2200 MHz), maximum 16; VID 14 (1.20 V), maximum 6, minimum 18.
constexpr uint64_t K8_STATUS = 14 | 16 << 16 | uint64_t{14} << 32 | uint64_t{6} << 48 | uint64_t{18} << 56;
// K8 on AM2: VID 38 of the six-bit table, maximum 0 (1.55 V, kept).
constexpr uint64_t AM2_STATUS = 14 | uint64_t{38} << 32;
// K12: CpuFid 14 (bits 4-8), CpuDid 0: 30x of 100 MHz; VID 0x1A.
constexpr uint64_t K12_STATUS = 14 << 4 | 0x1A << 9;
// K14: DidMSD 1, DidLSD 0 of a 3200 MHz PLL: 16x of 100 MHz; VID 0x28.
constexpr uint64_t K14_STATUS = 1 << 4 | 0x28 << 9 | uint64_t{16} << 49;
// K15: CpuFid 24, CpuDid 0: 20x of 200 MHz (4000 MHz); VID 0x40 in 6.25 mV steps.
constexpr uint64_t K15_STATUS = 24 | 0x40 << 9;
// K16: CpuFid 12, CpuDid 1: 14x.
constexpr uint64_t K16_STATUS = 12 | 1 << 6 | 0x30 << 9;
// K17: CpuFid 0x88, DfsId 8: 3400 MHz, 34x; VID 0x20 (1.35 V).
constexpr uint64_t K17_STATUS = 0x88 | 8 << 8 | 0x20 << 14;
// Intel families and the Nano on IA32_PERF_STATUS.
constexpr uint64_t NETBURST_STATUS = 17 << 8 | 0x14 | uint64_t{18} << 40 | uint64_t{0x1A} << 32;
constexpr uint64_t CORE_STATUS = 12 << 8 | 6 << 24 | uint64_t{14} << 40 | 6 | uint64_t{0x20} << 32;
// Core 2 as QEMU's TCG emulates the register: 0x00000400_000003E8.
constexpr uint64_t CORE_2_TCG_STATUS = 0x00000400'000003E8;
constexpr uint64_t CORE_2_STATUS = 9 << 8 | 1 << 14 | 6 << 24 | uint64_t{9} << 40 | uint64_t{1} << 46 | 0x20;
constexpr uint64_t SANDY_BRIDGE_STATUS = 0x22 << 8 | uint64_t{0x1CCD} << 32;
constexpr uint64_t SILVERMONT_STATUS = 0x14 << 8 | 0x5A;
constexpr uint64_t CNA_STATUS = 0x0F << 8 | 8 << 24 | uint64_t{0x10} << 40;

const stDecodeCase DECODE_CASES[] = {
    {"K7", [] { return new K7_FIDVID_Control; }, 0xC0010042, K7_STATUS, 12, 9.0f, 1, "1.950", -1.0f, 10.0f,
     "", "2.000"},
    {"K8", [] { return new K8_FIDVID_Control; }, 0xC0010042, K8_STATUS, 14, 11.0f, 14, "1.200", -1.0f, 12.0f,
     "1.100", "1.400"},
    {"K8 AM2", [] { return new K8_AM2_FIDVID_Control; }, 0xC0010042, AM2_STATUS, 14, 11.0f, 38, "0.688",
     -1.0f, 4.0f, "", "1.550"},
    {"K12", [] { return new K12_FIDVID_Control; }, 0xC0010071, K12_STATUS, 14, 30.0f, 0x1A, "1.225", -1.0f,
     -1.0f, "", ""},
    {"K14", [] { return new K14_FIDVID_Control; }, 0xC0010071, K14_STATUS, 256, 16.0f, 0x28, "1.050", -1.0f,
     -1.0f, "", ""},
    {"K15 fine steps", [] { return new K15_FIDVID_Control(1); }, 0xC0010071, K15_STATUS, 24, 20.0f, 0x40,
     "1.150", -1.0f, -1.0f, "", ""},
    {"K15 coarse steps", [] { return new K15_FIDVID_Control(0); }, 0xC0010071, K15_STATUS, 24, 20.0f, 0x40,
     "0.750", -1.0f, -1.0f, "", ""},
    {"K16", [] { return new K16_FIDVID_Control(0); }, 0xC0010071, K16_STATUS, 12 + 256, 14.0f, 0x30, "0.950",
     -1.0f, -1.0f, "", ""},
    {"K17", [] { return new K17_FIDVID_Control; }, 0xC0010293, K17_STATUS, 0x888, 34.0f, 0x20, "1.350", -1.0f,
     -1.0f, "", ""},
    {"Netburst", [] { return new Netburst_FIDVID_Control; }, 0x198, NETBURST_STATUS, 17, 17.0f, 0x14, "1.020",
     14.0f, 18.0f, "1.116", "1.116"},
    {"Mobile", [] { return new Mobile_FIDVID_Control; }, 0x198, NETBURST_STATUS, 17, 17.0f, 0x14, "1.020",
     6.0f, 18.0f, "", "1.116"},
    {"Core", [] { return new Core_FIDVID_Control; }, 0x198, CORE_STATUS, 12, 12.0f, 6, "0.788", 6.0f, 14.0f,
     "", "1.113"},
    {"Core 2 under TCG", [] { return new Core_2_FIDVID_Control(0); }, 0x198, CORE_2_TCG_STATUS, 6, 3.0f, 0x28,
     "1.325", 0.0f, 4.0f, "", "0.825"},
    {"Core 2 half steps", [] { return new Core_2_FIDVID_Control(0); }, 0x198, CORE_2_STATUS, 19, 9.5f, 0x20,
     "1.225", 6.0f, 9.5f, "", "0.825"},
    {"Core 2 mobile", [] { return new Core_2_FIDVID_Control(1); }, 0x198, CORE_2_STATUS, 19, 9.5f, 0x20,
     "1.113", 6.0f, 9.5f, "", "0.713"},
    {"Nehalem", [] { return new Nehalem_FIDVID_Control; }, 0x198, 0x16, 0x16, 22.0f, -1, "", -1.0f, -1.0f, "",
     ""},
    {"Sandy Bridge", [] { return new Sandy_Bridge_FIDVID_Control; }, 0x198, SANDY_BRIDGE_STATUS, 0x22, 34.0f,
     0x1CCD, "0.900", -1.0f, -1.0f, "", ""},
    {"Silvermont", [] { return new Silvermont_FIDVID_Control; }, 0x198, SILVERMONT_STATUS, 0x14, 20.0f, 0x5A,
     "0.900", -1.0f, -1.0f, "", ""},
    {"CNA", [] { return new CNA_FIDVID_Control; }, 0x198, CNA_STATUS, 0x0F, 7.5f, -1, "", 4.0f, 8.0f, "", ""},
};

class PStateControlTest : public CPUTest {
protected:
    std::string VoltsOrEmpty(float volts) { return volts < 0.0f ? "" : Volts(volts); }
    // Registers of an AMD family from 10h on that read 0: the table is then empty.
    void NoPStates() {
        for (uint32_t index = 0xC0010063; index <= 0xC001006B; ++index) {
            Cpu().SetMsr(index, 0);
        }
    }
};

TEST_F(PStateControlTest, StatusRegisterDecodesPerClass) {
    for (const stDecodeCase& row : DECODE_CASES) {
        SCOPED_TRACE(row.name);
        NoPStates();
        Cpu().SetMsr(row.statusMsr, row.status);
        Cpu().SetMsr(0x199, 0);
        std::unique_ptr<FIDVID_Control> control(row.make());
        ASSERT_EQ(control->ReadState(), 1);
        EXPECT_EQ(control->currentFID, row.currentFID);
        EXPECT_FLOAT_EQ(control->GetCurrentRatio(), row.currentRatio);
        EXPECT_EQ(control->currentVID, row.currentVID);
        EXPECT_EQ(VoltsOrEmpty(control->GetCurrentVoltage()), row.currentVolts);
        EXPECT_FLOAT_EQ(control->GetMinRatio(), row.minRatio);
        EXPECT_FLOAT_EQ(control->GetMaxRatio(), row.maxRatio);
        EXPECT_EQ(VoltsOrEmpty(control->GetMinVoltage()), row.minVolts);
        EXPECT_EQ(VoltsOrEmpty(control->GetMaxVoltage()), row.maxVolts);
    }
}

TEST_F(PStateControlTest, StatusThatDoesNotReadFailsInEveryClass) {
    for (const stDecodeCase& row : DECODE_CASES) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<FIDVID_Control> control(row.make());
        EXPECT_EQ(control->ReadState(), 0);
        EXPECT_EQ(control->currentFID, -1);
        EXPECT_EQ(control->GetCurrentRatio(), -1.0f);
    }
}

TEST_F(PStateControlTest, VoltageCodesAtTheEndsOfEachTable) {
    K7_FIDVID_Control k7;
    K8_FIDVID_Control k8;
    K8_AM2_FIDVID_Control am2;
    K10_FIDVID_Control k10;
    K17_FIDVID_Control k17;
    Core_FIDVID_Control core;
    Nehalem_FIDVID_Control nehalem;
    CNA_FIDVID_Control nano;
    EXPECT_EQ(Volts(k7.VIDToVoltage(14)), "1.300");
    EXPECT_EQ(k7.VIDToVoltage(15), -1.0f);
    EXPECT_EQ(Volts(k7.VIDToVoltage(30)), "0.925");
    EXPECT_EQ(k7.VIDToVoltage(31), -1.0f);
    EXPECT_EQ(Volts(k8.VIDToVoltage(30)), "0.800");
    EXPECT_EQ(k8.VIDToVoltage(31), -1.0f);
    EXPECT_EQ(Volts(am2.VIDToVoltage(31)), "0.775");
    EXPECT_EQ(Volts(am2.VIDToVoltage(63)), "0.375");
    EXPECT_EQ(am2.VIDToVoltage(64), -1.0f);
    EXPECT_EQ(Volts(k10.VIDToVoltage(0x12)), "1.325");
    EXPECT_EQ(k10.VIDToVoltage(124), 0.0f);
    // The widened single-precision constants round these codes the other way than doubles.
    EXPECT_EQ(Volts(k17.VIDToVoltage(2)), "1.537");
    EXPECT_EQ(Volts(k17.VIDToVoltage(200)), "0.300") << "no upper bound";
    EXPECT_EQ(Volts(core.VIDToVoltage(6)), "0.788");
    EXPECT_EQ(Volts(nehalem.VIDToVoltage(0x30)), "1.312");
    EXPECT_EQ(nano.VIDToVoltage(0x20), -1.0f);
    for (FIDVID_Control* control :
         std::vector<FIDVID_Control*>{&k7, &k8, &am2, &k10, &k17, &core, &nehalem}) {
        EXPECT_EQ(control->VIDToVoltage(-1), -1.0f);
        EXPECT_EQ(control->FIDToRatio(-1), -1.0f);
    }
}

// The K7 table of this system differs from the one some references print for codes 25
// (22, not 22.5), 30 and 31 (23 and 24, not invalid).
TEST_F(PStateControlTest, MultiplierCodesAtTheEndsOfEachTable) {
    K7_FIDVID_Control k7;
    EXPECT_EQ(k7.FIDToRatio(0), 11.0f);
    EXPECT_EQ(k7.FIDToRatio(16), 3.0f);
    EXPECT_EQ(k7.FIDToRatio(25), 22.0f);
    EXPECT_EQ(k7.FIDToRatio(30), 23.0f);
    EXPECT_EQ(k7.FIDToRatio(31), 24.0f);
    EXPECT_EQ(k7.FIDToRatio(32), -1.0f);
    K8_FIDVID_Control k8;
    EXPECT_EQ(k8.FIDToRatio(0), 4.0f);
    EXPECT_EQ(k8.FIDToRatio(42), 25.0f);
    EXPECT_EQ(k8.FIDToRatio(43), -1.0f);
    K12_FIDVID_Control k12;
    EXPECT_FLOAT_EQ(k12.FIDToRatio(14 + 8 * 256), 30.0f / 16.0f);
    EXPECT_EQ(k12.FIDToRatio(14 + 9 * 256), 30.0f) << "divisor field 9 divides by 1";
    K10_FIDVID_Control k10;
    EXPECT_EQ(k10.FIDToRatio(0x10 + 33 * 256), 8.0f) << "exponent taken modulo 32";
    K11_FIDVID_Control k11;
    EXPECT_EQ(k11.FIDToRatio(0x10 + 256), 6.0f);
    K17_FIDVID_Control k17;
    EXPECT_EQ(k17.FIDToRatio(0x78 + 8 * 256), 30.0f);
    EXPECT_EQ(k17.FIDToRatio(0x78), -1.0f) << "divisor 0, as every register of a guest reads";
    Core_2_FIDVID_Control core2(0);
    EXPECT_EQ(core2.FIDToRatio(19), 9.5f);
}

TEST_F(PStateControlTest, RatioToFIDFindsTheSmallestDivisor) {
    K10_FIDVID_Control k10;
    EXPECT_EQ(k10.RatioToFID(8), 256);
    EXPECT_EQ(k10.RatioToFID(32), 16);
    EXPECT_EQ(k10.RatioToFID(79), 63);
    EXPECT_EQ(k10.RatioToFID(80), -1);
    EXPECT_EQ(k10.RatioToFID(0), -1);
    EXPECT_EQ(k10.RatioToFID(-4), -1);
    EXPECT_EQ(k10.RatioToFID(1), 4 * 256);
    K11_FIDVID_Control k11;
    EXPECT_EQ(k11.RatioToFID(8), 0);
    EXPECT_EQ(k11.RatioToFID(4), 256);
    for (int frequency = 1; frequency < 80; ++frequency) {
        EXPECT_FLOAT_EQ(k10.FIDToRatio(k10.RatioToFID(frequency)), frequency / 2.0f) << frequency;
    }
}

// A Phenom II X6 at 3200 MHz: P0 16x, P1 disabled, P2 13x, P3 9x with an IDD of 2.5 A
// rounded up, P4 disabled.
TEST_F(PStateControlTest, DisabledRegisterBetweenEnabledOnesHidesNoLaterPState) {
    Cpu().SetMsr(0xC0010063, 0);
    Cpu().SetMsr(0xC0010064, ENABLED | uint64_t{95} << 32 | 0x12 << 9 | 0x10);
    Cpu().SetMsr(0xC0010065, 0x12 << 9 | 0x0E);
    Cpu().SetMsr(0xC0010066, ENABLED | uint64_t{50} << 32 | 0x1A << 9 | 0x0A);
    Cpu().SetMsr(0xC0010067, ENABLED | uint64_t{1} << 40 | uint64_t{25} << 32 | 0x30 << 9 | 0x02);
    Cpu().SetMsr(0xC0010068, 0);
    // Current P0, NB VID 0x20, maximum VID 0x12, minimum 0x30, CpuFidMax 32.
    Cpu().SetMsr(0xC0010071, uint64_t{32} << 49 | uint64_t{0x30} << 42 | uint64_t{0x12} << 35 | 1 << 22 |
                                 0x20 << 25 | 0x12 << 9 | 0x10);
    K10_FIDVID_Control control;
    ASSERT_EQ(control.ReadState(), 1);
    ASSERT_EQ(control.pStateCount, 4);
    int fid = 0;
    int vid = 0;
    int idd = 0;
    ASSERT_EQ(control.GetPState(2, &fid, &vid, &idd), 1);
    EXPECT_EQ(fid, 0x02);
    EXPECT_EQ(idd, 3);
    ASSERT_EQ(control.GetPState(3, &fid, &vid, &idd), 1);
    EXPECT_EQ(fid, -1) << "the disabled register sorts last";
    EXPECT_EQ(control.minFID, 0x02);
    EXPECT_EQ(control.maxFID, 0x10);
    EXPECT_EQ(control.northbridgeDivisor, 256);
    EXPECT_EQ(control.northbridgeVID, 0x20);
    CReportGenerator_Buffer report;
    control.Report(&report);
    EXPECT_EQ(report.text,
              "\tFID range\t\t9.0x - 16.0x\n"
              "\tVID range\t\t0.950 V - 1.325 V\n"
              "\t# of P-States\t\t3\n"
              "\tP-State\t\t\tFID 0x10 - VID 0x12 - IDD 95 (16.00x - 1.325 V)\n"
              "\tP-State\t\t\tFID 0xA - VID 0x1A - IDD 50 (13.00x - 1.225 V)\n"
              "\tP-State\t\t\tFID 0x2 - VID 0x30 - IDD 3 (9.00x - 0.950 V)\n"
              "\n");
}

TEST_F(PStateControlTest, TableIsBuiltOnceAndEqualMultipliersKeepTheirOrder) {
    Cpu().SetMsr(0xC0010063, 0);
    // 0x0E and 0x0F + divisor 0 against 0x0E: P1 and P2 both 15x; the first seen is the minimum.
    Cpu().SetMsr(0xC0010064, ENABLED | 0x10 << 9 | 0x10);
    Cpu().SetMsr(0xC0010065, ENABLED | 0x20 << 9 | 0x0E);
    Cpu().SetMsr(0xC0010066, ENABLED | 0x21 << 9 | 0x0E);
    for (uint32_t index = 0xC0010067; index <= 0xC001006B; ++index) {
        Cpu().SetMsr(index, 0);
    }
    Cpu().SetMsr(0xC0010071, 0x0E);
    K15_FIDVID_Control control(0);
    ASSERT_EQ(control.ReadState(), 1);
    ASSERT_EQ(control.pStateCount, 3);
    EXPECT_EQ(control.pStates[1].vid, 0x20);
    EXPECT_EQ(control.pStates[2].vid, 0x21);
    EXPECT_EQ(control.minFID, 0x0E);
    Cpu().SetMsr(0xC0010064, ENABLED | 0x04);
    control.minFID = 7;
    ASSERT_EQ(control.ReadState(), 1);
    EXPECT_EQ(control.pStates[0].fid, 0x10) << "the table is never rebuilt";
    EXPECT_EQ(control.minFID, 7);
    CReportGenerator_Buffer report;
    control.ReportDetails(&report);
    std::string expected =
        "\tPStateReg\t\t0x80000000-0x00000004\n"
        "\tPStateReg\t\t0x80000000-0x0000400E\n"
        "\tPStateReg\t\t0x80000000-0x0000420E\n";
    for (int index = 3; index < 8; ++index) {
        expected += "\tPStateReg\t\t0x00000000-0x00000000\n";
    }
    EXPECT_EQ(report.text, expected);
}

// An AMD state read whose status register fails is a failure, though the table is built.
TEST_F(PStateControlTest, FailedStatusReadStillBuildsTheTable) {
    Cpu().SetMsr(0xC0010063, 0);
    Cpu().SetMsr(0xC0010064, ENABLED | 0x12 << 9 | 0x10);
    K10_FIDVID_Control control;
    EXPECT_EQ(control.ReadState(), 0);
    EXPECT_EQ(control.pStateCount, 1) << "registers that do not read have no P-state";
    EXPECT_EQ(control.minFID, 0x10);
    EXPECT_EQ(control.currentFID, -1);
}

TEST_F(PStateControlTest, K14FrequenciesFollowThePLLTheStatusNames) {
    Cpu().SetMsr(0xC0010071, K14_STATUS);
    Cpu().SetMsr(0xC0010063, 0);
    // DidMSD 1: 1600 MHz; DidMSD 2, DidLSD 2: 3200 / 3.5 = 914 MHz.
    Cpu().SetMsr(0xC0010064, ENABLED | 0x28 << 9 | 1 << 4);
    Cpu().SetMsr(0xC0010065, ENABLED | 0x30 << 9 | 2 << 4 | 2);
    for (uint32_t index = 0xC0010066; index <= 0xC001006B; ++index) {
        Cpu().SetMsr(index, 0);
    }
    K14_FIDVID_Control control;
    ASSERT_EQ(control.ReadState(), 1);
    EXPECT_EQ(control.pllFrequency, 3200);
    ASSERT_EQ(control.pStateCount, 2);
    EXPECT_EQ(control.pStates[0].frequency, 1600);
    EXPECT_EQ(control.pStates[1].frequency, 914);
    EXPECT_EQ(control.minFID, 2 + 2 * 256);
    CReportGenerator_Buffer report;
    control.ReportDetails(&report);
    EXPECT_EQ(report.text, "\tMax PLL Frequency\t3200\n");
}

TEST_F(PStateControlTest, K17TableStaysInRegisterOrder) {
    Cpu().SetMsr(0xC0010293, K17_STATUS);
    Cpu().SetMsr(0xC0010064, ENABLED | 0x20 << 14 | 8 << 8 | 0x78);
    Cpu().SetMsr(0xC0010065, 0);
    Cpu().SetMsr(0xC0010066, ENABLED | 0x50 << 14 | 8 << 8 | 0x88);
    for (uint32_t index = 0xC0010067; index <= 0xC001006B; ++index) {
        Cpu().SetMsr(index, 0);
    }
    K17_FIDVID_Control control;
    ASSERT_EQ(control.ReadState(), 1);
    ASSERT_EQ(control.pStateCount, 3);
    EXPECT_EQ(control.pStates[0].fid, 0x878);
    EXPECT_EQ(control.pStates[1].fid, -1);
    EXPECT_EQ(control.pStates[2].fid, 0x888) << "not sorted";
    EXPECT_EQ(control.pStates[2].vid, 0x50);
    EXPECT_EQ(control.pStates[2].idd, -1);
    EXPECT_EQ(control.minFID, -1);
}

TEST_F(PStateControlTest, TransitionStillPendingAfter200ReadsFails) {
    int reads = 0;
    Cpu().SetMsrModel(
        0xC0010042, [&] { return ++reads <= 200 ? uint64_t{1} << 31 | 14 : uint64_t{14}; }, nullptr);
    K8_FIDVID_Control k8;
    EXPECT_EQ(k8.ReadState(), 0);
    EXPECT_EQ(reads, 200);
    EXPECT_EQ(k8.currentFID, -1);
    EXPECT_EQ(k8.ReadState(), 1) << "the next read is idle";
    EXPECT_EQ(k8.currentFID, 14);
    int busy = 0;
    Cpu().SetMsrModel(
        0x198, [&] { return ++busy <= 199 ? uint64_t{1} << 13 : CORE_2_STATUS; }, nullptr);
    Cpu().SetMsr(0x199, 7 << 8 | 1 << 14);
    Core_2_FIDVID_Control core2(0);
    EXPECT_EQ(core2.ReadState(), 1) << "idle at the 200th read";
    EXPECT_EQ(core2.currentFID, 19);
    EXPECT_EQ(core2.targetFID, 15);
}

TEST_F(PStateControlTest, SettersChangeTheirFieldAndRequestTheTransition) {
    std::vector<uint64_t> writes;
    uint64_t control = 0xFFFF'0000'0000'0000;
    Cpu().SetMsrModel(
        0xC0010070, [&] { return control; },
        [&](uint64_t value) {
            control = value;
            writes.push_back(value);
        });
    K10_FIDVID_Control k10;
    EXPECT_EQ(k10.SetFID(-1), 0);
    EXPECT_EQ(k10.SetFID(0x10 + 2 * 256), 1);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], 0xFFFF'0000'0001'0090u) << "bits 16-18 request the change";
    EXPECT_EQ(writes[1], 0xFFFF'0000'0000'0090u);
    writes.clear();
    k10.maxVID = 0x12;
    EXPECT_EQ(k10.SetRatio(8.0f), 1);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1] & 0xFFFF, uint64_t{0x12 << 9}) << "8x is frequency field 0";
    std::vector<uint64_t> perfWrites;
    Cpu().SetMsr(0x198, 0);
    Cpu().SetMsrModel(
        0x199, [] { return uint64_t{0xFF00'0000'0000}; },
        [&](uint64_t value) { perfWrites.push_back(value); });
    Core_2_FIDVID_Control core2(0);
    EXPECT_EQ(core2.SetFID(19), 1);
    ASSERT_EQ(perfWrites.size(), 1u);
    EXPECT_EQ(perfWrites[0], 0xFF00'0000'0000u | 9 << 8 | 1 << 14);
    Nehalem_FIDVID_Control nehalem;
    EXPECT_EQ(nehalem.SetFID(22), 1);
    EXPECT_EQ(perfWrites.back(), 0xFF00'0000'0016u);
}

// A ratio request carries the highest VID the status named; before one is known, or for a
// multiplier no code stands for, nothing is written, rather than an all-ones VID field.
TEST_F(PStateControlTest, RatioRequestsNeedAKnownVIDAndAMultiplierWithACode) {
    std::vector<uint64_t> writes;
    Cpu().SetMsrModel(
        0xC0010070, [] { return uint64_t{0}; }, [&](uint64_t value) { writes.push_back(value); });
    Cpu().SetMsr(0x198, 0);
    Cpu().SetMsrModel(
        0x199, [] { return uint64_t{0}; }, [&](uint64_t value) { writes.push_back(value); });
    K10_FIDVID_Control k10;
    Core_2_FIDVID_Control core2(0);
    const struct {
        const char* name;
        FIDVID_Control* control;
        int maxVID;
        float ratio;
    } rows[] = {
        {"K10 without maximum VID", &k10, -1, 8.0f},
        {"K10 multiplier beyond every code", &k10, 0x12, 3e9f},
        {"K10 multiplier that is no number", &k10, 0x12, std::numeric_limits<float>::quiet_NaN()},
        {"Core 2 without maximum VID", &core2, -1, 9.5f},
        {"Core 2 multiplier beyond every code", &core2, 0x20, 3e9f},
        {"Core 2 negative multiplier", &core2, 0x20, -9.5f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writes.clear();
        row.control->maxVID = row.maxVID;
        EXPECT_EQ(row.control->SetRatio(row.ratio), 0);
        EXPECT_TRUE(writes.empty());
    }
}

TEST_F(PStateControlTest, PrepareClearsTheLockOfThePStateControls) {
    Cpu().SetMsr(0x1A0, uint64_t{1} << 25 | 1);
    Core_2_FIDVID_Control core2(0);
    EXPECT_EQ(core2.Prepare(0), 1);
    MSR_Register miscEnable(0x1A0);
    ASSERT_TRUE(miscEnable.Read());
    EXPECT_EQ(miscEnable.Value(), 1u);
    EXPECT_EQ(core2.Prepare(0), 1) << "nothing to clear";
}

}  // namespace
