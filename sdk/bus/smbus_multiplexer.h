#pragma once

#include <cstdint>

#include "platform/win32_types.h"

class CConfigMode;
class CIOSpace;

// A board's switch between two segments of the chipset's SMBus, driven by a south-bridge
// GPIO or a Super I/O register; devices behind the other segment answer only while it is
// selected. Switching holds "Access_MUX", which other programs share, for the switch alone
// and waits for it no longer than an SMBus transaction waits for its own, so that a holder
// that never lets go cannot stop the scan. A switch whose register access failed reports it.
class CMultiplexer {
public:
    explicit CMultiplexer(int boardId);
    CMultiplexer(const CMultiplexer&) = delete;
    CMultiplexer& operator=(const CMultiplexer&) = delete;
    virtual ~CMultiplexer() = default;

    virtual int SelectChannel(uint8_t) { return 0; }
    virtual uint8_t GetChannel() { return 0; }

    // Channels past the last select the last one.
    int SelectChannelLocked(int channel);
    int RestoreDefaultChannel() { return SelectChannelLocked(defaultChannel); }
    uint8_t GetChannelLocked();
    // The current channel becomes the default.
    uint8_t ReadDefaultChannel();

    int32_t boardId;
    // The SDK root owns the handle.
    HANDLE accessMutex;
    uint8_t defaultChannel = 0;
    uint8_t channelCount = 1;
};

// One bit of the byte at 0x38 of the ICH7 GPIO block.
class Asus_P5W_SMBusMultiplexer : public CMultiplexer {
public:
    explicit Asus_P5W_SMBusMultiplexer(CIOSpace* gpio) : Asus_P5W_SMBusMultiplexer(gpio, 0x10438179, 0) {}

    int SelectChannel(uint8_t channel) override;
    uint8_t GetChannel() override;

    CIOSpace* gpio;

protected:
    Asus_P5W_SMBusMultiplexer(CIOSpace* gpio, int boardId, int bit);

private:
    int m_bit;
};

class Asus_P5M2_SMBusMultiplexer : public Asus_P5W_SMBusMultiplexer {
public:
    explicit Asus_P5M2_SMBusMultiplexer(CIOSpace* gpio) : Asus_P5W_SMBusMultiplexer(gpio, 0x10438190, 2) {}
};

// Bit 4 of register 0xF1 of the Super I/O's logical device 8, reached through the Winbond
// configuration mode, which the multiplexer owns.
class Asus_ASB100_SMBusMultiplexer_Type_2 : public CMultiplexer {
public:
    explicit Asus_ASB100_SMBusMultiplexer_Type_2(CConfigMode* mode);
    ~Asus_ASB100_SMBusMultiplexer_Type_2() override;

    int SelectChannel(uint8_t channel) override;
    uint8_t GetChannel() override;

    CConfigMode* mode;
};

// Bits 17 (channel 0) and 20 (channel 1) of the ICH10 GPIO level dword at 0x38.
class Intel_S5500BC_SMBusMultiplexer : public CMultiplexer {
public:
    explicit Intel_S5500BC_SMBusMultiplexer(CIOSpace* gpio);

    int SelectChannel(uint8_t channel) override;
    uint8_t GetChannel() override;

    CIOSpace* gpio;
};

// Bits 20 and 21 of the ICH10 GPIO use-select, direction and level dwords at 0x30, 0x34 and
// 0x38: both set is channel 0, 21 alone channel 1.
class EVGA_ICH10R_SMBusMultiplexer : public CMultiplexer {
public:
    explicit EVGA_ICH10R_SMBusMultiplexer(CIOSpace* gpio);

    int SelectChannel(uint8_t channel) override;
    uint8_t GetChannel() override;

    CIOSpace* gpio;
};
