#pragma once

#include <functional>
#include <initializer_list>

#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

class CCPUThread;
class CReportGenerator;

// A case-sensitive test of the thread's brand string.
bool BrandHas(const CCPUThread* thread, const char* text);
// Into one of the thread's name, codename or stepping-text fields.
void SetThreadText(char* field, const char* text);

// A sensor with its class index, role and name, in the SDK's sensor list.
template <class Sensor>
Sensor* NewRegisteredSensor(int index, int role, const char* name) {
    auto* sensor = new Sensor(index);
    sensor->id |= role << SENSOR_ROLE_SHIFT;
    FormatToBuffer(sensor->name, sizeof(sensor->name), "%s", name);
    ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
    return sensor;
}

// A report line of one whole-number field, written only when the field is not -1.
struct stReportField {
    const char* label;
    const char* tabs;
    const char* format;
    int value;
};

void ReportSetFields(CReportGenerator* report, std::initializer_list<stReportField> fields);
// The two ratio lines, each only when above 0.
void ReportTurboRatios(CReportGenerator* report, float maxNonTurboRatio, float maxTurboRatio);

class CKMDriver;
class CTimer;
class FIDVID_Control;
class MSR_Register;

// The running ratio; -1.0 without a control, when its state does not read or when its status
// reads 0, as emulators answer for a register they lack.
float ReadControlRatio(FIDVID_Control* control);
// The register when it reads other than all zeros or all ones, which emulators answer for a
// register they lack; null otherwise.
MSR_Register* ReadMeaningfulMSR(CCPUThread* thread, int index);
// The ratio of the control's P-state; -1.0 when it has none there.
float PStateRatio(FIDVID_Control* control, int index);
// The turbo ratio from P-state 0 into the thread's maximum ratio, the non-turbo ratio from the
// first P-state past the boosted ones (P-state 0 without one), and the stock clock, when the
// thread has none, as the non-turbo ratio at that bus clock.
void ReadPStateRatios(CCPUThread* thread, FIDVID_Control* control, int boostedPStates, int busClock,
                      float* maxNonTurboRatio, float* maxTurboRatio);
// True when the first three P-states read and share one FID: then no P-state is boosted.
bool FirstPStatesShareFID(FIDVID_Control* control);

// A 64-bit counter register as high x 2^32 + low; false when it does not read.
bool ReadMSRCount(CKMDriver* driver, int msr, double* value);

// Reads the timer until it has gone that many ticks on, a reading below the start counted
// past the timer's wrap; false when the timer does not read or stops moving.
bool WaitTimerTicks(CTimer* timer, double ticks);

// MHz of the counter register over the driver's ACPI-timer measure; -1.0 without the driver
// or the timer, or for a rate not above 0.
float MeasureClockOnAcpiTimer(uint32_t msr);

// The measure of performance counter 0 (its register given to it) while the counter counts
// the core's unhalted cycles; the counter's event select is saved and restored around it.
// -1.0 when the select does not read or the measure gives no rate above 0.
float MeasureCycleCounter(CKMDriver* driver, const std::function<float(uint32_t)>& measure);

// MHz of the core's unhalted cycles, counted by performance counter 0 over the driver's
// ACPI-timer measure; -1.0 without the driver or the timer, and as the counter's measure.
float MeasurePerfEventClock();

// MHz from the steps of APERF and MPERF across a busy wait of that many ACPI-timer ticks,
// against the driver's measure of the time-stamp counter; -1.0 without the driver or the
// timer, or when a counter does not read or MPERF does not advance.
float MeasureAperfClock(double ticks);
