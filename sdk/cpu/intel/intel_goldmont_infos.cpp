/*
 * Drives processors of display models 92, 95 and 122 on top of the Silvermont provider, adding
 * their names, clocks, power limits and sensors. Initialize reads the ratio control, package,
 * clocks and power units once and creates the power and thermal sensors; UpdateTemperatures and
 * UpdatePower later refresh readings. ReadPowerUnits has to run before ReadPowerInformation, which
 * divides by the powerDivisor it sets. Identify turns the brand words, display model, thread count
 * and stepping into names. The two clock measurements need the kernel driver and return -1.0
 * without it.
 */
#include "sdk/cpu/intel/intel_goldmont_infos.h"

#include <cmath>

#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr float PROCESS_14_NM = 0.014f;
constexpr int TIME_STAMP_COUNTER_MSR = 0x10;
constexpr int MPERF_MSR = 0xE7;
constexpr int APERF_MSR = 0xE8;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
constexpr int PACKAGE_THERMAL_STATUS_MSR = 0x1B1;
constexpr int RAPL_POWER_UNIT_MSR = 0x606;
constexpr int PACKAGE_ENERGY_MSR = 0x611;
constexpr int CORES_ENERGY_MSR = 0x639;
constexpr int GRAPHICS_ENERGY_MSR = 0x641;
constexpr int PACKAGE_POWER_INFO_MSR = 0x614;
// 2^-16 joule, about 15.26 microjoules, in force until MSR 0x606 gives a usable value.
constexpr double DEFAULT_ENERGY_UNIT = 1.0 / 65536.0;
// The graphics energy counter counts 15.3 microjoules whatever MSR 0x606 says.
constexpr double GRAPHICS_ENERGY_UNIT = 15.3 / 1000000.0;
constexpr float FALLBACK_TJMAX = 100.0f;
constexpr int SOCKET_1296_FCBGA = 0x1005C;

enum : int {
    CLASS_ATOM = CPU_CLASS_INTEL_GOLDMONT + 0x01,
    CLASS_CELERON = CPU_CLASS_INTEL_GOLDMONT + 0x02,
    CLASS_PENTIUM = CPU_CLASS_INTEL_GOLDMONT + 0x03,
};

constexpr const char* BRAND_CLOCKS[] = {"2.00GHz", "1.60GHz", "1.50GHz"};

// The cast is unchecked, so vendorInfos must already hold an Intel_CPU_Infos when this is called.
Intel_CPU_Infos* VendorOf(CCPUThread* thread) {
    return static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
}

}  // namespace

Intel_Goldmont_Infos::Intel_Goldmont_Infos() : Intel_Silvermont_Infos(CPU_CLASS_INTEL_GOLDMONT) {}

// Power sensors are numbered 0 to 2 and thermal sensors 0 and 1. The thermal pair exists only when
// the vendor data reports a digital sensor; both members are given 100 degrees as the fallback
// reference.
void Intel_Goldmont_Infos::Initialize(CCPUThread* thread) {
    ReadTurboState(thread);
    CacheRegisters(thread, {0x1AD});
    ReadTurboRatioLimits(thread);
    fidvidControl = new Silvermont_FIDVID_Control;
    fidvidControl->ReadState();
    ReadPackage(thread);
    ReadClocks(thread);
    CacheRegisters(
        thread, {0x31, 0x35, 0x39, 0xC1, 0xC2, 0xC3, 0xC4, 0x186, 0x187, 0x1A0, 0x194, 0x19A, 0x1A4, 0x1FC});
    ReadPowerUnits(thread);
    CreatePowerSensor(thread, 0, "Package", SENSOR_ROLE_PACKAGE_POWER, PACKAGE_ENERGY_MSR);
    CreatePowerSensor(thread, 1, "IA Cores", 0, CORES_ENERGY_MSR);
    CreatePowerSensor(thread, 2, "GT", 0, GRAPHICS_ENERGY_MSR);
    ReadPowerInformation(thread);
    if (VendorOf(thread)->digitalThermalSensor) {
        CreateThermalSensor(thread, &thread->coreTemperatureSensor, 0, CORE_THERMAL_STATUS_MSR, nullptr, 0,
                            FALLBACK_TJMAX);
        CreateThermalSensor(thread, &thread->packageTemperatureSensor, 1, PACKAGE_THERMAL_STATUS_MSR,
                            "Package", SENSOR_ROLE_PACKAGE_TEMPERATURE, FALLBACK_TJMAX);
    }
}

// Only models 92 and 122 with platform id 0 get the socket code here; model 95 and other platform
// ids keep whatever packageCode already holds.
void Intel_Goldmont_Infos::ReadPackage(CCPUThread* thread) {
    ReadPlatform(thread);
    if ((thread->displayModel == 92 || thread->displayModel == 122) && thread->platformId == 0) {
        thread->packageCode = SOCKET_1296_FCBGA;
    }
}

// The brand string is tried first and skipped when empty. A stockClock of -1 means still unknown,
// and only then is the ratio path used, so a clock found in the brand is not overwritten.
void Intel_Goldmont_Infos::ReadClocks(CCPUThread* thread) {
    thread->ratedBusClock = 100;
    if (thread->specification[0] != '\0') {
        thread->stockClock = BrandClock(thread, BRAND_CLOCKS);
    }
    if (thread->stockClock == -1) {
        ReadStockClockOrMaxRatio(thread);
    }
}

// An emulator's 0 or a failed read's all ones is no unit: the defaults stay.
void Intel_Goldmont_Infos::ReadPowerUnits(CCPUThread* thread) {
    energyUnit = DEFAULT_ENERGY_UNIT;
    if (MSR_Register* units = ReadMeaningfulMSR(thread, RAPL_POWER_UNIT_MSR)) {
        // Bits 8-12 are a negative power of two: a field of 14 gives 1/16384 joule, about 61
        // microjoules per count.
        energyUnit = std::ldexp(1.0, -MSRBits(units->Value(), 8, 12));
        // Bits 0-3 or 0-4 hold an exponent too: 3 makes the divisor 8, so a raw power of 80 means
        // 10 watts.
        powerDivisor = int64_t{1} << MSRBits(units->Value(), 0, 4);
    }
}

// A field of zero counts as not reported and leaves the earlier value alone. The rated power keeps
// its fraction while the limits drop theirs: with a divisor of 8, a raw 84 becomes 10.5 in tdp but
// 10 in minPower or maxPower.
void Intel_Goldmont_Infos::ReadPowerInformation(CCPUThread* thread) {
    MSR_Register* info = ReadMeaningfulMSR(thread, PACKAGE_POWER_INFO_MSR);
    if (info == nullptr) {
        return;
    }
    const uint64_t value = info->Value();
    if (MSRBits(value, 0, 14) > 0) {
        thread->tdp = static_cast<float>(MSRBits(value, 0, 14)) / static_cast<float>(powerDivisor);
    }
    if (MSRBits(value, 16, 30) != 0) {
        minPower = static_cast<int>(MSRBits(value, 16, 30) / powerDivisor);
    }
    if (MSRBits(value, 32, 46) != 0) {
        maxPower = static_cast<int>(MSRBits(value, 32, 46) / powerDivisor);
    }
}

// The generic name is set first, so a brand without a known word still has one. Atom is tested
// before Pentium and Celeron, and models outside the switch get no codename or process size.
void Intel_Goldmont_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    chain.Name("Intel Goldmont", CPU_CLASS_INTEL_GOLDMONT);
    const bool atom = chain.Has("Atom");
    const bool pentium = chain.Has("Pentium");
    const bool celeron = chain.Has("Celeron");
    if (atom) {
        chain.Name("Intel Atom", CLASS_ATOM);
    } else if (pentium) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
    } else if (celeron) {
        chain.Name("Intel Celeron", CLASS_CELERON);
    }
    switch (thread->displayModel) {
        case 92:
            chain.Codename("Apollo Lake");
            thread->processSize = PROCESS_14_NM;
            // The numbers 1100 and 1500 occur twice, so a condition tells the rows apart: at 1100
            // a Celeron with four threads is an N3450 and one with two an N3350; at 1500 Pentium
            // or Celeron decides.
            chain.AppendFirst({{1100, " N3450", nullptr, celeron && chain.threads == 4},
                               {1100, " N3350", nullptr, celeron && chain.threads == 2},
                               {1500, " J4205", nullptr, pentium},
                               {1500, " J3455", nullptr, celeron},
                               {1600, " E3950", nullptr, atom},
                               {2000, " J3355"}});
            chain.SteppingOf({{9, "B0/B1"}});
            break;
        case 95:
            chain.Codename("Denverton");
            thread->processSize = PROCESS_14_NM;
            break;
        case 122:
            chain.Codename("Gemini Lake");
            thread->processSize = PROCESS_14_NM;
            chain.AppendFirst({{1500, " J4105"}});
            chain.SteppingOf({{1, "B0"}});
            break;
        default:
            break;
    }
}

float Intel_Goldmont_Infos::UpdateTemperatures(CCPUThread* thread) {
    return UpdateDigitalThermalSensors(thread, SENSOR_ROLE_PACKAGE_TEMPERATURE);
}

// The caller receives the graphics result; what the package and cores updates return is not passed
// on.
float Intel_Goldmont_Infos::UpdatePower(CCPUThread* thread) {
    UpdatePackagePower(thread);
    UpdateCoresPower(thread);
    return UpdateFixedUnitGraphicsPower(thread);
}

// Uses the fixed unit instead of energyUnit, so a million counts are 15.3 joules.
float Intel_Goldmont_Infos::UpdateFixedUnitGraphicsPower(CCPUThread* thread) {
    return SampleEnergy(thread->graphicsPowerSensor, GRAPHICS_ENERGY_MSR, GRAPHICS_ENERGY_UNIT);
}

float Intel_Goldmont_Infos::MeasureEffectiveClock(CCPUThread*) {
    CTimer* timer = ORVIKSDK::GetInstance()->GetPerformanceTimer();
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    // Written as a negated comparison so that a NaN frequency is rejected along with zero and
    // negative ones.
    if (timer == nullptr || driver == nullptr || !(timer->frequency > 0.0)) {
        return -1.0f;
    }
    // The second argument is five milliseconds in timer ticks: 50,000 at 10 MHz.
    return MeasureFixedCounterClock(timer, timer->frequency * 5.0 / 1000.0,
                                    [driver] { return driver->MeasureMSRClock(TIME_STAMP_COUNTER_MSR); });
}

float Intel_Goldmont_Infos::GetBusClock(CCPUThread*) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr) {
        return -1.0f;
    }
    // The callback succeeds only if both counters are read; when APERF fails, MPERF is not
    // attempted.
    return BusClockOverRatio([driver](double* aperf, double* mperf) {
        return ReadMSRCount(driver, APERF_MSR, aperf) && ReadMSRCount(driver, MPERF_MSR, mperf);
    });
}
