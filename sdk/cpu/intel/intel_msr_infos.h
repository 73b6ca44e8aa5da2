#pragma once

#include <functional>
#include <initializer_list>

#include "platform/win32_types.h"
#include "sdk/cpu/cpu_infos.h"

class CSensor;
class CTimer;

// One turbo ratio limit: the ratio for a number of active cores; ratio -1 until read.
struct stRatioLimit {
    int ratio = -1;
    int activeCores = 0;
};

// How a family lays out its turbo ratio limits over MSRs 0x1AD-0x1AF.
enum class RatioLimitLayout {
    // 0x1AD only: eight entries.
    EIGHT_ENTRIES,
    // 0x1AD, 0x1AE and 0x1AF: twenty-four entries for one to twenty-four active cores.
    TWENTY_FOUR_ENTRIES,
    // 0x1AD the ratios of eight entries, 0x1AE their active-core counts (server parts).
    EIGHT_WITH_CORE_COUNTS,
};

constexpr int RATIO_LIMIT_ENTRIES = 24;

// The voltage domains of the overclocking mailbox, in the order they are read and reported.
enum : int {
    VOLTAGE_DOMAIN_IA,
    VOLTAGE_DOMAIN_GT,
    VOLTAGE_DOMAIN_RING,
    VOLTAGE_DOMAIN_AGENT,
    VOLTAGE_DOMAINS,
};

// One domain's voltage settings as the mailbox reports them, in its raw numbers; -1 until read.
struct stVoltageSetting {
    int mode = -1;
    int target = -1;
    int offset = -1;
};

// How MSR 0x614 counts its thermal design power and its limits.
enum class PowerInfoScale {
    // The power in 1/8 W, the limits as whole watts in bits 19-30 and 35-46.
    EIGHTH_WATTS,
    // All three in the RAPL power unit, truncated to whole watts for the limits.
    POWER_UNIT,
};

// The registers the big-core Intel families from Sandy Bridge on share: running-average power
// limit energy counters, digital thermal sensors, platform information and turbo ratios,
// power information and the configurable-TDP levels. The families derive from it and pick
// the steps they use.
class Intel_MSR_Infos : public CCPUInfos {
public:
    explicit Intel_MSR_Infos(int classCode);

    void ReadCacheDescriptors(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    // Watts from the energy counters over two calls; -1.0 on the first call after the sensor
    // is made, without the sensor, the driver or the timer, and for a difference not above 0.
    float UpdatePackagePower(CCPUThread* thread);
    float UpdateCoresPower(CCPUThread* thread);
    float UpdateGraphicsPower(CCPUThread* thread);
    float UpdateDramPower(CCPUThread* thread);

    // MHz from the unhalted core and reference cycles (fixed counters 1 and 2) over a busy wait
    // of that many ticks of the timer, times the time-stamp counter's MHz that tscClock
    // measures; -1.0 without the timer or the driver, when a counter does not read or the
    // reference cycles do not advance. The counter controls are restored on every path.
    static float MeasureFixedCounterClock(CTimer* timer, double ticks,
                                          const std::function<float()>& tscClock);
    // Over that many ticks of the ACPI timer, against the driver's measure of the time-stamp
    // counter on that timer.
    static float MeasureFixedCounterClockOnAcpiTimer(double ticks);

    double energyUnit = -1.0;
    double powerUnit = -1.0;
    int turboSupported = 0;
    int turboEnabled = 0;
    int speedShiftMode = -1;
    int ocBins = -1;
    int maxPower = -1;
    int minPower = -1;
    int maxNonTurboRatio = -1;
    int maxTurboRatio = -1;
    int maxEfficiencyRatio = -1;
    stRatioLimit ratioLimits[RATIO_LIMIT_ENTRIES];
    stVoltageSetting voltageSettings[VOLTAGE_DOMAINS];
    // The mailbox lock other hardware tools share; only the families that use the mailbox
    // have it.
    HANDLE mailboxLock = nullptr;

protected:
    // MSR 0x1A2 bits 16-23; 100 where the register does not read or reads 0.
    static float TjMaxOf(CCPUThread* thread);
    void ReportTurboMode(CReportGenerator* report) const;
    // The entries with a ratio, one line each.
    void ReportRatioLimits(CReportGenerator* report) const;
    // Registers read only so that the register dump shows them.
    static void CacheRegisters(CCPUThread* thread, std::initializer_list<int> indices);
    void ReadTurboState(CCPUThread* thread);
    void ReadSpeedShift(CCPUThread* thread);
    // The P-state control, and the VID sensor when the control gives a voltage.
    void CreatePStateControl(CCPUThread* thread);
    // MSR 0xCE: the engineering-sample flag and the stock ratio; MSR 0x17: the platform id.
    void ReadPlatformIds(CCPUThread* thread);
    // The platform's stock ratio times the rated bus clock.
    void ReadStockClockFromRatio(CCPUThread* thread);
    // onlyRise keeps a higher maximum ratio that is already known.
    void ReadRatios(CCPUThread* thread, RatioLimitLayout layout, bool onlyRise);
    void ReadRaplUnits(CCPUThread* thread);
    void ReadPowerInformation(CCPUThread* thread, PowerInfoScale scale);
    // The power sensor of the index, made and primed when its energy counter reads.
    CSensor* CreatePowerSensor(CCPUThread* thread, int index, const char* name, int role, int energyMsr);
    // Package, cores, graphics (with the role), uncore and, where withDram says so, memory:
    // those whose counter reads.
    void CreatePowerSensors(CCPUThread* thread, int graphicsRole, bool withDram);
    // Every energy domain; the uncore power where there is its sensor, else the memory power.
    float UpdateRaplPower(CCPUThread* thread, bool subtractDram);
    // Package less cores and graphics, and memory where subtractDram says so; set only when it
    // is not negative, since the counters of the domains are not sampled at the same instant.
    float UpdateUncorePower(CCPUThread* thread, bool subtractDram);
    // Core and package sensors, made on the first valid reading, the package one with the
    // role; the core temperature or -1.0.
    float UpdateDigitalThermalSensors(CCPUThread* thread, int packageRole);
    // The time-stamp counter's rate over the base ratio: the bus clock of mobile parts; -1.0
    // without the driver, the ratio or a rate.
    float BusClockFromTimeStampCounter();

    // The same counters over 500 ACPI-timer ticks, divided by the P-state ratio read on both
    // sides; -1.0 without the ACPI timer, the driver or the P-state control, and when the ratio
    // moved or is 0.
    float MeasureBusClockByRatio();
    // The same measure over another pair of counters: readCounters gives the core's count and
    // the reference count, false when either does not read.
    float BusClockOverRatio(const std::function<bool(double*, double*)>& readCounters);
    // Looked up, or made when no other component has it yet.
    void OpenMailboxLock();
    // Under the mailbox lock, waited for up to 4 s: command 0x8000001C, whose maximum ratio
    // replaces the thread's when the mailbox answers it with status 0.
    void ReadMaximumRatioFromMailbox(CCPUThread* thread);
    // Under the mailbox lock, waited for up to 100 ms: the four domains' settings and their
    // sensors. The System Agent's domain number differs by family.
    void UpdateVoltageSettings(CCPUThread* thread, int agentDomainNumber);
    // Under the mailbox lock, waited for up to 100 ms: command 0x80000005; -1.0 without an
    // answer above 0.
    float BusClockFromMailbox();

    // Watts from the sensor's energy counter, each count worth that many joules.
    float SampleEnergy(CSensor* sensor, int energyMsr, double joulesPerCount);

private:
    bool LockMailbox(DWORD milliseconds);
};
