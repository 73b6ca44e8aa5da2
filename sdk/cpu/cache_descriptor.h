#pragma once

#include <cstdint>

class CCPUThread;

enum : int {
    CACHE_TYPE_DATA = 1,
    CACHE_TYPE_INSTRUCTION = 2,
    CACHE_TYPE_UNIFIED = 3,
    CACHE_TYPE_TRACE = 4,
};

constexpr int CACHE_WAYS_FULLY_ASSOCIATIVE = 255;

// One cache a logical processor sees. Sizes in KB, a trace cache's in thousands of
// micro-operations; -1 where unknown.
class CCacheDescriptor {
public:
    virtual ~CCacheDescriptor() = default;

    int level = -1;
    int type = -1;
    int size = -1;
    int threadsSharing = 1;
    int lineSize = -1;
    // 1 direct mapped, 255 fully associative.
    int ways = -1;
    // The CPUID leaf 2 byte it was decoded from.
    int descriptorByte = -1;
};

// The decoders every provider shares. A source that finds a record of the same level and type
// skips it (leaf 2, extended leaves) or updates it (deterministic parameters), so the first
// skipping source to describe a cache wins.

// Leaf 2: EBX, ECX and EDX (a register with bit 31 set holds no descriptors), bytes from the
// highest; a byte the table lacks is dropped.
void ReadLeaf2Caches(CCPUThread* thread);
// The size, ways, line size and byte of one leaf-2 byte into a record whose level and type the
// caller chose; false, the record untouched, for a byte the table lacks.
bool DecodeLeaf2Byte(uint8_t byte, CCacheDescriptor* descriptor);
// Leaf 4 (Intel, VIA) or 0x8000001D (AMD): one record per subleaf until the type is 0, at
// most CACHE_SUBLEAF_LIMIT of them.
void ReadDeterministicCaches(CCPUThread* thread, uint32_t leaf);

constexpr uint32_t CACHE_SUBLEAF_LIMIT = 64;

// The 4-bit associativity code of leaf 0x80000006: 1, 2 and 4 ways as they stand, 6 for 8,
// 8 for 16, 15 fully associative; AMD's codes add 10 to 14 for 32, 48, 64, 96 and 128 ways.
// -1 for any other code.
int DecodeCacheAssociativity(uint32_t code, bool amdCodes);
