#pragma once

#include "sdk/cpu/cpu_infos.h"

// Pentium M and Celeron M (Banias, Dothan): display models 9 and 13 of family 6.
class Intel_Mobile_Infos : public CCPUInfos {
public:
    Intel_Mobile_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    // Unhalted core cycles on the first general-purpose counter over the ACPI timer; its
    // control is restored.
    float MeasureEffectiveClock(CCPUThread* thread) override;

private:
    static void ReadPlatform(CCPUThread* thread);
    void ReadStockClock(CCPUThread* thread);
};
