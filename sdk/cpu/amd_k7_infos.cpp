#include "sdk/cpu/amd_k7_infos.h"

#include <cstdio>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/amd_fidvid_control.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int GEODE_CLOCK_MSR = 0x4C000014;
constexpr int K6_POWER_STATE_MSR = 0xC0000087;
constexpr int HARDWARE_CONFIGURATION_MSR = 0xC0010015;
constexpr int CLOCK_CONTROL_MSR = 0xC0010011;
constexpr uint32_t MP_CAPABLE_BIT = 1u << 19;
constexpr uint32_t HIGH_RATIO_TABLE_BIT = 1u << 19;

constexpr float K6_RATIOS[] = {4.5f, 5.0f, 4.0f, 5.5f, 2.5f, 3.0f, 6.0f, 3.5f};
// The strapped multiplier of bits 27:24, by bit 19.
constexpr float K7_HIGH_RATIOS[] = {25, 19, 26, 20, 13, 13.5, 14, 21, 15, 22, 16, 16.5, 17, 18, 23, 24.5};
constexpr float K7_LOW_RATIOS[] = {11, 11.5, 12, 12.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5, 9, 9.5, 10, 10.5};

struct stSteppingText {
    int stepping;
    const char* text;
};

struct stK7Model {
    int model;
    const char* name;
    const char* codename;
    float processSize;
    int packageCode;
    int busClock;
    int classCode;
    stSteppingText steppings[3];
};

constexpr stK7Model K7_MODELS[] = {
    {1, "AMD Athlon", "Argon", 0.25f, 0x20007, 100, 0x2001001, {{1, "C1"}, {2, "C2"}}},
    {2, "AMD Athlon", "Pluto", 0.18f, 0x20007, 100, 0x2001001, {{1, "A1"}, {2, "A2"}}},
    {3, "AMD Duron", "Spitfire", 0.18f, 0x10006, 100, 0x2001004, {{0, "A0"}, {2, "A2"}}},
    {4, "AMD Athlon", "Thunderbird", 0.18f, 0x10006, -1, 0x2001001, {{0, "A1"}, {2, "A4"}, {4, "A9"}}},
    {6, "AMD Athlon XP", "Palomino", 0.18f, 0x10006, 133, 0x2001002, {{0, "A0"}, {1, "A1"}, {2, "A5"}}},
    {7, "AMD Duron", "Morgan", 0.18f, 0x10006, 100, 0x2001004, {{1, "A1"}}},
    {8, "AMD Athlon XP", "Thoroughbred", 0.13f, 0x10006, -1, 0x2001002, {{0, "A0"}, {1, "B0"}}},
    {10, "AMD Athlon XP", "Barton", 0.13f, 0x10006, -1, 0x2001002, {{0, "A2"}}},
};

void Name(CCPUThread* thread, const char* name, int classCode) {
    SetThreadText(thread->name, name);
    thread->classCode = classCode;
}

}  // namespace

AMD_K5_Infos::AMD_K5_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_AMD_K5) {}

float AMD_K5_Infos::GetMultiplier(CCPUThread* thread) {
    MSR_Register* clock = thread->displayModel == 10 ? ReadMeaningfulMSR(thread, GEODE_CLOCK_MSR) : nullptr;
    return clock != nullptr ? static_cast<float>(((clock->high >> 1) & 0x1F) + 1) : -1.0f;
}

void AMD_K5_Infos::Identify(CCPUThread* thread) {
    if (thread->displayModel == 10) {
        Name(thread, "AMD Geode LX", 0x2000402);
        SetThreadText(thread->codename, "Castle");
        thread->processSize = 0.13f;
        thread->packageCode = 0x1001F;
        thread->busMultiplier = 2;
    } else {
        Name(thread, "AMD K5", 0x2000401);
        SetThreadText(thread->codename, "5k86");
    }
}

AMD_K6_Infos::AMD_K6_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_AMD_K6) {}

// The power-state register exists from the K6-2 CXT core on.
float AMD_K6_Infos::GetMultiplier(CCPUThread* thread) {
    if (thread->displayModel <= 7 || (thread->displayModel == 8 && thread->stepping <= 7)) {
        return -1.0f;
    }
    MSR_Register* state = thread->GetMSR(K6_POWER_STATE_MSR);
    if (state == nullptr || (state->low & 8) != 0) {
        return -1.0f;
    }
    const uint32_t code = state->low & 7;
    return code == 4 && thread->displayModel > 9 ? 2.0f : K6_RATIOS[code];
}

void AMD_K6_Infos::Identify(CCPUThread* thread) {
    thread->packageCode = 0x10004;
    thread->classCode = 0x2000801;
    thread->busMultiplier = 1;
    switch (thread->displayModel) {
        case 6:
            SetThreadText(thread->name, "AMD K6");
            thread->processSize = 0.35f;
            break;
        case 7:
            SetThreadText(thread->name, "AMD K6");
            SetThreadText(thread->codename, "Little Foot");
            thread->processSize = 0.25f;
            break;
        case 8:
            Name(thread, "AMD K6-2", 0x2000802);
            SetThreadText(thread->codename, "Chomper");
            thread->processSize = 0.25f;
            if (thread->stepping >= 8) {
                SetThreadText(thread->steppingText, "CXT");
            }
            break;
        case 9:
            Name(thread, "AMD K6-III", 0x2000803);
            SetThreadText(thread->codename, "Sharptooth");
            thread->processSize = 0.25f;
            break;
        case 13:
            SetThreadText(thread->name, "AMD K6-2+");
            thread->processSize = 0.18f;
            if (thread->GetL2CacheSize() == 128) {
                thread->classCode = 0x2000802;
            } else if (thread->GetL2CacheSize() == 256) {
                Name(thread, "AMD K6-III+", 0x2000803);
            }
            break;
        default:
            break;
    }
}

AMD_K7_Infos::AMD_K7_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_AMD_K7) {}

bool AMD_K7_Infos::ReadBrandId(CCPUThread* thread, int* nn) {
    if (thread->maxExtendedLeaf < 0x80000001) {
        return false;
    }
    const uint32_t extended = ReadCPUID(0x80000001).ebx;
    const uint32_t standard = ReadCPUID(1).ebx;
    if (CPUIDBits(extended, 0, 11) != 0) {
        thread->brandId = static_cast<int>(CPUIDBits(extended, 6, 11));
        *nn = static_cast<int>(CPUIDBits(extended, 0, 5));
        return true;
    }
    if (CPUIDBits(standard, 0, 7) != 0) {
        thread->brandId = static_cast<int>(CPUIDBits(standard, 3, 7) & 0x1C);
        *nn = static_cast<int>(CPUIDBits(standard, 0, 4));
        return true;
    }
    return false;
}

void AMD_K7_Infos::SetStockClock(CCPUThread* thread, float ratio) {
    const float bus = thread->SnapBusClock();
    if (ratio > 0.0f && bus > 0.0f) {
        thread->stockClock = static_cast<int>(bus * ratio);
    }
}

void AMD_K7_Infos::Initialize(CCPUThread* thread) {
    if (thread->maxExtendedLeaf >= 0x80000001) {
        mpCapable = (ReadCPUID(0x80000001).edx & MP_CAPABLE_BIT) != 0 ? 1 : 0;
        ReadBrandId(thread, &brandModel);
    }
    if (thread->maxExtendedLeaf >= 0x80000007) {
        const uint32_t power = ReadCPUID(0x80000007).edx;
        thermalSensor = static_cast<int>(CPUIDBits(power, 0, 0));
        fidControl = static_cast<int>(CPUIDBits(power, 1, 1));
        vidControl = static_cast<int>(CPUIDBits(power, 2, 2));
        if (fidControl || vidControl) {
            fidvidControl = new K7_FIDVID_Control;
            fidvidControl->ReadState();
            thread->mobile = 1;
        }
    }
    ReadModelRating(thread);
    thread->GetMSR(HARDWARE_CONFIGURATION_MSR);
}

void AMD_K7_Infos::ReadModelRating(CCPUThread* thread) {
    for (int rating = 1500; rating <= 3200; rating += 100) {
        char text[8];
        std::snprintf(text, sizeof(text), "%d+", rating);
        if (BrandHas(thread, text)) {
            thread->modelRating = rating;
            return;
        }
    }
}

void AMD_K7_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (thread->displayModel != 1 && thread->displayModel != 2) {
        return;
    }
    if (MSR_Register* clock = thread->GetMSR(CLOCK_CONTROL_MSR)) {
        l2Ratio = static_cast<int>((clock->low >> 4) & 0xF);
    }
}

float AMD_K7_Infos::GetMultiplier(CCPUThread* thread) {
    if (fidvidControl != nullptr) {
        return ReadControlRatio(fidvidControl);
    }
    MSR_Register* configuration = ReadMeaningfulMSR(thread, HARDWARE_CONFIGURATION_MSR);
    if (configuration == nullptr) {
        return -1.0f;
    }
    const uint32_t code = (configuration->low >> 24) & 0xF;
    if ((configuration->low & HIGH_RATIO_TABLE_BIT) != 0) {
        return K7_HIGH_RATIOS[code];
    }
    if (thread->displayModel == 4 && (code == 3 || code == 4)) {
        return code == 3 ? 13.0f : 14.0f;
    }
    return K7_LOW_RATIOS[code];
}

float AMD_K7_Infos::MeasureEffectiveClock(CCPUThread*) {
    return MeasurePerfEventClock();
}

void AMD_K7_Infos::Report(CReportGenerator* report) {
    report->WriteLine("\tK7 Thermal sensor", "\t", "%s", thermalSensor ? "yes" : "no");
    if (l2Ratio == -1) {
        return;
    }
    constexpr const char* RATIOS[] = {"1/2 x CPU speed", "2/5 x CPU speed", "1/3 x CPU speed"};
    if (l2Ratio < 3) {
        report->WriteLine("\tK7 L2 ratio", "\t\t", "%s", RATIOS[l2Ratio]);
    } else {
        report->WriteLine("\tK7 L2 ratio", "\t\t", "unknown (%Xh)", l2Ratio);
    }
}

void AMD_K7_Infos::Identify(CCPUThread* thread) {
    const int model = thread->displayModel;
    thread->busMultiplier = 2;
    for (const stK7Model& row : K7_MODELS) {
        if (row.model != model) {
            continue;
        }
        Name(thread, row.name, row.classCode);
        SetThreadText(thread->codename, row.codename);
        thread->processSize = row.processSize;
        thread->packageCode = row.packageCode;
        if (row.busClock != -1) {
            thread->ratedBusClock = row.busClock;
        }
        for (const stSteppingText& text : row.steppings) {
            if (text.text != nullptr && text.stepping == thread->stepping) {
                SetThreadText(thread->steppingText, text.text);
            }
        }
    }
    const bool later = model == 8 || model == 10;
    if (model == 7 && thread->mobile) {
        SetThreadText(thread->name, "Mobile AMD Duron");
    }
    if (model == 8 && thread->modelRating != -1 && thread->modelRating != 2600) {
        thread->ratedBusClock = thread->modelRating == 2700 ? 166 : 133;
    }
    if ((model == 6 || later) && mpCapable) {
        Name(thread, "AMD Athlon MP", 0x2001003);
        if (later) {
            thread->ratedBusClock = 133;
            if (BrandHas(thread, "Sempron")) {
                Name(thread, "AMD Sempron", 0x2001005);
                thread->ratedBusClock = 166;
            }
        } else if (BrandHas(thread, " XP ")) {
            Name(thread, "AMD Athlon XP", 0x2001002);
        }
    }
    if (model == 6 && thread->mobile) {
        Name(thread, "AMD Athlon 4", 0x2001001);
    } else if (later && thread->mobile) {
        Name(thread, "AMD Athlon XP-M", 0x2001002);
        thread->ratedBusClock = 133;
    }
    if (model == 8 && thread->GetL2CacheSize() == 64) {
        Name(thread, "AMD Duron", 0x2001004);
        SetThreadText(thread->codename, "Applebred");
        thread->ratedBusClock = 133;
    }
    if (model == 10 && thread->GetL2CacheSize() == 256) {
        SetThreadText(thread->codename, "Thorton");
    }
    IdentifyByBrandId(thread);
    // The bus clock is known only now; the ratio the part starts at gives its stock clock.
    const float maxRatio = fidvidControl != nullptr ? fidvidControl->GetMaxRatio() : -1.0f;
    SetStockClock(thread, maxRatio > 0.0f ? maxRatio : GetMultiplier(thread));
}

void AMD_K7_Infos::IdentifyByBrandId(CCPUThread* thread) {
    const int nn = brandModel;
    switch (thread->brandId) {
        case 29:
        case 30:
            FormatToBuffer(thread->name, CPU_NAME_SIZE, "Mobile AMD Athlon XP-M %2d00+", nn + 22);
            thread->mobile = 1;
            thread->modelRating = (nn + 22) * 100;
            break;
        case 32:
            FormatToBuffer(thread->name, CPU_NAME_SIZE, "AMD Athlon XP %2d00+", nn + 22);
            thread->classCode = 0x2001002;
            thread->modelRating = (nn + 22) * 100;
            break;
        case 33:
        case 35:
            FormatToBuffer(thread->name, CPU_NAME_SIZE, "Mobile AMD Sempron %2d00+", nn + 24);
            thread->mobile = 1;
            thread->classCode = 0x2001006;
            thread->modelRating = (nn + 24) * 100;
            break;
        case 34:
            FormatToBuffer(thread->name, CPU_NAME_SIZE, "AMD Sempron %2d00+", nn + 24);
            thread->classCode = 0x2001005;
            thread->modelRating = (nn + 24) * 100;
            break;
        default:
            break;
    }
}
