#pragma once

#include "sdk/cpu/cpu_infos.h"

// Centaur processors: IDT WinChip, VIA C3, and the vendor level of the C7 and Nano.
class VIA_CPU_Infos : public CCPUInfos {
public:
    VIA_CPU_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;

private:
    void IdentifyC3(CCPUThread* thread);
};

// VIA C7 (Esther), display models 10 and 13 of family 6.
class VIA_C7_Infos : public CCPUInfos {
public:
    VIA_C7_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    void ReportThreadDump(CReportGenerator* report) override;

    int brandIdA = 1;
    int brandIdD = 1;
    int highestCentaurLeaf = -1;
};

// VIA Nano, Eden X and QuadCore (Isaiah), model 15 of family 6.
class VIA_CNA_Infos : public CCPUInfos {
public:
    VIA_CNA_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    float GetBusClock(CCPUThread* thread) override;
    void ReportThreadDump(CReportGenerator* report) override;

    int highestCentaurLeaf = -1;
};
