/*
 * Reads clocks, ratios, power, temperatures and voltages of Intel processors from model-specific
 * registers and the overclocking mailbox, and reports what it found. Setup methods fill members
 * and create sensors, which the update methods then refresh. Order matters: ReadRaplUnits goes
 * before the power methods that scale by its units, CreatePStateControl before measurements that
 * need the ratio, OpenMailboxLock before mailbox calls, and ReadRatios before
 * BusClockFromTimeStampCounter. Clock measurements borrow the fixed performance counters through a
 * session object that puts their controls back.
 */
#include "sdk/cpu/intel/intel_msr_infos.h"

#include <cmath>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr int TIME_STAMP_COUNTER_MSR = 0x10;
constexpr int PLATFORM_ID_MSR = 0x17;
constexpr int PLATFORM_INFO_MSR = 0xCE;
constexpr int OC_BINS_MSR = 0x194;
constexpr int MISC_ENABLE_MSR = 0x1A0;
constexpr int TEMPERATURE_TARGET_MSR = 0x1A2;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
constexpr int PACKAGE_THERMAL_STATUS_MSR = 0x1B1;
constexpr int TURBO_RATIO_LIMIT_MSR = 0x1AD;
constexpr int TURBO_RATIO_LIMIT_1_MSR = 0x1AE;
constexpr int TURBO_RATIO_LIMIT_2_MSR = 0x1AF;
constexpr int RAPL_POWER_UNIT_MSR = 0x606;
constexpr int PACKAGE_ENERGY_MSR = 0x611;
constexpr int DRAM_ENERGY_MSR = 0x619;
constexpr int CORES_ENERGY_MSR = 0x639;
constexpr int GRAPHICS_ENERGY_MSR = 0x641;
constexpr int PACKAGE_POWER_INFO_MSR = 0x614;
constexpr int NOMINAL_TDP_MSR = 0x648;
constexpr int TDP_LEVEL_1_MSR = 0x649;
constexpr int TDP_LEVEL_2_MSR = 0x64A;
constexpr int TDP_CONTROL_MSR = 0x64B;
constexpr int PM_ENABLE_MSR = 0x770;
constexpr int HWP_REQUEST_MSR = 0x774;
// The voltage command is the one for domain 0. UpdateVoltageSettings adds 0x100 times the domain
// number, so domain 2 is read with 0x80000210.
constexpr uint32_t MAILBOX_READ_VOLTAGE = 0x80000010;
constexpr uint32_t MAILBOX_MAXIMUM_RATIO = 0x8000001C;
constexpr uint32_t MAILBOX_BUS_CLOCK = 0x80000005;
// The longest waits for the mailbox mutex, not for an answer from the mailbox. On a timeout the
// caller gives up without sending its command.
constexpr DWORD MAILBOX_WAIT_MS = 100;
constexpr DWORD MAILBOX_RATIO_WAIT_MS = 4000;
constexpr uint32_t FIXED_COUNTER_CONTROL_MSR = 0x38D;
constexpr uint32_t PERF_GLOBAL_CONTROL_MSR = 0x38F;
constexpr int CORE_CYCLES_MSR = 0x30A;
constexpr int REFERENCE_CYCLES_MSR = 0x30B;
// Fixed counters 0-2 on in the global control's high dword; the general-purpose counters'
// bits in its low dword are left as the operating system set them.
constexpr uint32_t FIXED_COUNTERS_ON = 0x7;
// Fixed counters 0-2 counting in both rings; any interrupt bits already set stay.
constexpr uint32_t FIXED_COUNTERS_BOTH_RINGS = 0x333;
// Ticks of the ACPI timer; at its standard 3.579545 MHz the window lasts about 140 microseconds.
constexpr double BUS_CLOCK_TICKS = 500.0;
// Two to the power of 32, as the energy counters are 32 bits wide.
constexpr double ENERGY_COUNTER_SPAN = 4294967296.0;
// Joules per count, about 15.3 microjoules, for when the unit register gives nothing usable.
constexpr double DEFAULT_ENERGY_UNIT = 1.0 / 65536.0;
constexpr float DEFAULT_TJMAX = 100.0f;
constexpr float TDP_STEP_WATTS = 0.125f;
constexpr int DTS_READING_VALID_BIT = 31;

Intel_CPU_Infos* VendorOf(CCPUThread* thread) {
    // An unchecked cast: it holds for threads whose vendor provider is the Intel one.
    return static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
}

// The slot and the SDK's sensor list end up pointing to the same object. A null name keeps the
// name the sensor already has. The role is ORed into the id, so those bits of the id must still be
// clear.
void AddSensor(CSensor** slot, CSensor* sensor, const char* name, int role) {
    if (name != nullptr) {
        FormatToBuffer(sensor->name, sizeof(sensor->name), "%s", name);
    }
    sensor->id |= role << SENSOR_ROLE_SHIFT;
    *slot = sensor;
    ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
}

// A reading of a thermal-status register counts down from the sensor's reference (TjMax);
// one without its valid bit is stale and leaves the sensor as it was.
float UpdateThermalSensor(CCPUThread* thread, CSensor** slot, int msr, const char* name, int role,
                          float tjMax) {
    MSR_Register* status = thread->GetMSR(msr);
    if (status == nullptr || MSRBits(status->Value(), DTS_READING_VALID_BIT, DTS_READING_VALID_BIT) == 0) {
        // Without a valid reading the last value is returned, or -1 while there is no sensor. A
        // sensor is therefore first created by a valid reading.
        return *slot != nullptr ? (*slot)->value : -1.0f;
    }
    if (*slot == nullptr) {
        auto* sensor = new CTemperatureSensor(msr == CORE_THERMAL_STATUS_MSR ? 0 : 1);
        sensor->reference = tjMax;
        AddSensor(slot, sensor, name, role);
    }
    auto* sensor = static_cast<CTemperatureSensor*>(*slot);
    sensor->raw = MSRBits(status->Value(), 16, 22);
    // The sensor's own reference is used, so tjMax matters just at creation. With a reference of
    // 100 and a reading of 37 the temperature is 63.
    sensor->SetValue(sensor->reference - static_cast<float>(sensor->raw), 1);
    return sensor->value;
}

// The difference from the previous sample, the counter's wrap span added when it went back;
// -1 on the first sample.
double Advance(double* previous, double current, double span) {
    // A negative stored value means that no sample was taken yet, so callers have to start it
    // below 0 to get a baseline first.
    if (*previous < 0.0) {
        *previous = current;
        return -1.0;
    }
    if (current < *previous) {
        current += span;
    }
    const double difference = current - *previous;
    *previous = current;
    return difference;
}

// The fixed counters switched on for one measurement; both controls get their values back,
// the fixed-counter control first, when the measurement ends.
class FixedCounterSession {
public:
    // Saves and changes the global control, then the fixed-counter control; On is true when the
    // last write succeeded. These registers belong to a logical processor, so the calling thread
    // has to stay on one processor until the destructor has run.
    explicit FixedCounterSession(CKMDriver* driver) : m_driver(driver) {
        if (!driver->ReadMSR(PERF_GLOBAL_CONTROL_MSR, &m_globalHigh, &m_globalLow)) {
            return;
        }
        // Marked before the write below, so the destructor puts the old value back even when a
        // later step fails.
        m_globalSaved = true;
        if (!driver->WriteMSR(PERF_GLOBAL_CONTROL_MSR, m_globalHigh | FIXED_COUNTERS_ON, m_globalLow) ||
            !driver->ReadMSR(FIXED_COUNTER_CONTROL_MSR, &m_fixedHigh, &m_fixedLow)) {
            return;
        }
        // Marked before the counters are switched on, for the same reason.
        m_fixedSaved = true;
        m_on =
            driver->WriteMSR(FIXED_COUNTER_CONTROL_MSR, m_fixedHigh, m_fixedLow | FIXED_COUNTERS_BOTH_RINGS);
    }
    // A copy would restore the controls a second time, perhaps while another measurement is using
    // them.
    FixedCounterSession(const FixedCounterSession&) = delete;
    FixedCounterSession& operator=(const FixedCounterSession&) = delete;
    ~FixedCounterSession() {
        if (m_fixedSaved) {
            m_driver->WriteMSR(FIXED_COUNTER_CONTROL_MSR, m_fixedHigh, m_fixedLow);
        }
        if (m_globalSaved) {
            m_driver->WriteMSR(PERF_GLOBAL_CONTROL_MSR, m_globalHigh, m_globalLow);
        }
    }

    bool On() const { return m_on; }
    // When the second read fails, core has already been written, so on false neither value may be
    // used.
    bool Read(double* core, double* reference) const {
        return ReadMSRCount(m_driver, CORE_CYCLES_MSR, core) &&
               ReadMSRCount(m_driver, REFERENCE_CYCLES_MSR, reference);
    }

private:
    CKMDriver* m_driver;
    uint32_t m_globalHigh = 0;
    uint32_t m_globalLow = 0;
    uint32_t m_fixedHigh = 0;
    uint32_t m_fixedLow = 0;
    bool m_globalSaved = false;
    bool m_fixedSaved = false;
    bool m_on = false;
};

}  // namespace

// By default entry 0 is the limit for one active core, entry 1 for two, and so on. ReadRatios
// replaces these counts where the processor reports its own.
Intel_MSR_Infos::Intel_MSR_Infos(int classCode) : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, classCode) {
    for (int entry = 0; entry < RATIO_LIMIT_ENTRIES; ++entry) {
        ratioLimits[entry].activeCores = entry + 1;
    }
}

// Emulators answer 0 for the target they lack; temperatures would then count down from 0.
float Intel_MSR_Infos::TjMaxOf(CCPUThread* thread) {
    MSR_Register* target = thread->GetMSR(TEMPERATURE_TARGET_MSR);
    // Bits 16 to 23 hold the target in degrees. A missing register is treated like a target of 0,
    // and both end in the default of 100.
    const int tjMax = target != nullptr ? MSRBits(target->Value(), 16, 23) : 0;
    return tjMax > 0 ? static_cast<float>(tjMax) : DEFAULT_TJMAX;
}

void Intel_MSR_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    thread->vendorInfos->ReadCacheDescriptors(thread);
}

void Intel_MSR_Infos::CacheRegisters(CCPUThread* thread, std::initializer_list<int> indices) {
    for (int index : indices) {
        thread->GetMSR(index);
    }
}

// Firmware that switches turbo off in MSR 0x1A0 also hides it from CPUID, so the register
// alone then tells that the processor has it.
void Intel_MSR_Infos::ReadTurboState(CCPUThread* thread) {
    // Leaf 6 is asked for only when the processor has it, because CPUID answers a leaf above its
    // maximum with unrelated data.
    const int cpuidTurbo =
        thread->maxStandardLeaf >= 6 ? static_cast<int>(CPUIDBits(ReadCPUID(6).eax, 1, 1)) : 0;
    MSR_Register* misc = thread->GetMSR(MISC_ENABLE_MSR);
    if (misc == nullptr) {
        return;
    }
    // Bit 38 is a disable bit, so 0 means that turbo is on.
    turboEnabled = MSRBits(misc->Value(), 38, 38) == 0 ? 1 : 0;
    if (cpuidTurbo == 0) {
        // CPUID denies turbo here. With the disable bit set, that counts as present but hidden;
        // with the bit clear, as absent. If CPUID reports turbo while the bit disables it, neither
        // branch runs and turboSupported keeps its value.
        turboSupported = turboEnabled ? 0 : 1;
    } else if (turboEnabled) {
        turboSupported = 1;
    }
}

void Intel_MSR_Infos::ReadSpeedShift(CCPUThread* thread) {
    MSR_Register* enable = thread->GetMSR(PM_ENABLE_MSR);
    // The request register is consulted only when bit 0 shows that hardware-managed P-states are
    // on; otherwise speedShiftMode is left alone.
    if (enable == nullptr || MSRBits(enable->Value(), 0, 0) == 0) {
        return;
    }
    MSR_Register* request = thread->GetMSR(HWP_REQUEST_MSR);
    if (request != nullptr) {
        // Bits 16 to 23 are the desired performance. At 0 the hardware chooses by itself, which
        // Report prints as Autonomous; another value means that the operating system guides it.
        speedShiftMode = MSRBits(request->Value(), 16, 23) == 0 ? 1 : 0;
    }
}

void Intel_MSR_Infos::CreatePStateControl(CCPUThread* thread) {
    if (VendorOf(thread)->enhancedSpeedStep == 0) {
        return;
    }
    fidvidControl = new Sandy_Bridge_FIDVID_Control;
    fidvidControl->ReadState();
    // Follows ReadState, which supplies the state that voltage and ratio are taken from. Without a
    // positive voltage no VID sensor is created, and GetMultiplier then updates none.
    const float voltage = fidvidControl->GetCurrentVoltage();
    if (voltage > 0.0f && thread->coreVoltageSensor == nullptr) {
        AddSensor(&thread->coreVoltageSensor, new CVoltageSensor(0), "VID", SENSOR_ROLE_VID);
        thread->coreVoltageSensor->SetValue(voltage, 1);
    }
}

float Intel_MSR_Infos::GetMultiplier(CCPUThread* thread) {
    // Reset first, so that a missing control or a failed read gives -1 and not the ratio of an
    // earlier call. A good read refreshes the VID sensor as well.
    thread->currentRatio = -1.0f;
    if (fidvidControl != nullptr && fidvidControl->ReadState()) {
        thread->currentRatio = fidvidControl->GetCurrentRatio();
        const float voltage = fidvidControl->GetCurrentVoltage();
        if (voltage > 0.0f && thread->coreVoltageSensor != nullptr) {
            thread->coreVoltageSensor->SetValue(voltage, 1);
        }
    }
    return thread->currentRatio;
}

void Intel_MSR_Infos::ReadPlatformIds(CCPUThread* thread) {
    MSR_Register* platformInfo = thread->GetMSR(PLATFORM_INFO_MSR);
    if (platformInfo != nullptr) {
        thread->engineeringSample = MSRBits(platformInfo->Value(), 27, 27);
        if (MSRBits(platformInfo->Value(), 8, 15) > 0) {
            thread->stockRatio = static_cast<float>(MSRBits(platformInfo->Value(), 8, 15));
        }
    }
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId != nullptr) {
        thread->platformId = MSRBits(platformId->Value(), 50, 52);
    }
}

void Intel_MSR_Infos::ReadStockClockFromRatio(CCPUThread* thread) {
    MSR_Register* platformInfo = thread->GetMSR(PLATFORM_INFO_MSR);
    const int ratio = platformInfo != nullptr ? MSRBits(platformInfo->Value(), 8, 15) : 0;
    const float busClock = thread->SnapBusClock();
    if (ratio > 0 && busClock > 0.0f) {
        thread->stockRatio = static_cast<float>(ratio);
        // A ratio of 36 on a 100 MHz bus gives 3600 MHz; the cast drops any fraction. Without a
        // positive ratio and bus clock both fields keep their values.
        thread->stockClock = static_cast<int>(busClock * thread->stockRatio);
    }
}

// With onlyRise set, maxTurboRatio and the thread's maxRatio can grow but not shrink: a first
// entry of 44 leaves an earlier maxTurboRatio of 46 in place. The entries of ratioLimits are
// overwritten either way.
void Intel_MSR_Infos::ReadRatios(CCPUThread* thread, RatioLimitLayout layout, bool onlyRise) {
    MSR_Register* platformInfo = thread->GetMSR(PLATFORM_INFO_MSR);
    if (platformInfo == nullptr) {
        return;
    }
    // An emulator answers 0 for the registers it lacks; a ratio of 0 is none.
    if (maxNonTurboRatio == -1 && MSRBits(platformInfo->Value(), 8, 15) > 0) {
        maxNonTurboRatio = MSRBits(platformInfo->Value(), 8, 15);
    }
    if (MSRBits(platformInfo->Value(), 40, 47) > 0) {
        maxEfficiencyRatio = MSRBits(platformInfo->Value(), 40, 47);
    }
    MSR_Register* limits = thread->GetMSR(TURBO_RATIO_LIMIT_MSR);
    if (limits != nullptr) {
        for (int entry = 0; entry < 8; ++entry) {
            // One byte for each entry, so entry 2 is taken from bits 16 to 23.
            ratioLimits[entry].ratio = MSRBits(limits->Value(), 8 * entry, 8 * entry + 7);
        }
        if (ratioLimits[0].ratio > 0 && (!onlyRise || ratioLimits[0].ratio > maxTurboRatio)) {
            maxTurboRatio = ratioLimits[0].ratio;
        }
        if (maxTurboRatio > 0 && (!onlyRise || maxTurboRatio > thread->maxRatio)) {
            thread->maxRatio = static_cast<float>(maxTurboRatio);
        }
    }
    if (layout == RatioLimitLayout::TWENTY_FOUR_ENTRIES) {
        const int more[] = {TURBO_RATIO_LIMIT_1_MSR, TURBO_RATIO_LIMIT_2_MSR};
        // The two further registers continue the list: group 0 fills entries 8 to 15 and group 1
        // entries 16 to 23, so ratioLimits needs room for 24.
        for (int group = 0; group < 2; ++group) {
            MSR_Register* groupLimits = thread->GetMSR(more[group]);
            for (int entry = 0; groupLimits != nullptr && entry < 8; ++entry) {
                ratioLimits[8 * (group + 1) + entry].ratio =
                    MSRBits(groupLimits->Value(), 8 * entry, 8 * entry + 7);
            }
        }
    } else if (layout == RatioLimitLayout::EIGHT_WITH_CORE_COUNTS) {
        // In this layout 0x1AE holds core counts instead of ratios, one byte for each ratio of
        // 0x1AD. They replace the counts set by the constructor.
        MSR_Register* counts = thread->GetMSR(TURBO_RATIO_LIMIT_1_MSR);
        for (int entry = 0; counts != nullptr && entry < 8; ++entry) {
            ratioLimits[entry].activeCores = MSRBits(counts->Value(), 8 * entry, 8 * entry + 7);
        }
    }
    MSR_Register* bins = thread->GetMSR(OC_BINS_MSR);
    if (bins != nullptr) {
        ocBins = MSRBits(bins->Value(), 17, 19);
    }
}

void Intel_MSR_Infos::ReadRaplUnits(CCPUThread* thread) {
    // Set first, so that energy can be scaled even when the unit register is unusable. powerUnit
    // gets no such default, which is why its users test it for being above 0.
    energyUnit = DEFAULT_ENERGY_UNIT;
    // An emulator's 0 or a failed read's all ones is no unit.
    if (MSR_Register* units = ReadMeaningfulMSR(thread, RAPL_POWER_UNIT_MSR)) {
        // Both fields are exponents of one half: an energy field of 14 gives 1/16384 joule per
        // count, and a power field of 3 gives 1/8 watt.
        energyUnit = 1.0 / static_cast<double>(uint64_t{1} << MSRBits(units->Value(), 8, 12));
        powerUnit = 1.0 / static_cast<double>(uint64_t{1} << MSRBits(units->Value(), 0, 3));
    }
}

void Intel_MSR_Infos::ReadPowerInformation(CCPUThread* thread, PowerInfoScale scale) {
    MSR_Register* info = ReadMeaningfulMSR(thread, PACKAGE_POWER_INFO_MSR);
    const bool eighths = scale == PowerInfoScale::EIGHTH_WATTS;
    // Without the power unit the fields counted in it have no value.
    if (info != nullptr && (eighths || powerUnit > 0.0)) {
        const uint64_t value = info->Value();
        if (MSRBits(value, 0, 14) > 0) {
            // Counted in eighths, a field of 760 is 95 W. The register's own unit gives the same
            // result when it happens to be 1/8 watt.
            thread->tdp = eighths ? static_cast<float>(MSRBits(value, 0, 14)) * TDP_STEP_WATTS
                                  : static_cast<float>(MSRBits(value, 0, 14) * powerUnit);
        }
        if (MSRBits(value, 16, 30) != 0) {
            // Starting three bits higher divides by 8 and drops the remainder: a field of 520
            // becomes 65 W. The maximum power below is read in the same way.
            minPower =
                eighths ? MSRBits(value, 19, 30) : static_cast<int>(MSRBits(value, 16, 30) * powerUnit);
        }
        if (MSRBits(value, 32, 46) != 0) {
            maxPower =
                eighths ? MSRBits(value, 35, 46) : static_cast<int>(MSRBits(value, 32, 46) * powerUnit);
        }
    }
    // The list is created together with its first level, so a null tdpLevels means that no level
    // was found; Report tests for that.
    auto addLevel = [this](int ratio, float power) {
        if (tdpLevels == nullptr) {
            tdpLevels = new CTList<stTDPLevelEntry>;
        }
        tdpLevels->AddTail(new stTDPLevelEntry{ratio, power});
    };
    MSR_Register* nominal = thread->GetMSR(NOMINAL_TDP_MSR);
    // Pairs the nominal ratio with the TDP, so it has to follow the package power information read
    // above.
    if (nominal != nullptr && thread->tdp > 0.0f) {
        addLevel(MSRBits(nominal->Value(), 0, 7), thread->tdp);
    }
    for (int msr : {TDP_LEVEL_1_MSR, TDP_LEVEL_2_MSR}) {
        MSR_Register* level = thread->GetMSR(msr);
        if (level != nullptr && MSRBits(level->Value(), 0, 14) != 0 && powerUnit > 0.0) {
            // Bits 16 to 23 are the level's ratio and bits 0 to 14 its power, counted in the power
            // unit.
            addLevel(MSRBits(level->Value(), 16, 23),
                     static_cast<float>(MSRBits(level->Value(), 0, 14) * powerUnit));
        }
    }
    thread->GetMSR(TDP_CONTROL_MSR);
}

// Returns the sensor in the slot, first creating it if the slot is empty and the energy register
// is available. The index selects the slot in the order package, cores, graphics, uncore, memory,
// so it must be from 0 to 4. An energyMsr of -1 stands for a sensor without a register of its own.
CSensor* Intel_MSR_Infos::CreatePowerSensor(CCPUThread* thread, int index, const char* name, int role,
                                            int energyMsr) {
    CSensor** slots[] = {&thread->packagePowerSensor, &thread->coresPowerSensor, &thread->graphicsPowerSensor,
                         &thread->uncorePowerSensor, &thread->memoryPowerSensor};
    CSensor** slot = slots[index];
    if (*slot == nullptr && (energyMsr == -1 || thread->GetMSR(energyMsr) != nullptr)) {
        AddSensor(slot, new CPowerSensor(index), name, role);
        if (energyMsr != -1) {
            // Takes the baseline now, so that the next update can already yield a power.
            SampleEnergy(*slot, energyMsr, energyUnit);
        }
    }
    return *slot;
}

void Intel_MSR_Infos::CreatePowerSensors(CCPUThread* thread, int graphicsRole, bool withDram) {
    CreatePowerSensor(thread, 0, "Package", SENSOR_ROLE_PACKAGE_POWER, PACKAGE_ENERGY_MSR);
    CreatePowerSensor(thread, 1, "IA Cores", 0, CORES_ENERGY_MSR);
    CreatePowerSensor(thread, 2, "GT", graphicsRole, GRAPHICS_ENERGY_MSR);
    // The uncore has no energy register here. Its power is what remains of the package power, so
    // the package and cores sensors must both exist.
    if (thread->packagePowerSensor != nullptr && thread->coresPowerSensor != nullptr) {
        CreatePowerSensor(thread, 3, "Uncore", 0, -1);
    }
    if (withDram) {
        CreatePowerSensor(thread, 4, "DRAM", 0, DRAM_ENERGY_MSR);
    }
    thread->GetMSR(DRAM_ENERGY_MSR);
}

// The uncore comes last because it is worked out from the values refreshed just before it. The
// result is the uncore power if that sensor exists, otherwise the DRAM power.
float Intel_MSR_Infos::UpdateRaplPower(CCPUThread* thread, bool subtractDram) {
    UpdatePackagePower(thread);
    UpdateCoresPower(thread);
    UpdateGraphicsPower(thread);
    const float memory = UpdateDramPower(thread);
    return thread->uncorePowerSensor != nullptr ? UpdateUncorePower(thread, subtractDram) : memory;
}

float Intel_MSR_Infos::SampleEnergy(CSensor* sensor, int energyMsr, double joulesPerCount) {
    CTimer* timer = ORVIKSDK::GetInstance()->GetPerformanceTimer();
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (sensor == nullptr || timer == nullptr || driver == nullptr || timer->frequency <= 0.0) {
        return -1.0f;
    }
    uint32_t high;
    uint32_t low;
    // A failed read returns before the baselines move, so the next good sample averages over the
    // whole gap.
    if (!driver->ReadMSR(static_cast<uint32_t>(energyMsr), &high, &low)) {
        return -1.0f;
    }
    const double now = timer->ReadCounter();
    if (now < 0.0) {
        return -1.0f;
    }
    auto* power = static_cast<CPowerSensor*>(sensor);
    power->latestTime = now;
    power->latestCounter = low;
    // Time and count both advance before either result is tested, so the two baselines keep
    // belonging to the same sample.
    const double elapsed = Advance(&power->previousTime, now, timer->wrapPeriod);
    const double counted = Advance(&power->previousCounter, low, ENERGY_COUNTER_SPAN);
    // Holds for the first sample, where Advance gives -1, and for a counter that hasn't moved. The
    // sensor then keeps its last value.
    if (elapsed <= 0.0 || counted <= 0.0) {
        return -1.0f;
    }
    // Counts times joules per count is the energy, and elapsed over frequency is the time in
    // seconds. At 1/16384 J per count, 819,200 counts are 50 J; over 10,000,000 ticks of a 10 MHz
    // timer that makes 50 W.
    const auto watts = static_cast<float>(counted * (timer->frequency * joulesPerCount) / elapsed);
    if (watts > 0.0f) {
        sensor->SetValue(watts, 1);
    }
    return watts;
}

float Intel_MSR_Infos::UpdatePackagePower(CCPUThread* thread) {
    return SampleEnergy(thread->packagePowerSensor, PACKAGE_ENERGY_MSR, energyUnit);
}

float Intel_MSR_Infos::UpdateCoresPower(CCPUThread* thread) {
    return SampleEnergy(thread->coresPowerSensor, CORES_ENERGY_MSR, energyUnit);
}

float Intel_MSR_Infos::UpdateGraphicsPower(CCPUThread* thread) {
    return SampleEnergy(thread->graphicsPowerSensor, GRAPHICS_ENERGY_MSR, energyUnit);
}

float Intel_MSR_Infos::UpdateDramPower(CCPUThread* thread) {
    return SampleEnergy(thread->memoryPowerSensor, DRAM_ENERGY_MSR, energyUnit);
}

float Intel_MSR_Infos::UpdateUncorePower(CCPUThread* thread, bool subtractDram) {
    if (thread->uncorePowerSensor == nullptr || thread->packagePowerSensor == nullptr ||
        thread->coresPowerSensor == nullptr) {
        return -1.0f;
    }
    const float package = thread->packagePowerSensor->value;
    const float cores = thread->coresPowerSensor->value;
    // Until package and cores have both shown a power there is nothing to work out, and 0 is
    // returned without touching the sensor.
    if (package <= 0.0f || cores <= 0.0f) {
        return 0.0f;
    }
    // With 65 W for the package, 40 W for the cores and 5 W for graphics, 20 W remain. Graphics
    // and DRAM are taken off only when their sensors hold a positive value, and DRAM also needs
    // subtractDram.
    float uncore = package - cores;
    if (thread->graphicsPowerSensor != nullptr && thread->graphicsPowerSensor->value > 0.0f) {
        uncore -= thread->graphicsPowerSensor->value;
    }
    if (subtractDram && thread->memoryPowerSensor != nullptr && thread->memoryPowerSensor->value > 0.0f) {
        uncore -= thread->memoryPowerSensor->value;
    }
    // The remainder can come out below 0; it is then returned to the caller but not stored in the
    // sensor.
    if (uncore >= 0.0f) {
        thread->uncorePowerSensor->SetValue(uncore, 1);
    }
    return uncore;
}

float Intel_MSR_Infos::UpdateDigitalThermalSensors(CCPUThread* thread, int packageRole) {
    // Determined once and then kept in the thread for later updates.
    if (thread->tjMax <= 0.0f) {
        thread->tjMax = TjMaxOf(thread);
    }
    float core = -1.0f;
    // An existing sensor is updated in any case; creating a new one requires the processor to have
    // the digital sensor. The core sensor is passed no name and so keeps its own.
    if (thread->coreTemperatureSensor != nullptr || VendorOf(thread)->digitalThermalSensor) {
        core = UpdateThermalSensor(thread, &thread->coreTemperatureSensor, CORE_THERMAL_STATUS_MSR, nullptr,
                                   0, thread->tjMax);
    }
    if (thread->packageTemperatureSensor != nullptr || VendorOf(thread)->digitalThermalSensor) {
        UpdateThermalSensor(thread, &thread->packageTemperatureSensor, PACKAGE_THERMAL_STATUS_MSR, "Package",
                            packageRole, thread->tjMax);
    }
    // The caller gets the core temperature, or -1 without one; the package reading goes to its
    // sensor alone.
    return core;
}

// Scales the time stamp counter's clock by core cycles over reference cycles. Reference cycles
// advance at the rate of that counter, so with 3000 MHz, 420,000 core cycles and 300,000 reference
// cycles give 4200 MHz. Both counters stand still while the core is halted, so idle time doesn't
// lower the result.
float Intel_MSR_Infos::MeasureFixedCounterClock(CTimer* timer, double ticks,
                                                const std::function<float()>& tscClock) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (timer == nullptr || driver == nullptr) {
        return -1.0f;
    }
    const FixedCounterSession counters(driver);
    if (!counters.On()) {
        return -1.0f;
    }
    // Measured before the first sample, so that the time it takes stays outside the counting
    // window.
    const float tscMHz = tscClock();
    double core0 = 0.0;
    double reference0 = 0.0;
    double core1 = 0.0;
    double reference1 = 0.0;
    // The operands run from left to right, so this condition is the measurement itself: first
    // sample, wait, second sample. A counter that stood still or wrapped in between shows no
    // positive difference and ends in -1.
    if (!(tscMHz > 0.0f) || !counters.Read(&core0, &reference0) || !WaitTimerTicks(timer, ticks) ||
        !counters.Read(&core1, &reference1) || !(reference1 - reference0 > 0.0) || !(core1 - core0 > 0.0)) {
        return -1.0f;
    }
    return static_cast<float>((core1 - core0) * tscMHz / (reference1 - reference0));
}

float Intel_MSR_Infos::MeasureFixedCounterClockOnAcpiTimer(double ticks) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    auto* acpi = static_cast<CACPITimer*>(ORVIKSDK::GetInstance()->GetACPITimer());
    if (acpi == nullptr || driver == nullptr) {
        return -1.0f;
    }
    return MeasureFixedCounterClock(acpi, ticks, [driver, acpi] {
        return driver->MeasureClock(acpi->frequency, acpi->ioSpace->GetBaseLow(), TIME_STAMP_COUNTER_MSR);
    });
}

float Intel_MSR_Infos::MeasureBusClockByRatio() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (ORVIKSDK::GetInstance()->GetACPITimer() == nullptr || driver == nullptr || fidvidControl == nullptr) {
        return -1.0f;
    }
    const FixedCounterSession counters(driver);
    if (!counters.On()) {
        return -1.0f;
    }
    // The reader refers to the session above, which keeps the counters running until this call has
    // returned.
    return BusClockOverRatio(
        [&counters](double* core, double* reference) { return counters.Read(core, reference); });
}

// Expects readCounters to deliver core and reference cycles of counters that are already running.
// It finds the core clock as MeasureFixedCounterClock does and divides it by the ratio: 4200 MHz
// at a ratio of 42 is a bus clock of 100 MHz.
float Intel_MSR_Infos::BusClockOverRatio(const std::function<bool(double*, double*)>& readCounters) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    auto* acpi = static_cast<CACPITimer*>(ORVIKSDK::GetInstance()->GetACPITimer());
    if (acpi == nullptr || driver == nullptr || fidvidControl == nullptr) {
        return -1.0f;
    }
    const float tscMHz =
        driver->MeasureClock(acpi->frequency, acpi->ioSpace->GetBaseLow(), TIME_STAMP_COUNTER_MSR);
    double core0 = 0.0;
    double reference0 = 0.0;
    double core1 = 0.0;
    double reference1 = 0.0;
    // ReadState runs right after the counters, so the first ratio belongs to the start of the
    // window; the second one is read after its end.
    if (!(tscMHz > 0.0f) || !readCounters(&core0, &reference0) || !fidvidControl->ReadState()) {
        return -1.0f;
    }
    const float ratio0 = fidvidControl->GetCurrentRatio();
    if (!WaitTimerTicks(acpi, BUS_CLOCK_TICKS) || !readCounters(&core1, &reference1) ||
        !fidvidControl->ReadState()) {
        return -1.0f;
    }
    const float ratio1 = fidvidControl->GetCurrentRatio();
    // Ratios that differ at the two ends mean that the clock changed during the window, and
    // dividing by either one would give a wrong bus clock. The tolerance is there because the
    // ratios are floats.
    if (!(ratio0 > 0.0f) || std::fabs(ratio0 - ratio1) >= 0.000001f || !(reference1 - reference0 > 0.0) ||
        !(core1 - core0 > 0.0)) {
        return -1.0f;
    }
    return static_cast<float>((core1 - core0) * tscMHz / (reference1 - reference0)) / ratio0;
}

void Intel_MSR_Infos::OpenMailboxLock() {
    mailboxLock = ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_INTEL_OC_MAILBOX);
}

bool Intel_MSR_Infos::LockMailbox(DWORD milliseconds) {
    // Also covers the driver: after a true result the callers use it without a null test of their
    // own.
    if (mailboxLock == nullptr || ORVIKSDK::GetInstance()->GetDriver() == nullptr) {
        return false;
    }
    const DWORD wait = WaitForSingleObject(mailboxLock, milliseconds);
    // An abandoned mutex belongs to the waiting thread too; its former owner ended without
    // releasing it. After true the caller has to call ReleaseMutex, or other users of the mailbox
    // stay locked out.
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void Intel_MSR_Infos::ReadMaximumRatioFromMailbox(CCPUThread* thread) {
    if (!LockMailbox(MAILBOX_RATIO_WAIT_MS)) {
        return;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    // The answer counts only if the low byte of high is 0. The ratio is then in bits 8 to 15 of
    // low, and a ratio of 0 leaves maxRatio unchanged.
    if (ORVIKSDK::GetInstance()->GetDriver()->CallOCMailbox(MAILBOX_MAXIMUM_RATIO, 0, &high, &low) &&
        (high & 0xFF) == 0 && MSRBits(low, 8, 15) > 0) {
        thread->maxRatio = static_cast<float>(MSRBits(low, 8, 15));
    }
    ReleaseMutex(mailboxLock);
}

void Intel_MSR_Infos::UpdateVoltageSettings(CCPUThread* thread, int agentDomainNumber) {
    if (!LockMailbox(MAILBOX_WAIT_MS)) {
        return;
    }
    // The row position selects the setting and the sensor, while number goes into the mailbox
    // command. The system agent's number comes from the caller, but its row stays the last one.
    const struct {
        int number;
        const char* name;
        // Whether a target of 0 still counts.
        bool zeroTargetCounts;
    } domains[VOLTAGE_DOMAINS] = {
        {0, "IA", true},
        {1, "GT", false},
        {2, "LLC/Ring", false},
        {agentDomainNumber, "System Agent", false},
    };
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    for (int domain = 0; domain < VOLTAGE_DOMAINS; ++domain) {
        uint32_t high = 0;
        uint32_t low = 0;
        const auto command = MAILBOX_READ_VOLTAGE + 0x100 * static_cast<uint32_t>(domains[domain].number);
        // A domain that doesn't answer keeps its earlier setting and sensor, and the remaining
        // domains are still read.
        if (!driver->CallOCMailbox(command, 0, &high, &low)) {
            continue;
        }
        stVoltageSetting& setting = voltageSettings[domain];
        const int target = static_cast<int>(MSRBits(low, 8, 19));
        // Undoes 12-bit two's complement: 0xFFF is 4095 - 4096 = -1, and values below 0x800 stay
        // as they are.
        setting.target = target >= 0x800 ? target - 0x1000 : target;
        setting.mode = static_cast<int>(MSRBits(low, 20, 20));
        // The shift is done on a signed number, so the sign in bit 31 is kept: 0xF3800000 gives
        // -100, taken as millivolts.
        setting.offset = static_cast<int32_t>(low) >> 21;
        CSensor*& sensor = thread->voltageOffsetSensors[domain];
        if (sensor == nullptr) {
            // Numbering starts at 1 because index 0 is used by the VID sensor of
            // CreatePStateControl.
            AddSensor(&sensor, new CVoltageSensor(domain + 1), nullptr, 0);
        }
        float volts = static_cast<float>(setting.offset) / 1000.0f;
        // For IA a target other than 0 counts, for the other domains one above 0. A target of 1250
        // with an offset of -50 makes 1.2 V; when the target doesn't count, the sensor shows the
        // bare offset, here -0.05 V.
        const bool targetCounts = domains[domain].zeroTargetCounts ? setting.target != 0 : setting.target > 0;
        if (targetCounts) {
            volts += static_cast<float>(setting.target) / 1000.0f;
            // Flag and name are set again on each update, because a domain can change between a
            // full voltage and a bare offset.
            sensor->flags &= ~SENSOR_FLAG_SIGNED;
            FormatToBuffer(sensor->name, sizeof(sensor->name), "%s", domains[domain].name);
        } else {
            sensor->flags |= SENSOR_FLAG_SIGNED;
            FormatToBuffer(sensor->name, sizeof(sensor->name), "%s Offset", domains[domain].name);
        }
        sensor->SetValue(volts, 1);
    }
    ReleaseMutex(mailboxLock);
}

float Intel_MSR_Infos::BusClockFromMailbox() {
    if (!LockMailbox(MAILBOX_WAIT_MS)) {
        return -1.0f;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    float clock = -1.0f;
    if (ORVIKSDK::GetInstance()->GetDriver()->CallOCMailbox(MAILBOX_BUS_CLOCK, 0, &high, &low)) {
        // The answer is taken as kilohertz, so 100000 becomes 100 MHz. An answer of 0 ends as -1
        // below.
        clock = static_cast<float>(low) / 1000.0f;
    }
    ReleaseMutex(mailboxLock);
    return clock > 0.0f ? clock : -1.0f;
}

float Intel_MSR_Infos::BusClockFromTimeStampCounter() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr || maxNonTurboRatio <= 0) {
        return -1.0f;
    }
    const float tscMHz = driver->MeasureMSRClock(TIME_STAMP_COUNTER_MSR);
    // The counter is taken to run at the highest non-turbo ratio, so 3600 MHz over a ratio of 36
    // gives a bus clock of 100 MHz.
    return tscMHz > 0.0f ? tscMHz / static_cast<float>(maxNonTurboRatio) : -1.0f;
}

void Intel_MSR_Infos::ReportTurboMode(CReportGenerator* report) const {
    char text[64];
    FormatToBuffer(text, sizeof(text), "%s", turboSupported ? "supported" : "not supported");
    if (turboSupported) {
        AppendFormatToBuffer(text, sizeof(text), ", %s", turboEnabled ? "enabled" : "disabled");
    }
    report->WriteLine("\tTurbo Mode", "\t\t", "%s", text);
}

void Intel_MSR_Infos::ReportRatioLimits(CReportGenerator* report) const {
    for (const stRatioLimit& limit : ratioLimits) {
        // Neither 0, which is no ratio, nor 255, a byte with all its bits set, is printed.
        if (limit.ratio > 0 && limit.ratio != 255) {
            char label[32];
            if (limit.activeCores == 1) {
                FormatToBuffer(label, sizeof(label), "\tRatio 1 core");
            } else {
                FormatToBuffer(label, sizeof(label), "\tRatio %d cores", limit.activeCores);
            }
            report->WriteLine(label, "\t\t", "%dx", limit.ratio);
        }
    }
}

void Intel_MSR_Infos::Report(CReportGenerator* report) {
    ReportTurboMode(report);
    // Each format must take exactly one int, as the loop below passes it nothing but value.
    const struct {
        const char* label;
        const char* tabs;
        const char* format;
        int value;
    } numbers[] = {
        {"\tMax non-turbo ratio", "\t", "%dx", maxNonTurboRatio},
        {"\tMax turbo ratio", "\t\t", "%dx", maxTurboRatio},
        {"\tMax efficiency ratio", "\t", "%dx", maxEfficiencyRatio},
        {"\tMax Power", "\t\t", "%d Watts", maxPower},
        {"\tMin Power", "\t\t", "%d Watts", minPower},
    };
    for (const auto& number : numbers) {
        // A value of -1 was never found and gets no line.
        if (number.value != -1) {
            report->WriteLine(number.label, number.tabs, number.format, number.value);
        }
    }
    if (speedShiftMode != -1) {
        report->WriteLine("\tSpeedshift", "\t\t", "%s", speedShiftMode == 1 ? "Autonomous" : "OS Guided");
    }
    // Of the three-bit field, 0 and 7 have words of their own; 1 to 6 are printed as a number,
    // such as +3.
    if (ocBins == 0 || ocBins == 7) {
        report->WriteLine("\tO/C bins", "\t\t", "%s", ocBins == 0 ? "none" : "unlimited");
    } else if (ocBins != -1) {
        report->WriteLine("\tO/C bins", "\t\t", "+%d", ocBins);
    }
    ReportRatioLimits(report);
    // The rows follow the domain order of UpdateVoltageSettings, since one index selects both the
    // label and the setting.
    const struct {
        const char* mode;
        const char* modeTabs;
        const char* target;
        const char* offset;
    } voltageLabels[VOLTAGE_DOMAINS] = {
        {"\tIA Voltage Mode", "\t\t", "\tIA Voltage Target", "\tIA Voltage Offset"},
        {"\tGT Voltage Mode", "\t\t", "\tGT Voltage Target", "\tGT Voltage Offset"},
        {"\tLLC/Ring Voltage Mode", "\t", "\tLLC/Ring Voltage Target", "\tLLC/Ring Voltage Offset"},
        {"\tAgent Voltage Mode", "\t", "\tAgent Voltage Target", "\tAgent Voltage Offset"},
    };
    for (int domain = 0; domain < VOLTAGE_DOMAINS; ++domain) {
        const stVoltageSetting& setting = voltageSettings[domain];
        // An offset of -1 is a value; the mode tells whether the mailbox answered.
        if (setting.mode == -1) {
            continue;
        }
        const auto& labels = voltageLabels[domain];
        report->WriteLine(labels.mode, labels.modeTabs, "%s",
                          setting.mode == 1 ? "Override" : "PCU adaptive");
        // A target of 0 or below gets no line, while the offset is printed even when it is 0.
        if (setting.target > 0) {
            report->WriteLine(labels.target, "\t", "%d mV", setting.target);
        }
        report->WriteLine(labels.offset, "\t", "%d mV", setting.offset);
    }
    if (tdpLevels != nullptr) {
        CTListIterator<stTDPLevelEntry> levels(tdpLevels);
        for (stTDPLevelEntry* level = levels.GetFirst(); level != nullptr; level = levels.GetNext()) {
            report->WriteLine("\tTDP Level", "\t\t", "%.1f W @ %dx", static_cast<double>(level->power),
                              level->ratio);
        }
    }
}
