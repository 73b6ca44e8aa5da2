#include "sdk/cpu/intel/intel_bonnell_infos.h"

#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/intel/intel_core_2_infos.h"
#include "sdk/cpu/intel/intel_msr_infos.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr float PROCESS_45_NM = 0.045f;
constexpr float PROCESS_32_NM = 0.032f;
constexpr int PLATFORM_ID_MSR = 0x17;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
constexpr int DTS_READING_VALID_BIT = 31;
constexpr double EFFECTIVE_CLOCK_TICKS = 15000.0;
constexpr uint32_t ABSENT_WORD = 0xFFFFFFFF;
constexpr uint32_t HOST_BRIDGE_REVISION_WORD = 8;

constexpr int SOCKET_441_FCBGA8 = 0x10025;
constexpr int SOCKET_437_FCBGA8 = 0x10026;
constexpr int SOCKET_FCMBA3 = 0x1002F;
constexpr int SOCKET_559_FCBGA8 = 0x10037;

constexpr int CLASS_ATOM = CPU_CLASS_INTEL_BONNELL + 0x01;
constexpr int CLASS_CLOVERVIEW = CPU_CLASS_INTEL_BONNELL + 0x101;

Intel_CPU_Infos* VendorOf(CCPUThread* thread) {
    return static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
}

void IdentifyModel28(IntelNameChain& chain, CCPUThread* thread) {
    thread->processSize = PROCESS_45_NM;
    thread->packageCode = SOCKET_437_FCBGA8;
    const int pf = chain.platform;
    const bool late = chain.stepping > 8;
    const int cores = thread->coresPerPackage;
    // The desktop Diamondville number: 200 or 300 and a step per clock.
    const auto appendNumber = [&](int base) {
        const int clocks[] = {800, 1100, 1333, 1600, 1866};
        for (int step = 0; step < 5; ++step) {
            if (clocks[step] == chain.mhz) {
                AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, " %d", base + 10 * step);
            }
        }
    };
    if ((pf == 0 || pf == 3) && late) {
        chain.Codename("Pineview-D");
        thread->packageCode = SOCKET_559_FCBGA8;
        chain.AppendFirst({{1666, " D410", nullptr, cores == 1},
                           {1800, " D425", nullptr, cores == 1},
                           {1666, " D510", nullptr, cores == 2},
                           {1800, " D525", nullptr, cores == 2}});
    } else if (pf == 0) {
        chain.Codename("Silverthorne");
        thread->packageCode = SOCKET_441_FCBGA8;
        chain.AppendFirst({{800, " Z500"},
                           {1100, " Z510"},
                           {1333, " Z520"},
                           {1600, " Z530"},
                           {1866, " Z540"},
                           {2000, " Z550"}});
    } else if (pf == 2 && late) {
        chain.Codename("Pineview-N");
        thread->packageCode = SOCKET_559_FCBGA8;
        chain.AppendFirst({{1666, " N450", nullptr, cores == 1}, {1833, " N470", nullptr, cores == 1}});
    } else if (pf == 2) {
        chain.Codename("Diamondville");
        if (thread->mobile) {
            chain.AppendFirst({{1600, " N270"}, {1666, " N280"}});
        } else {
            appendNumber(200);
        }
    } else if (pf == 3) {
        chain.Codename("Diamondville");
        appendNumber(300);
    } else if (pf == 4) {
        chain.Codename("Pineview");
        thread->packageCode = SOCKET_559_FCBGA8;
        chain.AppendFirst({{1500, " N550", nullptr, cores == 2}});
    }
    chain.SteppingOf({{2, "C0"}, {10, "B0"}});
}

}  // namespace

Intel_Bonnell_Infos::Intel_Bonnell_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_BONNELL) {}

void Intel_Bonnell_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    thread->vendorInfos->ReadCacheDescriptors(thread);
}

void Intel_Bonnell_Infos::Initialize(CCPUThread* thread) {
    if (VendorOf(thread)->enhancedSpeedStep) {
        fidvidControl = new Core_2_FIDVID_Control(1);
    }
    if (fidvidControl != nullptr) {
        fidvidControl->ReadState();
    }
    ReadPackage(thread);
    ReadClocks(thread);
    for (int msr : {0x3F, 0xCE, 0x1A0, 0xEE, 0x11E}) {
        thread->GetMSR(msr);
    }
    if (pStateStatusFlag) {
        thread->GetMSR(0x194);
    }
    MSR_Register* status = thread->GetMSR(CORE_THERMAL_STATUS_MSR);
    if (VendorOf(thread)->digitalThermalSensor && status != nullptr &&
        MSRBits(status->Value(), DTS_READING_VALID_BIT, DTS_READING_VALID_BIT) != 0) {
        auto* sensor = new CTemperatureSensor(0);
        sensor->reference = thread->displayModel == 28 ? 105.0f : 100.0f;
        thread->coreTemperatureSensor = sensor;
        ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
    }
}

void Intel_Bonnell_Infos::ReadPackage(CCPUThread* thread) {
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId != nullptr) {
        const uint64_t value = platformId->Value();
        thread->platformId = MSRBits(value, 50, 52);
        if (MSRBits(value, 28, 28) != 0) {
            thread->mobile = 1;
        }
        if (MSRBits(value, 27, 27) != 0 && thread->coresPerPackage == 1) {
            thread->engineeringSample = 1;
        }
        if (MSRBits(value, 8, 12) > 0) {
            thread->stockRatio = static_cast<float>(MSRBits(value, 8, 12));
        }
    }
    if (fidvidControl != nullptr && fidvidControl->ReadState()) {
        pStateStatusFlag = static_cast<int>(fidvidControl->statusRegister->low >> 31);
    }
}

void Intel_Bonnell_Infos::ReadClocks(CCPUThread* thread) {
    ReadFrontSideBusClock(thread);
    if (thread->stockClock != -1) {
        return;
    }
    const float busClock = thread->SnapBusClock();
    if (thread->stockRatio <= 0.0f && fidvidControl != nullptr && fidvidControl->GetMaxRatio() > 0.0f) {
        thread->stockRatio = fidvidControl->GetMaxRatio();
    }
    if (thread->stockRatio > 0.0f && busClock > 0.0f) {
        thread->stockClock = static_cast<int>(busClock * thread->stockRatio);
    }
}

void Intel_Bonnell_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    chain.Name("Intel Atom", CLASS_ATOM);
    thread->busMultiplier = 4;
    switch (thread->displayModel) {
        case 28:
            IdentifyModel28(chain, thread);
            break;
        case 38:
        case 54:
            chain.Codename("Cedarview");
            thread->processSize = PROCESS_32_NM;
            thread->packageCode = SOCKET_FCMBA3;
            chain.AppendFirst({{1600, " N2600"},
                               {1700, " N2650"},
                               {1866, " D2500", "2500"},
                               {1866, " D2550", "2550"},
                               {1866, " N2800"},
                               {2000, " D2560", "2560"},
                               {2000, " N2850", "2850"},
                               {2133, " D2700"}});
            chain.SteppingOf({{1, "B0/B2/B3"}});
            break;
        case 53: {
            chain.Codename("Cloverview");
            thread->processSize = PROCESS_32_NM;
            thread->classCode = CLASS_CLOVERVIEW;
            thread->packageCode = SOCKET_FCMBA3;
            chain.AppendFirst({{1800, " Z2760"}});
            chain.SteppingOf({{0, "A0"}, {1, "B0/C0"}});
            CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
            uint32_t revision = 0;
            if (chain.stepping == 1 && pci != nullptr &&
                pci->ReadConfigDword(0, 0, 0, HOST_BRIDGE_REVISION_WORD, &revision) &&
                revision != ABSENT_WORD) {
                const uint32_t die = revision & 0xF;
                if (die == 4 || die == 5) {
                    chain.Stepping(die == 4 ? "B0" : "C0");
                }
            }
            break;
        }
        default:
            break;
    }
}

float Intel_Bonnell_Infos::GetMultiplier(CCPUThread* thread) {
    if (fidvidControl != nullptr && fidvidControl->ReadState() && fidvidControl->GetCurrentRatio() > 0.0f) {
        return fidvidControl->GetCurrentRatio();
    }
    return ReadCoreMultiplier(thread, nullptr);
}

float Intel_Bonnell_Infos::UpdateTemperatures(CCPUThread* thread) {
    return ReadCoreTemperature(thread);
}

float Intel_Bonnell_Infos::MeasureEffectiveClock(CCPUThread*) {
    return Intel_MSR_Infos::MeasureFixedCounterClockOnAcpiTimer(EFFECTIVE_CLOCK_TICKS);
}
