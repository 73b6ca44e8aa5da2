#pragma once

#include <cstdint>

#include "sdk/bus/smbus_register_space.h"

class CPortIOSpace;

// The SMBus host controllers of Intel's I/O controller hubs and platform controller hubs,
// and the ServerWorks and PIIX4 functions that share their interface.

// ICH to ICH3, PIIX4 and the ServerWorks south bridges.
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

// The 100-series and later PCHs, whose DDR4 SPD EEPROMs hold 512 bytes in two pages: the
// byte and word operations at 0x50-0x57 take registers 256-511 from page 1. A page-select
// write to 0x36/0x37 is sent only for page 1 and to go back from it, never for page 0 on its
// own, since on DDR3 modules those addresses are the EEPROMs' write-protect commands; every
// request that selected page 1 ends on page 0 again, where firmware and other readers expect
// it. A select the bus refuses fails the access.
class Intel_Z170_SMBusRegisterSpace : public Intel_ICH4_SMBusRegisterSpace {
public:
    explicit Intel_Z170_SMBusRegisterSpace(CIOSpace* ioSpace);

    int ProcessRequest(CIORequest* request) override;
    int ReadByteData(uint8_t address, uint32_t command, uint8_t* value) override;
    int ReadWordData(uint8_t address, uint32_t command, uint8_t* low, uint8_t* high) override;
    // Through the 32-byte buffer.
    int BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) override;
    int WriteByteData(uint8_t address, uint32_t command, uint8_t value) override;
    int WriteWordData(uint8_t address, uint32_t command, uint8_t low, uint8_t high) override;
    // Forgets the page, unless a return from page 1 is still owed.
    void ResetPageCache() override;

    // The page this controller last selected, -1 when not known.
    int32_t page = -1;

private:
    // The register within its page, once that page is selected; false when it cannot be.
    bool SelectPage(uint8_t address, uint32_t command, uint32_t* local);
};
