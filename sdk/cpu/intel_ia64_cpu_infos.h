#pragma once

#include "sdk/cpu/cpu_infos.h"

class IA64_CPUThread;

// The vendor level of Intel's Itanium processors: identity from the CPUID registers, versions,
// topology, ratio and caches from the processor firmware (PAL).
class Intel_IA64_CPU_Infos : public CCPUInfos {
public:
    Intel_IA64_CPU_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    int architectureRevision = -1;
    int palAVersion = -1;
    int palBVersion = -1;
    int palVendor = -1;

private:
    void ReadTopology(IA64_CPUThread* thread);
};
