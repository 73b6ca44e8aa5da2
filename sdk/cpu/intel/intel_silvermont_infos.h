#pragma once

#include "sdk/cpu/intel/intel_msr_infos.h"

// Silvermont and Airmont Atom-line processors (Bay Trail, Avoton, Cherry Trail, Braswell):
// display models 55, 74, 76 and 77 of family 6.
class Intel_Silvermont_Infos : public Intel_MSR_Infos {
public:
    Intel_Silvermont_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // Package and cores from the energy counters; the cores' power.
    float UpdatePower(CCPUThread* thread) override;
    // The fixed counters over 25000 ticks of the performance-counter timer.
    float MeasureEffectiveClock(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

protected:
    explicit Intel_Silvermont_Infos(int classCode);

    // MSR 0x66C: the eight ratio limits, the first also the maximum turbo ratio; none from a
    // register of all zeros or all ones.
    void ReadTurboRatioLimits(CCPUThread* thread);
    // MSR 0x17: the platform id and the mobile flag; MSR 0xCE: the engineering-sample flag and
    // the base ratio; then the P-state control's state.
    void ReadPlatform(CCPUThread* thread);
    // The snapped bus clock times the base ratio, or the control's highest ratio without one.
    void ReadStockClockOrMaxRatio(CCPUThread* thread);
    // Made, with the role, when the status register reads with its valid bit; the reference
    // is MSR 0x1A2's TjMax, or the fallback.
    static void CreateThermalSensor(CCPUThread* thread, CSensor** slot, int index, int msr, const char* name,
                                    int role, float fallback);

private:
    void ReadPackage(CCPUThread* thread);
    void ReadClocks(CCPUThread* thread);
};
