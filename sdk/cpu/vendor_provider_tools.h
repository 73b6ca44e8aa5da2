#pragma once

#include <cstdint>

class CCacheDescriptor;
class CCPUThread;
class CReportGenerator;

// The thread's record of that cache, or a new one added to its list.
CCacheDescriptor* FindOrAddCache(CCPUThread* thread, int level, int type);

// The brand string into the thread's specification when the extended leaves reach it; from
// its first non-blank character when asked.
void CopyBrandString(CCPUThread* thread, bool skipLeadingBlanks);

// Leaves 0x80000005 and 0x80000006 as VIA and Transmeta give them: the level-1 instruction
// and data caches, each when the top byte of its register is not 0, and a unified level 2
// when ECX is at least 0x10000. The level-2 ways from the standard 4-bit code, with code 8
// meaning the given count. A cache already described is kept.
void ReadExtendedLeafCaches(CCPUThread* thread, int waysOfCode8);

// A vendor's own range of leaves, first to last, as lines of the CPUID dump; at most
// VENDOR_LEAF_LIMIT of them, whatever the processor claims.
void ReportCPUIDLeaves(CReportGenerator* report, uint32_t first, uint32_t last);

constexpr uint32_t VENDOR_LEAF_LIMIT = 0x100;
