#include "sdk/cpu/amd_k12_infos.h"

#include "sdk/access/amd_k10_ecs_register_space.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/amd_fidvid_control.h"
#include "sdk/cpu/amd_k10_infos.h"
#include "sdk/cpu/amd_northbridge.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr uint32_t F3_VOLTAGE = 0xD8;
constexpr uint32_t F4_BOOST = 0x15C;
constexpr uint32_t HARDWARE_PSTATES_BIT = 1u << 7;
constexpr int FIRST_PSTATE_MSR = 0xC0010064;
constexpr int PSTATE_MSRS = 8;
constexpr int HARDWARE_CONFIGURATION_MSR = 0xC0010015;
constexpr int TOP_OF_MEMORY_MSR = 0xC001001F;
constexpr double EFFECTIVE_CLOCK_TICKS = 15000.0;
constexpr int FUNCTION3 = 0x1703;

constexpr stNorthbridgeGroup K12_NORTHBRIDGE = {0x1700, 0x1701, 0x1704};

// Formats by string 1 (index 1 on), null where a string 1 has none.
struct stFormats {
    int cores;
    const char* byString1[14];
};

constexpr stFormats LLANO_MOBILE[] = {
    {2, {nullptr, "A4-35%02d", "A4-34%02d", "A4-33%02d", "A4-32%02d", "E2-30%02d", "E2-20%02d", "E210%02d"}},
    {4, {nullptr, "A8-35%02d", "A8-34%02d", "A6-34%02d", "A6-33%02d"}},
};
constexpr stFormats LLANO_DESKTOP[] = {
    {2,
     {nullptr, "A4-33%02d", "E2-32%02d", "Sempron II X2 2%02d", "Athlon II X2 2%02d", "A4-34%02d", "A4-3%02d",
      "E2-3%02d", nullptr, nullptr, nullptr, nullptr, "Sempron X2 1%02d", "Sempron X2 2%02d"}},
    {3,
     {nullptr, "A6-34%02d", "Sempron II X3 3%02d", "Athlon II X3 3%02d", "A6-36%02d", "A6-35%02d", "A6-3%02d",
      "Sempron II X3", "Athlon II X3", "Sempron X3", "Athlon X3", "Athlon II X3 4%02d"}},
    {4,
     {nullptr, "A8-35%02d", "A6-34%02d", "Sempron II X4 4%02d", "Athlon II X4 4%02d", "A8-38%02d",
      "A6-36%02d", "A8-3%02d", "A6-3%02d", nullptr, nullptr, nullptr, nullptr, "Athlon II X4 6%02d"}},
};
constexpr const char* LLANO_MOBILE_SUFFIXES[] = {nullptr, "M", "MX", "ML", "MZ", "MC", "MF", "MG"};

const char* FormatOf(const stFormats& row, int string1) {
    return string1 >= 0 && string1 < 14 ? row.byString1[string1] : nullptr;
}

// "AMD " and the row's format with NN - 1; "AMD " alone without a format.
void NameLlano(CCPUThread* thread, const char* format, int nn) {
    FormatToBuffer(thread->name, CPU_NAME_SIZE, "AMD ");
    if (format != nullptr) {
        AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, format, nn - 1);
    }
}

struct stStepping {
    int model;
    int stepping;
    const char* text;
};

constexpr stStepping K12_STEPPINGS[] = {
    {0, 0, "LN1-A0"}, {0, 1, "LN1-A1"}, {0, 2, "LN1-A2"}, {1, 0, "LN1-B0"}, {2, 0, "LN2-B0"},
};
constexpr stStepping K14_STEPPINGS[] = {
    {0, 0, "ON-A0"}, {0, 1, "ON-A1"}, {0, 2, "ON-A1"}, {1, 0, "ON-B0"}, {2, 0, "ON-C0"},
};

template <size_t N>
void SetStepping(CCPUThread* thread, const stStepping (&rows)[N]) {
    for (const stStepping& row : rows) {
        if (row.model == thread->displayModel && row.stepping == thread->stepping) {
            SetThreadText(thread->steppingText, row.text);
        }
    }
}

bool HasGraphics(CPCIInterface* pci, uint32_t first, uint32_t second) {
    CTList<CDevice> found;
    return pci->FindDevices(0x1002, first, &found) > 0 || pci->FindDevices(0x1002, second, &found) > 0;
}

}  // namespace

AMD_K12_Infos::AMD_K12_Infos() : AMD_K12_Infos(CPU_CLASS_AMD_K12) {}

AMD_K12_Infos::AMD_K12_Infos(int classCode) : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, classCode) {}

AMD_K14_Infos::AMD_K14_Infos() : AMD_K12_Infos(CPU_CLASS_AMD_K14) {}

CTList<CDevice>* AMD_K12_Infos::GetAttachedDevices(CCPUThread* thread) {
    attachedDevices = AMD_Northbridge::FindAttachedDevices(thread, attachedDevices, &K12_NORTHBRIDGE, 1);
    return attachedDevices;
}

void AMD_K12_Infos::InitializeCommon(CCPUThread* thread, FIDVID_Control* control) {
    const stCPUIDResult leaf1 = ReadCPUID(1);
    thread->apicId = static_cast<int>(CPUIDBits(leaf1.ebx, 24, 31));
    thread->hyperThreading = static_cast<int>(CPUIDBits(leaf1.edx, 28, 28));
    if (thread->hyperThreading) {
        thread->threadsPerPackage = static_cast<int>(CPUIDBits(leaf1.ebx, 16, 23));
    }
    if (thread->maxExtendedLeaf >= 0x80000001) {
        const uint32_t brand = ReadCPUID(0x80000001).ebx;
        brandModel = static_cast<int>(CPUIDBits(brand, 4, 10));
        brandString1 = static_cast<int>(CPUIDBits(brand, 11, 14));
        brandString2 = static_cast<int>(CPUIDBits(brand, 0, 3));
        brandPage = static_cast<int>(CPUIDBits(brand, 15, 15));
        thread->brandId = static_cast<int>(CPUIDBits(brand, 9, 13));
        packageType = static_cast<int>(CPUIDBits(brand, 28, 31));
        if (brandModel == 0) {
            thread->engineeringSample = 1;
        }
    }
    if (thread->maxExtendedLeaf >= 0x80000007 && (ReadCPUID(0x80000007).edx & HARDWARE_PSTATES_BIT) != 0) {
        for (int index = 0; index < PSTATE_MSRS; ++index) {
            thread->GetMSR(FIRST_PSTATE_MSR + index);
        }
        fidvidControl = control;
        fidvidControl->ReadState();
    } else {
        delete control;
    }
    if (thread->maxExtendedLeaf >= 0x80000008) {
        cpuidCmpCap = static_cast<int>(CPUIDBits(ReadCPUID(0x80000008).ecx, 0, 7));
        thread->coresPerPackage = cpuidCmpCap + 1;
        if (CCacheDescriptor* level3 = thread->FindCacheDescriptor(3, CACHE_TYPE_UNIFIED)) {
            level3->threadsSharing = cpuidCmpCap + 1;
        }
    }
    AMD_Northbridge::AttachMMIOConfigurationWindow(thread);
    CTListIterator<CDevice> each(GetAttachedDevices(thread));
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        if (AMD_Northbridge::DeviceId(device) == FUNCTION3) {
            ecsRegisterSpace = AMD_Northbridge::FindOrCreateECS(static_cast<CPCIDevice*>(device));
        }
    }
    uint32_t boost = 0;
    if (ecsRegisterSpace != nullptr && ecsRegisterSpace->ReadConfigDword(4, F4_BOOST, &boost) &&
        boost != 0xFFFFFFFF) {
        boostedPStates = static_cast<int>(CPUIDBits(boost, 2, 4));
    }
    ReadRatios(thread);
    thread->GetMSR(HARDWARE_CONFIGURATION_MSR);
    thread->GetMSR(TOP_OF_MEMORY_MSR);
}

void AMD_K12_Infos::Initialize(CCPUThread* thread) {
    InitializeCommon(thread, new K12_FIDVID_Control);
    uint32_t voltageWord = 0;
    if (ecsRegisterSpace != nullptr && fidvidControl != nullptr &&
        ecsRegisterSpace->ReadConfigDword(3, F3_VOLTAGE, &voltageWord) && voltageWord != 0 &&
        voltageWord != 0xFFFFFFFF) {
        const int index =
            boostedPStates == -1 || boostedPStates >= fidvidControl->pStateCount ? 0 : boostedPStates;
        int fid = -1;
        int vid = -1;
        int idd = -1;
        const float voltage = fidvidControl->VIDToVoltage(static_cast<int>(CPUIDBits(voltageWord, 8, 14)));
        if (fidvidControl->GetPState(index, &fid, &vid, &idd) && idd > 0) {
            tdcLimit = thread->coresPerPackage * idd;
            if (voltage > 0.0f) {
                thread->tdp = static_cast<float>(tdcLimit) * voltage;
            }
        }
    }
    UpdateTemperatures(thread);
    UpdatePower(thread);
}

void AMD_K14_Infos::Initialize(CCPUThread* thread) {
    InitializeCommon(thread, new K14_FIDVID_Control);
    if (packageType == 0) {
        thread->packageCode = 0x10034;
    }
}

// The 100 MHz reference; equal FIDs in the first three P-states leave no non-turbo ratio.
void AMD_K12_Infos::ReadRatios(CCPUThread* thread) {
    thread->ratedBusClock = 100;
    if (fidvidControl == nullptr) {
        return;
    }
    ReadPStateRatios(thread, fidvidControl, boostedPStates, 100, &maxNonTurboRatio, &maxTurboRatio);
    if (FirstPStatesShareFID(fidvidControl)) {
        maxNonTurboRatio = -1.0f;
    }
}

float AMD_K12_Infos::GetMultiplier(CCPUThread*) {
    return ReadControlRatio(fidvidControl);
}

float AMD_K12_Infos::UpdateTemperatures(CCPUThread* thread) {
    return AMD_K10_Infos::UpdateControlTemperature(thread, attachedDevices, FUNCTION3, FUNCTION3);
}

float AMD_K12_Infos::UpdatePower(CCPUThread* thread) {
    return AMD_K10_Infos::UpdatePStatePower(thread, fidvidControl);
}

float AMD_K14_Infos::UpdateTemperatures(CCPUThread*) {
    return -1.0f;
}

float AMD_K14_Infos::UpdatePower(CCPUThread*) {
    return -1.0f;
}

float AMD_K12_Infos::MeasureEffectiveClock(CCPUThread*) {
    return MeasureAperfClock(EFFECTIVE_CLOCK_TICKS);
}

void AMD_K12_Infos::Report(CReportGenerator* report) {
    ReportSetFields(report, {
                                {"\tPackage Type", "\t\t", "0x%X", packageType},
                                {"\tModel", "\t\t\t", "%02d", brandModel},
                                {"\tString 1", "\t\t", "0x%X", brandString1},
                                {"\tString 2", "\t\t", "0x%X", brandString2},
                                {"\tPage", "\t\t\t", "0x%X", brandPage},
                                {"\tCmpCap", "\t\t\t", "%d", cpuidCmpCap},
                                {"\tTDC Limit", "\t\t", "%d Amps", tdcLimit},
                                {"\tBoosted P-States", "\t", "%d", boostedPStates},
                            });
    if (maxNonTurboRatio > 0.0f) {
        report->WriteLine("\tMax non-turbo ratio", "\t", "%.2fx", maxNonTurboRatio);
    }
    if (maxTurboRatio != -1.0f) {
        report->WriteLine("\tMax turbo ratio", "\t\t", "%.2fx", maxTurboRatio);
    }
    AMD_Northbridge::ReportAttachedDevices(report, attachedDevices, nullptr);
}

void AMD_K12_Infos::Identify(CCPUThread* thread) {
    if (thread->displayFamily != 18) {
        return;
    }
    SetThreadText(thread->name, "AMD K12");
    SetThreadText(thread->codename, "Llano");
    thread->classCode = CPU_CLASS_AMD_K12;
    if (thread->displayModel > 2) {
        return;
    }
    thread->processSize = 0.032f;
    const int cores = thread->coresPerPackage;
    const int nn = brandModel;
    if (packageType == 1) {
        thread->packageCode = 0x10039;
        if (cores < 1 || cores > 4) {
            return;
        }
        NameLlano(thread, FormatOf(LLANO_MOBILE[cores <= 2 ? 0 : 1], brandString1), nn);
        if (brandString2 >= 1 && brandString2 <= 7) {
            AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", LLANO_MOBILE_SUFFIXES[brandString2]);
        }
    } else if (packageType == 2) {
        thread->packageCode = 0x10038;
        for (const stFormats& row : LLANO_DESKTOP) {
            if (row.cores == cores) {
                NameLlano(thread, FormatOf(row, brandString1), nn);
            }
        }
    }
    SetStepping(thread, K12_STEPPINGS);
}

void AMD_K14_Infos::Identify(CCPUThread* thread) {
    if (thread->displayFamily != 20) {
        return;
    }
    SetThreadText(thread->name, "AMD K14");
    thread->classCode = CPU_CLASS_AMD_K14;
    if (thread->displayModel > 2) {
        return;
    }
    thread->processSize = 0.040f;
    SetThreadText(thread->codename, "Zacate");
    CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
    if (pci != nullptr && !HasGraphics(pci, 0x9802, 0x9803) && HasGraphics(pci, 0x9804, 0x9805)) {
        SetThreadText(thread->codename, "Ontario");
    }
    const int cores = thread->coresPerPackage;
    const int s1 = brandString1;
    const int s2 = brandString2;
    if (packageType == 0) {
        if (brandModel == 0) {
            SetThreadText(thread->name, "AMD Processor");
        } else {
            constexpr const char* FORMATS[] = {nullptr,       "AMD C-%02d",   "AMD E-%02d",   nullptr,
                                               "AMD G-T%02d", "AMD E1-1%02d", "AMD E2-1%02d", "AMD E2-2%02d"};
            const bool named = s1 >= 1 && s1 <= 7 && FORMATS[s1] != nullptr && (s1 != 7 || cores == 2);
            if (named) {
                FormatToBuffer(thread->name, CPU_NAME_SIZE, FORMATS[s1], brandModel - 1);
                const char* suffix = nullptr;
                if (s2 == 3) {
                    suffix = "5";
                } else if (s2 == 7) {
                    suffix = "L";
                } else if (s2 == 8) {
                    suffix = "N";
                } else if (s2 == 2 || (s2 == 9 && cores == 2)) {
                    suffix = "0";
                } else if (s2 == 9 && cores == 1) {
                    suffix = "R";
                }
                if (suffix != nullptr && (cores == 1 || cores == 2)) {
                    AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", suffix);
                }
            }
        }
    }
    SetStepping(thread, K14_STEPPINGS);
}
