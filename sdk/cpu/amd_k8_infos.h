#pragma once

#include <cstdint>

#include "sdk/cpu/cpu_infos.h"

class CPCIDevice;

// AMD K8 (family 0Fh): names from the brand id, the early revisions by the brand table and
// the display model, the NPT revisions (F and G) by string 1, package and power limit; the
// FID/VID state; the thermal sensor of northbridge function 3, selected per core.
class AMD_K8_Infos : public CCPUInfos {
public:
    AMD_K8_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    float MeasureEffectiveClock(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    void SetRevisionGroup(CCPUThread* thread);
    CTList<CDevice>* GetAttachedDevices(CCPUThread* thread);
    void IdentifyEarly(CCPUThread* thread);
    void IdentifyNPT(CCPUThread* thread);

    int fidControl = 0;
    int vidControl = 0;
    int thermalSensor = 0;
    // 1, 8, 10 (revisions B, C, CG), 16 (D), 32 (E), 64 (F) or 96 (G).
    int revisionGroup = -1;
    int brandModel = -1;
    int revisionMajor = -1;
    int revisionMinor = -1;
    int unlocked = 0;

private:
    CPCIDevice* AttachedFunction3();
    void EnableThermalSensor(CCPUThread* thread);
    // The thermtrip status's temperature count: whole degrees in bits 23:16, quarter degrees in
    // bits 23:14 from revision G on.
    uint32_t TemperatureCount(uint32_t status) const;
};
