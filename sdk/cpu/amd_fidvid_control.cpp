#include "sdk/cpu/amd_fidvid_control.h"

#include <cmath>
#include <iterator>

#include "platform/kernel/clock.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int K7_STATUS_MSR = 0xC0010042;
constexpr int K7_CONTROL_MSR = 0xC0010041;
constexpr int COFVID_STATUS_MSR = 0xC0010071;
constexpr int COFVID_CONTROL_MSR = 0xC0010070;
constexpr int PSTATE_STATUS_MSR = 0xC0010063;
constexpr int PSTATE_FIRST_MSR = 0xC0010064;
constexpr int K17_STATUS_MSR = 0xC0010293;
constexpr int BUSY_READS = 200;
constexpr DWORD TRANSITION_SLEEP_MS = 10;
constexpr int K8_HIGHEST_FID = 42;
constexpr int K8_PENDING_BIT = 31;
constexpr int K8_TRANSITION_BIT = 16;
constexpr int AMD_VID_CODES = 124;
constexpr int PSTATE_ENABLE_BIT = 63;
constexpr int DIVISOR_SHIFT = 8;

constexpr float K7_RATIOS[] = {11, 11.5, 12, 12.5, 5,  5.5,  6,  6.5, 7,  7.5, 8,  8.5,  9,  9.5, 10, 10.5,
                               3,  19,   4,  20,   13, 13.5, 14, 21,  15, 22,  16, 16.5, 17, 18,  23, 24};
constexpr float K12_DIVISORS[] = {1, 1.5, 2, 3, 4, 6, 8, 12, 16};
constexpr float IDD_DIVISORS[] = {1, 10, 100, 1000};

// The single-precision constants of the voltage formulas, widened as the formulas take them.
constexpr double WIDE_1_55 = 1.55f;
constexpr double WIDE_0_0125 = 0.0125f;
constexpr double WIDE_0_00625 = 0.00625f;

uint64_t Value(const MSR_Register* reg) {
    return reg->Value();
}

int ZeroAsUnknown(int code) {
    return code == 0 ? -1 : code;
}

int Frequency(int fid) {
    return fid & 0xFF;
}

int Divisor(int fid) {
    return (fid >> DIVISOR_SHIFT) & 0xFF;
}

float PowerOfTwo(int fid) {
    return std::ldexp(1.0f, Divisor(fid) % 32);
}

// The ratio of a COFVID frequency id and divisor id: (FID + 16) / 2 / 2^DID.
float COFVIDRatio(int fid) {
    if (fid == -1) {
        return -1.0f;
    }
    return static_cast<float>(Frequency(fid) + 16) * 0.5f / PowerOfTwo(fid);
}

float BoundedVoltage(int vid, double step) {
    if (vid == -1) {
        return -1.0f;
    }
    return vid < AMD_VID_CODES ? static_cast<float>(WIDE_1_55 - step * vid) : 0.0f;
}

// Each request's write is followed by the settling time the transition needs.
int WriteAndSettle(MSR_Register* reg, uint64_t value) {
    const int written = reg->Write(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value));
    Sleep(TRANSITION_SLEEP_MS);
    return written;
}

// Family 0Fh: 0 when a read fails or a transition stays pending for every read.
int ReadIdle(MSR_Register* status) {
    for (int read = 0; read < BUSY_READS; ++read) {
        if (!status->Read()) {
            return 0;
        }
        if (MSRBits(Value(status), K8_PENDING_BIT, K8_PENDING_BIT) == 0) {
            return 1;
        }
    }
    return 0;
}

// Family 0Fh: the field with its transition bit, between two waits for an idle status.
int K8Transition(FIDVID_Control* control, int code, int shift) {
    if (!ReadIdle(control->statusRegister) || code == -1 || !control->controlRegister->Read()) {
        return 0;
    }
    uint64_t value = MSRWithBits(Value(control->controlRegister), shift, 6, static_cast<uint64_t>(code));
    value |= uint64_t{1} << K8_TRANSITION_BIT;
    const int written = WriteAndSettle(control->controlRegister, value);
    return ReadIdle(control->statusRegister) ? written : 0;
}

// The FID code of one P-state register value.
using PackFID = int (*)(uint64_t);

int PackLowSix(uint64_t value) {
    return MSRBits(value, 0, 5) + 256 * MSRBits(value, 6, 8);
}

int PackK12(uint64_t value) {
    return MSRBits(value, 4, 8) + 256 * MSRBits(value, 0, 3);
}

int PackK14(uint64_t value) {
    return MSRBits(value, 0, 3) + 256 * MSRBits(value, 4, 8);
}

int Idd(uint64_t value) {
    const float amperes = static_cast<float>(MSRBits(value, 32, 39)) / IDD_DIVISORS[MSRBits(value, 40, 41)];
    return static_cast<int>(std::floor(amperes + 0.5f));
}

// The table of the enabled P-state registers, each at its register's position, once; a
// register that did not read has no P-state. The count runs to the last enabled register so
// that a disabled one between two enabled ones hides none of them. Returns the FID of the
// lowest multiplier, -1 when the table already stood or has no entry.
int BuildTable(FIDVID_Control* control, const CPStateRegisters& registers, PackFID pack, int pllFrequency) {
    if (control->pStates != nullptr) {
        return -1;
    }
    control->pStates = new stPStateEntry[registers.count];
    int lowest = -1;
    for (int index = 0; index < registers.count; ++index) {
        const uint64_t value = Value(registers.registers[index]);
        if (!registers.read[index] || MSRBits(value, PSTATE_ENABLE_BIT, PSTATE_ENABLE_BIT) == 0) {
            continue;
        }
        stPStateEntry& entry = control->pStates[index];
        entry.fid = pack(value);
        if (lowest == -1 || control->FIDToRatio(entry.fid) < control->FIDToRatio(lowest)) {
            lowest = entry.fid;
        }
        entry.vid = MSRBits(value, 9, 15);
        entry.idd = Idd(value);
        if (pllFrequency > 0) {
            const float divisor = static_cast<float>(MSRBits(value, 0, 3)) * 0.25f +
                                  static_cast<float>(MSRBits(value, 4, 8)) + 1.0f;
            entry.frequency = static_cast<int>(static_cast<float>(pllFrequency) / divisor);
        }
        control->pStateCount = index + 1;
    }
    control->SortPStates();
    return lowest;
}

// The fields the families from 10h on share in the status register.
void DecodeVIDs(FIDVID_Control* control, uint64_t status, int* northbridgeVID) {
    control->currentVID = MSRBits(status, 9, 15);
    *northbridgeVID = MSRBits(status, 25, 31);
    control->minVID = ZeroAsUnknown(MSRBits(status, 42, 48));
    control->maxVID = ZeroAsUnknown(MSRBits(status, 35, 41));
}

// Families 12h, 15h and 16h: the table, then the status. A status that does not read is a
// failed read, though the table may stand.
int ReadTableThenStatus(FIDVID_Control* control, CPStateRegisters& registers, PackFID pack,
                        int* northbridgeVID) {
    registers.ReadAll();
    const int lowest = BuildTable(control, registers, pack, 0);
    if (lowest != -1) {
        control->minFID = lowest;
    }
    if (!control->statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = Value(control->statusRegister);
    DecodeVIDs(control, status, northbridgeVID);
    control->currentFID = pack(status);
    return 1;
}

}  // namespace

CPStateRegisters::CPStateRegisters(int count, bool withStatus)
    : count(count), status(withStatus ? new MSR_Register(PSTATE_STATUS_MSR) : nullptr) {
    for (int index = 0; index < count; ++index) {
        registers[index] = new MSR_Register(PSTATE_FIRST_MSR + index);
    }
}

CPStateRegisters::~CPStateRegisters() {
    for (MSR_Register* reg : registers) {
        delete reg;
    }
    delete status;
}

// The status is read only so that it joins the register traffic the family expects.
void CPStateRegisters::ReadAll() {
    for (int index = 0; index < count; ++index) {
        read[index] = registers[index]->Read();
    }
    if (status != nullptr) {
        status->Read();
    }
}

void CPStateRegisters::Report(CReportGenerator* report) const {
    for (int index = 0; index < count; ++index) {
        report->WriteLineF("\tPStateReg", "\t\t", "0x%08X-0x%08X", registers[index]->high,
                           registers[index]->low);
    }
}

K7_FIDVID_Control::K7_FIDVID_Control() {
    statusRegister = new MSR_Register(K7_STATUS_MSR);
    controlRegister = new MSR_Register(K7_CONTROL_MSR);
}

float K7_FIDVID_Control::FIDToRatio(int fid) {
    return fid >= 0 && fid < static_cast<int>(std::size(K7_RATIOS)) ? K7_RATIOS[fid] : -1.0f;
}

float K7_FIDVID_Control::VIDToVoltage(int vid) {
    if (vid >= 0 && vid <= 14) {
        return static_cast<float>(2.0 - 0.05 * vid);
    }
    if (vid >= 16 && vid <= 30) {
        return static_cast<float>(1.275 - 0.025 * (vid - 16));
    }
    return -1.0f;
}

int K7_FIDVID_Control::ReadState() {
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = Value(statusRegister);
    currentFID = MSRBits(status, 0, 4);
    startFID = MSRBits(status, 8, 12);
    maxFID = MSRBits(status, 16, 20);
    currentVID = MSRBits(status, 32, 36);
    startVID = MSRBits(status, 40, 44);
    maxVID = MSRBits(status, 48, 52);
    return 1;
}

// The VID goes beside the FID, as the status register holds them; neither setter starts a
// transition.
int K7_FIDVID_Control::SetVID(int vid) {
    if (vid == -1 || !controlRegister->Read()) {
        return 0;
    }
    return WriteAndSettle(controlRegister,
                          MSRWithBits(Value(controlRegister), 8, 5, static_cast<uint64_t>(vid)));
}

int K7_FIDVID_Control::SetFID(int fid) {
    if (fid == -1 || !controlRegister->Read()) {
        return 0;
    }
    return WriteAndSettle(controlRegister,
                          MSRWithBits(Value(controlRegister), 0, 5, static_cast<uint64_t>(fid)));
}

K8_FIDVID_Control::K8_FIDVID_Control() {
    statusRegister = new MSR_Register(K7_STATUS_MSR);
    controlRegister = new MSR_Register(K7_CONTROL_MSR);
}

float K8_FIDVID_Control::FIDToRatio(int fid) {
    return fid >= 0 && fid <= K8_HIGHEST_FID ? 4.0f + 0.5f * static_cast<float>(fid) : -1.0f;
}

float K8_FIDVID_Control::VIDToVoltage(int vid) {
    return vid >= 0 && vid <= 30 ? static_cast<float>(WIDE_1_55 - 0.025 * vid) : -1.0f;
}

int K8_FIDVID_Control::ReadState() {
    if (!ReadIdle(statusRegister)) {
        return 0;
    }
    const uint64_t status = Value(statusRegister);
    currentFID = MSRBits(status, 0, 5);
    startFID = MSRBits(status, 8, 13);
    maxFID = MSRBits(status, 16, 21);
    currentVID = MSRBits(status, 32, 36);
    startVID = MSRBits(status, 40, 44);
    maxVID = ZeroAsUnknown(MSRBits(status, 48, 52));
    minVID = ZeroAsUnknown(MSRBits(status, 56, 60));
    return 1;
}

int K8_FIDVID_Control::SetVID(int vid) {
    return K8Transition(this, vid, 8);
}

int K8_FIDVID_Control::SetFID(int fid) {
    return K8Transition(this, fid, 0);
}

float K8_AM2_FIDVID_Control::VIDToVoltage(int vid) {
    if (vid >= 0 && vid <= 31) {
        return static_cast<float>(WIDE_1_55 - 0.025 * vid);
    }
    if (vid >= 32 && vid <= 63) {
        return static_cast<float>(0.7625 - WIDE_0_0125 * (vid - 32));
    }
    return -1.0f;
}

int K8_AM2_FIDVID_Control::ReadState() {
    if (!ReadIdle(statusRegister)) {
        return 0;
    }
    const uint64_t status = Value(statusRegister);
    currentFID = MSRBits(status, 0, 5);
    startFID = MSRBits(status, 8, 13);
    maxFID = MSRBits(status, 16, 21);
    currentVID = MSRBits(status, 32, 37);
    startVID = MSRBits(status, 40, 45);
    maxVID = MSRBits(status, 48, 53);
    return 1;
}

K10_FIDVID_Control::K10_FIDVID_Control() {
    statusRegister = new MSR_Register(COFVID_STATUS_MSR);
    controlRegister = new MSR_Register(COFVID_CONTROL_MSR);
}

float K10_FIDVID_Control::FIDToRatio(int fid) {
    return COFVIDRatio(fid);
}

float K10_FIDVID_Control::VIDToVoltage(int vid) {
    return BoundedVoltage(vid, WIDE_0_0125);
}

int K10_FIDVID_Control::ReadState() {
    pStateRegisters.ReadAll();
    const int lowest = BuildTable(this, pStateRegisters, PackLowSix, 0);
    if (lowest != -1) {
        minFID = lowest;
    }
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = Value(statusRegister);
    DecodeVIDs(this, status, &northbridgeVID);
    currentFID = PackLowSix(status);
    northbridgeDivisor = MSRBits(status, 22, 22) * 256;
    maxFID = RatioToFID(MSRBits(status, 49, 54));
    return 1;
}

int K10_FIDVID_Control::RatioToFID(int frequency) {
    if (frequency <= 0) {
        return -1;
    }
    int fid = frequency - fidOffset;
    if (fid >= 64) {
        return -1;
    }
    int divisor = 0;
    while (fid < 0) {
        ++divisor;
        fid = (frequency << divisor) - fidOffset;
    }
    return fid + 256 * divisor;
}

// The request is taken when the P-state field says so, and cleared again after it settled.
int K10_FIDVID_Control::WriteWithTransition(uint64_t value) {
    WriteAndSettle(controlRegister, MSRWithBits(value, 16, 3, 1));
    return WriteAndSettle(controlRegister, MSRWithBits(value, 16, 3, 0));
}

int K10_FIDVID_Control::SetFID(int fid) {
    if (fid == -1 || !controlRegister->Read()) {
        return 0;
    }
    uint64_t value = MSRWithBits(Value(controlRegister), 6, 3, static_cast<uint64_t>(MSRBits(fid, 8, 10)));
    value = MSRWithBits(value, 0, 6, static_cast<uint64_t>(MSRBits(fid, 0, 5)));
    return WriteWithTransition(value);
}

int K10_FIDVID_Control::SetVID(int vid) {
    if (vid == -1 || !controlRegister->Read()) {
        return 0;
    }
    const uint64_t value = MSRWithBits(Value(controlRegister), 9, 7, static_cast<uint64_t>(vid));
    return WriteWithTransition(value);
}

// The request carries the highest VID the status named; without one it is not made.
int K10_FIDVID_Control::SetRatio(float ratio) {
    const int fid = RatioToFID(TruncateToInt(ratio * 2.0f));
    if (fid == -1 || maxVID == -1 || !controlRegister->Read()) {
        return 0;
    }
    uint64_t value = MSRWithBits(Value(controlRegister), 9, 7, static_cast<uint64_t>(maxVID));
    value = MSRWithBits(value, 6, 3, static_cast<uint64_t>(MSRBits(fid, 8, 10)));
    value = MSRWithBits(value, 0, 6, static_cast<uint64_t>(MSRBits(fid, 0, 5)));
    return WriteWithTransition(value);
}

K11_FIDVID_Control::K11_FIDVID_Control() {
    fidOffset = 8;
}

float K11_FIDVID_Control::FIDToRatio(int fid) {
    if (fid == -1) {
        return -1.0f;
    }
    return static_cast<float>(Frequency(fid) + 8) * 0.5f / PowerOfTwo(fid);
}

K12_FIDVID_Control::K12_FIDVID_Control() {
    statusRegister = new MSR_Register(COFVID_STATUS_MSR);
    controlRegister = new MSR_Register(COFVID_CONTROL_MSR);
}

float K12_FIDVID_Control::FIDToRatio(int fid) {
    if (fid == -1) {
        return -1.0f;
    }
    const int divisor = Divisor(fid);
    const float by = divisor < static_cast<int>(std::size(K12_DIVISORS)) ? K12_DIVISORS[divisor] : 1.0f;
    return static_cast<float>(Frequency(fid) + 16) / by;
}

float K12_FIDVID_Control::VIDToVoltage(int vid) {
    return BoundedVoltage(vid, WIDE_0_0125);
}

int K12_FIDVID_Control::ReadState() {
    return ReadTableThenStatus(this, pStateRegisters, PackK12, &northbridgeVID);
}

K14_FIDVID_Control::K14_FIDVID_Control() {
    statusRegister = new MSR_Register(COFVID_STATUS_MSR);
    controlRegister = new MSR_Register(COFVID_CONTROL_MSR);
}

float K14_FIDVID_Control::FIDToRatio(int fid) {
    if (fid == -1) {
        return -1.0f;
    }
    return static_cast<float>(pllFrequency) / 100.0f /
           (static_cast<float>(Frequency(fid)) * 0.25f + static_cast<float>(Divisor(fid)) + 1.0f);
}

float K14_FIDVID_Control::VIDToVoltage(int vid) {
    return BoundedVoltage(vid, WIDE_0_0125);
}

void K14_FIDVID_Control::ReportDetails(CReportGenerator* report) {
    report->WriteLineF("\tMax PLL Frequency", "\t", "%d", pllFrequency);
}

// The status first: the table's frequencies need the PLL it names.
int K14_FIDVID_Control::ReadState() {
    const bool statusRead = statusRegister->Read();
    if (statusRead) {
        const uint64_t status = Value(statusRegister);
        DecodeVIDs(this, status, &northbridgeVID);
        currentFID = PackK14(status);
        const int pll = MSRBits(status, 49, 54);
        if (pll != 0) {
            pllFrequency = (pll + 16) * 100;
        }
    }
    pStateRegisters.ReadAll();
    const int lowest = BuildTable(this, pStateRegisters, PackK14, pllFrequency);
    if (lowest != -1) {
        minFID = lowest;
    }
    return statusRead ? 1 : 0;
}

K15_FIDVID_Control::K15_FIDVID_Control(int fineVIDSteps) : fineVIDSteps(fineVIDSteps) {
    statusRegister = new MSR_Register(COFVID_STATUS_MSR);
    controlRegister = new MSR_Register(COFVID_CONTROL_MSR);
}

float K15_FIDVID_Control::FIDToRatio(int fid) {
    return COFVIDRatio(fid);
}

float K15_FIDVID_Control::VIDToVoltage(int vid) {
    return BoundedVoltage(vid, fineVIDSteps == 1 ? WIDE_0_00625 : WIDE_0_0125);
}

void K15_FIDVID_Control::ReportDetails(CReportGenerator* report) {
    pStateRegisters.Report(report);
}

int K15_FIDVID_Control::ReadState() {
    return ReadTableThenStatus(this, pStateRegisters, PackLowSix, &northbridgeVID);
}

float K16_FIDVID_Control::FIDToRatio(int fid) {
    if (fid == -1) {
        return -1.0f;
    }
    return static_cast<float>(Frequency(fid) + 16) / PowerOfTwo(fid);
}

K17_FIDVID_Control::K17_FIDVID_Control() {
    statusRegister = new MSR_Register(K17_STATUS_MSR);
}

// A divisor of 0 (a disabled register, or a guest that reads every register as 0) has no
// multiplier.
float K17_FIDVID_Control::FIDToRatio(int fid) {
    if (fid == -1 || Divisor(fid) == 0) {
        return -1.0f;
    }
    return static_cast<float>(Frequency(fid)) * 2.0f / static_cast<float>(Divisor(fid));
}

float K17_FIDVID_Control::VIDToVoltage(int vid) {
    return vid == -1 ? -1.0f : static_cast<float>(WIDE_1_55 - WIDE_0_00625 * vid);
}

void K17_FIDVID_Control::ReportDetails(CReportGenerator* report) {
    pStateRegisters.Report(report);
}

int K17_FIDVID_Control::ReadState() {
    pStateRegisters.ReadAll();
    if (pStates == nullptr) {
        pStates = new stPStateEntry[pStateRegisters.count];
        for (int index = 0; index < pStateRegisters.count; ++index) {
            const uint64_t value = Value(pStateRegisters.registers[index]);
            if (!pStateRegisters.read[index] || MSRBits(value, PSTATE_ENABLE_BIT, PSTATE_ENABLE_BIT) == 0) {
                continue;
            }
            pStates[index].fid = MSRBits(value, 0, 7) + 256 * MSRBits(value, 8, 13);
            pStates[index].vid = MSRBits(value, 14, 21);
            pStateCount = index + 1;
        }
    }
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = Value(statusRegister);
    currentFID = MSRBits(status, 0, 7) + 256 * MSRBits(status, 8, 13);
    currentVID = MSRBits(status, 14, 21);
    return 1;
}
