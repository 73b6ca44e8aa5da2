#pragma once

#include "sdk/cpu/cpu_infos.h"

// Itanium (Merced), family 7. Names only.
class Intel_Itanium_Infos : public CCPUInfos {
public:
    Intel_Itanium_Infos();

    void Identify(CCPUThread* thread) override;
};

// Itanium 2 (McKinley, Madison, Montecito, Montvale), families 31 and 32. Names only.
class Intel_Itanium_2_Infos : public CCPUInfos {
public:
    Intel_Itanium_2_Infos();

    void Identify(CCPUThread* thread) override;
};
