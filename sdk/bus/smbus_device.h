#pragma once

#include <cstdint>

#include "sdk/core/device.h"

class CMultiplexer;
class CSMBusRegisterSpace;

constexpr uint8_t SMBUS_NO_ADDRESS = 0xFF;

// One SMBus target that answered a probe: its controller, the multiplexer channel it was
// found on (none when it is reached without switching) and its 7-bit address. The SDK
// root's device list owns it, and it lives as long as the SDK: memory modules and chip
// monitors keep pointers to it, so a probe it no longer answers only marks it as not
// answering, and the next probe it answers marks it again. Every read switches the
// multiplexer to the device's channel and back to the default around it.
class CSMBusDevice : public CDevice {
public:
    CSMBusDevice() : CDevice(DEVICE_TYPE_SMBUS) {}

    void Report(CReportGenerator*) override {}

    int SelectChannel();
    int RestoreChannel();
    // The outputs are 0xFF first.
    int ReadByte(uint8_t registerIndex, uint8_t* value);
    int ReadWord(uint8_t registerIndex, uint8_t* low, uint8_t* high);
    // The bytes read.
    int ReadBytes(uint8_t registerIndex, uint8_t* buffer, int count);

    CSMBusRegisterSpace* controller = nullptr;
    CMultiplexer* multiplexer = nullptr;
    uint8_t channel = 0;
    uint8_t address = SMBUS_NO_ADDRESS;
    // Whether the last probe of its address found it.
    int answering = 1;

private:
    template <typename Read>
    int ReadOnChannel(Read read);
};
