#pragma once

#include "sdk/cpu/intel/intel_msr_infos.h"

// Nehalem and Westmere processors: display models 26, 30, 31, 37, 44, 46 and 47 of family 6.
class Intel_Nehalem_Infos : public Intel_MSR_Infos {
public:
    Intel_Nehalem_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    // 0.0 above the non-turbo ratio, so that the vendor level measures the turbo clock.
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // An estimate from the thermal design power and the current limit, scaled by the cube of
    // the ratio's share of the non-turbo ratio.
    float UpdatePower(CCPUThread* thread) override;
    float MeasureEffectiveClock(CCPUThread* thread) override;
    // The time-stamp counter over the non-turbo ratio.
    float GetBusClock(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    int unlocked = 0;
    int tdcLimit = -1;
    int maxBusNumber = -1;
    int maxTurboFrequency = -1;
    int qpiLinks = -1;

private:
    void ReadPlatform(CCPUThread* thread);
    void ReadStockClock(CCPUThread* thread);
    void ReadPowerLimits(CCPUThread* thread);
    void ReadMaxBusNumber(CCPUThread* thread);
    static void AttachConfigurationWindow(uint32_t base);
    // The uncore functions of this processor's socket, on the bus below the highest.
    void AttachUncoreDevices(CCPUThread* thread);
    void ReadBusMultiplier(CCPUThread* thread);
    CSensor* CreateCoreTemperatureSensor(CCPUThread* thread);
};
