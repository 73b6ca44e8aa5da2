#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/library_loads.h"

namespace platform::graphics {

// NVIDIA's driver library as its single export hands it out: functions by 32-bit id, each
// returning 0 on success. Structures travel with a version word first (size in the low 16
// bits, version in the high 16).
using NvPhysicalGpuHandle = void*;
using NvFunction = void (*)();

enum NvStatus : int {
    NV_OK = 0,
    NV_ERROR = -1,
    NV_INVALID_ARGUMENT = -5,
    NV_INCOMPATIBLE_STRUCT_VERSION = -9,
    NV_NOT_SUPPORTED = -104,
};

enum NvFunctionId : uint32_t {
    NV_INITIALIZE = 0x0150E828,
    NV_UNLOAD = 0xD22BDD7E,
    NV_ENUM_PHYSICAL_GPUS = 0xE5AC921F,
    NV_GET_FULL_NAME = 0xCEEE8E9F,
    NV_GET_PCI_IDENTIFIERS = 0x2DDFB66E,
    NV_GET_BUS_ID = 0x1BE0B8E5,
    NV_GET_BUS_SLOT_ID = 0x2A0A350F,
    NV_GET_THERMAL_SETTINGS = 0xE3640A56,
    NV_GET_TACH_READING = 0x5F608315,
    NV_GET_COOLER_SETTINGS = 0xDA141340,
    NV_GET_VOLTAGE = 0x465F9BCF,
    NV_GET_CURRENT_PSTATE = 0x927DA4F6,
    NV_GET_PSTATE_VOLTAGES = 0xBA94C56E,
    NV_GET_DYNAMIC_PSTATES = 0x60DED2ED,
    NV_GET_MEMORY_INFO = 0x07F9B368,
    NV_GET_POWER_STATUS = 0xEDCF624E,
    NV_GET_PSTATE_TABLE = 0x1EA54A3B,
    NV_GET_ALL_CLOCK_FREQUENCIES = 0xDCB616C3,
    NV_SET_PSTATE_TABLE = 0x07BCF4AC,
    NV_GET_MEMORY_TYPE = 0x57F7CAAC,
    NV_GET_MEMORY_MAKER = 0x42AEA16A,
    NV_I2C_READ = 0x2FDE12C5,
    NV_UNUSED_FUNCTION = 0x409D9841,
    NV_GET_PERFORMANCE_LIMITS = 0x3D358A0C,
    NV_GET_BOARD_INFO = 0x22D54523,
    NV_GET_GPU_RECORD = 0xFB85B01E,
    NV_GET_FAN_COOLERS = 0x35AED5E8,
};

using NvInitialize = int (*)();
using NvEnumPhysicalGpus = int (*)(NvPhysicalGpuHandle* handles, uint32_t* count);
using NvGetFullName = int (*)(NvPhysicalGpuHandle gpu, char* name);
using NvGetPciIdentifiers = int (*)(NvPhysicalGpuHandle gpu, uint32_t* deviceId, uint32_t* subsystemId,
                                    uint32_t* revisionId, uint32_t* externalDeviceId);
// Bus, slot, tachometer, current P-state, memory type and maker.
using NvGetValue = int (*)(NvPhysicalGpuHandle gpu, uint32_t* value);
// Thermal settings by sensor, cooler settings by cooler.
using NvGetIndexedStructure = int (*)(NvPhysicalGpuHandle gpu, uint32_t index, void* structure);
using NvGetStructure = int (*)(NvPhysicalGpuHandle gpu, void* structure);
using NvGetPstateTable = int (*)(NvPhysicalGpuHandle gpu, int32_t pstate, void* structure);

constexpr uint32_t NvStructVersion(uint32_t size, uint32_t version) {
    return size | version << 16;
}

constexpr uint32_t NV_MAX_PHYSICAL_GPUS = 64;
constexpr uint32_t NV_FULL_NAME_SIZE = 64;
// Every sensor, every cooler.
constexpr uint32_t NV_ALL_THERMAL_SENSORS = 15;
constexpr uint32_t NV_ALL_COOLERS = 7;
constexpr int32_t NV_ALL_PSTATES = -1;

// The structures' sizes, versions and layouts, with the capacity of each entry array.
struct stNvLayout {
    uint32_t size;
    uint32_t version;
    uint32_t countOffset;
    uint32_t firstEntry;
    uint32_t entrySize;
    uint32_t capacity;

    constexpr uint32_t Word() const { return NvStructVersion(size, version); }
};
// Sensors {controller, default minimum, default maximum, current, target}.
constexpr stNvLayout NV_THERMAL = {68, 2, 4, 8, 20, 3};
constexpr uint32_t NV_THERMAL_CURRENT = 12;
constexpr stNvLayout NV_COOLERS = {1368, 4, 4, 8, 68, 20};
constexpr uint32_t NV_COOLER_LEVEL = 24;
constexpr stNvLayout NV_VOLTAGE = {76, 1, 0, 0, 0, 0};
constexpr uint32_t NV_VOLTAGE_MICROVOLTS = 40;
constexpr stNvLayout NV_PSTATE_VOLTAGES = {9364, 3, 8, 20, 584, 16};
constexpr uint32_t NV_PSTATE_VOLTAGE_MILLIVOLTS = 400;
// Eight domains {present flag, percentage}.
constexpr stNvLayout NV_DYNAMIC_PSTATES = {72, 1, 0, 8, 8, 8};
constexpr uint32_t NV_UTILIZATION_PERCENT = 4;
constexpr stNvLayout NV_MEMORY_INFO = {32, 3, 0, 0, 0, 0};
constexpr uint32_t NV_MEMORY_DEDICATED = 4;  // KB
constexpr uint32_t NV_MEMORY_AVAILABLE = 20;
// Entries {domain, flags (bit 0: watts), percentage (1/1000 %), milliwatts}.
constexpr stNvLayout NV_POWER_STATUS = {72, 1, 4, 8, 16, 4};
constexpr uint32_t NV_POWER_FLAGS = 4;
constexpr uint32_t NV_POWER_PERCENT = 8;
constexpr uint32_t NV_POWER_MILLIWATTS = 12;
// P-states {id, kind, clock records}; the current P-state at 8, clocks per P-state at 12.
constexpr stNvLayout NV_PSTATE_TABLE = {10868, 2, 4, 20, 904, 12};
constexpr uint32_t NV_PSTATE_CURRENT = 8;
constexpr uint32_t NV_PSTATE_CLOCK_COUNT = 12;
constexpr uint32_t NV_PSTATE_KIND = 4;
// Clock records {domain, -, current, set, minimum, maximum, -}, all in kHz.
constexpr uint32_t NV_PSTATE_FIRST_CLOCK = 8;
constexpr uint32_t NV_PSTATE_CLOCK_SIZE = 28;
constexpr uint32_t NV_PSTATE_CLOCK_CAPACITY = 32;
constexpr uint32_t NV_CLOCK_CURRENT = 8;
constexpr uint32_t NV_CLOCK_SET = 12;
constexpr uint32_t NV_CLOCK_MINIMUM = 16;
constexpr uint32_t NV_CLOCK_MAXIMUM = 20;
// Domains {flags (bit 0: present), kHz}.
constexpr stNvLayout NV_ALL_CLOCKS = {264, 3, 0, 8, 8, 32};
constexpr stNvLayout NV_PERFORMANCE_LIMITS = {1360, 1, 0, 0, 0, 0};
constexpr uint32_t NV_LIMITS_ACTIVE = 16;
// Serial number at 4 (16 characters in version 1), part number at 20 from version 2 on.
constexpr stNvLayout NV_BOARD_INFO_V3 = {548, 3, 0, 0, 0, 0};
constexpr stNvLayout NV_BOARD_INFO_V2 = {44, 2, 0, 0, 0, 0};
constexpr stNvLayout NV_BOARD_INFO_V1 = {20, 1, 0, 0, 0, 0};
constexpr uint32_t NV_BOARD_SERIAL = 4;
constexpr uint32_t NV_BOARD_PART_NUMBER = 20;
constexpr stNvLayout NV_GPU_RECORD = {1580, 1, 0, 0, 0, 0};
// Coolers {id, rpm, minimum level, maximum level, level, reserved}.
constexpr stNvLayout NV_FAN_COOLERS = {1704, 1, 4, 40, 52, 32};
constexpr uint32_t NV_FAN_COOLER_RPM = 4;

enum NvClockDomain : uint32_t {
    NV_CLOCK_GRAPHICS = 0,
    NV_CLOCK_MEMORY = 4,
    NV_CLOCK_PROCESSOR = 7,
};

// The library as the program sees it. Thread-safe.
class NvidiaLibrary {
public:
    virtual ~NvidiaLibrary() = default;

    // False where the machine has no such library.
    virtual bool Load() = 0;
    virtual void Free() = 0;
    // Null for an id the library does not provide, or before Load.
    virtual NvFunction QueryInterface(uint32_t id) = 0;
};

struct stNvClock {
    uint32_t domain;
    uint32_t current;
    uint32_t set;
    uint32_t minimum;
    uint32_t maximum;
};

struct stNvPstate {
    uint32_t id;
    uint32_t kind;
    uint32_t millivolts = 0;
    std::vector<stNvClock> clocks;
};

struct stNvPower {
    bool watts;
    uint32_t value;  // mW, or 1/1000 %
};

// What one GPU answers. Lists longer than their structure's capacity are counted in full
// while only the entries that fit are written, as a driver that knows more than the caller's
// structure holds.
struct stNvGpu {
    std::string fullName;
    uint32_t deviceId = 0;  // vendor low, device high
    uint32_t subsystemId = 0;
    uint32_t revisionId = 0;
    uint32_t externalDeviceId = 0;
    uint32_t bus = 0;
    uint32_t slot = 0;
    std::vector<int32_t> temperatures;  // °C by sensor
    uint32_t tachometer = 0;
    std::vector<uint32_t> coolerLevels;  // percent
    uint32_t microvolts = 0;
    uint32_t currentPstate = 0;
    std::vector<stNvPstate> pstates;
    // Percent by domain; negative: not present.
    std::array<int32_t, 8> utilization = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t dedicatedMemory = 0;  // KB
    uint32_t availableMemory = 0;
    std::vector<stNvPower> power;
    // kHz by domain; 0: not present.
    std::array<uint32_t, 32> clocks = {};
    uint32_t memoryType = 0;
    uint32_t memoryMaker = 0;
    uint32_t activeLimits = 0;
    std::string serialNumber;
    std::string partNumber;
    // The newest board-information version the driver knows.
    uint32_t boardInfoVersion = 3;
    std::vector<uint32_t> fanRpms;
};

// A library that answers the functions from its GPUs' readings: each function checks its
// handle and its structure's version word, asks for the reading and writes it within the
// caller's structure. The functions read the library loaded last; it stays loaded until
// every load is freed.
class NvidiaGpuLibrary : public NvidiaLibrary {
public:
    ~NvidiaGpuLibrary() override;

    bool Load() override;
    void Free() override;
    NvFunction QueryInterface(uint32_t id) override;

    // The library's own start and stop; false when it cannot start.
    virtual bool Start() = 0;
    virtual void Stop() {}
    virtual uint32_t GpuCount() = 0;
    // The parts of the GPU's reading that the function needs; false when it fails.
    virtual bool Read(uint32_t gpu, uint32_t functionId, stNvGpu* reading) = 0;

protected:
    // Whether the library has the function.
    virtual bool Provides(uint32_t id) = 0;
    // Opens the library's files; false when the machine has none.
    virtual bool Open() = 0;
    virtual void Close() {}

private:
    LibraryLoads m_loads;
};

// Select the machine's library; null, as before a machine is chosen, offers none.
void UseNvidiaLibrary(NvidiaLibrary* library);
NvidiaLibrary* CurrentNvidiaLibrary();

}  // namespace platform::graphics
