#pragma once

#include <cstdint>

#include "sdk/bus/smbus_register_space.h"

class CIOSpace;

// The SMBus host of AMD's 756, 766, 768 and 8111 south bridges: word registers for status,
// control, address and data, a byte register for the command; byte reads only.
class AMD_AM755_SMBusRegisterSpace : public CSMBusRegisterSpace {
public:
    explicit AMD_AM755_SMBusRegisterSpace(CIOSpace* ioSpace);

    int ReadByteData(uint8_t address, uint32_t command, uint8_t* value) override;

private:
    // The last status read while the bits were set, after at most the poll count; false when
    // it could not be read.
    bool WaitWhile(uint16_t bits, uint16_t* status);
    int Abort(uint16_t control);
};
