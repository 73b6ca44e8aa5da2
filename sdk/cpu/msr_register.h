#pragma once

#include <cstdint>

class CReportGenerator_Buffer;

// One model-specific register of the processor the calling thread is pinned to, read and
// written through the driver. Both halves are all ones until a read succeeds.
class MSR_Register {
public:
    explicit MSR_Register(int index) : index(index) {}
    virtual ~MSR_Register() = default;

    // Fails without a driver or for index -1.
    bool Read();
    int Write(uint32_t highValue, uint32_t lowValue);
    // Bits 0-31 are the low dword, 32 and up the high one (modulo 32). Nothing is written
    // when the read fails: the halves would then be all ones.
    int SetBit(int bit, int on);
    int GetBit(int bit, int* out);
    void Report(CReportGenerator_Buffer* report) const;

    uint64_t Value() const { return uint64_t{high} << 32 | low; }

    int index;
    uint32_t high = 0xFFFFFFFF;
    uint32_t low = 0xFFFFFFFF;
};

// Bits low to high (inclusive) of a register value.
constexpr int MSRBits(uint64_t value, int low, int high) {
    return static_cast<int>((value >> low) & ((uint64_t{1} << (high - low + 1)) - 1));
}

// The value with width bits from shift replaced by the low bits of field.
constexpr uint64_t MSRWithBits(uint64_t value, int shift, int width, uint64_t field) {
    const uint64_t mask = ((uint64_t{1} << width) - 1) << shift;
    return (value & ~mask) | ((field << shift) & mask);
}
