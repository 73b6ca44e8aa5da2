#pragma once

#include "sdk/cpu/cpu_infos.h"

// DM&P Vortex86 systems on a chip, named by CPUID and by the part mark their host bridge
// carries.
class DMP_CPU_Infos : public CCPUInfos {
public:
    DMP_CPU_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetBusClock(CCPUThread* thread) override;
};
