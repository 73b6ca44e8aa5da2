#include "sdk/cpu/cpuid.h"

#include <cstring>

#include "platform/kernel/processor.h"

bool ExecuteCPUID(uint32_t leaf, uint32_t subleaf, stCPUIDResult* result) {
    uint32_t registers[4];
    const bool present = platform::ExecuteCpuid(leaf, subleaf, registers);
    *result = {registers[0], registers[1], registers[2], registers[3]};
    return present;
}

stCPUIDResult ReadCPUID(uint32_t leaf, uint32_t subleaf) {
    stCPUIDResult result;
    ExecuteCPUID(leaf, subleaf, &result);
    return result;
}

void ReadBrandString(char brand[CPUID_BRAND_LENGTH + 1]) {
    for (uint32_t part = 0; part < 3; ++part) {
        const stCPUIDResult result = ReadCPUID(0x80000002 + part);
        const uint32_t registers[4] = {result.eax, result.ebx, result.ecx, result.edx};
        std::memcpy(brand + part * sizeof(registers), registers, sizeof(registers));
    }
    brand[CPUID_BRAND_LENGTH] = '\0';
}
