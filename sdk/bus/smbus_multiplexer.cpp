#include "sdk/bus/smbus_multiplexer.h"

#include <algorithm>

#include "platform/kernel/named_mutex.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/hardware_monitors/config_mode.h"

namespace {

constexpr uint32_t GPIO_USE_SELECT = 0x30;
constexpr uint32_t GPIO_DIRECTION = 0x34;
constexpr uint32_t GPIO_LEVEL = 0x38;
constexpr uint32_t S5500BC_CHANNEL_0 = 1u << 17;
constexpr uint32_t EVGA_LOW_PIN = 1u << 20;
constexpr uint32_t EVGA_HIGH_PIN = 1u << 21;
constexpr uint32_t EVGA_PINS = EVGA_LOW_PIN | EVGA_HIGH_PIN;
constexpr uint32_t S5500BC_CHANNEL_1 = EVGA_LOW_PIN;
constexpr uint8_t ASB100_DEVICE = 8;
constexpr uint8_t ASB100_SWITCH = 0xF1;
constexpr uint8_t ASB100_CHANNEL_BIT = 0x10;
// The switch write clears bit 3 beside the channel bit.
constexpr uint8_t ASB100_KEEP = 0xE7;
// What the configuration ports read when no chip opened them.
constexpr uint8_t NO_CHIP = 0xFF;

// The ICH10 boards: the level dword with the channel's pins as the board wires them; a
// channel past the second is left as it is.
template <class Pins>
int SwitchLevel(CIOSpace* gpio, uint8_t channel, Pins pins) {
    uint32_t level = 0;
    if (gpio == nullptr || !gpio->ReadDword(GPIO_LEVEL, &level)) {
        return 0;
    }
    return channel > 1 ? 1 : gpio->WriteDword(GPIO_LEVEL, pins(level, channel));
}

}  // namespace

CMultiplexer::CMultiplexer(int boardId)
    : boardId(boardId), accessMutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_MUX)) {}

int CMultiplexer::SelectChannelLocked(int channel) {
    if (accessMutex == nullptr) {
        return 0;
    }
    const DWORD wait = WaitForSingleObject(accessMutex, REGSPACE_MUTEX_WAIT_MS);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        return 0;
    }
    const int result = SelectChannel(static_cast<uint8_t>(std::clamp(channel, 0, channelCount - 1)));
    ReleaseMutex(accessMutex);
    return result;
}

uint8_t CMultiplexer::GetChannelLocked() {
    if (accessMutex == nullptr) {
        return 0;
    }
    const DWORD wait = WaitForSingleObject(accessMutex, REGSPACE_MUTEX_WAIT_MS);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        return 0;
    }
    const uint8_t channel = GetChannel();
    ReleaseMutex(accessMutex);
    return channel;
}

uint8_t CMultiplexer::ReadDefaultChannel() {
    defaultChannel = GetChannelLocked();
    return defaultChannel;
}

Asus_P5W_SMBusMultiplexer::Asus_P5W_SMBusMultiplexer(CIOSpace* gpio, int boardId, int bit)
    : CMultiplexer(boardId), gpio(gpio), m_bit(bit) {
    channelCount = 2;
}

int Asus_P5W_SMBusMultiplexer::SelectChannel(uint8_t channel) {
    uint8_t level = 0;
    if (gpio == nullptr || !gpio->ReadByte(GPIO_LEVEL, &level)) {
        return 0;
    }
    const auto bit = static_cast<uint8_t>(1u << m_bit);
    const uint8_t wanted = (channel & 1) != 0 ? bit : 0;
    if ((level & bit) == wanted) {
        return 1;
    }
    return gpio->WriteByte(GPIO_LEVEL, static_cast<uint8_t>((level & ~bit) | wanted));
}

uint8_t Asus_P5W_SMBusMultiplexer::GetChannel() {
    uint8_t level = 0;
    return gpio != nullptr && gpio->ReadByte(GPIO_LEVEL, &level) ? (level >> m_bit) & 1 : 0;
}

Asus_ASB100_SMBusMultiplexer_Type_2::Asus_ASB100_SMBusMultiplexer_Type_2(CConfigMode* mode)
    : CMultiplexer(0x12C35902), mode(mode) {
    channelCount = 2;
}

Asus_ASB100_SMBusMultiplexer_Type_2::~Asus_ASB100_SMBusMultiplexer_Type_2() {
    delete mode;
}

// The ISA lock keeps the chip's own monitor code out from the key to the exit.
int Asus_ASB100_SMBusMultiplexer_Type_2::SelectChannel(uint8_t channel) {
    if (mode == nullptr || !mode->Lock()) {
        return 0;
    }
    int result = 1;
    if (mode->Enter()) {
        uint8_t value = 0xFF;
        const uint8_t wanted = (channel & 1) != 0 ? ASB100_CHANNEL_BIT : 0;
        result = mode->WriteRegister(SUPERIO_DEVICE_SELECT, ASB100_DEVICE) &&
                 mode->ReadRegister(ASB100_SWITCH, &value);
        if (result && value != NO_CHIP && (value & ASB100_CHANNEL_BIT) != wanted) {
            result = mode->WriteRegister(ASB100_SWITCH, static_cast<uint8_t>((value & ASB100_KEEP) | wanted));
        }
        mode->Exit();
    }
    mode->Unlock();
    return result;
}

uint8_t Asus_ASB100_SMBusMultiplexer_Type_2::GetChannel() {
    if (mode == nullptr || !mode->Lock()) {
        return 0;
    }
    uint8_t channel = 0;
    if (mode->Enter()) {
        uint8_t value = 0;
        if (mode->WriteRegister(SUPERIO_DEVICE_SELECT, ASB100_DEVICE) &&
            mode->ReadRegister(ASB100_SWITCH, &value) && value != NO_CHIP) {
            channel = (value & ASB100_CHANNEL_BIT) != 0 ? 1 : 0;
        }
        mode->Exit();
    }
    mode->Unlock();
    return channel;
}

Intel_S5500BC_SMBusMultiplexer::Intel_S5500BC_SMBusMultiplexer(CIOSpace* gpio)
    : CMultiplexer(static_cast<int>(0x808634DAu)), gpio(gpio) {
    channelCount = 2;
}

int Intel_S5500BC_SMBusMultiplexer::SelectChannel(uint8_t channel) {
    return SwitchLevel(gpio, channel, [](uint32_t level, uint8_t selected) {
        return selected == 0 ? (level & ~S5500BC_CHANNEL_1) | S5500BC_CHANNEL_0
                             : (level & ~S5500BC_CHANNEL_0) | S5500BC_CHANNEL_1;
    });
}

uint8_t Intel_S5500BC_SMBusMultiplexer::GetChannel() {
    uint32_t level = 0;
    return gpio != nullptr && gpio->ReadDword(GPIO_LEVEL, &level) && (level & S5500BC_CHANNEL_1) != 0 ? 1 : 0;
}

EVGA_ICH10R_SMBusMultiplexer::EVGA_ICH10R_SMBusMultiplexer(CIOSpace* gpio)
    : CMultiplexer(0x3842101A), gpio(gpio) {
    channelCount = 2;
}

int EVGA_ICH10R_SMBusMultiplexer::SelectChannel(uint8_t channel) {
    return SwitchLevel(gpio, channel, [](uint32_t level, uint8_t selected) {
        return selected == 0 ? level | EVGA_PINS : (level & ~EVGA_LOW_PIN) | EVGA_HIGH_PIN;
    });
}

// The pins are made GPIO outputs before their level is read; a level that names no channel
// is put on channel 0.
uint8_t EVGA_ICH10R_SMBusMultiplexer::GetChannel() {
    uint32_t value = 0;
    if (gpio == nullptr || !gpio->ReadDword(GPIO_USE_SELECT, &value)) {
        return 0;
    }
    if ((value & EVGA_PINS) != EVGA_PINS) {
        gpio->WriteDword(GPIO_USE_SELECT, value | EVGA_PINS);
    }
    if (!gpio->ReadDword(GPIO_DIRECTION, &value)) {
        return 0;
    }
    if ((value & EVGA_PINS) != 0) {
        gpio->WriteDword(GPIO_DIRECTION, value & ~EVGA_PINS);
    }
    if (!gpio->ReadDword(GPIO_LEVEL, &value)) {
        return 0;
    }
    if ((value & EVGA_PINS) == EVGA_HIGH_PIN) {
        return 1;
    }
    if ((value & EVGA_PINS) != EVGA_PINS) {
        gpio->WriteDword(GPIO_LEVEL, value | EVGA_PINS);
    }
    return 0;
}
