#include "sdk/cpu/perf_status_fidvid_control.h"

#include "platform/kernel/clock.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int PERF_STATUS_MSR = 0x198;
constexpr int PERF_CONTROL_MSR = 0x199;
constexpr int MISC_ENABLE_MSR = 0x1A0;
constexpr int MISC_ENABLE_LOCK_BIT = 25;
constexpr int BUSY_READS = 200;
constexpr DWORD SETTLE_MS = 10;
constexpr int NETBURST_LOWEST_FID = 14;
constexpr int NETBURST_LOWEST_VID = 26;
constexpr int MOBILE_LOWEST_FID = 6;
// Half steps of a five-bit multiplier field.
constexpr int CORE_2_HIGHEST_CODE = 63;

// The single-precision constants of the voltage formulas, widened as the formulas take them.
constexpr double WIDE_0_001 = 0.001f;
constexpr double WIDE_1_6125 = 1.6125f;
constexpr double WIDE_0_00625 = 0.00625f;

float Code(int fid) {
    return fid == -1 ? -1.0f : static_cast<float>(fid);
}

float HalfCode(int fid) {
    return fid == -1 ? -1.0f : static_cast<float>(fid) * 0.5f;
}

float SixteenMillivoltSteps(int vid) {
    return vid == -1 ? -1.0f : static_cast<float>((16.0 * vid + 700.0) * WIDE_0_001);
}

float CoreVoltage(int vid, double base) {
    return vid == -1 ? -1.0f : static_cast<float>((12.5 * vid + base) * WIDE_0_001);
}

// Each request's write is followed by the time the transition needs.
int WriteAndSettle(MSR_Register* control, uint64_t value) {
    const int written = control->Write(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value));
    Sleep(SETTLE_MS);
    return written;
}

// The control register with one field changed, written back; 0 when it does not read.
int WriteField(MSR_Register* control, int shift, int width, int code) {
    if (code == -1 || !control->Read()) {
        return 0;
    }
    return WriteAndSettle(control, MSRWithBits(control->Value(), shift, width, static_cast<uint64_t>(code)));
}

void UsePerfRegisters(FIDVID_Control* control) {
    control->statusRegister = new MSR_Register(PERF_STATUS_MSR);
    control->controlRegister = new MSR_Register(PERF_CONTROL_MSR);
}

// Netburst and the mobile Pentium M: current FID 8-15 and VID 0-7, maximum FID 40-47 and
// VID 32-39.
int ReadNetburstStatus(FIDVID_Control* control) {
    if (!control->statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = control->statusRegister->Value();
    control->currentFID = MSRBits(status, 8, 15);
    control->currentVID = MSRBits(status, 0, 7);
    control->maxFID = MSRBits(status, 40, 47);
    control->maxVID = MSRBits(status, 32, 39);
    return 1;
}

}  // namespace

Netburst_FIDVID_Control::Netburst_FIDVID_Control() {
    UsePerfRegisters(this);
}

float Netburst_FIDVID_Control::FIDToRatio(int fid) {
    return Code(fid);
}

float Netburst_FIDVID_Control::VIDToVoltage(int vid) {
    return SixteenMillivoltSteps(vid);
}

int Netburst_FIDVID_Control::ReadState() {
    if (!ReadNetburstStatus(this)) {
        return 0;
    }
    minFID = NETBURST_LOWEST_FID;
    minVID = NETBURST_LOWEST_VID;
    return 1;
}

int Netburst_FIDVID_Control::SetVID(int vid) {
    return WriteField(controlRegister, 0, 8, vid);
}

int Netburst_FIDVID_Control::SetFID(int fid) {
    return WriteField(controlRegister, 8, 8, fid);
}

int Mobile_FIDVID_Control::ReadState() {
    if (!ReadNetburstStatus(this)) {
        return 0;
    }
    minFID = MOBILE_LOWEST_FID;
    return 1;
}

Core_FIDVID_Control::Core_FIDVID_Control() {
    UsePerfRegisters(this);
}

float Core_FIDVID_Control::FIDToRatio(int fid) {
    return Code(fid);
}

float Core_FIDVID_Control::VIDToVoltage(int vid) {
    return CoreVoltage(vid, 712.5);
}

int Core_FIDVID_Control::ReadState() {
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = statusRegister->Value();
    currentFID = MSRBits(status, 8, 12);
    minFID = MSRBits(status, 24, 28);
    maxFID = MSRBits(status, 40, 44);
    currentVID = MSRBits(status, 0, 5);
    maxVID = MSRBits(status, 32, 37);
    return 1;
}

int Core_FIDVID_Control::SetVID(int vid) {
    return WriteField(controlRegister, 0, 6, vid);
}

int Core_FIDVID_Control::SetFID(int fid) {
    return WriteField(controlRegister, 8, 5, fid);
}

Core_2_FIDVID_Control::Core_2_FIDVID_Control(int mobileVIDOffset) : mobileVIDOffset(mobileVIDOffset) {
    UsePerfRegisters(this);
}

float Core_2_FIDVID_Control::FIDToRatio(int fid) {
    return HalfCode(fid);
}

float Core_2_FIDVID_Control::VIDToVoltage(int vid) {
    return CoreVoltage(vid, mobileVIDOffset != 0 ? 712.5 : 825.0);
}

int Core_2_FIDVID_Control::ReadIdleStatus() {
    for (int read = 0; read < BUSY_READS; ++read) {
        if (!statusRegister->Read()) {
            return 0;
        }
        if (MSRBits(statusRegister->Value(), 12, 13) == 0) {
            return 1;
        }
    }
    return 0;
}

int Core_2_FIDVID_Control::ReadState() {
    if (!ReadIdleStatus()) {
        return 0;
    }
    const uint64_t status = statusRegister->Value();
    currentFID = 2 * MSRBits(status, 8, 12) + MSRBits(status, 14, 14);
    minFID = 2 * MSRBits(status, 24, 28) + MSRBits(status, 30, 30);
    maxFID = 2 * MSRBits(status, 40, 44) + MSRBits(status, 46, 46);
    currentVID = MSRBits(status, 0, 5);
    maxVID = MSRBits(status, 32, 37);
    if (controlRegister->Read()) {
        const uint64_t control = controlRegister->Value();
        targetFID = 2 * MSRBits(control, 8, 12) + MSRBits(control, 14, 14);
    }
    return 1;
}

// Clears the lock of the P-state controls when it is set.
int Core_2_FIDVID_Control::Prepare(int) {
    MSR_Register miscEnable(MISC_ENABLE_MSR);
    if (miscEnable.Read() && MSRBits(miscEnable.Value(), MISC_ENABLE_LOCK_BIT, MISC_ENABLE_LOCK_BIT) != 0) {
        const uint64_t value = MSRWithBits(miscEnable.Value(), MISC_ENABLE_LOCK_BIT, 1, 0);
        WriteAndSettle(&miscEnable, value);
    }
    return 1;
}

int Core_2_FIDVID_Control::SetFID(int fid) {
    if (!ReadIdleStatus() || fid == -1 || !controlRegister->Read()) {
        return 0;
    }
    uint64_t value = MSRWithBits(controlRegister->Value(), 8, 5, static_cast<uint64_t>(fid / 2));
    value = MSRWithBits(value, 14, 1, static_cast<uint64_t>(fid & 1));
    return WriteAndSettle(controlRegister, value);
}

int Core_2_FIDVID_Control::SetVID(int vid) {
    if (!ReadIdleStatus()) {
        return 0;
    }
    return WriteField(controlRegister, 0, 6, vid);
}

// The request carries the highest VID the status named; without one, or for a multiplier the
// five-bit field and its half bit cannot hold, it is not made.
int Core_2_FIDVID_Control::SetRatio(float ratio) {
    const int code = TruncateToInt(ratio * 2.0f);
    if (maxVID == -1 || code < 0 || code > CORE_2_HIGHEST_CODE || !ReadIdleStatus() ||
        !controlRegister->Read()) {
        return 0;
    }
    uint64_t value = MSRWithBits(controlRegister->Value(), 0, 6, static_cast<uint64_t>(maxVID));
    value = MSRWithBits(value, 8, 5, static_cast<uint64_t>(code / 2));
    value = MSRWithBits(value, 14, 1, static_cast<uint64_t>(code & 1));
    return WriteAndSettle(controlRegister, value);
}

Nehalem_FIDVID_Control::Nehalem_FIDVID_Control() {
    UsePerfRegisters(this);
}

float Nehalem_FIDVID_Control::FIDToRatio(int fid) {
    return Code(fid);
}

float Nehalem_FIDVID_Control::VIDToVoltage(int vid) {
    return vid == -1 ? -1.0f : static_cast<float>(WIDE_1_6125 - WIDE_0_00625 * vid);
}

int Nehalem_FIDVID_Control::ReadState() {
    if (!statusRegister->Read()) {
        return 0;
    }
    currentFID = MSRBits(statusRegister->Value(), 0, 15);
    return 1;
}

int Nehalem_FIDVID_Control::SetFID(int fid) {
    return WriteField(controlRegister, 0, 16, fid);
}

Sandy_Bridge_FIDVID_Control::Sandy_Bridge_FIDVID_Control() {
    UsePerfRegisters(this);
}

float Sandy_Bridge_FIDVID_Control::FIDToRatio(int fid) {
    return Code(fid);
}

float Sandy_Bridge_FIDVID_Control::VIDToVoltage(int vid) {
    return vid == -1 ? -1.0f : static_cast<float>(vid / 8192.0);
}

int Sandy_Bridge_FIDVID_Control::ReadState() {
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = statusRegister->Value();
    currentFID = MSRBits(status, 8, 15);
    currentVID = MSRBits(status, 32, 47);
    return 1;
}

Silvermont_FIDVID_Control::Silvermont_FIDVID_Control() {
    UsePerfRegisters(this);
}

float Silvermont_FIDVID_Control::FIDToRatio(int fid) {
    return Code(fid);
}

float Silvermont_FIDVID_Control::VIDToVoltage(int vid) {
    return vid == -1 ? -1.0f : static_cast<float>(vid / 100.0);
}

int Silvermont_FIDVID_Control::ReadState() {
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = statusRegister->Value();
    currentFID = MSRBits(status, 8, 13);
    currentVID = MSRBits(status, 0, 7);
    return 1;
}

CNA_FIDVID_Control::CNA_FIDVID_Control() {
    UsePerfRegisters(this);
}

float CNA_FIDVID_Control::FIDToRatio(int fid) {
    return HalfCode(fid);
}

int CNA_FIDVID_Control::ReadState() {
    if (!statusRegister->Read()) {
        return 0;
    }
    const uint64_t status = statusRegister->Value();
    currentFID = MSRBits(status, 8, 12);
    minFID = MSRBits(status, 24, 28);
    maxFID = MSRBits(status, 40, 44);
    return 1;
}
