#include "sdk/cpu/amd_cpu_infos.h"

#include <cstddef>

#include "platform/kernel/processor.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/amd_k10_infos.h"
#include "sdk/cpu/amd_k12_infos.h"
#include "sdk/cpu/amd_k15_infos.h"
#include "sdk/cpu/amd_k17_infos.h"
#include "sdk/cpu/amd_k7_infos.h"
#include "sdk/cpu/amd_k8_infos.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int MICROCODE_MSR = 0x8B;

struct stModelName {
    int model;
    const char* name;
};

constexpr stModelName AM486_MODELS[] = {
    {3, "AMD Am486 DX2"},    {7, "AMD Am486 DX2-WB"}, {8, "AMD Am486 DX4"},
    {9, "AMD Am486 DX4-WB"}, {14, "AMD Am5x86-WT"},   {15, "AMD Am5x86-WB"},
};

constexpr stModelName BASE_FAMILY4_MODELS[] = {
    {8, "AMD Am486DX4-WT"},
    {9, "AMD Am486DX4-WB"},
    {14, "AMD Am5x86-WT"},
    {15, "AMD Am5x86-WB"},
};

struct stGeneration {
    int displayFamily;
    const char* name;
};

constexpr stGeneration GENERATIONS[] = {
    {5, "AMD K5"},   {6, "AMD K6"},   {7, "AMD K7"},   {15, "AMD K8"},  {16, "AMD K10"}, {17, "AMD K10"},
    {18, "AMD K12"}, {20, "AMD K14"}, {21, "AMD K15"}, {22, "AMD K16"}, {23, "AMD K17"}, {33, "AMD K21"},
};

void SetName(char* field, const char* text) {
    FormatToBuffer(field, CPU_NAME_SIZE, "%s", text);
}

template <size_t N>
void NameByModel(CCPUThread* thread, const stModelName (&models)[N]) {
    for (const stModelName& entry : models) {
        if (entry.model == thread->model) {
            SetName(thread->name, entry.name);
        }
    }
}

// A level-1 cache of leaf 0x80000005: size, ways and line size from the high byte down.
void AddLevel1Cache(CCPUThread* thread, uint32_t value, int type) {
    if (value <= 0xFFFFFF || thread->FindCacheDescriptor(1, type) != nullptr) {
        return;
    }
    auto* descriptor = new CCacheDescriptor;
    descriptor->level = 1;
    descriptor->type = type;
    descriptor->size = static_cast<int>(CPUIDBits(value, 24, 31));
    descriptor->ways = static_cast<int>(CPUIDBits(value, 16, 23));
    descriptor->lineSize = static_cast<int>(CPUIDBits(value, 0, 7));
    thread->cacheDescriptors->AddTail(descriptor);
}

CCacheDescriptor* AddCache(CCPUThread* thread, int level, int size, uint32_t lineSize, uint32_t waysCode) {
    auto* descriptor = new CCacheDescriptor;
    descriptor->level = level;
    descriptor->type = CACHE_TYPE_UNIFIED;
    descriptor->size = size;
    descriptor->lineSize = static_cast<int>(lineSize);
    descriptor->ways = AMD_CPU_Infos::DecodeAssociativity(waysCode);
    thread->cacheDescriptors->AddTail(descriptor);
    return descriptor;
}

}  // namespace

int AMD_CPU_Infos::DecodeAssociativity(uint32_t code) {
    return DecodeCacheAssociativity(code, true);
}

void AMD_CPU_Infos::Initialize(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 1) {
        thread->apicId = static_cast<int>(CPUIDBits(ReadCPUID(1).ebx, 24, 31));
    }
    if (thread->maxExtendedLeaf >= 0x80000001) {
        const stCPUIDResult features = ReadCPUID(0x80000001);
        thread->displayFamily =
            static_cast<int>(CPUIDBits(features.eax, 20, 27) + CPUIDBits(features.eax, 8, 11));
        thread->displayModel =
            static_cast<int>(CPUIDBits(features.eax, 16, 19) * 16 + CPUIDBits(features.eax, 4, 7));
        thread->virtualization = static_cast<int>(CPUIDBits(features.ecx, 2, 2));
    }
    if (thread->maxExtendedLeaf >= 0x80000004) {
        char brand[CPUID_BRAND_LENGTH + 1];
        ReadBrandString(brand);
        FormatToBuffer(thread->specification, CPU_NAME_SIZE, "%s", brand);
    }
    if (thread->maxExtendedLeaf >= 0x8000001D) {
        ReadDeterministicCaches(thread, 0x8000001D);
    }
    if (thread->maxExtendedLeaf >= 0x8000001E) {
        thread->computeUnitId = static_cast<int>(CPUIDBits(ReadCPUID(0x8000001E).ebx, 0, 7));
    }
    if (ORVIKSDK::GetInstance()->GetDriver() != nullptr && thread->displayFamily >= 15) {
        // The operating system's report where it gives one, else the patch level register.
        uint32_t reported = 0;
        if (!platform::ReadMicrocodeRevision(&reported)) {
            MSR_Register* revision = thread->GetMSR(MICROCODE_MSR);
            reported = revision != nullptr ? revision->low : 0;
        }
        if (reported != 0) {
            thread->microcodeRevision = static_cast<int>(reported);
        }
    }
}

void AMD_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (thread->maxExtendedLeaf > 0x80000004) {
        const stCPUIDResult level1 = ReadCPUID(0x80000005);
        AddLevel1Cache(thread, level1.edx, CACHE_TYPE_INSTRUCTION);
        AddLevel1Cache(thread, level1.ecx, CACHE_TYPE_DATA);
    }
    if (thread->maxExtendedLeaf < 0x80000006) {
        return;
    }
    const stCPUIDResult levels = ReadCPUID(0x80000006);
    // The first Duron stepping reports its 64 KB level 2 wrongly, so it has one whatever the
    // leaf says.
    const bool duron = thread->family == 6 && thread->model == 3 && thread->stepping == 0;
    if (CPUIDBits(levels.ecx, 16, 31) > 4 || duron) {
        CCacheDescriptor* level2 = thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED);
        if (level2 == nullptr) {
            level2 = AddCache(thread, 2, static_cast<int>(CPUIDBits(levels.ecx, 16, 31)),
                              CPUIDBits(levels.ecx, 0, 7), CPUIDBits(levels.ecx, 12, 15));
        }
        if (duron) {
            level2->size = 64;
        }
    }
    if (CPUIDBits(levels.edx, 18, 31) > 0 && thread->FindCacheDescriptor(3, CACHE_TYPE_UNIFIED) == nullptr) {
        AddCache(thread, 3, static_cast<int>(CPUIDBits(levels.edx, 18, 31)) * 512,
                 CPUIDBits(levels.edx, 0, 7), CPUIDBits(levels.edx, 12, 15));
    }
}

void AMD_CPU_Infos::Identify(CCPUThread* thread) {
    if (thread->displayFamily == 4) {
        SetName(thread->name, "Am486 or Am5x86");
        thread->classCode = CPU_CLASS_AMD_AM486;
        NameByModel(thread, AM486_MODELS);
    } else {
        bool known = false;
        for (const stGeneration& generation : GENERATIONS) {
            if (generation.displayFamily == thread->displayFamily) {
                SetName(thread->name, generation.name);
                known = true;
            }
        }
        if (!known && thread->family == 4) {
            thread->classCode = CPU_CLASS_AMD_AM486;
            NameByModel(thread, BASE_FAMILY4_MODELS);
        }
    }
    if (thread->displayFamily == 5) {
        thread->InstallFamilyInfos(new AMD_K5_Infos);
    } else if (thread->displayFamily == 6) {
        thread->InstallFamilyInfos(new AMD_K6_Infos);
    } else if (thread->displayFamily == 7) {
        thread->InstallFamilyInfos(new AMD_K7_Infos);
    } else if (thread->displayFamily == 15) {
        thread->InstallFamilyInfos(new AMD_K8_Infos);
    } else if (thread->displayFamily == 16 || thread->displayFamily == 17) {
        thread->InstallFamilyInfos(new AMD_K10_Infos);
    } else if (thread->displayFamily == 18) {
        thread->InstallFamilyInfos(new AMD_K12_Infos);
    } else if (thread->displayFamily == 20) {
        thread->InstallFamilyInfos(new AMD_K14_Infos);
    } else if (thread->displayFamily == 21) {
        thread->InstallFamilyInfos(new AMD_K15_Infos);
    } else if (thread->displayFamily == 22) {
        thread->InstallFamilyInfos(new AMD_K16_Infos);
    } else if (thread->displayFamily == 23) {
        thread->InstallFamilyInfos(new AMD_K17_Infos);
    }
    if (thread->familyInfos == nullptr) {
        ReadPackageCounts(thread);
    }
}

// Without a family provider the package counts come from CPUID, as the family providers take
// them: otherwise every logical processor of a current AMD part would be a package of its own.
void AMD_CPU_Infos::ReadPackageCounts(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 1) {
        const stCPUIDResult leaf1 = ReadCPUID(1);
        thread->hyperThreading = static_cast<int>(CPUIDBits(leaf1.edx, 28, 28));
        if (thread->hyperThreading) {
            thread->threadsPerPackage = static_cast<int>(CPUIDBits(leaf1.ebx, 16, 23));
        }
    }
    if (thread->maxExtendedLeaf >= 0x80000008) {
        thread->coresPerPackage = static_cast<int>(CPUIDBits(ReadCPUID(0x80000008).ecx, 0, 7)) + 1;
    }
}
