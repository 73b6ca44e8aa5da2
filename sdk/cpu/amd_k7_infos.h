#pragma once

#include "sdk/cpu/cpu_infos.h"

// AMD K5 and the Geode LX: the name by model and the Geode's multiplier.
class AMD_K5_Infos : public CCPUInfos {
public:
    AMD_K5_Infos();

    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
};

// AMD K6 line: the name by model and level-2 size, the multiplier of the K6-2 CXT core on.
class AMD_K6_Infos : public CCPUInfos {
public:
    AMD_K6_Infos();

    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
};

// AMD K7 (Athlon, Duron, Athlon XP and MP, Sempron): names by model, the MP and mobile flags
// and the brand id; the FID/VID state of the mobile parts, else the multiplier the hardware
// configuration register was strapped with.
class AMD_K7_Infos : public CCPUInfos {
public:
    AMD_K7_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float MeasureEffectiveClock(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    void ReadModelRating(CCPUThread* thread);
    // The brand id and the brand model of leaf 0x80000001 EBX, else of leaf 1 EBX, into the
    // thread and nn; false when neither gives one.
    static bool ReadBrandId(CCPUThread* thread, int* nn);
    // The stock clock as the ratio the part starts at on its rated bus clock, when both are
    // known.
    static void SetStockClock(CCPUThread* thread, float ratio);

    int fidControl = 0;
    int vidControl = 0;
    int thermalSensor = 0;
    int brandModel = -1;
    int mpCapable = 0;
    int l2Ratio = -1;

private:
    void IdentifyByBrandId(CCPUThread* thread);
};
