#pragma once

#include "sdk/cpu/cpu_infos.h"

class IntelNameChain;

// Pentium 4, Pentium D and Extreme Edition, their Celerons and Xeons: family 15.
class Intel_Netburst_Infos : public CCPUInfos {
public:
    Intel_Netburst_Infos();

    // Leaf 2's level-1 data, trace, level-2 and level-3 bytes, each into its own record.
    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    // MSR 0x2C's ratio from display model 2 on, MSR 0x2A's code before.
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // The time-stamp counter over the stock ratio.
    float GetBusClock(CCPUThread* thread) override;

    int hyperThreadingFlag = 0;
    int xeon = 0;
    int celeron = 0;
    int multiProcessor = 0;

private:
    void ReadPlatform(CCPUThread* thread);
    void ReadClocks(CCPUThread* thread);
    static void ReadStockFromBrand(CCPUThread* thread);
    void NameDualCore(IntelNameChain& chain, const char* codename) const;
    void IdentifyModel3(CCPUThread* thread);
    void IdentifyModel4(CCPUThread* thread);
    void IdentifyModel6(CCPUThread* thread);
};
