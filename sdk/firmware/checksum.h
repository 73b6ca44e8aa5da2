#pragma once

#include <cstdint>

// Firmware structures carry a byte that makes the sum of all their bytes 0 modulo 256.
inline bool ChecksumIsZero(const uint8_t* bytes, uint32_t size) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum == 0;
}
