#include "sdk/cpu/intel/intel_p5_infos.h"

#include <initializer_list>
#include <utility>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel_cpu_infos.h"

namespace {

constexpr int TIME_STAMP_COUNTER_MSR = 0x10;
constexpr int CLASS_PENTIUM = CPU_CLASS_INTEL_P5 + 0x01;
constexpr int CLASS_PENTIUM_MMX = CPU_CLASS_INTEL_P5 + 0x02;
constexpr int SOCKET_4 = 0x10001;
constexpr int SOCKET_5 = 0x10002;
constexpr int TCP_MOBILE = 0x10003;
constexpr int SOCKET_7 = 0x10004;

struct stLevel1Caches {
    int size;
    int ways;
};

void SetLevel1Cache(CCPUThread* thread, int type, const stLevel1Caches& caches) {
    CCacheDescriptor* descriptor = thread->FindCacheDescriptor(1, type);
    if (descriptor == nullptr) {
        descriptor = new CCacheDescriptor;
        descriptor->level = 1;
        descriptor->type = type;
        thread->cacheDescriptors->AddTail(descriptor);
    }
    descriptor->size = caches.size;
    descriptor->ways = caches.ways;
    descriptor->lineSize = 32;
}

void SetStepping(CCPUThread* thread, std::initializer_list<std::pair<int, const char*>> steppings) {
    for (const auto& [stepping, text] : steppings) {
        if (stepping == thread->stepping) {
            SetThreadText(thread->steppingText, text);
        }
    }
}

}  // namespace

Intel_P5_Infos::Intel_P5_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_P5) {}

void Intel_P5_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    stLevel1Caches caches{};
    switch (thread->model) {
        case 0:
        case 1:
        case 2:
            caches = {8, 2};
            break;
        case 4:
        case 7:
        case 8:
            caches = {16, 4};
            break;
        default:
            return;
    }
    SetLevel1Cache(thread, CACHE_TYPE_INSTRUCTION, caches);
    SetLevel1Cache(thread, CACHE_TYPE_DATA, caches);
}

void Intel_P5_Infos::Initialize(CCPUThread*) {
    MeasureTSC();
}

void Intel_P5_Infos::MeasureTSC() {
    tscClock = MeasureClockOnAcpiTimer(TIME_STAMP_COUNTER_MSR);
}

void Intel_P5_Infos::Identify(CCPUThread* thread) {
    const bool overDrive = (static_cast<Intel_CPU_Infos*>(thread->vendorInfos)->processorType & 1) != 0;
    auto name = [thread](const char* text, bool withOverDrive, int classCode) {
        SetThreadText(thread->name, text);
        if (withOverDrive) {
            AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", " OverDrive");
        }
        thread->classCode = classCode;
    };
    switch (thread->model) {
        case 0:
        case 1:
            name("Intel Pentium", overDrive, CLASS_PENTIUM);
            SetThreadText(thread->codename, "P5");
            thread->processSize = 0.8f;
            thread->packageCode = SOCKET_4;
            if (thread->model == 1) {
                SetStepping(thread, {{3, "B1"}, {5, "C1"}, {7, "D1"}});
            }
            break;
        case 2:
            name("Intel Pentium", overDrive, CLASS_PENTIUM);
            SetThreadText(thread->codename, "P54C");
            thread->processSize = 0.6f;
            if (!overDrive) {
                thread->packageCode = SOCKET_5;
            }
            SetStepping(thread,
                        {{1, "B1"}, {2, "B3"}, {4, "B5"}, {5, "C2"}, {6, "E0"}, {11, "cB1"}, {12, "cC0"}});
            break;
        case 3:
            // The OverDrive of the first Pentiums spells its name with a lower-case d.
            name("Intel Pentium Overdrive", false, CLASS_PENTIUM);
            thread->processSize = 0.35f;
            break;
        case 4:
            name("Intel Pentium MMX", overDrive, CLASS_PENTIUM_MMX);
            SetThreadText(thread->codename, "P55C");
            thread->processSize = 0.35f;
            thread->packageCode = SOCKET_7;
            SetStepping(thread, {{3, "MXB1"}, {4, "MXA3"}});
            break;
        case 7:
        case 8:
            name("Intel Mobile Pentium MMX", false, CLASS_PENTIUM_MMX);
            thread->processSize = thread->model == 7 ? 0.35f : 0.25f;
            thread->packageCode = TCP_MOBILE;
            thread->mobile = 1;
            if (thread->model == 7) {
                SetStepping(thread, {{0, "mA4"}});
            } else {
                SetStepping(thread, {{1, "MYA0"}, {2, "MYB2"}});
            }
            break;
        default:
            break;
    }
}

float Intel_P5_Infos::GetMultiplier(CCPUThread* thread) {
    return thread->model >= 0 && thread->model < 2 ? 1.0f : -1.0f;
}

void Intel_P5_Infos::Report(CReportGenerator* report) {
    if (tscClock > 0.0f) {
        report->WriteLine("\tTSC", "\t\t\t", "%.1f MHz", tscClock);
    }
}
