#pragma once

#include "sdk/cpu/cpu_infos.h"

// Transmeta Crusoe and Efficeon, told apart by the hardware revision of their own leaves.
class Transmeta_CPU_Infos : public CCPUInfos {
public:
    Transmeta_CPU_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    void ReportThreadDump(CReportGenerator* report) override;

    // Leaf 0x80860001 EBX.
    int hardwareRevision = -1;
    // Leaf 0x80860000 EAX.
    int highestTransmetaLeaf = -1;
};
