/*
 * Identifies Transmeta processors from CPUID and fills in the thread's name, process size, package
 * and class. Initialize reads the signature, the brand string and the vendor's own leaves, and
 * keeps the hardware revision and highest leaf in the object. Identify then depends on that
 * revision and, for family 5, on the level 2 cache size, so both must be known before it runs.
 * ReportThreadDump later uses the stored highest leaf to write the vendor leaves.
 */
#include "sdk/cpu/transmeta_cpu_infos.h"

#include "sdk/core/text_utils.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/vendor_provider_tools.h"

namespace {

constexpr uint32_t EXTENDED_LEAVES = 0x80000000;
constexpr uint32_t TRANSMETA_LEAVES = 0x80860000;
constexpr uint32_t REVISION_LEAF = 0x80860001;

// Read once so that they stand in the register dump.
constexpr uint32_t DUMPED_MSRS[] = {0x80860000, 0x80860001, 0x80860002, 0x80860003, 0x80860004, 0x80868010,
                                    0x80868011, 0x80868018, 0x80868019, 0x8086801A, 0x8086801B, 0x8086801C,
                                    0x8086801D, 0x80868070, 0x80868071, 0x80868074, 0x80868075};

constexpr int CLASS_CRUSOE = CPU_CLASS_TRANSMETA + 0x01;
constexpr int CLASS_EFFICEON = CPU_CLASS_TRANSMETA + 0x02;
constexpr int SOCKET_474_BGA = 0x10012;
constexpr int SOCKET_783_BGA = 0x10032;

// In the ANSI code page, where 0xEB is the e with diaeresis.
constexpr const char* CRUSOE = "Transmeta Cruso\xEB";
// Handed to ReadExtendedLeafCaches as the number of ways that associativity code 8 of the level 2
// cache stands for.
constexpr int STANDARD_WAYS_OF_CODE_8 = 16;

// Package and class are set for any revision, but name and process size only for a known
// combination of part and level 2 size. A revision still at -1 gives part 0xFFFF, which matches
// nothing, so the earlier name stays.
void IdentifyCrusoe(CCPUThread* thread, uint32_t revision) {
    thread->packageCode = SOCKET_474_BGA;
    thread->classCode = CLASS_CRUSOE;
    const uint32_t part = revision >> 16;
    // Splits part 0x0103 in two: with this byte set it is a 0.18 model, with it clear it is
    // handled like 0x0104 and 0x0105 as a 0.13 one. So 0x01030100 with 512 KB is a TM5600, and
    // 0x01030000 with the same cache a TM5800.
    const bool secondByteSet = (revision & 0xFF00) != 0;
    const int level2 = thread->GetL2CacheSize();
    const auto name = [thread](const char* model, float process) {
        FormatToBuffer(thread->name, CPU_NAME_SIZE, "%s %s", CRUSOE, model);
        thread->processSize = process;
    };
    if (part == 0x0101) {
        name("TM3200", 0.22f);
    } else if (part == 0x0102) {
        name("TM5400", 0.18f);
    } else if (part == 0x0103 && secondByteSet) {
        if (level2 == 256) {
            name("TM5400", 0.18f);
        } else if (level2 == 512) {
            name("TM5600", 0.18f);
        }
    } else if (part == 0x0103 || part == 0x0104 || part == 0x0105) {
        if (level2 == 256) {
            name("TM5500", 0.13f);
        } else if (level2 == 512) {
            name("TM5800", 0.13f);
        }
    }
}

}  // namespace

Transmeta_CPU_Infos::Transmeta_CPU_Infos() : CCPUInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_TRANSMETA) {}

void Transmeta_CPU_Infos::Initialize(CCPUThread* thread) {
    // The signature is in the leaf after the base, so the highest leaf has to lie above the base
    // itself.
    if (thread->maxExtendedLeaf > EXTENDED_LEAVES) {
        const uint32_t signature = ReadCPUID(EXTENDED_LEAVES + 1).eax;
        thread->displayFamily = static_cast<int>(CPUIDBits(signature, 8, 11));
        thread->displayModel = static_cast<int>(CPUIDBits(signature, 4, 7));
        thread->stepping = static_cast<int>(CPUIDBits(signature, 0, 3));
    }
    CopyBrandString(thread, false);
    highestTransmetaLeaf = static_cast<int>(ReadCPUID(TRANSMETA_LEAVES).eax);
    // Leaf numbers from 0x80000000 up turn negative in the int member, so they are cast back
    // before comparing.
    if (static_cast<uint32_t>(highestTransmetaLeaf) > TRANSMETA_LEAVES) {
        hardwareRevision = static_cast<int>(ReadCPUID(REVISION_LEAF).ebx);
    }
    for (uint32_t msr : DUMPED_MSRS) {
        thread->GetMSR(static_cast<int>(msr));
    }
}

void Transmeta_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    ReadExtendedLeafCaches(thread, STANDARD_WAYS_OF_CODE_8);
}

// Families other than 5 and 15 leave the thread as it was.
void Transmeta_CPU_Infos::Identify(CCPUThread* thread) {
    if (thread->family == 5) {
        IdentifyCrusoe(thread, static_cast<uint32_t>(hardwareRevision));
    } else if (thread->family == 15) {
        SetThreadText(thread->name, "Transmeta Efficeon TM8000");
        SetThreadText(thread->codename, "Astro");
        thread->processSize = thread->model == 3 ? 0.09f : 0.13f;
        thread->packageCode = SOCKET_783_BGA;
        thread->classCode = CLASS_EFFICEON;
    }
}

void Transmeta_CPU_Infos::ReportThreadDump(CReportGenerator* report) {
    // The base leaf alone is enough for a dump, whereas Initialize needs a higher one before it
    // reads the revision.
    if (static_cast<uint32_t>(highestTransmetaLeaf) > TRANSMETA_LEAVES - 1) {
        ReportCPUIDLeaves(report, TRANSMETA_LEAVES, static_cast<uint32_t>(highestTransmetaLeaf));
    }
}
