#pragma once

#include <cstdint>

#include "sdk/cpu/cpu_infos.h"

class AMD_K10_ECS_RegisterSpace;
class CSensor;

// AMD family 15h: names by display model, package type, core count and brand string; the
// ratios, boost count and TDP of the node's northbridge functions; the control temperature
// from function 3, its SB-TSI registers or the system-management network; package power
// from the APM counter or the SVI telemetry.
class AMD_K15_Infos : public CCPUInfos {
public:
    AMD_K15_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    float UpdatePower(CCPUThread* thread) override;
    float MeasureEffectiveClock(CCPUThread* thread) override;
    void Report(CReportGenerator* report) override;

    static int ReadSMN(uint32_t address, uint32_t* value);
    virtual CTList<CDevice>* GetAttachedDevices(CCPUThread* thread);
    // Family 16h counts the 100 MHz reference without doubling and sets no stock ratio.
    void ReadRatios(CCPUThread* thread);

    AMD_K10_ECS_RegisterSpace* ecsRegisterSpace = nullptr;
    int packageType = -1;
    int brandModel = -1;
    int brandString1 = -1;
    int brandString2 = -1;
    int brandPage = -1;
    int cmpCap = -1;
    int baseTDP = -1;
    int boostedPStates = -1;
    float maxNonTurboRatio = -1.0f;
    float maxTurboRatio = -1.0f;

protected:
    explicit AMD_K15_Infos(int classCode) : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, classCode) {}

    void ReadBrandFields(CCPUThread* thread);
    // The steps after the P-state control: cores, caches, window, functions, TDP, first
    // readings. isFunction3 picks the function that gets the extended space.
    void InitializeNorthbridge(CCPUThread* thread, bool (*isFunction3)(int deviceId));
    // The SVI2 telemetry of F5 R0x158 and R0x15C against the current limits in c.
    float ReadTelemetry(CCPUThread* thread, uint32_t limits);
    void SetTemperature(CCPUThread* thread, int raw, float value);
    float RatioOfPState(int index);

private:
    bool Doubled(const CCPUThread* thread) const;
    float ReadFunction3Temperature(CCPUThread* thread);
};

// AMD family 16h: the family 15h paths with its own functions, package codes, SMN telemetry
// gate and names; its ratios count the 100 MHz reference as they are.
class AMD_K16_Infos : public AMD_K15_Infos {
public:
    AMD_K16_Infos();

    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    float UpdatePower(CCPUThread* thread) override;
    CTList<CDevice>* GetAttachedDevices(CCPUThread* thread) override;
};
