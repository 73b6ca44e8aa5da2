#pragma once

#include "sdk/cpu/cpu_infos.h"

// Pentium and Pentium MMX, with their OverDrive and mobile parts: family 5. They have no cache
// leaves, so the level-1 caches come from the model; the time-stamp counter's clock is
// measured once.
class Intel_P5_Infos : public CCPUInfos {
public:
    Intel_P5_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    // 1.0 for the first two models, whose clock is the bus clock; else none, and the clock is
    // the measured one.
    float GetMultiplier(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    // MHz of the time-stamp counter over the ACPI timer; -1.0 until measured.
    float tscClock = -1.0f;

private:
    void MeasureTSC();
};
