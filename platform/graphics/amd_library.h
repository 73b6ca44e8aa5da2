#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/library_loads.h"

namespace platform::graphics {

// AMD's display library as the program sees it: loaded by file name, functions by name, each
// returning 0 on success. Records carry their size first where the library's header gives
// them one.
using AdlFunction = void (*)();
using AdlMallocCallback = void* (*)(int size);
using AdlContext = void*;

enum AdlStatus : int {
    ADL_OK = 0,
    ADL_ERR = -1,
    ADL_ERR_NOT_INIT = -2,
    ADL_ERR_INVALID_PARAM = -3,
    ADL_ERR_INVALID_PARAM_SIZE = -4,
    ADL_ERR_INVALID_ADL_IDX = -5,
    ADL_ERR_NOT_SUPPORTED = -8,
    ADL_ERR_NULL_POINTER = -9,
};

using AdlMainControlCreate = int (*)(AdlMallocCallback allocate, int enumerateConnected);
using AdlMainControlDestroy = int (*)();
using AdlAdapterCount = int (*)(int* count);
using AdlAdapterInfoGet = int (*)(void* records, int size);
using AdlAdapterActiveGet = int (*)(int adapter, int* active);
// Temperature and fan speed of a thermal controller.
using AdlControllerGet = int (*)(int adapter, int controller, void* record);
using AdlAdapterRecordGet = int (*)(int adapter, void* record);
using AdlPerformanceLevelsGet = int (*)(int adapter, int defaults, void* levels);
using Adl2MainControlCreate = int (*)(AdlMallocCallback allocate, int enumerateConnected,
                                      AdlContext* context);
using Adl2MainControlDestroy = int (*)(AdlContext context);
using Adl2CurrentPowerGet = int (*)(AdlContext context, int adapter, int powerType, int* value);

// The adapter-information record: index at 4, bus, device and function at 264, 268 and 272,
// the adapter's name (256 characters) at 280.
constexpr int ADL_ADAPTER_INFO_SIZE = 1572;
constexpr int ADL_INFO_INDEX = 4;
constexpr int ADL_INFO_BUS = 264;
constexpr int ADL_INFO_DEVICE = 268;
constexpr int ADL_INFO_FUNCTION = 272;
constexpr int ADL_INFO_VENDOR = 276;
constexpr int ADL_INFO_NAME = 280;
constexpr int ADL_NAME_SIZE = 256;
// {size, temperature in m°C}.
constexpr int ADL_TEMPERATURE_SIZE = 8;
// {size, speed type, speed, flags}.
constexpr int ADL_FAN_SPEED_SIZE = 16;
constexpr int ADL_FAN_SPEED_PERCENT = 1;
constexpr int ADL_FAN_SPEED_RPM = 2;
// {size, engine clock, memory clock (10 kHz), voltage (mV), activity (%), ...}.
constexpr int ADL_ACTIVITY_SIZE = 40;
constexpr int ADL_ACTIVITY_ENGINE = 4;
constexpr int ADL_ACTIVITY_MEMORY = 8;
constexpr int ADL_ACTIVITY_VOLTAGE = 12;
constexpr int ADL_ACTIVITY_PERCENT = 16;
// {size, level count, ...}.
constexpr int ADL_OD_PARAMETERS_SIZE = 56;
constexpr int ADL_OD_LEVEL_COUNT = 4;
// {size, reserved, levels of {engine clock, memory clock, voltage}}.
constexpr int ADL_OD_FIRST_LEVEL = 8;
constexpr int ADL_OD_LEVEL_SIZE = 12;
// {memory size (64-bit, bytes), memory type text, bandwidth}.
constexpr int ADL_MEMORY_INFO_SIZE = 272;

class AmdLibrary {
public:
    virtual ~AmdLibrary() = default;

    // False where the machine has no library of that name.
    virtual bool Load(const std::string& fileName) = 0;
    virtual void Free() = 0;
    // Null for a function the library lacks, or before Load.
    virtual AdlFunction GetProc(const char* name) = 0;
};

struct stAdlLevel {
    int engineClock;  // 10 kHz
    int memoryClock;
    int voltage;  // mV
};

// What one of the library's adapters answers.
struct stAdlAdapter {
    int index = 0;
    int bus = 0;
    int device = 0;
    int function = 0;
    int vendor = 0x1002;
    std::string name;
    bool active = true;
    int temperature = 0;  // m°C
    int fanPercent = -1;
    int fanRpm = -1;
    int engineClock = 0;  // 10 kHz
    int memoryClock = 0;
    int voltage = 0;  // mV
    int activity = 0;
    // Counted in the parameters; the levels buffer holds at most those listed.
    int levelCount = 1;
    std::vector<stAdlLevel> levels;
    int power = 0;           // W in 8.8 fixed point
    int64_t memorySize = 0;  // bytes
};

// A library that answers the functions from its adapters' readings: each function checks its
// record's size and the adapter's index, asks for the reading and writes it within the
// caller's record. The functions read the library loaded last.
class AmdGpuLibrary : public AmdLibrary {
public:
    ~AmdGpuLibrary() override;

    bool Load(const std::string& fileName) override;
    void Free() override;
    AdlFunction GetProc(const char* name) override;

    // The library's adapters as the function lists them; false when they cannot be read.
    virtual bool Adapters(const char* function, std::vector<stAdlAdapter>* adapters) = 0;
    // The parts of the adapter's reading the function needs; false when it fails.
    virtual bool Read(int index, const char* function, stAdlAdapter* reading) = 0;

protected:
    virtual bool Provides(const char* name) = 0;
    // Opens the library of that name; false when the machine has none.
    virtual bool Open(const std::string& fileName) = 0;
    virtual void Close() {}

private:
    LibraryLoads m_loads;
};

// Select the machine's library; null, as before a machine is chosen, offers none.
void UseAmdLibrary(AmdLibrary* library);
AmdLibrary* CurrentAmdLibrary();

}  // namespace platform::graphics
