#include "sdk/bus/smbus_device.h"

#include "sdk/bus/smbus_multiplexer.h"
#include "sdk/bus/smbus_register_space.h"

int CSMBusDevice::SelectChannel() {
    return multiplexer != nullptr ? multiplexer->SelectChannelLocked(channel) : 0;
}

int CSMBusDevice::RestoreChannel() {
    return multiplexer != nullptr ? multiplexer->RestoreDefaultChannel() : 0;
}

// A device behind a multiplexer is read only once its channel is selected, so that a read
// never reaches the other segment.
template <typename Read>
int CSMBusDevice::ReadOnChannel(Read read) {
    if (controller == nullptr || address == SMBUS_NO_ADDRESS) {
        return 0;
    }
    if (multiplexer != nullptr && !SelectChannel()) {
        return 0;
    }
    const int result = read();
    RestoreChannel();
    return result;
}

int CSMBusDevice::ReadByte(uint8_t registerIndex, uint8_t* value) {
    *value = 0xFF;
    return ReadOnChannel([&] { return controller->ReadByte(address, registerIndex, value); });
}

int CSMBusDevice::ReadWord(uint8_t registerIndex, uint8_t* low, uint8_t* high) {
    *low = 0xFF;
    *high = 0xFF;
    return ReadOnChannel([&] { return controller->ReadWord(address, registerIndex, low, high); });
}

int CSMBusDevice::ReadBytes(uint8_t registerIndex, uint8_t* buffer, int count) {
    return ReadOnChannel([&] { return controller->ReadBytes(address, registerIndex, buffer, count); });
}
