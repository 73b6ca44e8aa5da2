#include "sdk/cpu/intel_cpu_infos.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/processor.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/intel/intel_bonnell_infos.h"
#include "sdk/cpu/intel/intel_core_2_infos.h"
#include "sdk/cpu/intel/intel_goldmont_infos.h"
#include "sdk/cpu/intel/intel_haswell_infos.h"
#include "sdk/cpu/intel/intel_knl_infos.h"
#include "sdk/cpu/intel/intel_mobile_infos.h"
#include "sdk/cpu/intel/intel_nehalem_infos.h"
#include "sdk/cpu/intel/intel_netburst_infos.h"
#include "sdk/cpu/intel/intel_p5_infos.h"
#include "sdk/cpu/intel/intel_p6_infos.h"
#include "sdk/cpu/intel/intel_sandy_bridge_infos.h"
#include "sdk/cpu/intel/intel_silvermont_infos.h"
#include "sdk/cpu/intel/intel_skylake_infos.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int CORE_THREAD_COUNT_MSR = 0x35;
constexpr int MISC_ENABLE_MSR = 0x1A0;
constexpr int CPUID_LIMIT_BIT = 22;
constexpr int SPEC_CTRL_MSR = 0x48;
constexpr int ARCH_CAPABILITIES_MSR = 0x10A;
constexpr int MICROCODE_MSR = 0x8B;
constexpr uint32_t TOPOLOGY_SUBLEAF_LIMIT = 64;

struct stModelName {
    int model;
    const char* name;
    const char* codename;
};

constexpr stModelName I486_MODELS[] = {
    {2, "Intel i486 SX", "P23"},  {3, "Intel i486 DX2", "P24"},     {4, "Intel i486 SL", ""},
    {5, "Intel i486 SX2", ""},    {7, "Intel i486 DX2-WB", "P24D"}, {8, "Intel iDX4", "P24C"},
    {9, "Intel iDX4-WB", "P24C"},
};

CCPUInfos* CreateP6Infos() {
    return new Intel_P6_Infos;
}

CCPUInfos* CreateMobileInfos() {
    return new Intel_Mobile_Infos;
}

CCPUInfos* CreateCoreInfos() {
    return new Intel_Core_Infos;
}

CCPUInfos* CreateCore2Infos() {
    return new Intel_Core_2_Infos;
}

CCPUInfos* CreateNehalemInfos() {
    return new Intel_Nehalem_Infos;
}

CCPUInfos* CreateSandyBridgeInfos() {
    return new Intel_Sandy_Bridge_Infos;
}

CCPUInfos* CreateBonnellInfos() {
    return new Intel_Bonnell_Infos;
}

CCPUInfos* CreateSilvermontInfos() {
    return new Intel_Silvermont_Infos;
}

CCPUInfos* CreateGoldmontInfos() {
    return new Intel_Goldmont_Infos;
}

CCPUInfos* CreateKnlInfos() {
    return new Intel_KNL_Infos;
}

CCPUInfos* CreateHaswellInfos() {
    return new Intel_Haswell_Infos;
}

CCPUInfos* CreateSkylakeInfos() {
    return new Intel_Skylake_Infos;
}

// The family-6 generations by display model, with the creator of their family provider.
struct stFamily6Generation {
    const char* name;
    int models[8];
    CCPUInfos* (*createInfos)() = nullptr;
};

constexpr stFamily6Generation FAMILY6_GENERATIONS[] = {
    {"Intel P6", {1, 3, 5, 6, 7, 8, 10, 11}, CreateP6Infos},
    {"Intel Mobile", {9, 13}, CreateMobileInfos},
    {"Intel Core", {14}, CreateCoreInfos},
    {"Intel Core 2", {15, 21, 22, 23, 29}, CreateCore2Infos},
    {"Intel Nehalem", {26, 30, 31, 37, 44, 46, 47}, CreateNehalemInfos},
    {"Intel Atom", {28, 38, 53, 54}, CreateBonnellInfos},
    {"Intel Sandy Bridge", {42, 45, 58, 62}, CreateSandyBridgeInfos},
    {"Intel Silvermont", {55, 74, 77}, CreateSilvermontInfos},
    {"Intel Braswell", {76}, CreateSilvermontInfos},
    {"Intel Haswell", {60, 61, 63, 69, 70, 71, 79, 86}, CreateHaswellInfos},
    {"Intel Skylake", {78, 85, 94}, CreateSkylakeInfos},
    {"Intel Kaby Lake", {142, 158}, CreateSkylakeInfos},
    {"Intel Cannon Lake", {102, 103}, CreateSkylakeInfos},
    {"Intel Knights Landing", {87}, CreateKnlInfos},
    {"Intel Goldmont", {92}, CreateGoldmontInfos},
    {"Intel Denverton", {95}, CreateGoldmontInfos},
    {"Intel Gemini Lake", {122}, CreateGoldmontInfos},
    {"Intel Ice Lake", {125, 126}},
};

void SetName(char* field, const char* text) {
    FormatToBuffer(field, CPU_NAME_SIZE, "%s", text);
}

int Bit(const MSR_Register* reg, int bit) {
    return reg != nullptr ? static_cast<int>(((bit >= 32 ? reg->high : reg->low) >> (bit % 32)) & 1) : 0;
}

const char* Supported(int flag) {
    return flag ? "supported" : "not supported";
}

}  // namespace

void Intel_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 2) {
        ReadLeaf2Caches(thread);
    }
}

void Intel_CPU_Infos::Initialize(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 1) {
        const stCPUIDResult leaf1 = ReadCPUID(1);
        processorType = static_cast<int>(CPUIDBits(leaf1.eax, 12, 13));
        enhancedSpeedStep = static_cast<int>(CPUIDBits(leaf1.ecx, 7, 7));
        saferModeExtensions = static_cast<int>(CPUIDBits(leaf1.ecx, 6, 6));
        thread->displayModel = static_cast<int>(CPUIDBits(leaf1.eax, 16, 19)) * 16 + thread->model;
        thread->displayFamily = static_cast<int>(CPUIDBits(leaf1.eax, 20, 27)) + thread->family;
        thread->brandId = static_cast<int>(CPUIDBits(leaf1.ebx, 0, 7));
        thread->virtualization = static_cast<int>(CPUIDBits(leaf1.ecx, 5, 5));
        thread->hyperThreading = static_cast<int>(CPUIDBits(leaf1.edx, 28, 28));
        if (thread->hyperThreading) {
            thread->threadsPerPackage = static_cast<int>(CPUIDBits(leaf1.ebx, 16, 23));
            thread->apicId = static_cast<int>(CPUIDBits(leaf1.ebx, 24, 31));
        }
    }
    if (thread->maxStandardLeaf >= 4) {
        ReadCoreCount(thread);
    } else {
        ReadLimitedCoreCount(thread);
    }
    if (thread->maxStandardLeaf >= 6) {
        const stCPUIDResult leaf6 = ReadCPUID(6);
        digitalThermalSensor = static_cast<int>(CPUIDBits(leaf6.eax, 0, 0));
        hardwareCoordination = static_cast<int>(CPUIDBits(leaf6.ecx, 0, 0));
    }
    if (thread->maxStandardLeaf >= 7) {
        ReadSpeculationControls(thread);
    }
    if (thread->maxStandardLeaf >= 11) {
        ReadTopologyLevels();
    }
    if (thread->maxExtendedLeaf >= 0x80000004) {
        char brand[CPUID_BRAND_LENGTH + 1];
        ReadBrandString(brand);
        const char* first = brand;
        while (*first == ' ') {
            ++first;
        }
        char* out = thread->specification;
        for (const char* in = first; *in != '\0'; ++in) {
            if (*in != '%') {
                *out++ = *in;
            }
        }
        *out = '\0';
    }
    if (thread->maxExtendedLeaf >= 0x80000006) {
        ReadLevel2Cache(thread);
    }
    ReadMicrocode(thread);
}

void Intel_CPU_Infos::ReadCoreCount(CCPUThread* thread) {
    const stCPUIDResult leaf4 = ReadCPUID(4, 0);
    if (leaf4.eax != 0) {
        thread->coresPerPackage = static_cast<int>(leaf4.eax >> 26) + 1;
        ReadDeterministicCaches(thread, 4);
    } else if (thread->displayFamily == 6 && thread->displayModel >= 26) {
        MSR_Register* counts = thread->GetMSR(CORE_THREAD_COUNT_MSR);
        if (counts != nullptr) {
            thread->coresPerPackage = static_cast<int>(counts->low >> 16);
        }
    }
    threadsPerPackage = thread->threadsPerPackage;
}

// Firmware may limit CPUID to leaf 3 for old operating systems; the limit is lifted for the
// core count and the caches, then set again.
void Intel_CPU_Infos::ReadLimitedCoreCount(CCPUThread* thread) {
    const bool netburst = thread->family == 15 && thread->displayFamily == 15 && thread->model >= 4;
    const bool p6 = thread->family == 6 && thread->displayFamily == 6 && thread->displayModel >= 14;
    if (!netburst && !p6) {
        return;
    }
    MSR_Register* misc = thread->GetMSR(MISC_ENABLE_MSR);
    if (Bit(misc, CPUID_LIMIT_BIT) == 0 || !misc->SetBit(CPUID_LIMIT_BIT, 0)) {
        return;
    }
    if (ReadCPUID(0).eax >= 4) {
        const stCPUIDResult leaf4 = ReadCPUID(4, 0);
        if (leaf4.eax > 0) {
            thread->coresPerPackage = static_cast<int>(leaf4.eax >> 26) + 1;
        }
        ReadDeterministicCaches(thread, 4);
    }
    // Firmware and the operating system count on the limit they set; a limit left lifted
    // changes what every program on the processor reads from CPUID.
    int restored = 0;
    if (!misc->SetBit(CPUID_LIMIT_BIT, 1) || !misc->GetBit(CPUID_LIMIT_BIT, &restored) || restored == 0) {
        std::fprintf(stderr,
                     "Calvanex: the CPUID limit (MSR 0x1A0 bit 22) of processor %d could not be set again\n",
                     thread->threadNumber);
    }
}

void Intel_CPU_Infos::ReadSpeculationControls(CCPUThread* thread) {
    const uint32_t edx = ReadCPUID(7, 0).edx;
    if (CPUIDBits(edx, 26, 26)) {
        ibrsSupported = 1;
        ibpbSupported = 1;
        ibrsEnabled = Bit(thread->GetMSR(SPEC_CTRL_MSR), 0);
    }
    if (CPUIDBits(edx, 27, 27)) {
        stibpSupported = 1;
        stibpEnabled = Bit(thread->GetMSR(SPEC_CTRL_MSR), 1);
    }
    if (CPUIDBits(edx, 29, 29)) {
        MSR_Register* capabilities = thread->GetMSR(ARCH_CAPABILITIES_MSR);
        rdclNo = Bit(capabilities, 0);
        ibrsAll = Bit(capabilities, 1);
    }
}

void Intel_CPU_Infos::ReadTopologyLevels() {
    if (ReadCPUID(11, 0).ebx == 0) {
        return;
    }
    int smtCount = 0;
    int coreLevelCount = 0;
    for (uint32_t subleaf = 0; subleaf < TOPOLOGY_SUBLEAF_LIMIT; ++subleaf) {
        const stCPUIDResult level = ReadCPUID(11, subleaf);
        if (level.ebx == 0) {
            break;
        }
        const uint32_t type = CPUIDBits(level.ecx, 8, 15);
        if (type == 1) {
            smtCount = static_cast<int>(CPUIDBits(level.ebx, 0, 15));
        } else if (type == 2) {
            coreLevelCount = static_cast<int>(CPUIDBits(level.ebx, 0, 15));
        }
    }
    if (coreLevelCount > 0) {
        threadsPerPackage = coreLevelCount;
        if (smtCount > 0) {
            coresPerPackage = coreLevelCount / smtCount;
        }
    }
}

// Shared by the threads of one core; a package that claims no cores counts as one.
void Intel_CPU_Infos::ReadLevel2Cache(CCPUThread* thread) {
    const uint32_t ecx = ReadCPUID(0x80000006).ecx;
    if (CPUIDBits(ecx, 16, 31) == 0 || thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED) != nullptr) {
        return;
    }
    auto* descriptor = new CCacheDescriptor;
    descriptor->level = 2;
    descriptor->type = CACHE_TYPE_UNIFIED;
    descriptor->size = static_cast<int>(CPUIDBits(ecx, 16, 31));
    descriptor->lineSize = static_cast<int>(CPUIDBits(ecx, 0, 7));
    descriptor->threadsSharing = thread->coresPerPackage > 0
                                     ? thread->threadsPerPackage / thread->coresPerPackage
                                     : thread->threadsPerPackage;
    descriptor->ways = DecodeCacheAssociativity(CPUIDBits(ecx, 12, 15), false);
    thread->cacheDescriptors->AddTail(descriptor);
}

// The operating system's report, where it gives one, spares the write to the signature
// register. Else writing 0 and running CPUID leaf 1 loads the revision into the register's
// high dword.
void Intel_CPU_Infos::ReadMicrocode(CCPUThread* thread) {
    if (ORVIKSDK::GetInstance()->GetDriver() == nullptr || thread->displayFamily < 6) {
        return;
    }
    uint32_t reported;
    if (platform::ReadMicrocodeRevision(&reported)) {
        thread->microcodeRevision = static_cast<int>(reported);
        return;
    }
    MSR_Register signature(MICROCODE_MSR);
    signature.Write(0, 0);
    ReadCPUID(1);
    MSR_Register* revision = thread->GetMSR(MICROCODE_MSR);
    if (revision != nullptr) {
        thread->microcodeRevision = static_cast<int>(revision->high);
    }
}

void Intel_CPU_Infos::Identify(CCPUThread* thread) {
    switch (thread->displayFamily) {
        case 3:
            SetName(thread->name, "Intel i386");
            thread->classCode = CPU_CLASS_INTEL_I386;
            return;
        case 4:
            SetName(thread->name, "Intel i486");
            thread->classCode = CPU_CLASS_INTEL_I486;
            thread->packageCode = 0x1002A;
            for (const stModelName& entry : I486_MODELS) {
                if (entry.model == thread->model) {
                    SetName(thread->name, entry.name);
                    SetName(thread->codename, entry.codename);
                }
            }
            return;
        case 5:
            SetName(thread->name, "Intel P5");
            thread->classCode = CPU_CLASS_INTEL_P5;
            thread->InstallFamilyInfos(new Intel_P5_Infos);
            return;
        case 6:
            for (const stFamily6Generation& generation : FAMILY6_GENERATIONS) {
                for (int model : generation.models) {
                    if (model != 0 && model == thread->displayModel) {
                        SetName(thread->name, generation.name);
                        if (generation.createInfos != nullptr) {
                            thread->InstallFamilyInfos(generation.createInfos());
                        }
                        return;
                    }
                }
            }
            return;
        case 11:
            SetName(thread->name, "Intel Knights Corner");
            return;
        case 15:
            SetName(thread->name, "Intel Netburst");
            thread->classCode = CPU_CLASS_INTEL_NETBURST;
            thread->InstallFamilyInfos(new Intel_Netburst_Infos);
            return;
        default:
            return;
    }
}

void Intel_CPU_Infos::Report(CReportGenerator* report) {
    char text[64];
    FormatToBuffer(text, sizeof(text), "%s", Supported(ibrsSupported));
    if (ibrsSupported) {
        AppendFormatToBuffer(text, sizeof(text), ", %s", ibrsEnabled ? "enabled" : "disabled");
    }
    report->WriteLine("\tIBRS", "\t\t\t", "%s", text);
    report->WriteLine("\tIBPB", "\t\t\t", "%s", Supported(ibpbSupported));
    FormatToBuffer(text, sizeof(text), "%s", Supported(stibpSupported));
    if (stibpSupported) {
        AppendFormatToBuffer(text, sizeof(text), ", %s", stibpEnabled ? "enabled" : "disabled");
    }
    report->WriteLine("\tSTIBP", "\t\t\t", "%s", text);
    report->WriteLine("\tRDCL_NO", "\t\t\t", "%s", rdclNo ? "yes" : "no");
    report->WriteLine("\tIBRS_ALL", "\t\t", "%s", Supported(ibrsAll));
}
