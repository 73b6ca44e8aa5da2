#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/amd_library.h"
#include "sdk/display/display_api.h"

class CDisplayInterface;

// AMD (ATI) adapters through the vendor's display library: each active adapter the library
// lists joins the system's AMD adapter at its PCI location under the library's index and name,
// and answers temperature, fan speed, voltage, load, power, performance levels, clocks and
// memory size.
class ADL_SDK_DisplayAPI : public CDisplayAPI {
public:
    explicit ADL_SDK_DisplayAPI(CDisplayInterface* owner);
    ~ADL_SDK_DisplayAPI() override;

    // 1 when the library lists at least one adapter, even when none matches.
    int Init() override;
    // Destroys the library's state and frees it; the API answers nothing after.
    void Release() override;
    void Report(CReportGenerator* report) override;
    void ReportValues(CValueWriter* writer) override;
    int GetTemperature(CDisplayAdapter* adapter, float* temperature) override;
    int GetFanSpeed(CDisplayAdapter* adapter, int fan, float* rpm) override;
    int GetCoreVoltage(CDisplayAdapter* adapter, float* volts) override;
    int GetUtilization(CDisplayAdapter* adapter, int domain, float* percent) override;
    int GetPower(CDisplayAdapter* adapter, int index, float* value, int* unit) override;
    int GetPerformanceLevelCount(CDisplayAdapter* adapter) override;
    int GetGraphicsClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                         float* maximum) override;
    int GetMemoryClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                       float* maximum) override;
    int GetMemorySize(CDisplayAdapter* adapter, int* megabytes) override;

private:
    // The library's functions in the order they are looked up.
    enum Function : unsigned {
        MAIN_CONTROL_CREATE,
        MAIN_CONTROL_DESTROY,
        ADAPTER_COUNT,
        ADAPTER_INFO,
        ADAPTER_ACTIVE,
        DISPLAY_COLOR_CAPS,
        DISPLAY_COLOR_GET,
        DISPLAY_COLOR_SET,
        DISPLAY_INFO,
        MEMORY_INFO,
        CLOCK_INFO,
        ADL2_MAIN_CONTROL_CREATE,
        ADL2_MAIN_CONTROL_DESTROY,
        ADL2_ADAPTER_ACTIVE,
        OD5_TEMPERATURE,
        OD5_FAN_SPEED_INFO,
        OD5_FAN_SPEED,
        OD5_CURRENT_ACTIVITY,
        OD5_PARAMETERS,
        OD5_PERFORMANCE_LEVELS,
        OD5_POWER_CONTROL,
        OD6_CURRENT_STATUS,
        OD6_FAN_SPEED,
        ADL2_OD6_CURRENT_POWER,
        FUNCTION_COUNT,
    };

    template <class Type>
    Type Get(Function function) const {
        return reinterpret_cast<Type>(m_functions[function]);
    }
    void FreeLibrary();
    void AttachAdapters(const std::vector<uint8_t>& records, int count);
    // The adapter's library index; false when the API does not serve it or lacks the function.
    bool Index(CDisplayAdapter* adapter, Function function, int* index) const;
    // A zeroed record of the size given with its size word, filled by the function.
    bool ReadRecord(CDisplayAdapter* adapter, Function function, int size,
                    std::vector<uint8_t>* record) const;
    int ReadLevelCount(CDisplayAdapter* adapter) const;
    // The current (level -1) or a level's clock at the offsets given, in MHz.
    int ReadClock(CDisplayAdapter* adapter, int level, int activityOffset, int levelOffset,
                  float* clock) const;

    CDisplayInterface* m_owner;
    platform::graphics::AmdLibrary* m_library = nullptr;
    platform::graphics::AdlFunction m_functions[FUNCTION_COUNT] = {};
};
