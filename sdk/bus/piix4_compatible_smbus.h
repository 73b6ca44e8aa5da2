#pragma once

#include "sdk/bus/intel_ich_smbus.h"
#include "sdk/bus/spd_paging_smbus.h"

class CIOSpace;

// South bridges whose SMBus host copies PIIX4's.

// The SMBus host of ATI's SB600 to SB800 south bridges and AMD's first Hudson chipsets, a
// PIIX4 copy: every transaction as on the first ICH.
class ATI_SB_SMBusRegisterSpace : public Intel_ICH1_SMBusRegisterSpace {
public:
    explicit ATI_SB_SMBusRegisterSpace(CIOSpace* ioSpace);
};

// AMD's fusion controller hubs, in front of DDR4 modules with two SPD pages.
class AMD_FCH_SMBusRegisterSpace : public CSpdPagingSMBusRegisterSpace<ATI_SB_SMBusRegisterSpace> {
public:
    explicit AMD_FCH_SMBusRegisterSpace(CIOSpace* ioSpace) : CSpdPagingSMBusRegisterSpace(ioSpace) {}
};

// VIA's VT82C596 to VX900 south bridges, which copy the PIIX4 host too.
class VIA_VT82_SMBusRegisterSpace : public Intel_ICH1_SMBusRegisterSpace {
public:
    explicit VIA_VT82_SMBusRegisterSpace(CIOSpace* ioSpace);
};
