#pragma once

#include <cstdint>

#include "sdk/cpu/cpu_infos.h"

// The rated bus clock from the front-side bus code of MSR 0xCD; the reserved code 7 leaves
// it. Shared by the Core, Core 2 and Bonnell providers.
void ReadFrontSideBusClock(CCPUThread* thread);
// The core temperature from MSR 0x19C against the sensor's reference; -1.0 without the sensor
// or a valid reading. Shared by the Core, Netburst and Bonnell providers.
float ReadCoreTemperature(CCPUThread* thread);
// MSR 0x2A bits 22-26 without a P-state control, else the control's current ratio; -1.0 when
// neither gives one, also for a register of all zeros or all ones. Shared by the Core and Mobile providers.
float ReadCoreMultiplier(CCPUThread* thread, FIDVID_Control* control);

// MHz of the first general-purpose counter counting the event (PERFEVTSEL0's low dword, without
// its enable bit) over the ACPI timer; the operating system's control comes back afterwards.
// -1.0 without the driver or the timer. Shared by the Core 2 and Mobile providers.
float MeasureCounter0Clock(uint32_t eventSelect);

// Core 2 processors (Merom, Conroe, Penryn, Wolfdale, Yorkfield and their Xeons): display
// models 15, 21, 22, 23 and 29 of family 6.
class Intel_Core_2_Infos : public CCPUInfos {
public:
    Intel_Core_2_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    // 0.0 when the processor reports a dynamic acceleration state the status cannot show.
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // Unhalted core cycles over the ACPI timer; the counter controls are restored.
    float MeasureEffectiveClock(CCPUThread* thread) override;
    // Bus cycles counted by the first general-purpose counter; its control is restored.
    float GetBusClock(CCPUThread* thread) override;

    int server = 0;
    int unlocked = 0;
    int platformInfoBit63 = 0;
    int accelerationBit27 = 0;

private:
    void ReadPlatform(CCPUThread* thread);
    void ReadStockClock(CCPUThread* thread);
    float TjMax(CCPUThread* thread, bool withServerRule);
};

// Core Solo and Core Duo (Yonah): display model 14 of family 6.
class Intel_Core_Infos : public CCPUInfos {
public:
    Intel_Core_Infos();

    void ReadCacheDescriptors(CCPUThread* thread) override;
    void Initialize(CCPUThread* thread) override;
    void Identify(CCPUThread* thread) override;
    float GetMultiplier(CCPUThread* thread) override;
    float UpdateTemperatures(CCPUThread* thread) override;
    // The time-stamp counter over the stock ratio.
    float GetBusClock(CCPUThread* thread) override;

private:
    void ReadPlatform(CCPUThread* thread);
    void ReadStockClock(CCPUThread* thread);
};
