#include "sdk/cpu/intel/intel_core_2_infos.h"

#include <cstring>

#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/fidvid_control.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr float PROCESS_65_NM = 0.065f;
constexpr float PROCESS_45_NM = 0.045f;
constexpr int TIME_STAMP_COUNTER_MSR = 0x10;
constexpr int PLATFORM_ID_MSR = 0x17;
constexpr int BUS_FREQUENCY_MSR = 0xCD;
constexpr int PLATFORM_INFO_MSR = 0xCE;
constexpr int POWER_CONTROL_MSR = 0xEE;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
constexpr int EBL_CR_POWERON_MSR = 0x2A;
constexpr int DTS_READING_VALID_BIT = 31;
constexpr uint32_t PERF_EVENT_SELECT_0_MSR = 0x186;
constexpr uint32_t PERF_COUNTER_0_MSR = 0xC1;
// Event 0x3C, unit mask 1 (bus cycles), counted in both rings; bit 22 enables it.
constexpr uint32_t BUS_CYCLES_EVENT = 0x3013C;
constexpr uint32_t COUNTER_ENABLE = 1u << 22;
constexpr uint32_t FIXED_COUNTER_CONTROL_MSR = 0x38D;
constexpr uint32_t PERF_GLOBAL_CONTROL_MSR = 0x38F;
constexpr uint32_t CORE_CYCLES_MSR = 0x30A;
constexpr uint32_t FIXED_COUNTERS_ON = 0x7;
constexpr uint32_t FIXED_COUNTER_1_BOTH_RINGS = 0x30;

enum : int {
    CLASS_CORE_2_DUO = CPU_CLASS_INTEL_CORE_2 + 0x01,
    CLASS_CORE_2_EXTREME = CPU_CLASS_INTEL_CORE_2 + 0x02,
    CLASS_XEON = CPU_CLASS_INTEL_CORE_2 + 0x03,
    CLASS_CELERON = CPU_CLASS_INTEL_CORE_2 + 0x04,
    CLASS_CORE_2_QUAD = CPU_CLASS_INTEL_CORE_2 + 0x05,
    CLASS_PENTIUM = CPU_CLASS_INTEL_CORE_2 + 0x06,
    CLASS_CELERON_M = CPU_CLASS_INTEL_CORE_2 + 0x07,
    CLASS_CORE_2_SOLO = CPU_CLASS_INTEL_CORE_2 + 0x08,
};

enum : int {
    CLASS_CORE_SOLO = CPU_CLASS_INTEL_CORE + 0x01,
    CLASS_CORE_DUO = CPU_CLASS_INTEL_CORE + 0x02,
    CLASS_CORE_CELERON_M = CPU_CLASS_INTEL_CORE + 0x03,
    CLASS_CORE_CELERON = CPU_CLASS_INTEL_CORE + 0x04,
};

constexpr int SOCKET_479_FCBGA = 0x10015;
constexpr int SOCKET_479_MPGA = 0x10018;
constexpr int SOCKET_604_MPGA = 0x1001B;
constexpr int SOCKET_775_LGA = 0x1001C;
constexpr int SOCKET_771_LGA = 0x1001D;
constexpr int SOCKET_P = 0x1001E;

struct stBrandClock {
    const char* mhzText;
    const char* ghzText;
    int mhz;
};

// The first clock the brand string names.
constexpr stBrandClock CORE_2_CLOCKS[] = {
    {"3400MHz", "3.40GHz", 3400}, {"3333MHz", "3.33GHz", 3333}, {"3200MHz", "3.20GHz", 3200},
    {"3166MHz", "3.16GHz", 3166}, {"3000MHz", "3.00GHz", 3000}, {"2933MHz", "2.93GHz", 2933},
    {"2800MHz", "2.80GHz", 2800}, {"2700MHz", "2.70GHz", 2700}, {"2667MHz", "2.66GHz", 2666},
    {"2533MHz", "2.53GHz", 2533}, {"2500MHz", "2.50GHz", 2500}, {"2400MHz", "2.40GHz", 2400},
    {"2300MHz", "2.30GHz", 2300}, {"2266MHz", "2.26GHz", 2266}, {"2200MHz", "2.20GHz", 2200},
    {"2166MHz", "2.16GHz", 2166}, {"2100MHz", "2.10GHz", 2100}, {"2000MHz", "2.00GHz", 2000},
    {"1900MHz", "1.90GHz", 1900}, {"1800MHz", "1.80GHz", 1800}, {"1733MHz", "1.73GHz", 1733},
    {"1600MHz", "1.60GHz", 1600},
};

constexpr stBrandClock CORE_CLOCKS[] = {
    {"2000MHz", "2.00GHz", 2000}, {"1866MHz", "1.86GHz", 1866}, {"1733MHz", "1.73GHz", 1733},
    {"1600MHz", "1.60GHz", 1600}, {"1466MHz", "1.46GHz", 1466}, {"1333MHz", "1.33GHz", 1333},
    {"1200MHz", "1.20GHz", 1200}, {"1066MHz", "1.06GHz", 1066},
};

template <size_t N>
int FirstBrandClock(const CCPUThread* thread, const stBrandClock (&clocks)[N]) {
    for (const stBrandClock& clock : clocks) {
        if (std::strstr(thread->specification, clock.mhzText) != nullptr ||
            std::strstr(thread->specification, clock.ghzText) != nullptr) {
            return clock.mhz;
        }
    }
    return -1;
}

// The snapped bus clock times the stock ratio, or the control's highest ratio without one.
void StockClockFromRatio(CCPUThread* thread, FIDVID_Control* control) {
    const float busClock = thread->SnapBusClock();
    if (busClock <= 0.0f) {
        return;
    }
    if (thread->stockRatio > 0.0f) {
        thread->stockClock = static_cast<int>(busClock * thread->stockRatio);
    } else if (control != nullptr && control->GetMaxRatio() > 0.0f) {
        thread->stockClock = static_cast<int>(busClock * control->GetMaxRatio());
    }
}

Intel_CPU_Infos* VendorOf(CCPUThread* thread) {
    return static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
}

bool ReadingValid(const MSR_Register* status) {
    return status != nullptr && MSRBits(status->Value(), DTS_READING_VALID_BIT, DTS_READING_VALID_BIT) != 0;
}

int MsrBit(CCPUThread* thread, int msr, int bit) {
    MSR_Register* reg = thread->GetMSR(msr);
    return reg != nullptr ? MSRBits(reg->Value(), bit, bit) : 0;
}

void CreateCoreTemperatureSensor(CCPUThread* thread, float tjMax) {
    auto* sensor = new CTemperatureSensor(0);
    sensor->reference = tjMax;
    thread->coreTemperatureSensor = sensor;
    ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
}

// What the Core 2 names depend on beyond the chain's own view.
struct stCore2Part {
    int cores;
    int l2;
    int bus;
    bool vt;
    bool unlocked;
    bool server;
    bool speedStep;
};

// The mobile Core 2 Duo of 65 nm; single-core parts use the rows from 1400 MHz on except
// 1500 MHz.
void AppendMerom(IntelNameChain& chain, const stCore2Part& part) {
    const int l2 = part.l2;
    const bool single = part.cores == 1;
    if (part.unlocked && (chain.mhz == 2600 || chain.mhz == 2800)) {
        chain.Codename("Merom XE");
        chain.thread->classCode = CLASS_CORE_2_EXTREME;
    }
    chain.AppendFirst({{1066, " U7500", nullptr, !single && l2 == 2048},
                       {1200, " U7600", nullptr, !single && l2 == 2048},
                       {1200, " L7100", nullptr, !single && l2 == 4096},
                       {1333, " U7700", nullptr, !single && l2 == 2048},
                       {1333, " L7200", nullptr, !single && l2 == 4096},
                       {1400, " T5270", nullptr, l2 == 2048},
                       {1400, " L7300", nullptr, l2 == 4096},
                       {1500, " T5250", nullptr, !single && l2 == 2048},
                       {1500, " L7400", nullptr, !single && l2 == 4096},
                       {1600, " T5200", nullptr, part.bus == 133},
                       {1600, " T5470", nullptr, part.bus == 200 && l2 == 2048},
                       {1600, " L7500", nullptr, part.bus == 200 && l2 == 4096},
                       {1666, " T5500", nullptr, l2 == 2048},
                       {1666, " T5500P", nullptr, l2 == 4096},
                       {1800, " T7100", "T7100"},
                       {1800, " T5670"},
                       {1833, " T5600", nullptr, part.vt},
                       {1833, " T5550"},
                       {2000, " T5750", nullptr, part.bus == 166 && l2 == 2048},
                       {2000, " T7200", nullptr, part.bus == 166 && l2 == 4096},
                       {2000, " T5870", "T5870", part.bus == 200 && l2 == 2048},
                       {2000, " T5800", "T5800", part.bus == 200 && l2 == 2048},
                       {2000, " T7250", nullptr, part.bus == 200 && l2 == 2048},
                       {2000, " T7300", nullptr, part.bus == 200 && l2 == 4096},
                       {2166, " T5850", nullptr, l2 == 2048},
                       {2166, " T7400", nullptr, l2 == 4096},
                       {2200, " T7500"},
                       {2333, " T7600G", nullptr, part.unlocked},
                       {2333, " T7600"},
                       {2400, " T7700"},
                       {2600, " X7800", nullptr, part.unlocked},
                       {2600, " T7800"},
                       {2800, " X7900", nullptr, part.unlocked}});
}

void IdentifyModel15(IntelNameChain& chain, const stCore2Part& part, CCPUThread* thread, int* server) {
    const int l2 = part.l2;
    const bool mobile = thread->mobile != 0;
    if (part.cores == 1) {
        if (!mobile) {
            return;
        }
        chain.Codename("Merom");
        if (l2 == 512 || l2 == 1024) {
            chain.Name("Intel Celeron M", CLASS_CELERON);
            chain.AppendFirst({{1600, " 520"}, {1733, " 530"}, {2166, " 585"}});
        } else {
            chain.Name("Intel Mobile Core 2 Duo", CLASS_CORE_2_DUO);
            AppendMerom(chain, part);
        }
    } else if (part.cores == 2 && mobile) {
        chain.Codename("Merom");
        if (l2 == 512) {
            chain.Name("Intel Celeron", CLASS_CELERON_M);
            chain.AppendFirst({{1733, " T1400"}, {1866, " T1500"}});
        } else if (l2 == 1024) {
            if (chain.mhz == 1666 || chain.mhz == 1833) {
                chain.Name("Intel Celeron", CLASS_CELERON_M);
                chain.AppendFirst({{1666, " T1600"}, {1833, " T1700"}});
            } else {
                chain.Name("Intel Pentium", CLASS_PENTIUM);
                chain.AppendFirst({{1466, " T2310"},
                                   {1600, " T2330"},
                                   {1733, " T2370"},
                                   {1866, " T2390"},
                                   {2000, " T3200"},
                                   {2166, " T3400"}});
            }
        } else if (l2 == 2048 || l2 == 4096) {
            chain.Name("Intel Mobile Core 2 Duo", CLASS_CORE_2_DUO);
            AppendMerom(chain, part);
        }
    } else if (part.cores == 2 && !part.server) {
        chain.Name("Intel Core 2 Duo", CLASS_CORE_2_DUO);
        chain.Codename("Conroe");
        if (chain.Has("Xeon")) {
            chain.Name("Intel Xeon", CLASS_XEON);
            *server = 1;
            chain.AppendFirst({{1866, " 3040"},
                               {2133, " 3050"},
                               {2400, " 3060"},
                               {2666, " 3070", nullptr, part.bus == 266},
                               {2666, " 3075", nullptr, part.bus == 333}});
        } else if (chain.Has("X6")) {
            chain.Name("Intel Core 2 Extreme", CLASS_CORE_2_EXTREME);
            chain.AppendFirst({{2933, " X6800"}, {3200, " X6900"}});
        } else if (l2 == 512) {
            chain.Name("Intel Celeron", CLASS_CELERON_M);
            chain.AppendFirst({{1600, " E1200"}, {2000, " E1400"}, {2200, " E1500"}, {2400, " E1600"}});
        } else if (l2 == 1024 && part.bus == 166) {
            chain.Name("Intel Celeron", CLASS_CELERON_M);
            chain.AppendFirst({{1600, " T1600"}, {1833, " T1700"}});
        } else if (l2 == 1024) {
            chain.Name("Intel Pentium", CLASS_PENTIUM);
            chain.AppendFirst({{1600, " T2060", nullptr, part.bus == 133},
                               {1600, " E2140", nullptr, part.bus == 200},
                               {1733, " T2080"},
                               {1800, " E2160"},
                               {1866, " T2130"},
                               {2000, " E2180"},
                               {2200, " E2200"},
                               {2400, " E2220"}});
        } else if (l2 == 2048 || l2 == 4096) {
            const bool newStepping = l2 == 4096 && chain.stepping != 1;
            chain.AppendFirst({{1600, " E4200", nullptr, part.bus == 200},
                               {1600, " E6200", nullptr, part.bus == 266},
                               {1800, " E4300", nullptr, l2 == 2048 && part.bus == 200},
                               {1866, " E6320", nullptr, newStepping},
                               {1866, " E6300"},
                               {2000, " E4400", nullptr, l2 == 2048 && part.bus == 200},
                               {2133, " E6420", nullptr, newStepping},
                               {2133, " E6400"},
                               {2200, " E4500", nullptr, l2 == 2048 && part.bus == 200},
                               {2333, " E6550", nullptr, VendorOf(thread)->saferModeExtensions != 0},
                               {2333, " E6540"},
                               {2400, " E4600", nullptr, l2 == 2048 && part.bus == 200},
                               {2400, " E6500", nullptr, l2 == 2048},
                               {2400, " E6600", nullptr, l2 == 4096},
                               {2600, " E4700", nullptr, l2 == 2048 && part.bus == 200},
                               {2666, " E6700", nullptr, part.bus == 266},
                               {2666, " E6750", nullptr, part.bus == 333},
                               {2933, " E6800"},
                               {3000, " E6850"},
                               {3200, " E6900"}});
        }
    } else if (part.cores == 2) {
        chain.Name("Intel Xeon", CLASS_XEON);
        chain.Codename("Woodcrest");
        FIDVID_Control* control =
            thread->familyInfos != nullptr ? thread->familyInfos->fidvidControl : nullptr;
        const bool lowVoltage = control != nullptr && control->maxVID != -1 && control->maxVID < 33;
        chain.AppendFirst({{1600, " 5110"},
                           {1866, " 5120"},
                           {2000, " 5130"},
                           {2333, " 5148", nullptr, lowVoltage},
                           {2333, " 5140"},
                           {2666, " 5150"},
                           {3000, " 5160"}});
    } else if (part.cores == 4 && part.server) {
        chain.Name("Intel Xeon", CLASS_XEON);
        if ((chain.platform & 1) == 0) {
            chain.Codename("Clovertown");
            chain.AppendFirst({{1600, " E5310"},
                               {1866, " E5320"},
                               {2000, " E5335"},
                               {2133, " E5330"},
                               {2333, " E5345"},
                               {2400, " X5340"},
                               {2666, " X5350", nullptr, part.bus == 266},
                               {2666, " X5355", nullptr, part.bus == 333},
                               {3000, " X5365"}});
        } else {
            chain.Codename("Tigerton");
            MSR_Register* power = thread->GetMSR(POWER_CONTROL_MSR);
            const bool dualCore = power != nullptr && MSRBits(power->low, 1, 2) == 1;
            // Rewritten after the topology was read; the vendor level's counts stay the ones
            // the package reports.
            if (dualCore && thread->coresPerPackage == 4) {
                thread->coresPerPackage = 2;
            }
            if (dualCore && thread->threadsPerPackage == 4) {
                thread->threadsPerPackage = 2;
            }
            chain.AppendFirst({{1600, " E7310"},
                               {1866, " L7345"},
                               {2133, " E7320"},
                               {2400, " E7210", nullptr, dualCore},
                               {2400, " E7330", nullptr, l2 == 3072},
                               {2400, " E7340", nullptr, l2 == 4096},
                               {2933, " E7220", nullptr, dualCore},
                               {2933, " X7350"}});
        }
    } else if (part.cores == 4) {
        chain.Codename("Kentsfield");
        if (chain.Has("Xeon")) {
            chain.Name("Intel Xeon", CLASS_XEON);
            *server = 1;
            chain.AppendFirst({{2133, " X3210"}, {2400, " X3220"}, {2666, " X3230"}});
            return;
        }
        const bool extreme = chain.Has("QX") || part.unlocked;
        if (extreme) {
            chain.Name("Intel Core 2 Extreme", CLASS_CORE_2_EXTREME);
        } else {
            chain.Name("Intel Core 2 Quad", CLASS_CORE_2_QUAD);
        }
        chain.AppendFirst({{1600, " Q6200"},
                           {1866, " Q6300"},
                           {2133, " Q6400"},
                           {2400, " Q6600"},
                           {2666, " QX6700", nullptr, extreme},
                           {2666, " Q6700"},
                           {2933, " QX6800"},
                           {3000, " QX6850", nullptr, extreme},
                           {3000, " Q6850"},
                           {3200, " QX6900"}});
    }
}

void IdentifyModel22(IntelNameChain& chain, const stCore2Part& part, bool mobile) {
    chain.Codename("Conroe-L");
    if (part.cores == 1 && part.l2 == 512) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        chain.AppendFirst(
            {{1200, " 220"}, {1600, " 420"}, {1800, " 430"}, {2000, " 440"}, {2200, " 450"}, {2400, " 460"}});
    } else if (part.cores == 1 && part.l2 == 1024) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        if (mobile) {
            chain.Name("Intel Celeron M");
            chain.AppendFirst(
                {{1600, " 520"}, {1733, " 530"}, {1866, " 540"}, {2000, " 550"}, {2133, " 560"}});
        }
    } else if (part.cores == 2 && part.l2 == 1024) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
        if (mobile) {
            chain.AppendFirst({{1466, " T2310"}, {1600, " T2330"}, {1733, " T2370"}});
        } else {
            chain.AppendFirst({{1600, " T2060", nullptr, part.bus == 133},
                               {1600, " E2140", nullptr, part.bus == 200},
                               {1733, " T2080"},
                               {1800, " E2160"},
                               {1866, " T2130"},
                               {2000, " E2180"},
                               {2400, " E2220"}});
        }
    } else if (part.cores == 2 && part.l2 == 2048) {
        chain.Codename("Conroe");
    }
}

void AppendPenryn(IntelNameChain& chain, const stCore2Part& part) {
    const int l2 = part.l2;
    const int c = part.cores;
    const bool ess = part.speedStep;
    const auto extremeWhenUnlocked = [&] {
        if (part.unlocked) {
            chain.Name("Intel Core 2 Extreme", CLASS_CORE_2_EXTREME);
        }
    };
    switch (chain.mhz) {
        case 1200:
            if (l2 == 1024) {
                chain.Name(c == 1 ? "Intel Celeron 723" : "Intel Celeron SU2300", CLASS_CELERON);
            } else if (l2 == 3072) {
                chain.Append(c == 1 ? " SU3300" : " SU9300");
            }
            break;
        case 1300:
            if (c == 1 && l2 == 1024) {
                chain.Name("Intel Celeron 743", CLASS_CELERON);
            } else if (l2 == 2048) {
                chain.Name("Intel Pentium", CLASS_PENTIUM);
                chain.Append(c == 1 ? " SU2700" : " SU4100");
            } else if (c == 2 && l2 == 3072) {
                chain.Append(" SU7300");
            }
            break;
        case 1400:
            if (c == 1) {
                chain.Append(" SU3500");
            } else if (l2 == 2048) {
                chain.Name("Intel Pentium", CLASS_PENTIUM);
                chain.Append(" SU2800");
            } else if (l2 == 3072) {
                chain.Append(" SU9400");
            }
            break;
        case 1600:
            chain.AppendFirst(
                {{1600, " SU9600", nullptr, l2 == 3072}, {1600, " SL9300", nullptr, l2 == 6144}});
            break;
        case 1733:
            chain.Append(" T7400");
            break;
        case 1800:
            chain.Name("Intel Celeron", CLASS_CELERON_M);
            chain.Append(" T3000");
            break;
        case 1866:
            chain.Append(" SL9400");
            break;
        case 1900:
            chain.Name("Intel Celeron", CLASS_CELERON_M);
            chain.Append(" T3100");
            break;
        case 2000:
        case 2100:
            if (chain.mhz == 2000 && c == 4) {
                chain.Append(" Q9000");
            } else if (l2 == 1024) {
                if (ess) {
                    chain.Name("Intel Pentium", CLASS_PENTIUM);
                    chain.Append(chain.mhz == 2000 ? " T4200" : " T4300");
                } else {
                    chain.Name("Intel Celeron", CLASS_CELERON_M);
                    chain.Append(chain.mhz == 2000 ? " T3300" : " T3500");
                }
            } else {
                chain.AppendFirst({{2000, " T6400", nullptr, l2 == 2048},
                                   {2000, " P7350", nullptr, l2 == 3072},
                                   {2100, " T6500", "T6500", l2 == 2048},
                                   {2100, " T6570", nullptr, l2 == 2048},
                                   {2100, " T8100", nullptr, l2 == 3072}});
            }
            break;
        case 2133:
            chain.AppendFirst({{2133, " P7450", nullptr, c == 2 && l2 == 3072}});
            break;
        case 2200:
            if (c == 1 && l2 == 1024) {
                chain.Name("Intel Celeron", CLASS_CELERON);
                chain.Append(" 900");
            } else if (c == 2 && l2 == 1024) {
                chain.Name("Intel Pentium", CLASS_PENTIUM);
                chain.Append(" T4400");
            } else if (c == 2 && l2 == 2048) {
                chain.AppendFirst({{2200, " T6600", "T6600"}, {2200, " T6670"}});
            }
            break;
        case 2266:
            if (c == 4) {
                extremeWhenUnlocked();
                chain.Append(part.unlocked ? " QX9100" : " Q9100");
            } else if (l2 == 3072) {
                chain.AppendFirst(
                    {{2266, " P7570", "P75", part.vt}, {2266, " P7550", "P75"}, {2266, " P8400"}});
            } else if (l2 == 6144) {
                chain.Append(" SP9300");
            }
            break;
        case 2300:
            if (c == 1 && l2 == 1024) {
                chain.Name("Intel Celeron 925", CLASS_CELERON);
            } else if (c == 2 && l2 == 1024) {
                chain.Name("Intel Pentium", CLASS_PENTIUM);
                chain.Append(" T4500");
            } else if (c == 2 && l2 == 2048) {
                chain.Append(" T6700");
            }
            break;
        case 2400:
            if (c == 4) {
                extremeWhenUnlocked();
                chain.Append(" QX9200");
            } else {
                chain.AppendFirst({{2400, " T6870", nullptr, l2 == 2048 && part.vt},
                                   {2400, " T6800", nullptr, l2 == 2048},
                                   {2400, " P7670", "P76", l2 == 3072 && part.vt},
                                   {2400, " P7650", "P76", l2 == 3072},
                                   {2400, " T8300", nullptr, l2 == 3072 && part.bus == 200},
                                   {2400, " P8600", nullptr, l2 == 3072 && part.bus == 266},
                                   {2400, " SP9400", nullptr, l2 == 6144}});
            }
            break;
        case 2500:
            chain.AppendFirst({{2500, " T6970", nullptr, l2 == 2048 && part.vt},
                               {2500, " T6900", nullptr, l2 == 2048},
                               {2500, " T9300", nullptr, l2 == 6144}});
            break;
        case 2533:
            if (c == 4) {
                extremeWhenUnlocked();
                chain.Append(" QX9300");
            } else {
                chain.AppendFirst({{2533, " P8700", nullptr, l2 == 3072},
                                   {2533, " P9500", "P9500", l2 == 6144},
                                   {2533, " SP9600", "SP9600", l2 == 6144},
                                   {2533, " T9400", nullptr, l2 == 6144}});
            }
            break;
        case 2600:
            chain.Append(" T9500");
            break;
        case 2666:
            chain.AppendFirst({{2666, " P8800", nullptr, l2 == 3072},
                               {2666, " P9600", "P9600", l2 == 6144 && !part.unlocked},
                               {2666, " E8135", "E8135", l2 == 6144 && !part.unlocked},
                               {2666, " T9550", nullptr, l2 == 6144 && !part.unlocked}});
            break;
        case 2800:
        case 3066:
            if (part.unlocked) {
                chain.Name("Intel Core 2 Extreme", CLASS_CORE_2_EXTREME);
                chain.Append(chain.mhz == 2800 ? " X9000" : " X9100");
            } else {
                chain.AppendFirst({{2800, " P9700", "P9700"},
                                   {2800, " E8235", "E8235"},
                                   {2800, " T9600"},
                                   {3066, " T9900"}});
            }
            break;
        default:
            break;
    }
}

void IdentifyWolfdale(IntelNameChain& chain, const stCore2Part& part, CCPUThread* thread) {
    chain.Codename("Wolfdale");
    const int l2 = part.l2;
    if (l2 == 1024) {
        if (chain.mhz == 2200) {
            chain.Name("Intel Pentium E2210", CLASS_PENTIUM);
            return;
        }
        chain.Name("Intel Celeron", CLASS_CELERON_M);
        chain.AppendFirst(
            {{2400, " E3200"}, {2500, " E3300"}, {2600, " E3400"}, {2700, " E3500"}, {3400, " E3900"}});
    } else if (l2 == 2048) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
        if (chain.AppendFirst({{2933, " E6500"}}) && part.unlocked) {
            chain.Append("K");
        }
        chain.AppendFirst({{2500, " E5200"},
                           {2600, " E5300"},
                           {2700, " E5400"},
                           {2800, " E5500", nullptr, part.bus == 200},
                           {2800, " E6300", nullptr, part.bus == 266},
                           {3000, " E5700", nullptr, part.bus == 200},
                           {3066, " E6600"},
                           {3200, " E5800", nullptr, part.bus == 200},
                           {3200, " E6700", nullptr, part.bus == 266},
                           {3333, " E6800"},
                           {3400, " E6900"}});
    } else {
        chain.Name("Intel Core 2 Duo", CLASS_CORE_2_DUO);
        const bool withoutSmx = thread->vendorInfos != nullptr && VendorOf(thread)->saferModeExtensions == 0;
        chain.AppendFirst({{2000, " T6400", nullptr, l2 == 2048},
                           {2000, " P7350", nullptr, l2 == 3072},
                           {2333, " E8100", nullptr, l2 == 6144},
                           {2533, " E7200", nullptr, l2 == 3072},
                           {2666, " E7300", nullptr, l2 == 3072},
                           {2666, " E8190", nullptr, l2 == 6144 && withoutSmx},
                           {2666, " E8200", nullptr, l2 == 6144},
                           {2800, " E7400", nullptr, l2 == 3072},
                           {2833, " E8300"},
                           {2933, " E7500", nullptr, l2 == 3072},
                           {3000, " E8400"},
                           {3066, " E7600", nullptr, l2 == 3072},
                           {3066, " E8435", nullptr, l2 == 6144},
                           {3166, " E8500"},
                           {3333, " E8600"},
                           {3500, " E8700"}});
    }
}

void IdentifyYorkfield(IntelNameChain& chain, const stCore2Part& part, CCPUThread* thread) {
    chain.Codename("Yorkfield");
    const int l2 = part.l2;
    MSR_Register* power = thread->GetMSR(POWER_CONTROL_MSR);
    if (power != nullptr && (power->low & 1) != 0) {
        if (chain.mhz == 3200) {
            chain.Name("Intel Core 2 Extreme QX9775", CLASS_CORE_2_EXTREME);
            thread->packageCode = SOCKET_771_LGA;
        }
        return;
    }
    if (part.unlocked) {
        chain.Name("Intel Core 2 Extreme", CLASS_CORE_2_EXTREME);
    } else {
        chain.Name("Intel Core 2 Quad", CLASS_CORE_2_QUAD);
    }
    chain.AppendFirst({{2333, " Q8200", nullptr, l2 == 2048},
                       {2333, " Q9100", nullptr, l2 == 3072},
                       {2500, " Q8300", nullptr, l2 == 2048},
                       {2500, " Q9300", nullptr, l2 == 3072},
                       {2666, " Q8400", nullptr, l2 == 2048},
                       {2666, " Q9400", nullptr, l2 == 3072},
                       {2666, " Q9450", nullptr, l2 == 6144},
                       {2700, " Q7600", nullptr, l2 == 1024},
                       {2833, " Q9505", "Q9505", l2 == 3072},
                       {2833, " Q9500", nullptr, l2 == 3072},
                       {2833, " Q9550", nullptr, l2 == 6144},
                       {3000, " QX9650", nullptr, part.unlocked},
                       {3000, " Q9650"},
                       {3200, " QX9770", nullptr, part.unlocked}});
    if ((chain.mhz == 2333 || chain.mhz == 2666 || chain.mhz == 2833) &&
        static_cast<int>(thread->tdp) == 65) {
        chain.Append("S");
    }
}

void IdentifyModel23(IntelNameChain& chain, const stCore2Part& part, CCPUThread* thread, int* server) {
    const int l2 = part.l2;
    if (!part.server && thread->mobile) {
        chain.Codename("Penryn");
        if (part.cores == 4) {
            chain.Name("Intel Mobile Core 2 Quad", CLASS_CORE_2_QUAD);
        } else if (part.cores == 2 && l2 == 1024) {
            if (part.speedStep) {
                chain.Name("Intel Pentium", CLASS_PENTIUM);
            } else {
                chain.Name("Intel Celeron M", CLASS_CELERON_M);
            }
        } else if (part.cores == 2) {
            chain.Name("Intel Mobile Core 2 Duo", CLASS_CORE_2_DUO);
            chain.AppendFirst({{2933, " T9800"}});
        } else if (part.cores == 1) {
            chain.Name("Intel Mobile Core 2 Solo", CLASS_CORE_2_SOLO);
        }
        AppendPenryn(chain, part);
    } else if (!part.server && chain.Has("Xeon")) {
        chain.Name("Intel Xeon", CLASS_XEON);
        *server = 1;
        if (part.cores == 2) {
            chain.Codename("Wolfdale");
            chain.AppendFirst({{3000, " E3110"}, {3166, " E3120"}});
        } else if (part.cores == 4) {
            chain.Codename("Yorkfield");
            chain.AppendFirst({{2500, " X3320"},
                               {2666, " X3330", nullptr, l2 == 3072},
                               {2666, " X3350", nullptr, l2 == 6144},
                               {2833, " X3360"},
                               {3000, " X3370"}});
        }
    } else if (!part.server && part.cores == 2) {
        IdentifyWolfdale(chain, part, thread);
    } else if (!part.server && part.cores == 4) {
        IdentifyYorkfield(chain, part, thread);
    } else if (part.server) {
        chain.Name("Intel Xeon", CLASS_XEON);
        if (part.cores == 2) {
            chain.Codename("Wolfdale-DP");
            chain.AppendFirst({{1866, " E5205"}, {3333, " X5260"}, {3400, " E5272"}, {3500, " X5270"}});
        } else if (part.cores == 4) {
            chain.Codename("Harpertown");
            if (chain.mhz == 2833 && chain.Has("X3363")) {
                chain.Codename("Yorkfield");
            }
            chain.AppendFirst({{2000, " E5405"},
                               {2333, " L5410", "L5410"},
                               {2333, " E5410"},
                               {2500, " L5420", "L5420"},
                               {2500, " E5420"},
                               {2666, " L5430", "L5430"},
                               {2666, " E5430"},
                               {2800, " E5462"},
                               {2833, " X3363", "X3363"},
                               {2833, " E5440"},
                               {3000, " E5450", nullptr, part.bus == 333},
                               {3000, " E5472", nullptr, part.bus == 400},
                               {3166, " X5460"},
                               {3333, " X5470"}});
        }
    }
    const bool big = l2 == 6144;
    const bool small = l2 == 2048 || l2 == 3072;
    if (chain.stepping == 4) {
        chain.Stepping("B1");
    } else if (chain.stepping == 6 && (small || big)) {
        chain.Stepping(big ? "C0" : "M0");
    } else if (chain.stepping == 7 && (small || big)) {
        chain.Stepping(big ? "C1" : "M1");
    } else if (chain.stepping == 10 && (small || big || l2 == 1024)) {
        chain.Stepping(big ? "E0" : "R0");
    }
}

void IdentifyDunnington(IntelNameChain& chain, CCPUThread* thread) {
    chain.Name("Intel Xeon", CLASS_XEON);
    chain.Codename("Dunnington");
    const int c = chain.cores;
    const int l3 = thread->GetL3CacheSize();
    chain.AppendFirst({{2133, " E7420", nullptr, c == 4 && l3 == 8192},
                       {2133, " E7430", nullptr, c == 4 && l3 == 12288},
                       {2133, " L7455", nullptr, c == 6 && l3 == 12288},
                       {2400, " E7440", nullptr, c == 4 && l3 == 16384},
                       {2400, " E7450", nullptr, c == 6 && l3 == 12288},
                       {2666, " X7460", nullptr, c == 6 && l3 == 16384}});
    chain.SteppingOf({{0, "A0"}, {1, "A1"}});
}

}  // namespace

void ReadFrontSideBusClock(CCPUThread* thread) {
    constexpr int BUS_CLOCKS[] = {266, 133, 200, 166, 333, 100, 400};
    MSR_Register* bus = thread->GetMSR(BUS_FREQUENCY_MSR);
    if (bus != nullptr && MSRBits(bus->low, 0, 2) < 7) {
        thread->ratedBusClock = BUS_CLOCKS[MSRBits(bus->low, 0, 2)];
    }
}

float ReadCoreTemperature(CCPUThread* thread) {
    auto* sensor = static_cast<CTemperatureSensor*>(thread->coreTemperatureSensor);
    if (sensor == nullptr) {
        return -1.0f;
    }
    MSR_Register* status = thread->GetMSR(CORE_THERMAL_STATUS_MSR);
    // A reading without its valid bit is stale.
    if (!ReadingValid(status)) {
        return -1.0f;
    }
    sensor->raw = MSRBits(status->Value(), 16, 22);
    sensor->SetValue(sensor->reference - static_cast<float>(sensor->raw), 1);
    return sensor->value;
}

float MeasureCounter0Clock(uint32_t eventSelect) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    uint32_t selectHigh = 0;
    uint32_t selectLow = 0;
    if (driver == nullptr || ORVIKSDK::GetInstance()->GetACPITimer() == nullptr ||
        !driver->ReadMSR(PERF_EVENT_SELECT_0_MSR, &selectHigh, &selectLow)) {
        return -1.0f;
    }
    float clock = -1.0f;
    if (driver->WriteMSR(PERF_EVENT_SELECT_0_MSR, 0, eventSelect) &&
        driver->WriteMSR(PERF_EVENT_SELECT_0_MSR, 0, eventSelect | COUNTER_ENABLE)) {
        clock = MeasureClockOnAcpiTimer(PERF_COUNTER_0_MSR);
    }
    driver->WriteMSR(PERF_EVENT_SELECT_0_MSR, selectHigh, selectLow);
    return clock;
}

float ReadCoreMultiplier(CCPUThread* thread, FIDVID_Control* control) {
    if (control != nullptr) {
        return control->ReadState() ? control->GetCurrentRatio() : -1.0f;
    }
    MSR_Register* powerOn = ReadMeaningfulMSR(thread, EBL_CR_POWERON_MSR);
    const int ratio = powerOn != nullptr ? MSRBits(powerOn->low, 22, 26) : 0;
    return ratio > 0 ? static_cast<float>(ratio) : -1.0f;
}

Intel_Core_2_Infos::Intel_Core_2_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_CORE_2) {}

void Intel_Core_2_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    thread->vendorInfos->ReadCacheDescriptors(thread);
}

void Intel_Core_2_Infos::ReadPlatform(CCPUThread* thread) {
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId == nullptr) {
        return;
    }
    const uint64_t value = platformId->Value();
    const int model = thread->displayModel;
    const int pf = MSRBits(value, 50, 52);
    thread->platformId = pf;
    thread->engineeringSample = MSRBits(value, 27, 27) == 0 ? 1 : 0;
    if (model == 15 && (thread->stepping == 0 || thread->stepping == 1)) {
        thread->engineeringSample ^= 1;
    }
    if (model == 23) {
        int sum = MSRBits(value, 56, 56) * 5 + MSRBits(value, 57, 57) * 10 + MSRBits(value, 58, 58) * 30 +
                  MSRBits(value, 59, 59) * 60;
        if (MSRBits(value, 57, 59) == 6) {
            sum += 5;
        }
        if (sum != 0) {
            thread->tdp = static_cast<float>(sum + 35);
        }
    }
    struct stPlatform {
        int model;
        int platforms;
        int package;
        bool server;
        bool mobile;
    };
    constexpr stPlatform PLATFORMS[] = {
        {15, 1 << 0 | 1 << 4, SOCKET_775_LGA, false, false},
        {15, 1 << 2 | 1 << 6, SOCKET_771_LGA, true, false},
        {15, 1 << 3, SOCKET_604_MPGA, true, false},
        {15, 1 << 5, SOCKET_479_MPGA, false, true},
        {15, 1 << 7, SOCKET_P, false, true},
        {22, 1 << 0, SOCKET_775_LGA, false, false},
        {22, 1 << 1 | 1 << 3 | 1 << 7, SOCKET_479_MPGA, false, true},
        {22, 1 << 2, SOCKET_479_FCBGA, false, false},
        {23, 1 << 0 | 1 << 4, SOCKET_775_LGA, false, false},
        {23, 1 << 2 | 1 << 6, SOCKET_771_LGA, true, false},
        {23, 1 << 5 | 1 << 7, SOCKET_P, false, true},
        {29, 0xFF, SOCKET_604_MPGA, true, false},
    };
    for (const stPlatform& platform : PLATFORMS) {
        if (platform.model == model && ((platform.platforms >> pf) & 1) != 0) {
            thread->packageCode = platform.package;
            if (platform.server) {
                server = 1;
            }
            if (platform.mobile) {
                thread->mobile = 1;
            }
        }
    }
}

void Intel_Core_2_Infos::ReadStockClock(CCPUThread* thread) {
    ReadFrontSideBusClock(thread);
    if (thread->specification[0] != '\0') {
        thread->stockClock = FirstBrandClock(thread, CORE_2_CLOCKS);
    }
    if (thread->stockClock == -1 && platformInfoBit63 == 0) {
        StockClockFromRatio(thread, fidvidControl);
    }
}

float Intel_Core_2_Infos::TjMax(CCPUThread* thread, bool withServerRule) {
    float tjMax = 100.0f;
    const int model = thread->displayModel;
    const int s = thread->stepping;
    if ((model == 15 && (s == 5 || s == 6 || s == 7 || s == 13)) || model == 22) {
        if (MsrBit(thread, POWER_CONTROL_MSR, 30) != 0) {
            tjMax = 85.0f;
        }
    } else if ((model == 23 || model == 29) && unlocked) {
        if (thread->stockClock == 3000) {
            tjMax = 95.0f;
        } else if (thread->stockClock == 3200) {
            tjMax = 85.0f;
        }
    }
    if (withServerRule && server && std::strstr(thread->specification, "L5420") != nullptr) {
        tjMax = 70.0f;
    }
    return tjMax;
}

void Intel_Core_2_Infos::Initialize(CCPUThread* thread) {
    ReadPlatform(thread);
    if (VendorOf(thread)->enhancedSpeedStep) {
        fidvidControl = new Core_2_FIDVID_Control(thread->mobile);
        if (fidvidControl->ReadState()) {
            unlocked = static_cast<int>(fidvidControl->statusRegister->low >> 31);
        }
    }
    if (fidvidControl != nullptr && fidvidControl->GetMaxRatio() > 0.0f) {
        thread->stockRatio = fidvidControl->GetMaxRatio();
    }
    thread->GetMSR(0x3F);
    platformInfoBit63 = MsrBit(thread, PLATFORM_INFO_MSR, 63);
    thread->GetMSR(0x1A0);
    accelerationBit27 = MsrBit(thread, POWER_CONTROL_MSR, 27);
    thread->GetMSR(0x11E);
    if (unlocked) {
        thread->GetMSR(0x194);
    }
    ReadStockClock(thread);
    if (VendorOf(thread)->digitalThermalSensor && ReadingValid(thread->GetMSR(CORE_THERMAL_STATUS_MSR))) {
        CreateCoreTemperatureSensor(thread, TjMax(thread, true));
    }
}

void Intel_Core_2_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    chain.Name("Intel Core 2", CPU_CLASS_INTEL_CORE_2);
    thread->busMultiplier = 4;
    const stCore2Part part{thread->coresPerPackage,
                           thread->GetL2CacheSize(),
                           thread->ratedBusClock,
                           thread->virtualization != 0,
                           unlocked != 0,
                           server != 0,
                           VendorOf(thread)->enhancedSpeedStep != 0};
    switch (thread->displayModel) {
        case 15:
            thread->processSize = PROCESS_65_NM;
            IdentifyModel15(chain, part, thread, &server);
            chain.SteppingOf({{1, "A1"},
                              {2, "L2"},
                              {4, "B0"},
                              {5, "B1"},
                              {6, "B2"},
                              {7, "B3"},
                              {9, "E0"},
                              {10, "E1"},
                              {11, "G0"},
                              {13, "M0"}});
            break;
        case 21:
            chain.Name("Intel LE80578", CPU_CLASS_INTEL_CORE_2);
            chain.Codename("Vermillion");
            break;
        case 22:
            thread->processSize = PROCESS_65_NM;
            IdentifyModel22(chain, part, thread->mobile != 0);
            chain.SteppingOf({{0, "A0"}, {1, "A1"}});
            break;
        case 23:
            thread->processSize = PROCESS_45_NM;
            IdentifyModel23(chain, part, thread, &server);
            break;
        case 29:
            thread->processSize = PROCESS_45_NM;
            IdentifyDunnington(chain, thread);
            break;
        default:
            break;
    }
}

float Intel_Core_2_Infos::GetMultiplier(CCPUThread* thread) {
    thread->currentRatio = -1.0f;
    if (fidvidControl != nullptr && fidvidControl->ReadState()) {
        thread->currentRatio = fidvidControl->GetCurrentRatio();
    }
    return accelerationBit27 != 0 ? 0.0f : thread->currentRatio;
}

float Intel_Core_2_Infos::UpdateTemperatures(CCPUThread* thread) {
    if (thread->coreTemperatureSensor == nullptr) {
        if (!VendorOf(thread)->digitalThermalSensor ||
            !ReadingValid(thread->GetMSR(CORE_THERMAL_STATUS_MSR))) {
            return -1.0f;
        }
        CreateCoreTemperatureSensor(thread, TjMax(thread, false));
    }
    return ReadCoreTemperature(thread);
}

float Intel_Core_2_Infos::MeasureEffectiveClock(CCPUThread*) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    uint32_t globalHigh = 0;
    uint32_t globalLow = 0;
    uint32_t fixedHigh = 0;
    uint32_t fixedLow = 0;
    if (driver == nullptr || ORVIKSDK::GetInstance()->GetACPITimer() == nullptr ||
        !driver->ReadMSR(PERF_GLOBAL_CONTROL_MSR, &globalHigh, &globalLow) ||
        !driver->ReadMSR(FIXED_COUNTER_CONTROL_MSR, &fixedHigh, &fixedLow)) {
        return -1.0f;
    }
    // The operating system's counter settings come back when the measurement ends.
    float clock = -1.0f;
    if (driver->WriteMSR(PERF_GLOBAL_CONTROL_MSR, globalHigh | FIXED_COUNTERS_ON, globalLow) &&
        driver->WriteMSR(FIXED_COUNTER_CONTROL_MSR, fixedHigh, fixedLow | FIXED_COUNTER_1_BOTH_RINGS)) {
        clock = MeasureClockOnAcpiTimer(CORE_CYCLES_MSR);
    }
    driver->WriteMSR(FIXED_COUNTER_CONTROL_MSR, fixedHigh, fixedLow);
    driver->WriteMSR(PERF_GLOBAL_CONTROL_MSR, globalHigh, globalLow);
    return clock;
}

float Intel_Core_2_Infos::GetBusClock(CCPUThread*) {
    return MeasureCounter0Clock(BUS_CYCLES_EVENT);
}

Intel_Core_Infos::Intel_Core_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_CORE) {}

void Intel_Core_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    thread->vendorInfos->ReadCacheDescriptors(thread);
}

void Intel_Core_Infos::ReadPlatform(CCPUThread* thread) {
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId == nullptr) {
        return;
    }
    thread->platformId = MSRBits(platformId->Value(), 50, 52);
    thread->mobile = thread->platformId & 1;
    thread->engineeringSample = MSRBits(platformId->Value(), 27, 27) == 0 ? 1 : 0;
}

void Intel_Core_Infos::ReadStockClock(CCPUThread* thread) {
    ReadFrontSideBusClock(thread);
    if (thread->specification[0] != '\0') {
        thread->stockClock = FirstBrandClock(thread, CORE_CLOCKS);
    }
    if (thread->stockClock == -1) {
        StockClockFromRatio(thread, fidvidControl);
    }
}

void Intel_Core_Infos::Initialize(CCPUThread* thread) {
    if (VendorOf(thread)->enhancedSpeedStep) {
        fidvidControl = new Core_FIDVID_Control;
        fidvidControl->ReadState();
    }
    if (fidvidControl != nullptr && fidvidControl->GetMaxRatio() > 0.0f) {
        thread->stockRatio = fidvidControl->GetMaxRatio();
    }
    thread->GetMSR(0x1A0);
    ReadPlatform(thread);
    ReadStockClock(thread);
    if (VendorOf(thread)->digitalThermalSensor && ReadingValid(thread->GetMSR(CORE_THERMAL_STATUS_MSR))) {
        CreateCoreTemperatureSensor(thread, MsrBit(thread, POWER_CONTROL_MSR, 30) != 0 ? 85.0f : 100.0f);
    }
}

void Intel_Core_Infos::Identify(CCPUThread* thread) {
    if (thread->displayModel != 14) {
        return;
    }
    IntelNameChain chain(thread);
    chain.Name("Intel Core", CPU_CLASS_INTEL_CORE);
    chain.Codename("Yonah");
    thread->processSize = PROCESS_65_NM;
    thread->packageCode = SOCKET_479_MPGA;
    thread->busMultiplier = 4;
    const int l2 = thread->GetL2CacheSize();
    if (thread->coresPerPackage == 1) {
        if (l2 == 512) {
            chain.Name("Intel Celeron", CLASS_CORE_CELERON);
            chain.AppendFirst({{1333, " 215"}});
        } else if (l2 == 1024) {
            chain.Name("Intel Celeron M", CLASS_CORE_CELERON_M);
            chain.AppendFirst({{1066, " 423"},
                               {1200, " 443"},
                               {1466, " 410"},
                               {1600, " 420"},
                               {1733, " 430"},
                               {1866, " 440"},
                               {2000, " 450"},
                               {2133, " 460"}});
        } else {
            chain.Append(" Solo");
            thread->classCode = CLASS_CORE_SOLO;
            chain.AppendFirst({{1666, " T1300"}, {1833, " T1400"}, {1866, " T1350"}});
        }
    } else if (thread->coresPerPackage == 2) {
        if (chain.Has("Xeon")) {
            chain.Name("Intel Xeon LV", CLASS_XEON);
            chain.Codename("Sossaman");
        } else {
            chain.Append(" Duo");
            thread->classCode = CLASS_CORE_DUO;
        }
        if (l2 == 1024) {
            chain.Name("Intel Pentium", CLASS_PENTIUM);
        }
        const bool lowVoltage =
            fidvidControl != nullptr && fidvidControl->maxVID != -1 && fidvidControl->maxVID <= 34;
        const bool vt = thread->virtualization != 0;
        chain.AppendFirst({{1600, " T2050", nullptr, l2 == 2048},
                           {1600, " T2060", nullptr, l2 == 1024},
                           {1666, " L2400", nullptr, lowVoltage},
                           {1666, " T2300", nullptr, vt},
                           {1666, " T2300E"},
                           {1733, " T2080", nullptr, l2 == 1024},
                           {1733, " T2250"},
                           {1833, " T2400"},
                           {1866, " T2130", nullptr, l2 == 1024},
                           {1866, " T2350", nullptr, l2 == 2048},
                           {2000, " T2500"},
                           {2166, " T2600"},
                           {2333, " T2700"}});
    }
    chain.SteppingOf({{8, "C0"}, {12, "D0"}});
}

float Intel_Core_Infos::GetMultiplier(CCPUThread* thread) {
    return ReadCoreMultiplier(thread, fidvidControl);
}

float Intel_Core_Infos::UpdateTemperatures(CCPUThread* thread) {
    return ReadCoreTemperature(thread);
}

float Intel_Core_Infos::GetBusClock(CCPUThread* thread) {
    const float clock = MeasureClockOnAcpiTimer(TIME_STAMP_COUNTER_MSR);
    return clock > 0.0f && thread->stockRatio > 0.0f ? clock / thread->stockRatio : -1.0f;
}
