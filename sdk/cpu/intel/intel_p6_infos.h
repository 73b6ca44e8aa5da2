#pragma once

#include "sdk/cpu/cpu_infos.h"

// Pentium Pro, Pentium II and III, their Celerons and Xeons: display models 1, 3, 5, 6, 7, 8,
// 10 and 11 of family 6. The multiplier comes from the power-on configuration.
class Intel_P6_Infos : public CCPUInfos {
public:
    Intel_P6_Infos();

    // The vendor's leaf-2 run has filled them already.
    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    // MSR 0x2A's ratio code through the model's table; -1.0 for a model without one.
    float GetMultiplier(CCPUThread* thread) override;

    int xeon = 0;

private:
    void ReadPlatform(CCPUThread* thread);
    void ReadClocks(CCPUThread* thread);
};
