#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/core/sensor.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

// Registers and reads the Winbond monitor blocks share.
constexpr uint8_t WINBOND_VOLTAGE_FIRST = 0x20;
constexpr uint8_t WINBOND_TEMPERATURE_0 = 0x27;
constexpr uint8_t WINBOND_FAN_DIVISORS = 0x47;
constexpr uint8_t WINBOND_FAN_DIVISORS_2 = 0x4B;
constexpr uint8_t WINBOND_FAN_DIVISOR_HIGH_BITS = 0x5D;
// In banks 1 and 2: whole degrees, then the half degree in bit 7 of the next register.
constexpr uint8_t WINBOND_BANKED_TEMPERATURE = 0x50;

// The default rows of the chips with three temperatures (one signed byte, two nine-bit
// readings) and three fan counts.
inline constexpr stSensorLabelEntry WINBOND_THREE_TEMPERATURES[] = {
    {"TMPIN0", LabelSensorId(SENSOR_CLASS_TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"TMPIN1", LabelSensorId(SENSOR_CLASS_TEMPERATURE, 0, 1), TEMP_FORMAT_HALF_DEGREE},
    {"TMPIN2", LabelSensorId(SENSOR_CLASS_TEMPERATURE, 0, 2), TEMP_FORMAT_HALF_DEGREE},
    {nullptr, LABEL_TABLE_END, 0},
};

inline constexpr stSensorLabelEntry WINBOND_THREE_FANS[] = {
    {"FANIN0", LabelSensorId(SENSOR_CLASS_FAN, 0, 0), FAN_FORMAT_COUNT},
    {"FANIN1", LabelSensorId(SENSOR_CLASS_FAN, 0, 1), FAN_FORMAT_COUNT},
    {"FANIN2", LabelSensorId(SENSOR_CLASS_FAN, 0, 2), FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0},
};

// 0 and all ones are no reading of a voltage or a fan count.
inline bool IsValidWinbondByte(uint8_t value) {
    return value != 0x00 && value != 0xFF;
}

// Whole degrees of a diode that is connected.
inline bool IsWinbondWholeDegrees(uint8_t value) {
    return value >= 1 && value <= 126;
}

// The reading, and the pin voltage it gives at the chip's step.
inline void SetWinbondVoltage(CVoltageSensor* sensor, uint8_t value, float voltsPerCount) {
    sensor->raw = value;
    sensor->input = static_cast<float>(value) * voltsPerCount;
}

// One register under its own lock; all ones only when a second read confirms them.
inline bool ReadWinbondByte(CHardwareMonitor* monitor, uint8_t registerIndex, uint8_t* value) {
    return monitor->ReadRegisterBytes(std::span<const uint8_t>(&registerIndex, 1),
                                      std::span<uint8_t>(value, 1)) != 0;
}

// The pair 0x50/0x51 of the selected bank.
inline bool ReadWinbondNineBitTemperature(CHardwareMonitor* monitor, uint8_t (&bytes)[2]) {
    static constexpr uint8_t PAIR[] = {WINBOND_BANKED_TEMPERATURE, WINBOND_BANKED_TEMPERATURE + 1};
    return monitor->ReadRegisterBytes(PAIR, bytes) != 0;
}

inline int NineBitTemperature(const uint8_t (&bytes)[2]) {
    return bytes[0] * 2 + (bytes[1] >> 7);
}

// The divisor exponents of the first fans: two bits in 0x47 (fans 0 and 1) or 0x4B (fan 2),
// the third bit in 0x5D bits 5 to 7. Left as they are when a register cannot be read.
inline void ReadWinbondFanExponents(CHardwareMonitor* monitor, std::array<int, 3>& exponents, size_t fans) {
    uint8_t divisors = 0;
    uint8_t divisors2 = 0;
    uint8_t highBits = 0;
    if (!ReadWinbondByte(monitor, WINBOND_FAN_DIVISORS, &divisors) ||
        (fans > 2 && !ReadWinbondByte(monitor, WINBOND_FAN_DIVISORS_2, &divisors2)) ||
        !ReadWinbondByte(monitor, WINBOND_FAN_DIVISOR_HIGH_BITS, &highBits)) {
        return;
    }
    const int lowBits[3] = {divisors >> 4 & 3, divisors >> 6 & 3, divisors2 >> 6 & 3};
    for (size_t fan = 0; fan < fans && fan < exponents.size(); ++fan) {
        exponents[fan] = lowBits[fan] | (highBits >> (5 + fan) & 1) << 2;
    }
}

// VIN0 to VIN6 from 0x20 on and TMPIN0 from 0x27 of bank 0, each made on its first valid
// reading.
template <size_t VOLTAGES>
void ReadWinbondBank0Inputs(CHardwareMonitor* monitor, std::array<CVoltageSensor*, VOLTAGES>& voltages,
                            CTemperatureSensor*& systin, float voltsPerCount) {
    uint8_t value = 0;
    for (int n = 0; n < 7; ++n) {
        if (ReadWinbondByte(monitor, static_cast<uint8_t>(WINBOND_VOLTAGE_FIRST + n), &value) &&
            IsValidWinbondByte(value)) {
            SetWinbondVoltage(ChipSensor(monitor, voltages[n], n, "VIN%d"), value, voltsPerCount);
        }
    }
    if (ReadWinbondByte(monitor, WINBOND_TEMPERATURE_0, &value) && IsWinbondWholeDegrees(value)) {
        ChipSensor(monitor, systin, 0, "TMPIN%d")->raw = value;
    }
}
