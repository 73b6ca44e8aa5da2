#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/graphics/nvidia_library.h"
#include "sdk/display/display_api.h"

class CDisplayInterface;

// NVIDIA adapters through the vendor's driver library: each GPU the library lists is
// attached to its adapter (or gets one of its own), named and given its board serial and part
// number, and answers temperature, fans, voltage, utilisation, power, limits, memory facts,
// performance levels and clocks. The class code the register API found chooses between the
// older GPUs' P-state tables and the later ones' clock query.
class NVAPI_DisplayAPI : public CDisplayAPI {
public:
    explicit NVAPI_DisplayAPI(CDisplayInterface* owner);
    ~NVAPI_DisplayAPI() override;

    // 1 once the library started, even when it lists no GPU.
    int Init() override;
    void Release() override;
    int Reinitialize() override;
    // Loads and starts the library and reads its GPUs' identifiers, keeping nothing.
    void Preload() override;
    void Report(CReportGenerator* report) override;
    void ReportValues(CValueWriter* writer) override;
    int GetTemperature(CDisplayAdapter* adapter, float* temperature) override;
    int GetFanSpeed(CDisplayAdapter* adapter, int fan, float* rpm) override;
    int GetFanDuty(CDisplayAdapter* adapter, int* percent) override;
    int GetCoreVoltage(CDisplayAdapter* adapter, float* volts) override;
    int GetPerformanceLevelCount(CDisplayAdapter* adapter) override;
    int GetPerformanceLevelName(CDisplayAdapter* adapter, int level, char* name) override;
    int GetCurrentPerformanceLevel(CDisplayAdapter* adapter) override;
    int GetUtilization(CDisplayAdapter* adapter, int domain, float* percent) override;
    int GetPower(CDisplayAdapter* adapter, int index, float* value, int* unit) override;
    int GetPerformanceLimits(CDisplayAdapter* adapter, int* active, int* supported) override;
    int GetClocks(CDisplayAdapter* adapter, int level, CClockSet* clocks) override;
    int GetGraphicsClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                         float* maximum) override;
    int GetProcessorClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                          float* maximum) override;
    int GetMemoryClock(CDisplayAdapter* adapter, int level, float* clock, float* minimum,
                       float* maximum) override;
    int GetGraphicsClockSetting(CDisplayAdapter* adapter, int level, float* clock) override;
    int GetProcessorClockSetting(CDisplayAdapter* adapter, int level, float* clock) override;
    int GetMemoryClockSetting(CDisplayAdapter* adapter, int level, float* clock) override;
    int GetMemoryType(CDisplayAdapter* adapter, int* type) override;
    int GetMemorySize(CDisplayAdapter* adapter, int* megabytes) override;
    int GetMemoryVendor(CDisplayAdapter* adapter, int* vendor) override;

private:
    // The functions in the order they are obtained.
    enum Function : unsigned {
        FN_INITIALIZE,
        FN_UNLOAD,
        FN_ENUM_GPUS,
        FN_FULL_NAME,
        FN_PCI_IDENTIFIERS,
        FN_BUS_ID,
        FN_BUS_SLOT_ID,
        FN_THERMAL,
        FN_TACHOMETER,
        FN_COOLERS,
        FN_VOLTAGE,
        FN_CURRENT_PSTATE,
        FN_PSTATE_VOLTAGES,
        FN_DYNAMIC_PSTATES,
        FN_MEMORY_INFO,
        FN_POWER,
        FN_PSTATE_TABLE,
        FN_ALL_CLOCKS,
        FN_SET_PSTATE_TABLE,
        FN_MEMORY_TYPE,
        FN_MEMORY_MAKER,
        FN_I2C_READ,
        FN_UNUSED,
        FN_LIMITS,
        FN_BOARD_INFO,
        FN_GPU_RECORD,
        FN_FAN_COOLERS,
        FUNCTION_COUNT,
    };
    struct stClockRecord {
        float current;
        float set;
        float minimum;
        float maximum;
        bool ranged;
    };

    bool LoadLibrary();
    void FreeLibrary();
    void ObtainFunctions(std::initializer_list<Function> which);
    template <class Type>
    Type Get(Function function) const {
        return reinterpret_cast<Type>(m_functions[function]);
    }
    // The GPU handle of an attached adapter; null when there is none.
    platform::graphics::NvPhysicalGpuHandle Handle(CDisplayAdapter* adapter) const;
    // A zeroed structure of the layout with its version word, filled by the function.
    bool Query(CDisplayAdapter* adapter, Function function, const platform::graphics::stNvLayout& layout,
               std::vector<uint8_t>* structure) const;
    void AttachGpu(uint32_t index);
    void NameAdapter(CDisplayAdapter* adapter, platform::graphics::NvPhysicalGpuHandle gpu);
    void ReadBoardInfo(CDisplayAdapter* adapter, platform::graphics::NvPhysicalGpuHandle gpu);
    // The older GPUs' P-state table.
    bool ReadPstateTable(CDisplayAdapter* adapter, std::vector<uint8_t>* table) const;
    // The clock of the domain at the level (-1 the current P-state); false when it has none.
    bool ReadClock(CDisplayAdapter* adapter, int level, uint32_t domain, stClockRecord* clock) const;
    int AnswerClock(CDisplayAdapter* adapter, int level, uint32_t domain, float* value, float* minimum,
                    float* maximum) const;
    int AnswerClockSetting(CDisplayAdapter* adapter, int level, uint32_t domain, float* value) const;

    CDisplayInterface* m_owner;
    platform::graphics::NvidiaLibrary* m_library = nullptr;
    platform::graphics::NvPhysicalGpuHandle m_gpus[platform::graphics::NV_MAX_PHYSICAL_GPUS] = {};
    int m_gpuCount = 0;
    platform::graphics::NvFunction m_functions[FUNCTION_COUNT] = {};
};
