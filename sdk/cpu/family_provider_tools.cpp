#include "sdk/cpu/family_provider_tools.h"

#include <cstring>

#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/fidvid_control.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int APERF_MSR = 0xE8;
constexpr int MPERF_MSR = 0xE7;
constexpr int TSC_MSR = 0x10;
constexpr uint32_t PERF_EVENT_SELECT_MSR = 0xC0010000;
constexpr uint32_t PERF_COUNTER_MSR = 0xC0010004;
// Core clocks not halted, counted in the kernel ring, counter enabled.
constexpr uint32_t CYCLES_EVENT = 0x420076;
// The timer moves on every few hundred nanoseconds; this many equal readings say it stopped.
constexpr int STUCK_TIMER_READS = 1000000;

}  // namespace

bool BrandHas(const CCPUThread* thread, const char* text) {
    return std::strstr(thread->specification, text) != nullptr;
}

void SetThreadText(char* field, const char* text) {
    FormatToBuffer(field, CPU_NAME_SIZE, "%s", text);
}

void ReportSetFields(CReportGenerator* report, std::initializer_list<stReportField> fields) {
    for (const stReportField& field : fields) {
        if (field.value != -1) {
            report->WriteLine(field.label, field.tabs, field.format, field.value);
        }
    }
}

void ReportTurboRatios(CReportGenerator* report, float maxNonTurboRatio, float maxTurboRatio) {
    if (maxNonTurboRatio > 0.0f) {
        report->WriteLine("\tMax non-turbo ratio", "\t", "%.2fx", maxNonTurboRatio);
    }
    if (maxTurboRatio > 0.0f) {
        report->WriteLine("\tMax turbo ratio", "\t\t", "%.2fx", maxTurboRatio);
    }
}

float ReadControlRatio(FIDVID_Control* control) {
    if (control == nullptr || !control->ReadState() || control->statusRegister->Value() == 0) {
        return -1.0f;
    }
    return control->GetCurrentRatio();
}

MSR_Register* ReadMeaningfulMSR(CCPUThread* thread, int index) {
    MSR_Register* reg = thread->GetMSR(index);
    return reg != nullptr && reg->Value() != 0 && reg->Value() != ~uint64_t{0} ? reg : nullptr;
}

float PStateRatio(FIDVID_Control* control, int index) {
    int fid = -1;
    int vid = -1;
    int idd = -1;
    return control->GetPState(index, &fid, &vid, &idd) ? control->FIDToRatio(fid) : -1.0f;
}

void ReadPStateRatios(CCPUThread* thread, FIDVID_Control* control, int boostedPStates, int busClock,
                      float* maxNonTurboRatio, float* maxTurboRatio) {
    if (PStateRatio(control, 0) > 0.0f) {
        *maxTurboRatio = PStateRatio(control, 0);
        thread->maxRatio = *maxTurboRatio;
    }
    if (boostedPStates != -1 && boostedPStates < control->pStateCount &&
        PStateRatio(control, boostedPStates) > 0.0f) {
        *maxNonTurboRatio = PStateRatio(control, boostedPStates);
    } else if (PStateRatio(control, 0) > 0.0f) {
        *maxNonTurboRatio = PStateRatio(control, 0);
    }
    if (*maxNonTurboRatio > 0.0f && thread->stockClock == -1) {
        thread->stockClock = static_cast<int>(*maxNonTurboRatio * static_cast<float>(busClock));
    }
}

bool FirstPStatesShareFID(FIDVID_Control* control) {
    int fids[3] = {0, 0, 1};
    for (int index = 0; index < 3; ++index) {
        int vid = -1;
        int idd = -1;
        int fid = -1;
        if (control->GetPState(index, &fid, &vid, &idd)) {
            fids[index] = fid;
        }
    }
    return fids[0] == fids[1] && fids[1] == fids[2];
}

bool ReadMSRCount(CKMDriver* driver, int msr, double* value) {
    uint32_t high = 0;
    uint32_t low = 0;
    if (!driver->ReadMSR(static_cast<uint32_t>(msr), &high, &low)) {
        return false;
    }
    *value = static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
    return true;
}

bool WaitTimerTicks(CTimer* timer, double ticks) {
    const double start = timer->ReadCounter();
    double now = start;
    int unchanged = 0;
    while (start >= 0.0 && now >= 0.0 && now - start < ticks && unchanged < STUCK_TIMER_READS) {
        const double previous = now;
        now = timer->ReadCounter();
        if (now >= 0.0 && now < start) {
            now += timer->wrapPeriod;
        }
        unchanged = now == previous ? unchanged + 1 : 0;
    }
    return start >= 0.0 && now >= 0.0 && unchanged < STUCK_TIMER_READS;
}

float MeasureClockOnAcpiTimer(uint32_t msr) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    auto* acpi = static_cast<CACPITimer*>(ORVIKSDK::GetInstance()->GetACPITimer());
    if (driver == nullptr || acpi == nullptr) {
        return -1.0f;
    }
    const float clock = driver->MeasureClock(acpi->frequency, acpi->ioSpace->GetBaseLow(), msr);
    return clock > 0.0f ? clock : -1.0f;
}

float MeasureCycleCounter(CKMDriver* driver, const std::function<float(uint32_t)>& measure) {
    uint32_t high = 0;
    uint32_t low = 0;
    if (!driver->ReadMSR(PERF_EVENT_SELECT_MSR, &high, &low)) {
        return -1.0f;
    }
    float clock = -1.0f;
    if (driver->WriteMSR(PERF_EVENT_SELECT_MSR, 0, CYCLES_EVENT)) {
        clock = measure(PERF_COUNTER_MSR);
    }
    driver->WriteMSR(PERF_EVENT_SELECT_MSR, high, low);
    return clock > 0.0f ? clock : -1.0f;
}

float MeasurePerfEventClock() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr || ORVIKSDK::GetInstance()->GetACPITimer() == nullptr) {
        return -1.0f;
    }
    return MeasureCycleCounter(driver, MeasureClockOnAcpiTimer);
}

float MeasureAperfClock(double ticks) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    auto* acpi = static_cast<CACPITimer*>(ORVIKSDK::GetInstance()->GetACPITimer());
    if (driver == nullptr || acpi == nullptr) {
        return -1.0f;
    }
    const float tsc = driver->MeasureClock(acpi->frequency, acpi->ioSpace->GetBaseLow(), TSC_MSR);
    const auto read = [driver](int msr, double* value) { return ReadMSRCount(driver, msr, value); };
    double aperf0 = 0.0;
    double mperf0 = 0.0;
    if (!(tsc > 0.0f) || !read(APERF_MSR, &aperf0) || !read(MPERF_MSR, &mperf0)) {
        return -1.0f;
    }
    double aperf1 = 0.0;
    double mperf1 = 0.0;
    if (!WaitTimerTicks(acpi, ticks) || !read(APERF_MSR, &aperf1) || !read(MPERF_MSR, &mperf1) ||
        !(mperf1 - mperf0 > 0.0)) {
        return -1.0f;
    }
    return static_cast<float>((aperf1 - aperf0) * tsc / (mperf1 - mperf0));
}
