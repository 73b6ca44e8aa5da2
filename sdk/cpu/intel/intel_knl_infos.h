#pragma once

#include "sdk/cpu/cpu_infos.h"

// Xeon Phi (Knights Landing): display model 87 of family 6. Named, with its power and thermal
// registers in the register dump; no sensors.
class Intel_KNL_Infos : public CCPUInfos {
public:
    Intel_KNL_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
};
