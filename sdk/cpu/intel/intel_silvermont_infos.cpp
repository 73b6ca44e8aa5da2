#include "sdk/cpu/intel/intel_silvermont_infos.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr float PROCESS_22_NM = 0.022f;
constexpr float PROCESS_14_NM = 0.014f;
constexpr int PLATFORM_ID_MSR = 0x17;
constexpr int BUS_FREQUENCY_MSR = 0xCD;
constexpr int PLATFORM_INFO_MSR = 0xCE;
constexpr int TEMPERATURE_TARGET_MSR = 0x1A2;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
constexpr int PACKAGE_THERMAL_STATUS_MSR = 0x1B1;
constexpr int RAPL_POWER_UNIT_MSR = 0x606;
constexpr int PACKAGE_ENERGY_MSR = 0x611;
constexpr int CORES_ENERGY_MSR = 0x639;
constexpr int PACKAGE_POWER_INFO_MSR = 0x614;
constexpr int TURBO_RATIO_LIMIT_MSR = 0x66C;
constexpr int DTS_READING_VALID_BIT = 31;
// The energy unit without MSR 0x606: 32 microjoules.
constexpr double DEFAULT_ENERGY_UNIT = 0.000032;
constexpr float TDP_STEP_WATTS = 0.125f;
constexpr float CORE_FALLBACK_TJMAX = 90.0f;
constexpr float PACKAGE_FALLBACK_TJMAX = 100.0f;
constexpr double EFFECTIVE_CLOCK_TICKS = 25000.0;

constexpr int SOCKET_1170_BGA = 0x10049;
constexpr int SOCKET_1380_BGA = 0x1004A;
constexpr int SOCKET_1283_FCBGA = 0x1004D;

enum : int {
    CLASS_ATOM = CPU_CLASS_INTEL_SILVERMONT + 0x01,
    CLASS_CELERON = CPU_CLASS_INTEL_SILVERMONT + 0x02,
    CLASS_PENTIUM = CPU_CLASS_INTEL_SILVERMONT + 0x03,
    CLASS_ATOM_X7 = CPU_CLASS_INTEL_SILVERMONT + 0x04,
    CLASS_ATOM_X5 = CPU_CLASS_INTEL_SILVERMONT + 0x05,
};

// The first clock of the list the brand string names.
constexpr struct {
    const char* text;
    int mhz;
} BRAND_CLOCKS[] = {
    {"2.40GHz", 2400}, {"2.16GHz", 2166}, {"2.13GHz", 2133}, {"2.00GHz", 2000}, {"1.91GHz", 1910},
    {"1.86GHz", 1866}, {"1.83GHz", 1833}, {"1.76GHz", 1760}, {"1.75GHz", 1750}, {"1.60GHz", 1600},
    {"1.58GHz", 1580}, {"1.50GHz", 1500}, {"1.46GHz", 1466}, {"1.44GHz", 1440}, {"1.33GHz", 1333},
    {"1.28GHz", 1280}, {"1.04GHz", 1040},
};

Intel_CPU_Infos* VendorOf(CCPUThread* thread) {
    return static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
}

// The target's TjMax, or the fallback where the register does not read or reads 0.
float TargetOr(CCPUThread* thread, float fallback) {
    MSR_Register* target = thread->GetMSR(TEMPERATURE_TARGET_MSR);
    const int tjMax = target != nullptr ? MSRBits(target->Value(), 16, 23) : 0;
    return tjMax > 0 ? static_cast<float>(tjMax) : fallback;
}

void IdentifyBayTrail(IntelNameChain& chain, bool turbo) {
    const int c = chain.cores;
    const bool atom = chain.Has("Atom");
    const bool celeron = chain.Has("Celeron");
    const bool pentium = chain.Has("Pentium");
    if (c == 1 && atom) {
        chain.Name("Intel Atom", CLASS_ATOM);
        chain.Codename("Bay Trail-I");
        chain.AppendFirst({{1466, " E3815"}});
    } else if (c == 2 && atom) {
        chain.Name("Intel Atom", CLASS_ATOM);
        chain.Codename("Bay Trail-I");
        chain.AppendFirst(
            {{1333, " E3825", "E3825"}, {1333, " E3805", "E3805"}, {1466, " E3826"}, {1750, " E3827"}});
    } else if (c == 2 && celeron) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        if (chain.AppendFirst({{1466, " N2805"},
                               {1580, " N2808"},
                               {1600, " N2806"},
                               {2000, " N2810"},
                               {2133, " N2820"},
                               {2166, " N2840", "N2840"},
                               {2166, " N2830", "N2830"}})) {
            chain.Codename("Bay Trail-M");
        } else if (chain.AppendFirst({{2416, " J1800", nullptr, turbo}, {2416, " J1750"}})) {
            chain.Codename("Bay Trail-D");
        }
    } else if (c == 2 && pentium) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
    } else if (c == 4 && atom) {
        chain.Name("Intel Atom", CLASS_ATOM);
        chain.Codename("Bay Trail-T");
        if (chain.platform == 0 || chain.platform == 2) {
            if (chain.AppendFirst({{1910, " E3845"}})) {
                chain.Codename("Bay Trail-I");
            }
        } else if (chain.platform == 1 || chain.platform == 3) {
            if (chain.mhz == 1333) {
                if (!chain.AppendFirst({{1333, " Z3735D", "Z3735D"}, {1333, " Z3735E", "Z3735E"}})) {
                    if (chain.AppendFirst({{1333, " Z3735F", "Z3735F"},
                                           {1333, " Z3735G", "Z3735G"},
                                           {1333, " Z3736F", "Z3736F"},
                                           {1333, " Z3736G", "Z3736G"}})) {
                        chain.Codename("Bay Trail-CR");
                    } else {
                        chain.AppendFirst({{1333, " Z3740", "Z3740"},
                                           {1333, " Z3745", "Z3745"},
                                           {1333, " Z3740D", "Z3740D"},
                                           {1333, " Z3745D", "Z3745D"},
                                           {1333, " Z3740"}});
                    }
                }
            } else {
                const bool z3785 = chain.Has("Z3785");
                chain.AppendFirst({{1466, " Z3775", "Z3775"},
                                   {1466, " Z3770"},
                                   {1500, " Z3775D", "Z3775D", !z3785},
                                   {1500, " Z3770D", "Z3770D", !z3785},
                                   {1500, " Z3785"},
                                   {1600, " Z3795"}});
            }
        }
    } else if (c == 4 && celeron) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        if (chain.AppendFirst(
                {{1600, " N2910"}, {1833, " N2940", "N2940"}, {1833, " N2930", "N2930"}, {1866, " N2920"}})) {
            chain.Codename("Bay Trail-M");
        } else if (chain.AppendFirst({{2000, " J1900", nullptr, turbo}, {2000, " J1850"}})) {
            chain.Codename("Bay Trail-D");
        }
    } else if (c == 4 && pentium) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
        if (chain.AppendFirst({{2000, " N3510"},
                               {2166, " N3540", "N3540"},
                               {2166, " N3530", "N3530"},
                               {2166, " N3520", "N3520"}})) {
            chain.Codename("Bay Trail-M");
        } else if (chain.AppendFirst({{2400, " J2850"}})) {
            chain.Codename("Bay Trail-D");
        }
    }
    chain.SteppingOf({{1, "B0/B1"}, {2, "B2"}, {3, "B3"}, {8, "C0"}});
}

void IdentifyCherryTrail(IntelNameChain& chain) {
    const int c = chain.cores;
    if (chain.Has("Atom")) {
        chain.thread->packageCode = SOCKET_1380_BGA;
        if (chain.Has("x7")) {
            chain.Append(" x7");
            chain.thread->classCode = CLASS_ATOM_X7;
            chain.AppendFirst({{1600, " Z8700"}});
        } else if (chain.Has("x5")) {
            chain.Append(" x5");
            chain.thread->classCode = CLASS_ATOM_X5;
            chain.AppendFirst(
                {{1440, " Z8500", "Z8500"}, {1440, " Z8350", "Z8350"}, {1440, " Z8300", "Z8300"}});
        }
    } else if (chain.Has("Celeron")) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        chain.Codename("Braswell");
        chain.AppendFirst({{1040, " N3000", nullptr, c == 2},
                           {1600, " N3060", "N3060", c == 2},
                           {1600, " N3050", "N3050", c == 2},
                           {1600, " J3060", "J3060", c == 2},
                           {1600, " N3150", "N3150", c == 4},
                           {1600, " J3160", "J3160", c == 4}});
    } else if (chain.Has("Pentium")) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
        chain.Codename("Braswell");
        chain.AppendFirst({{1600, " N3700", "N3700", c == 4}, {1600, " J3710", nullptr, c == 4}});
    }
    chain.SteppingOf({{3, "C0"}, {4, "D1"}});
}

}  // namespace

Intel_Silvermont_Infos::Intel_Silvermont_Infos() : Intel_MSR_Infos(CPU_CLASS_INTEL_SILVERMONT) {}

Intel_Silvermont_Infos::Intel_Silvermont_Infos(int classCode) : Intel_MSR_Infos(classCode) {}

void Intel_Silvermont_Infos::CreateThermalSensor(CCPUThread* thread, CSensor** slot, int index, int msr,
                                                 const char* name, int role, float fallback) {
    MSR_Register* status = thread->GetMSR(msr);
    if (*slot != nullptr || status == nullptr ||
        MSRBits(status->Value(), DTS_READING_VALID_BIT, DTS_READING_VALID_BIT) == 0) {
        return;
    }
    auto* sensor = new CTemperatureSensor(index);
    sensor->reference = TargetOr(thread, fallback);
    sensor->id |= role << SENSOR_ROLE_SHIFT;
    if (name != nullptr) {
        FormatToBuffer(sensor->name, sizeof(sensor->name), "%s", name);
    }
    *slot = sensor;
    ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
}

void Intel_Silvermont_Infos::ReadTurboRatioLimits(CCPUThread* thread) {
    MSR_Register* turboLimits = ReadMeaningfulMSR(thread, TURBO_RATIO_LIMIT_MSR);
    if (turboLimits == nullptr) {
        return;
    }
    for (int entry = 0; entry < 8; ++entry) {
        ratioLimits[entry].ratio = MSRBits(turboLimits->Value(), entry * 8, entry * 8 + 7);
    }
    if (ratioLimits[0].ratio > 0) {
        maxTurboRatio = ratioLimits[0].ratio;
        thread->maxRatio = static_cast<float>(maxTurboRatio);
    }
}

void Intel_Silvermont_Infos::Initialize(CCPUThread* thread) {
    ReadTurboState(thread);
    ReadTurboRatioLimits(thread);
    fidvidControl = new Silvermont_FIDVID_Control;
    fidvidControl->ReadState();
    ReadPackage(thread);
    ReadClocks(thread);
    CacheRegisters(thread, {0x1A0});
    energyUnit = DEFAULT_ENERGY_UNIT;
    // An emulator's 0 or a failed read's all ones is no unit.
    if (MSR_Register* units = ReadMeaningfulMSR(thread, RAPL_POWER_UNIT_MSR)) {
        energyUnit = std::ldexp(1.0, MSRBits(units->Value(), 8, 12)) / 1000000.0;
    }
    CacheRegisters(thread, {0x601, 0x602, 0x606, 0x610});
    CreatePowerSensor(thread, 0, "Package", SENSOR_ROLE_PACKAGE_POWER, PACKAGE_ENERGY_MSR);
    CreatePowerSensor(thread, 1, "IA Cores", 0, CORES_ENERGY_MSR);
    if (MSR_Register* info = ReadMeaningfulMSR(thread, PACKAGE_POWER_INFO_MSR)) {
        const uint64_t value = info->Value();
        if (MSRBits(value, 0, 14) > 0) {
            thread->tdp = static_cast<float>(MSRBits(value, 0, 14)) * TDP_STEP_WATTS;
        }
        if (MSRBits(value, 16, 30) != 0) {
            minPower = MSRBits(value, 19, 30);
        }
        if (MSRBits(value, 32, 46) != 0) {
            maxPower = MSRBits(value, 35, 46);
        }
    }
    if (VendorOf(thread)->digitalThermalSensor) {
        CreateThermalSensor(thread, &thread->coreTemperatureSensor, 0, CORE_THERMAL_STATUS_MSR, nullptr, 0,
                            CORE_FALLBACK_TJMAX);
        CreateThermalSensor(thread, &thread->packageTemperatureSensor, 1, PACKAGE_THERMAL_STATUS_MSR,
                            "Package", 0, PACKAGE_FALLBACK_TJMAX);
    }
}

void Intel_Silvermont_Infos::ReadPlatform(CCPUThread* thread) {
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId != nullptr) {
        thread->platformId = MSRBits(platformId->Value(), 50, 52);
        if (MSRBits(platformId->Value(), 28, 28) != 0) {
            thread->mobile = 1;
        }
    }
    MSR_Register* platformInfo = thread->GetMSR(PLATFORM_INFO_MSR);
    if (platformInfo != nullptr) {
        thread->engineeringSample = MSRBits(platformInfo->Value(), 27, 27);
        if (MSRBits(platformInfo->Value(), 8, 15) > 0) {
            maxNonTurboRatio = MSRBits(platformInfo->Value(), 8, 15);
            thread->stockRatio = static_cast<float>(maxNonTurboRatio);
        }
    }
    fidvidControl->ReadState();
}

void Intel_Silvermont_Infos::ReadPackage(CCPUThread* thread) {
    ReadPlatform(thread);
    const int pf = thread->platformId;
    if (thread->displayModel == 55) {
        if (pf == 0 || pf == 2 || pf == 3) {
            thread->packageCode = SOCKET_1170_BGA;
        } else if (pf == 1) {
            thread->packageCode = SOCKET_1380_BGA;
        }
    } else if ((thread->displayModel == 76 || thread->displayModel == 77) && pf != -1) {
        thread->packageCode = pf == 0 ? SOCKET_1170_BGA : SOCKET_1283_FCBGA;
    }
}

// Airmont's bus code takes four bits, whose codes 5 to 8 name clocks the table lacks; read as
// three, its 8 would alias Silvermont's 83 MHz.
void Intel_Silvermont_Infos::ReadClocks(CCPUThread* thread) {
    constexpr int BUS_CLOCKS[] = {83, 100, 133, 116, 80};
    MSR_Register* bus = thread->GetMSR(BUS_FREQUENCY_MSR);
    const int code = bus != nullptr ? MSRBits(bus->low, 0, thread->displayModel == 76 ? 3 : 2) : -1;
    if (code >= 0 && code < static_cast<int>(std::size(BUS_CLOCKS))) {
        thread->ratedBusClock = BUS_CLOCKS[code];
    }
    if (thread->specification[0] != '\0') {
        for (const auto& clock : BRAND_CLOCKS) {
            if (std::strstr(thread->specification, clock.text) != nullptr) {
                thread->stockClock = clock.mhz;
                return;
            }
        }
    }
    ReadStockClockOrMaxRatio(thread);
}

void Intel_Silvermont_Infos::ReadStockClockOrMaxRatio(CCPUThread* thread) {
    const float busClock = thread->SnapBusClock();
    if (thread->stockRatio > 0.0f) {
        if (busClock > 0.0f) {
            thread->stockClock = static_cast<int>(busClock * thread->stockRatio);
        }
    } else if (fidvidControl->GetMaxRatio() > 0.0f) {
        thread->stockRatio = fidvidControl->GetMaxRatio();
        if (busClock > 0.0f) {
            thread->stockClock = static_cast<int>(busClock * thread->stockRatio);
        }
    }
}

void Intel_Silvermont_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    chain.Name("Intel Silvermont", CPU_CLASS_INTEL_SILVERMONT);
    switch (thread->displayModel) {
        case 55:
            chain.Codename("Silvermont");
            thread->processSize = PROCESS_22_NM;
            IdentifyBayTrail(chain, turboSupported != 0);
            break;
        case 77:
            chain.Name("Intel Atom", CLASS_ATOM);
            chain.Codename("Avoton");
            thread->processSize = PROCESS_22_NM;
            chain.AppendFirst({{1700, " C2350", nullptr, chain.cores == 2},
                               {1700, " C2530", nullptr, chain.cores == 4},
                               {2400, " C2550", nullptr, chain.cores == 4},
                               {1700, " C2730", nullptr, chain.cores == 8},
                               {2400, " C2750", nullptr, chain.cores == 8}});
            break;
        case 76:
            chain.Name("Intel Atom", CLASS_ATOM);
            chain.Codename("Cherry Trail");
            thread->processSize = PROCESS_14_NM;
            IdentifyCherryTrail(chain);
            break;
        default:
            break;
    }
}

float Intel_Silvermont_Infos::UpdateTemperatures(CCPUThread* thread) {
    return UpdateDigitalThermalSensors(thread, SENSOR_ROLE_PACKAGE_TEMPERATURE);
}

float Intel_Silvermont_Infos::UpdatePower(CCPUThread* thread) {
    UpdatePackagePower(thread);
    return UpdateCoresPower(thread);
}

float Intel_Silvermont_Infos::MeasureEffectiveClock(CCPUThread* thread) {
    return MeasureFixedCounterClock(ORVIKSDK::GetInstance()->GetPerformanceTimer(), EFFECTIVE_CLOCK_TICKS,
                                    [thread] { return thread->GetTSCClock(); });
}

void Intel_Silvermont_Infos::Report(CReportGenerator* report) {
    ReportSetFields(report, {{"\tMax Power", "\t\t", "%d Watts", maxPower},
                             {"\tMin Power", "\t\t", "%d Watts", minPower},
                             {"\tMax non-turbo ratio", "\t", "%dx", maxNonTurboRatio},
                             {"\tMax turbo ratio", "\t\t", "%dx", maxTurboRatio}});
    ReportRatioLimits(report);
}
