#pragma once

#include "sdk/cpu/cpu_infos.h"

class CSensor;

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

// The registers the big-core Intel families from Sandy Bridge on share: running-average power
// limit energy counters, digital thermal sensors, platform information and turbo ratios,
// power information and the configurable-TDP levels. The families derive from it and pick
// the steps they use.
class Intel_MSR_Infos : public CCPUInfos {
public:
    explicit Intel_MSR_Infos(int classCode);

    float GetMultiplier(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    // Watts from the energy counters over two calls; -1.0 on the first call after the sensor
    // is made, without the sensor, the driver or the timer, and for a difference not above 0.
    float UpdatePackagePower(CCPUThread* thread);
    float UpdateCoresPower(CCPUThread* thread);
    float UpdateGraphicsPower(CCPUThread* thread);
    float UpdateDramPower(CCPUThread* thread);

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

protected:
    void ReadTurboState(CCPUThread* thread);
    void ReadSpeedShift(CCPUThread* thread);
    // The P-state control, and the VID sensor when the control gives a voltage.
    void CreatePStateControl(CCPUThread* thread);
    void ReadRatios(CCPUThread* thread, RatioLimitLayout layout);
    void ReadRaplUnits(CCPUThread* thread);
    // Thermal design power in steps of 1/8 W; the limits as the register's whole watts.
    void ReadPowerInformation(CCPUThread* thread);
    // The power sensor of the index, made and primed when its energy counter reads.
    CSensor* CreatePowerSensor(CCPUThread* thread, int index, const char* name, int role, int energyMsr);
    // Package less cores and graphics; set only when it is not negative, since the counters
    // of the domains are not sampled at the same instant.
    float UpdateUncorePower(CCPUThread* thread);
    // Core and package sensors, made on the first valid reading; the core temperature or -1.0.
    float UpdateDigitalThermalSensors(CCPUThread* thread);

private:
    float SampleEnergy(CSensor* sensor, int energyMsr);
};
