/*
 * Fills a thread's cache list and specification from the extended CPUID leaves, and dumps ranges
 * of leaves into a report. Caches are kept one per level and type: a lookup comes before each
 * addition, and ReadExtendedLeafCaches leaves a cache alone that is already listed.
 */
#include "sdk/cpu/vendor_provider_tools.h"

#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"

namespace {

constexpr uint32_t LEVEL1_LEAF = 0x80000005;
constexpr uint32_t LEVEL2_LEAF = 0x80000006;
constexpr uint32_t LEVEL2_WAYS_CODE_8 = 8;
constexpr int LABEL_SIZE = 32;

// Overwrites all three values even if the descriptor existed, so callers that want to keep earlier
// data must look first.
void AddCache(CCPUThread* thread, int level, int type, int size, int ways, int lineSize) {
    CCacheDescriptor* descriptor = FindOrAddCache(thread, level, type);
    descriptor->size = size;
    descriptor->ways = ways;
    descriptor->lineSize = lineSize;
}

// A size byte of 0 means no such cache. The value 0x40020140 gives 64 KB, 2 ways and 64-byte
// lines; bits 8 to 15 are not used.
void AddLevel1Cache(CCPUThread* thread, uint32_t value, int type) {
    if (CPUIDBits(value, 24, 31) == 0 || thread->FindCacheDescriptor(1, type) != nullptr) {
        return;
    }
    AddCache(thread, 1, type, static_cast<int>(CPUIDBits(value, 24, 31)),
             static_cast<int>(CPUIDBits(value, 16, 23)), static_cast<int>(CPUIDBits(value, 0, 7)));
}

}  // namespace

// Returns the very descriptor that stands in the thread's list, so changes made through the
// pointer show there.
CCacheDescriptor* FindOrAddCache(CCPUThread* thread, int level, int type) {
    CCacheDescriptor* descriptor = thread->FindCacheDescriptor(level, type);
    if (descriptor == nullptr) {
        descriptor = new CCacheDescriptor;
        descriptor->level = level;
        descriptor->type = type;
        thread->cacheDescriptors->AddTail(descriptor);
    }
    return descriptor;
}

void CopyBrandString(CCPUThread* thread, bool skipLeadingBlanks) {
    // The brand string spans leaves 0x80000002 to 0x80000004, and all three must exist.
    if (thread->maxExtendedLeaf <= 0x80000003) {
        return;
    }
    char brand[CPUID_BRAND_LENGTH + 1];
    ReadBrandString(brand);
    const char* first = brand;
    // Stops at the terminator too, so a brand of nothing but blanks ends up empty.
    while (skipLeadingBlanks && *first == ' ') {
        ++first;
    }
    FormatToBuffer(thread->specification, CPU_NAME_SIZE, "%s", first);
}

void ReadExtendedLeafCaches(CCPUThread* thread, int waysOfCode8) {
    if (thread->maxExtendedLeaf >= LEVEL1_LEAF) {
        const stCPUIDResult level1 = ReadCPUID(LEVEL1_LEAF);
        AddLevel1Cache(thread, level1.edx, CACHE_TYPE_INSTRUCTION);
        AddLevel1Cache(thread, level1.ecx, CACHE_TYPE_DATA);
    }
    if (thread->maxExtendedLeaf < LEVEL2_LEAF) {
        return;
    }
    const uint32_t ecx = ReadCPUID(LEVEL2_LEAF).ecx;
    // Below 0x10000 the size field in the upper 16 bits is 0, meaning no level 2 cache.
    if (ecx < 0x10000 || thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED) != nullptr) {
        return;
    }
    const uint32_t code = CPUIDBits(ecx, 12, 15);
    AddCache(thread, 2, CACHE_TYPE_UNIFIED, static_cast<int>(CPUIDBits(ecx, 16, 31)),
             code == LEVEL2_WAYS_CODE_8 ? waysOfCode8 : DecodeCacheAssociativity(code, false),
             static_cast<int>(CPUIDBits(ecx, 0, 7)));
}

void ReportCPUIDLeaves(CReportGenerator* report, uint32_t first, uint32_t last) {
    // The limit bounds the dump whatever the processor gave as last leaf. It also ends the loop
    // for a last of 0xFFFFFFFF, where the first condition could never fail.
    for (uint32_t leaf = first; leaf <= last && leaf - first < VENDOR_LEAF_LIMIT; ++leaf) {
        const stCPUIDResult result = ReadCPUID(leaf);
        char label[LABEL_SIZE];
        FormatToBuffer(label, LABEL_SIZE, "\t0x%08X", leaf);
        report->WriteLine(label, "\t\t", "0x%08X\t0x%08X\t0x%08X\t0x%08X", result.eax, result.ebx, result.ecx,
                          result.edx);
    }
}
