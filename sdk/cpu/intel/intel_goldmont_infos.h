#pragma once

#include <cstdint>

#include "sdk/cpu/intel/intel_silvermont_infos.h"

// Goldmont and Goldmont Plus Atom-line processors (Apollo Lake, Denverton, Gemini Lake):
// display models 92, 95 and 122 of family 6. Silvermont's registers, with the big cores' RAPL
// units and a graphics energy counter.
class Intel_Goldmont_Infos : public Intel_Silvermont_Infos {
public:
    Intel_Goldmont_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // Package, cores and graphics from the energy counters; the graphics power.
    float UpdatePower(CCPUThread* thread) override;
    // The fixed counters over 5 ms of the performance-counter timer.
    float MeasureEffectiveClock(CCPUThread* thread) override;
    // APERF over MPERF times the time-stamp counter's rate, over the P-state ratio read on both
    // sides of 500 ACPI-timer ticks; -1.0 without the timer, the driver or the control, and
    // when the ratio moved or is 0.
    float GetBusClock(CCPUThread* thread) override;

private:
    void ReadPackage(CCPUThread* thread);
    void ReadClocks(CCPUThread* thread);
    void ReadPowerUnits(CCPUThread* thread);
    void ReadPowerInformation(CCPUThread* thread);
    float UpdateFixedUnitGraphicsPower(CCPUThread* thread);

    int64_t powerDivisor = 8;
};
