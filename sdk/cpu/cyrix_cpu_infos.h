#pragma once

#include <cstdint>

#include "sdk/cpu/cpu_infos.h"

class CLPCRegisterSpace;
class CLPCRequest;

// Cyrix processors, told apart by the device identification registers of their configuration
// space (index port 0x22, data port 0x23) and, where those do not answer, by CPUID.
class Cyrix_CPU_Infos : public CCPUInfos {
public:
    Cyrix_CPU_Infos();
    ~Cyrix_CPU_Infos() override;

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    // One configuration register; false, the value 0xFF, when it cannot be read.
    bool ReadConfigRegister(uint8_t registerIndex, uint8_t* value);

    // The SDK's, shared with whoever else reaches these ports.
    CLPCRegisterSpace* configSpace = nullptr;
    CLPCRequest* request = nullptr;
};
