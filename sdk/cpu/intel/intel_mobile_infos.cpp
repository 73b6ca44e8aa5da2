/*
 * Identifies Pentium M and Celeron M processors and reads their clocks. Initialize creates the
 * FID/VID control when the processor has enhanced SpeedStep, then reads the platform ID and takes
 * the stock clock from the brand string; that clock divided by the control's maximum ratio gives
 * the rated bus clock. Identify combines display model, brand ID, clock, bus clock and maximum VID
 * into a name with a model number, so it needs Initialize to have run before it. GetMultiplier
 * reads through the same control.
 */
#include "sdk/cpu/intel/intel_mobile_infos.h"

#include <cstring>

#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel/intel_core_2_infos.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr int PLATFORM_ID_MSR = 0x17;
// Event 0x79 (unhalted core cycles) counted in both rings.
constexpr uint32_t CORE_CYCLES_EVENT = 0x30079;
constexpr int CLASS_PENTIUM_M = CPU_CLASS_INTEL_MOBILE + 0x01;
constexpr int CLASS_CELERON_M = CPU_CLASS_INTEL_MOBILE + 0x02;
constexpr int SOCKET_479_FCBGA = 0x10015;
constexpr int SOCKET_479_MPGA = 0x10018;
constexpr int SOCKET_479_MBGA = 0x10019;
constexpr int BRAND_CELERON_M = 18;
constexpr int BRAND_A100 = 21;
constexpr int BRAND_PENTIUM_M = 22;
constexpr int BRAND_SHELTON = 32;

// Up to four spellings of one clock. Slots that a row doesn't list are null, and the search skips
// them.
struct stBrandClock {
    const char* texts[4];
    int mhz;
};

// The first clock the brand string names. The parts at 1.7 GHz write it "1.70GHz".
constexpr stBrandClock BRAND_CLOCKS[] = {
    {{"3333MHz", "3.33GHz"}, 3333},
    {{"3200MHz", "3.20GHz"}, 3200},
    {{"3000MHz", "3.00GHz"}, 3000},
    {{"2933MHz", "2.93GHz"}, 2933},
    {{"2666MHz", "2.66GHz", "2667MHz", "2.67GHz"}, 2666},
    {{"2500MHz", "2.50GHz"}, 2500},
    {{"2400MHz", "2.40GHz"}, 2400},
    {{"2333MHz", "2.33GHz"}, 2333},
    {{"2266MHz", "2.26GHz"}, 2266},
    {{"2200MHz", "2.20GHz"}, 2200},
    {{"2166MHz", "2.16GHz"}, 2166},
    {{"2133MHz", "2.13GHz"}, 2133},
    {{"2100MHz", "2.10GHz"}, 2100},
    {{"2000MHz", "2.00GHz"}, 2000},
    {{"1866MHz", "1.86GHz", "1867MHz", "1.87GHz"}, 1866},
    {{"1833MHz", "1.83GHz"}, 1833},
    {{"1800MHz", "1.80GHz"}, 1800},
    {{"1733MHz", "1.73GHz"}, 1733},
    {{"1700MHz", "1.70GHz", "1.7GHz"}, 1700},
    {{"1666MHz", "1.66GHz", "1667MHz", "1.67GHz"}, 1666},
    {{"1600MHz", "1.60GHz"}, 1600},
    {{"1500MHz", "1.50GHz"}, 1500},
    {{"1467MHz", "1.47GHz", "1466MHz", "1.46GHz"}, 1466},
    {{"1400MHz", "1.40GHz"}, 1400},
    {{"1333MHz", "1.33GHz"}, 1333},
    {{"1300MHz", "1.30GHz"}, 1300},
    {{"1200MHz", "1.20GHz"}, 1200},
    {{"1100MHz", "1.10GHz"}, 1100},
    {{"1000MHz", "1.00GHz"}, 1000},
    {{"1066MHz", "1.06GHz"}, 1066},
    {{"933MHz"}, 933},
    {{"900MHz"}, 900},
    {{"800MHz"}, 800},
    {{"600MHz"}, 600},
};

// Whole megahertz with the fraction dropped, so 133.33 is listed as 133 and 166.67 as 166.
constexpr int SNAPPED_BUS_CLOCKS[] = {100, 133, 166, 200, 266, 333};

// The model number of the stock clock, where bus is 0 or the rated bus clock; -1 for none.
struct stModelNumber {
    int mhz;
    int number;
    int bus = 0;
};

template <size_t N>
void AppendModelNumber(IntelNameChain& chain, const stModelNumber (&numbers)[N], int bus) {
    for (const stModelNumber& entry : numbers) {
        // The first row that fits wins. A row with bus 0 fits whatever the bus clock is. In the
        // Dothan list 1600 MHz gives 730 at a bus of 133, 725 at 100 and no number at another bus
        // value.
        if (entry.mhz == chain.mhz && (entry.bus == 0 || entry.bus == bus)) {
            // Appended to the name as it stands, so chain.Name has to be called first. Without a
            // matching row the name stays bare.
            AppendFormatToBuffer(chain.thread->name, CPU_NAME_SIZE, " %d", entry.number);
            return;
        }
    }
}

}  // namespace

Intel_Mobile_Infos::Intel_Mobile_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_MOBILE) {}

void Intel_Mobile_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    thread->vendorInfos->ReadCacheDescriptors(thread);
}

void Intel_Mobile_Infos::ReadPlatform(CCPUThread* thread) {
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId == nullptr) {
        return;
    }
    // Three bits, so the ID runs from 0 to 7, and its lowest bit marks a mobile part. An ID of 5
    // is binary 101: mobile becomes 1 and the package is the mPGA one. IDs other than 3, 5 and 7
    // leave packageCode alone.
    thread->platformId = MSRBits(platformId->Value(), 50, 52);
    thread->mobile = thread->platformId & 1;
    switch (thread->platformId) {
        case 3:
            thread->packageCode = SOCKET_479_MBGA;
            break;
        case 5:
            thread->packageCode = SOCKET_479_MPGA;
            break;
        case 7:
            thread->packageCode = SOCKET_479_FCBGA;
            break;
        default:
            break;
    }
}

void Intel_Mobile_Infos::ReadStockClock(CCPUThread* thread) {
    if (thread->specification[0] != '\0') {
        // Rows are tried from the top and compared as substrings, so longer numbers must stay
        // above their own tails: "2933MHz" contains "933MHz" and "1600MHz" contains "600MHz".
        for (const stBrandClock& clock : BRAND_CLOCKS) {
            for (const char* text : clock.texts) {
                if (text != nullptr && std::strstr(thread->specification, text) != nullptr) {
                    thread->stockClock = clock.mhz;
                    break;
                }
            }
            // The inner break leaves just the spellings of one row; this one ends the table scan.
            // It tests for -1, so a full scan depends on stockClock being -1 on entry.
            if (thread->stockClock != -1) {
                break;
            }
        }
    }
    // The negated comparison rejects NaN along with zero and negative ratios before the division
    // below.
    if (thread->stockClock <= 0 || fidvidControl == nullptr || !(fidvidControl->GetMaxRatio() > 0.0f)) {
        return;
    }
    // The cast drops the fraction: 1733 MHz over a maximum ratio of 13 is 133.3 and becomes 133. A
    // quotient that isn't in the list, such as 134, leaves ratedBusClock as it was.
    const auto bus = static_cast<int>(static_cast<float>(thread->stockClock) / fidvidControl->GetMaxRatio());
    for (int snapped : SNAPPED_BUS_CLOCKS) {
        if (bus == snapped) {
            thread->ratedBusClock = bus;
        }
    }
}

void Intel_Mobile_Infos::Initialize(CCPUThread* thread) {
    // The cast relies on vendorInfos being the Intel provider. Without enhanced SpeedStep no
    // control is created here.
    if (static_cast<Intel_CPU_Infos*>(thread->vendorInfos)->enhancedSpeedStep) {
        fidvidControl = new Mobile_FIDVID_Control;
        fidvidControl->ReadState();
    }
    thread->GetMSR(0x1A0);
    ReadPlatform(thread);
    // Comes after the control has read its state, since the maximum ratio that yields the bus
    // clock is taken from there.
    ReadStockClock(thread);
}

void Intel_Mobile_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    const int bus = thread->ratedBusClock;
    switch (thread->displayModel) {
        case 9:
            // A default for the brand IDs that aren't tested below; it also gives
            // AppendModelNumber a name to extend.
            chain.Name("Intel Pentium M", CLASS_PENTIUM_M);
            chain.Codename("Banias");
            thread->processSize = 0.13f;
            thread->busMultiplier = 4;
            if (thread->brandId == BRAND_CELERON_M) {
                chain.Name("Intel Celeron M", CLASS_CELERON_M);
                AppendModelNumber(chain, {{1300, 320}, {1400, 330}, {1500, 340}}, bus);
            } else if (thread->brandId == BRAND_PENTIUM_M) {
                AppendModelNumber(chain, {{1100, 713}}, bus);
            } else if (thread->brandId == BRAND_SHELTON) {
                chain.Name("Intel Shelton");
            }
            chain.SteppingOf({{5, "B1"}});
            break;
        case 13:
            chain.Name("Intel Pentium M", CLASS_PENTIUM_M);
            chain.Codename("Dothan");
            thread->processSize = 0.09f;
            thread->busMultiplier = 4;
            if (thread->brandId == BRAND_CELERON_M) {
                chain.Name("Intel Celeron M", CLASS_CELERON_M);
                AppendModelNumber(chain,
                                  {{900, 353},
                                   {1000, 373},
                                   {1300, 350},
                                   {1400, 360},
                                   {1500, 370},
                                   {1600, 380},
                                   {1700, 390}},
                                  bus);
            } else if (thread->brandId == BRAND_A100) {
                // Told apart by clock alone; a clock other than 600 or 800 MHz keeps both names.
                chain.Name(chain.mhz == 600   ? "Intel A100"
                           : chain.mhz == 800 ? "Intel A110"
                                              : "Intel A100/A110");
            } else if (thread->brandId == BRAND_PENTIUM_M) {
                // A maximum VID below 32 selects the low-voltage numbers: at 1400 MHz a maximum
                // VID of 20 gives 738 and one of 40 gives 710. Without a control, or with maxVID
                // at -1, the other number is used.
                const bool lowVoltage =
                    fidvidControl != nullptr && fidvidControl->maxVID != -1 && fidvidControl->maxVID < 32;
                AppendModelNumber(chain,
                                  {{1400, lowVoltage ? 738 : 710},
                                   {1500, lowVoltage ? 758 : 715},
                                   {1600, 725, 100},
                                   {1600, 730, 133},
                                   {1700, 735},
                                   {1733, 740},
                                   {1800, 745},
                                   {1866, 750},
                                   {2000, 755, 100},
                                   {2000, 760, 133},
                                   {2100, 765},
                                   {2133, 770},
                                   {2266, 780},
                                   {2400, 790}},
                                  bus);
            }
            chain.SteppingOf({{1, "A1"}, {2, "A2"}, {6, "B1"}, {8, "C0"}});
            break;
        default:
            break;
    }
}

float Intel_Mobile_Infos::GetMultiplier(CCPUThread* thread) {
    // The control can be null here, on a processor without enhanced SpeedStep.
    return ReadCoreMultiplier(thread, fidvidControl);
}

float Intel_Mobile_Infos::MeasureEffectiveClock(CCPUThread*) {
    return MeasureCounter0Clock(CORE_CYCLES_EVENT);
}
