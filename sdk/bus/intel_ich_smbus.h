#pragma once

#include <cstdint>

#include "sdk/bus/smbus_register_space.h"
#include "sdk/bus/spd_paging_smbus.h"

class CPortIOSpace;

// The SMBus host controllers of Intel's I/O controller hubs and platform controller hubs,
// and the ServerWorks and PIIX4 functions that share their interface.

// ICH to ICH3, PIIX4 and the ServerWorks south bridges; the VIA and ATI/AMD south bridges
// run the same transactions.
class Intel_ICH1_SMBusRegisterSpace : public CSMBusRegisterSpace {
public:
    explicit Intel_ICH1_SMBusRegisterSpace(CIOSpace* ioSpace);

    int ReadByteData(uint8_t address, uint32_t command, uint8_t* value) override;
    int ReadWordData(uint8_t address, uint32_t command, uint8_t* low, uint8_t* high) override;
    int BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) override;
    int WriteByteData(uint8_t address, uint32_t command, uint8_t value) override;
    int WriteWordData(uint8_t address, uint32_t command, uint8_t low, uint8_t high) override;
    int BlockWrite(uint8_t address, uint32_t command, uint8_t* buffer, int count) override;
};

// ICH4 to the 100-series PCHs: blocks byte by byte through the auxiliary control.
class Intel_ICH4_SMBusRegisterSpace : public CSMBusRegisterSpace {
public:
    explicit Intel_ICH4_SMBusRegisterSpace(CIOSpace* ioSpace);

    int ReadByteData(uint8_t address, uint32_t command, uint8_t* value) override;
    int ReadWordData(uint8_t address, uint32_t command, uint8_t* low, uint8_t* high) override;
    int BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) override;
    int WriteByteData(uint8_t address, uint32_t command, uint8_t value) override;
    int WriteWordData(uint8_t address, uint32_t command, uint8_t low, uint8_t high) override;
    int BlockWrite(uint8_t address, uint32_t command, uint8_t* buffer, int count) override;
};

// The 100-series and later PCHs, whose DDR4 modules have two SPD pages; a select of page 0
// alone is never sent, since on DDR3 modules 0x36/0x37 are the EEPROMs' write-protect
// commands, and a select the bus refuses fails the access.
class Intel_Z170_SMBusRegisterSpace : public CSpdPagingSMBusRegisterSpace<Intel_ICH4_SMBusRegisterSpace> {
public:
    explicit Intel_Z170_SMBusRegisterSpace(CIOSpace* ioSpace) : CSpdPagingSMBusRegisterSpace(ioSpace) {}

    // Through the 32-byte buffer.
    int BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) override;
};
