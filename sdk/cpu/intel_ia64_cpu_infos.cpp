#include "sdk/cpu/intel_ia64_cpu_infos.h"

#include <cstdint>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/ia64_cpu_thread.h"
#include "sdk/cpu/intel/intel_itanium_infos.h"
#include "sdk/cpu/pal_procedure.h"

namespace {

constexpr uint32_t PAL_CACHE_INFO = 2;
constexpr uint32_t PAL_CACHE_SUMMARY = 4;
constexpr uint32_t PAL_DEBUG_INFO = 12;
constexpr uint32_t PAL_FREQ_RATIOS = 14;
constexpr uint32_t PAL_VERSION = 20;
constexpr uint32_t PAL_LOGICAL_TO_PHYSICAL = 42;
constexpr uint32_t PAL_CACHE_SHARED_INFO = 43;

constexpr int IDENTITY_REGISTER = 3;
constexpr uint32_t INSTRUCTION_CACHES = 1;
constexpr uint32_t DATA_CACHES = 2;
// More levels than any Itanium has; a larger count is not believed.
constexpr uint32_t CACHE_LEVEL_LIMIT = 4;
constexpr uint64_t LARGEST_LINE_SHIFT = 16;

// Bits first..last, at most 32 of them.
uint32_t Field(uint64_t value, int first, int last) {
    return static_cast<uint32_t>((value >> first) & ((uint64_t{1} << (last - first + 1)) - 1));
}

// The procedure with its three arguments (64 bits each); null when the call fails.
PAL_Procedure* Call(IA64_CPUThread* thread, uint32_t index, uint64_t argument1 = 0, uint64_t argument2 = 0) {
    const uint32_t arguments[8] = {index,
                                   0,
                                   static_cast<uint32_t>(argument1),
                                   static_cast<uint32_t>(argument1 >> 32),
                                   static_cast<uint32_t>(argument2),
                                   static_cast<uint32_t>(argument2 >> 32),
                                   0,
                                   0};
    return thread->CallPALProcedure(arguments);
}

// How many doublings of 1 reach the count.
int Doublings(uint32_t count) {
    int shift = 0;
    while (shift < 31 && (uint32_t{1} << shift) < count) {
        ++shift;
    }
    return shift;
}

void ReadCache(IA64_CPUThread* thread, uint32_t index, uint32_t kind) {
    PAL_Procedure* info = Call(thread, PAL_CACHE_INFO, index, kind);
    if (info == nullptr) {
        return;
    }
    const uint64_t config = info->GetResult(1);
    const int level = static_cast<int>(index) + 1;
    const int type = (config & 1) != 0            ? CACHE_TYPE_UNIFIED
                     : kind == INSTRUCTION_CACHES ? CACHE_TYPE_INSTRUCTION
                                                  : CACHE_TYPE_DATA;
    // A unified level answers both kinds alike: one record stands for it.
    if (thread->FindCacheDescriptor(level, type) != nullptr) {
        return;
    }
    auto* descriptor = new CCacheDescriptor;
    descriptor->level = level;
    descriptor->type = type;
    descriptor->size = static_cast<int>(Field(info->GetResult(2), 0, 31) >> 10);
    const uint32_t ways = Field(config, 8, 15);
    descriptor->ways = ways == 0 ? CACHE_WAYS_FULLY_ASSOCIATIVE : static_cast<int>(ways);
    const uint32_t lineShift = Field(config, 16, 23);
    descriptor->lineSize = lineShift <= LARGEST_LINE_SHIFT ? 1 << lineShift : -1;
    // A count of none, or one past what an int holds, leaves the cache unshared.
    PAL_Procedure* shared = Call(thread, PAL_CACHE_SHARED_INFO, index, kind);
    const uint32_t sharing = shared != nullptr ? Field(shared->GetResult(1), 0, 31) : 0;
    if (sharing > 0 && sharing <= INT32_MAX) {
        descriptor->threadsSharing = static_cast<int>(sharing);
    }
    thread->cacheDescriptors->AddTail(descriptor);
}

}  // namespace

Intel_IA64_CPU_Infos::Intel_IA64_CPU_Infos() : CCPUInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_INTEL) {}

void Intel_IA64_CPU_Infos::Initialize(CCPUThread* thread) {
    auto* itanium = dynamic_cast<IA64_CPUThread*>(thread);
    if (itanium == nullptr) {
        return;
    }
    if (const uint64_t* identity = itanium->GetCPUIDRegister(IDENTITY_REGISTER)) {
        thread->stepping = static_cast<int>(Field(*identity, 8, 15));
        thread->model = static_cast<int>(Field(*identity, 16, 23));
        thread->family = static_cast<int>(Field(*identity, 24, 31));
        architectureRevision = static_cast<int>(Field(*identity, 32, 39));
    }
    if (PAL_Procedure* version = Call(itanium, PAL_VERSION)) {
        const uint64_t current = version->GetResult(2);
        palBVersion = static_cast<int>(Field(current, 0, 15));
        palVendor = static_cast<int>(Field(current, 24, 31));
        palAVersion = static_cast<int>(Field(current, 32, 47));
    }
    Call(itanium, PAL_DEBUG_INFO);
    ReadTopology(itanium);
}

// The APIC id joins the thread, core and package numbers at the widths that the thread and
// core counts need.
void Intel_IA64_CPU_Infos::ReadTopology(IA64_CPUThread* thread) {
    PAL_Procedure* topology = Call(thread, PAL_LOGICAL_TO_PHYSICAL, ~uint64_t{0});
    if (topology == nullptr) {
        return;
    }
    const uint64_t counts = topology->GetResult(1);
    const uint64_t numbers = topology->GetResult(2);
    const uint32_t threadsPerCore = Field(counts, 16, 23);
    const uint32_t cores = Field(counts, 32, 39);
    if (threadsPerCore == 0 || cores == 0) {
        return;
    }
    thread->coresPerPackage = static_cast<int>(cores);
    thread->threadsPerPackage = static_cast<int>(cores * threadsPerCore);
    const int coreShift = Doublings(threadsPerCore);
    const int packageShift = Doublings(cores * threadsPerCore);
    thread->apicId = static_cast<int>(Field(numbers, 0, 7) + (Field(numbers, 32, 39) << coreShift) +
                                      (Field(counts, 48, 55) << packageShift));
}

float Intel_IA64_CPU_Infos::GetMultiplier(CCPUThread* thread) {
    auto* itanium = dynamic_cast<IA64_CPUThread*>(thread);
    PAL_Procedure* ratios = itanium != nullptr ? Call(itanium, PAL_FREQ_RATIOS) : nullptr;
    if (ratios == nullptr) {
        return -1.0f;
    }
    const uint64_t processor = ratios->GetResult(1);
    const uint32_t numerator = Field(processor, 32, 63);
    const uint32_t denominator = Field(processor, 0, 31);
    return numerator != 0 && denominator != 0
               ? static_cast<float>(numerator) / static_cast<float>(denominator)
               : -1.0f;
}

void Intel_IA64_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    auto* itanium = dynamic_cast<IA64_CPUThread*>(thread);
    PAL_Procedure* summary = itanium != nullptr ? Call(itanium, PAL_CACHE_SUMMARY) : nullptr;
    if (summary == nullptr) {
        return;
    }
    const uint32_t levels = Field(summary->GetResult(1), 0, 31);
    for (uint32_t index = 0; index < levels && index < CACHE_LEVEL_LIMIT; ++index) {
        ReadCache(itanium, index, INSTRUCTION_CACHES);
        ReadCache(itanium, index, DATA_CACHES);
    }
}

void Intel_IA64_CPU_Infos::Identify(CCPUThread* thread) {
    if (thread->family == 7) {
        SetThreadText(thread->name, "Intel Itanium");
        thread->classCode = CPU_CLASS_INTEL_ITANIUM;
        thread->InstallFamilyInfos(new Intel_Itanium_Infos);
    } else if (thread->family == 31 || thread->family == 32) {
        SetThreadText(thread->name, "Intel Itanium 2");
        thread->classCode = CPU_CLASS_INTEL_ITANIUM_2;
        thread->InstallFamilyInfos(new Intel_Itanium_2_Infos);
    }
}

void Intel_IA64_CPU_Infos::Report(CReportGenerator* report) {
    if (architectureRevision != -1) {
        report->WriteLine("\tArchitecture Revision", "\t", "%d", architectureRevision);
    }
    const struct {
        const char* label;
        int version;
    } versions[] = {{"\tPAL A Version", palAVersion}, {"\tPAL B Version", palBVersion}};
    for (const auto& each : versions) {
        if (each.version != -1) {
            report->WriteLine(each.label, "\t\t", "%X.%X", (each.version >> 8) & 0xFF, each.version & 0xFF);
        }
    }
    if (palVendor != -1) {
        report->WriteLine("\tPAL Vendor", "\t\t", "%X", palVendor);
    }
}
