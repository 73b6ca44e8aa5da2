#pragma once

#include "sdk/cpu/cpu_infos.h"

// Bonnell and Saltwell Atom processors (Silverthorne, Diamondville, Pineview, Cedarview,
// Cloverview): display models 28, 38, 53 and 54 of family 6.
class Intel_Bonnell_Infos : public CCPUInfos {
public:
    Intel_Bonnell_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // The fixed counters over 15000 ticks of the ACPI timer; their controls are restored.
    float MeasureEffectiveClock(CCPUThread* thread) override;

    // Bit 31 of the P-state status.
    int pStateStatusFlag = 0;

private:
    void ReadPackage(CCPUThread* thread);
    void ReadClocks(CCPUThread* thread);
};
