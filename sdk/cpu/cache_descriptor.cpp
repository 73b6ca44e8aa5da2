#include "sdk/cpu/cache_descriptor.h"

#include <climits>
#include <initializer_list>

#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"

namespace {

constexpr int UNKNOWN_LINE = -1;

struct stLeaf2Descriptor {
    uint8_t byte;
    int level;
    int type;
    int size;
    int ways;
    int lineSize;
};

constexpr stLeaf2Descriptor LEAF2_DESCRIPTORS[] = {
    {0x06, 1, CACHE_TYPE_INSTRUCTION, 8, 4, 32},
    {0x08, 1, CACHE_TYPE_INSTRUCTION, 16, 4, 32},
    {0x09, 1, CACHE_TYPE_INSTRUCTION, 32, 4, 64},
    {0x0A, 1, CACHE_TYPE_DATA, 8, 2, 32},
    {0x0C, 1, CACHE_TYPE_DATA, 16, 4, 32},
    {0x21, 2, CACHE_TYPE_UNIFIED, 256, 8, 64},
    {0x22, 3, CACHE_TYPE_UNIFIED, 512, 4, 64},
    {0x23, 3, CACHE_TYPE_UNIFIED, 1024, 8, 64},
    {0x25, 3, CACHE_TYPE_UNIFIED, 2048, 8, 64},
    {0x29, 3, CACHE_TYPE_UNIFIED, 4096, 8, 64},
    {0x2C, 1, CACHE_TYPE_DATA, 32, 8, 64},
    {0x30, 1, CACHE_TYPE_INSTRUCTION, 32, 8, 64},
    {0x39, 2, CACHE_TYPE_UNIFIED, 128, 4, 64},
    {0x3A, 2, CACHE_TYPE_UNIFIED, 192, 6, 64},
    {0x3B, 2, CACHE_TYPE_UNIFIED, 128, 2, 64},
    {0x3C, 2, CACHE_TYPE_UNIFIED, 256, 4, 64},
    {0x3D, 2, CACHE_TYPE_UNIFIED, 384, 6, 64},
    {0x3E, 2, CACHE_TYPE_UNIFIED, 512, 4, 64},
    {0x41, 2, CACHE_TYPE_UNIFIED, 128, 4, 32},
    {0x42, 2, CACHE_TYPE_UNIFIED, 256, 4, 32},
    {0x43, 2, CACHE_TYPE_UNIFIED, 512, 4, 32},
    {0x44, 2, CACHE_TYPE_UNIFIED, 1024, 4, 32},
    {0x45, 2, CACHE_TYPE_UNIFIED, 2048, 4, 32},
    {0x46, 3, CACHE_TYPE_UNIFIED, 4096, 4, 64},
    {0x47, 3, CACHE_TYPE_UNIFIED, 8192, 8, 64},
    {0x49, 2, CACHE_TYPE_UNIFIED, 4096, 16, 64},
    {0x4A, 3, CACHE_TYPE_UNIFIED, 6144, 12, 64},
    {0x4B, 3, CACHE_TYPE_UNIFIED, 8192, 16, 64},
    {0x4C, 3, CACHE_TYPE_UNIFIED, 12288, 12, 64},
    {0x4D, 3, CACHE_TYPE_UNIFIED, 16384, 16, 64},
    {0x4E, 2, CACHE_TYPE_UNIFIED, 6144, 24, 64},
    {0x60, 1, CACHE_TYPE_DATA, 16, 8, 64},
    {0x66, 1, CACHE_TYPE_DATA, 8, 4, 64},
    {0x67, 1, CACHE_TYPE_DATA, 16, 4, 64},
    {0x68, 1, CACHE_TYPE_DATA, 32, 4, 64},
    {0x70, 1, CACHE_TYPE_TRACE, 12, 8, UNKNOWN_LINE},
    {0x71, 1, CACHE_TYPE_TRACE, 16, 8, UNKNOWN_LINE},
    {0x72, 1, CACHE_TYPE_TRACE, 32, 8, UNKNOWN_LINE},
    {0x73, 1, CACHE_TYPE_TRACE, 64, 8, UNKNOWN_LINE},
    {0x78, 2, CACHE_TYPE_UNIFIED, 1024, 4, 64},
    {0x79, 2, CACHE_TYPE_UNIFIED, 128, 8, 64},
    {0x7A, 2, CACHE_TYPE_UNIFIED, 256, 8, 64},
    {0x7B, 2, CACHE_TYPE_UNIFIED, 512, 8, 64},
    {0x7C, 2, CACHE_TYPE_UNIFIED, 1024, 8, 64},
    {0x7D, 2, CACHE_TYPE_UNIFIED, 2048, 8, 64},
    {0x7F, 2, CACHE_TYPE_UNIFIED, 512, 2, 64},
    {0x82, 2, CACHE_TYPE_UNIFIED, 256, 8, 32},
    {0x83, 2, CACHE_TYPE_UNIFIED, 512, 8, 32},
    {0x84, 2, CACHE_TYPE_UNIFIED, 1024, 8, 32},
    {0x85, 2, CACHE_TYPE_UNIFIED, 2048, 8, 32},
    {0x86, 2, CACHE_TYPE_UNIFIED, 512, 4, 64},
    {0x87, 2, CACHE_TYPE_UNIFIED, 1024, 8, 64},
};

const stLeaf2Descriptor* FindLeaf2Descriptor(uint8_t byte) {
    for (const stLeaf2Descriptor& entry : LEAF2_DESCRIPTORS) {
        if (entry.byte == byte) {
            return &entry;
        }
    }
    return nullptr;
}

void Fill(CCacheDescriptor* descriptor, const stLeaf2Descriptor& entry) {
    descriptor->size = entry.size;
    descriptor->ways = entry.ways;
    descriptor->lineSize = entry.lineSize;
    descriptor->descriptorByte = entry.byte;
}

void AddLeaf2Descriptor(CCPUThread* thread, uint8_t byte) {
    const stLeaf2Descriptor* entry = FindLeaf2Descriptor(byte);
    if (entry == nullptr || thread->FindCacheDescriptor(entry->level, entry->type) != nullptr) {
        return;
    }
    auto* descriptor = new CCacheDescriptor;
    descriptor->level = entry->level;
    descriptor->type = entry->type;
    Fill(descriptor, *entry);
    thread->cacheDescriptors->AddTail(descriptor);
}

struct stAssociativity {
    uint32_t code;
    int ways;
    bool amdOnly;
};

constexpr stAssociativity ASSOCIATIVITY_CODES[] = {
    {1, 1, false},
    {2, 2, false},
    {4, 4, false},
    {6, 8, false},
    {8, 16, false},
    {10, 32, true},
    {11, 48, true},
    {12, 64, true},
    {13, 96, true},
    {14, 128, true},
    {15, CACHE_WAYS_FULLY_ASSOCIATIVE, false},
};

}  // namespace

bool DecodeLeaf2Byte(uint8_t byte, CCacheDescriptor* descriptor) {
    const stLeaf2Descriptor* entry = FindLeaf2Descriptor(byte);
    if (entry == nullptr) {
        return false;
    }
    Fill(descriptor, *entry);
    return true;
}

int DecodeCacheAssociativity(uint32_t code, bool amdCodes) {
    for (const stAssociativity& entry : ASSOCIATIVITY_CODES) {
        if (entry.code == code && (amdCodes || !entry.amdOnly)) {
            return entry.ways;
        }
    }
    return -1;
}

void ReadLeaf2Caches(CCPUThread* thread) {
    stCPUIDResult result = ReadCPUID(2);
    for (uint32_t repeat = result.eax & 0xFF; repeat > 1; --repeat) {
        result = ReadCPUID(2);
    }
    for (uint32_t value : {result.ebx, result.ecx, result.edx}) {
        if ((value & 0x80000000) != 0) {
            continue;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            AddLeaf2Descriptor(thread, static_cast<uint8_t>(value >> shift));
        }
    }
}

// The ways count of the size is the register's, also for a fully associative cache, whose
// record shows 255.
void ReadDeterministicCaches(CCPUThread* thread, uint32_t leaf) {
    for (uint32_t subleaf = 0; subleaf < CACHE_SUBLEAF_LIMIT; ++subleaf) {
        const stCPUIDResult result = ReadCPUID(leaf, subleaf);
        const auto type = static_cast<int>(CPUIDBits(result.eax, 0, 4));
        if (type == 0) {
            return;
        }
        const auto level = static_cast<int>(CPUIDBits(result.eax, 5, 7));
        CCacheDescriptor* descriptor = thread->FindCacheDescriptor(level, type);
        if (descriptor == nullptr) {
            descriptor = new CCacheDescriptor;
            descriptor->level = level;
            descriptor->type = type;
            thread->cacheDescriptors->AddTail(descriptor);
        }
        const uint64_t ways = CPUIDBits(result.ebx, 22, 31) + 1;
        const uint64_t partitions = CPUIDBits(result.ebx, 12, 21) + 1;
        const uint64_t lineSize = CPUIDBits(result.ebx, 0, 11) + 1;
        const uint64_t sets = uint64_t{result.ecx} + 1;
        const uint64_t bytesPerSet = ways * partitions * lineSize;
        constexpr uint64_t LARGEST_BYTES = uint64_t{INT_MAX} * 1024;
        descriptor->threadsSharing = static_cast<int>(CPUIDBits(result.eax, 14, 25) + 1);
        descriptor->lineSize = static_cast<int>(lineSize);
        descriptor->ways = (result.eax & 0x200) != 0 ? CACHE_WAYS_FULLY_ASSOCIATIVE : static_cast<int>(ways);
        descriptor->size =
            sets <= LARGEST_BYTES / bytesPerSet ? static_cast<int>(bytesPerSet * sets / 1024) : -1;
    }
}
