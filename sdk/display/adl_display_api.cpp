/*
 * Reads name, temperature, fan speed, voltage, load, power, clocks and memory size of AMD adapters
 * through the ADL library, loaded at run time. Init loads it, looks up the entry points, creates
 * the ADL control and attaches this object to each adapter found at the bus location of an ADL
 * record, together with ADL's own index. A query goes through Index, which checks entry point and
 * attachment and returns that index. The getters that fill an output return 1, or 0 with the
 * output untouched. Release destroys the control before the library is unloaded.
 */
#include "sdk/display/adl_display_api.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_header.h"
#include "sdk/display/display_adapter.h"
#include "sdk/display/display_interface.h"

namespace adl = platform::graphics;

namespace {

// Tried in this order, and the first that loads is used. The second is the 32-bit library's name
// on 64-bit Windows.
constexpr const char* LIBRARY_NAMES[] = {"atiadlxx.dll", "atiadlxy.dll"};

// The order must match the Function enumerators: Init uses one number to index both this table and
// m_functions, so an entry out of place would call the wrong function through the wrong type.
constexpr const char* FUNCTION_NAMES[] = {
    "ADL_Main_Control_Create",
    "ADL_Main_Control_Destroy",
    "ADL_Adapter_NumberOfAdapters_Get",
    "ADL_Adapter_AdapterInfo_Get",
    "ADL_Adapter_Active_Get",
    "ADL_Display_ColorCaps_Get",
    "ADL_Display_Color_Get",
    "ADL_Display_Color_Set",
    "ADL_Display_DisplayInfo_Get",
    "ADL_Adapter_MemoryInfo_Get",
    "ADL_Adapter_ClockInfo_Get",
    "ADL2_Main_Control_Create",
    "ADL2_Main_Control_Destroy",
    "ADL2_Adapter_Active_Get",
    "ADL_Overdrive5_Temperature_Get",
    "ADL_Overdrive5_FanSpeedInfo_Get",
    "ADL_Overdrive5_FanSpeed_Get",
    "ADL_Overdrive5_CurrentActivity_Get",
    "ADL_Overdrive5_ODParameters_Get",
    "ADL_Overdrive5_ODPerformanceLevels_Get",
    "ADL_Overdrive5_PowerControl_Get",
    "ADL_Overdrive6_CurrentStatus_Get",
    "ADL_Overdrive6_FanSpeed_Get",
    "ADL2_Overdrive6_CurrentPower_Get",
};

constexpr int AMD_VENDOR = 0x1002;
constexpr int VEGA_DEVICE = 0x687F;

// Both cards share one device ID, so the PCI revision tells them apart.
struct stVegaName {
    int revision;
    const char* name;
};
constexpr stVegaName VEGA_NAMES[] = {
    {0xC1, "AMD Radeon RX Vega 64"},
    {0xC3, "AMD Radeon RX Vega 56"},
};

// Vega reports its power as a percentage up to this value.
constexpr int VEGA_CLASS_FIRST = 0x2150000;
constexpr int VEGA_CLASS_LAST = 0x2150FFF;
constexpr int VEGA_PERCENT_LIMIT = 510;
constexpr float FIXED_POINT_WATT = 256.0f;

// Both limits are themselves accepted: 100 mV and 4000 mV are the nearest values refused.
constexpr int VOLTAGE_LOWEST_MV = 101;
constexpr int VOLTAGE_HIGHEST_MV = 3999;
constexpr float CLOCK_UNITS_PER_MHZ = 100.0f;

// Handed to ADL as its allocation callback. At least one byte is requested, because malloc(0) may
// return null and look like a failure.
void* Allocate(int size) {
    return std::malloc(static_cast<size_t>(size > 0 ? size : 1));
}

// Copies the bytes instead of casting the pointer, so offset and alignment do not matter. A word
// that would run past the end reads as 0.
int Word(const std::vector<uint8_t>& record, size_t offset) {
    int value = 0;
    if (offset + sizeof value <= record.size()) {
        std::memcpy(&value, record.data() + offset, sizeof value);
    }
    return value;
}

// The Overdrive 5 records begin with their own size. The buffer must already hold at least four
// bytes.
void PutSize(std::vector<uint8_t>* record, int size) {
    std::memcpy(record->data(), &size, sizeof size);
}

// A clock in 10 kHz as MHz; one the library left at 0, or negative, is none.
int ClockOf(int units, float* clock) {
    // The output is not written in this case. Otherwise 85000 units become 850 MHz.
    if (units <= 0) {
        return 0;
    }
    *clock = static_cast<float>(units) / CLOCK_UNITS_PER_MHZ;
    return 1;
}

}  // namespace

ADL_SDK_DisplayAPI::ADL_SDK_DisplayAPI(CDisplayInterface* owner)
    : CDisplayAPI(DISPLAY_API_ADL), m_owner(owner) {
    std::snprintf(name, sizeof name, "AMD ADL");
}

ADL_SDK_DisplayAPI::~ADL_SDK_DisplayAPI() {
    FreeLibrary();
}

// The entry points lie inside the library, so they are cleared with it; after that Index refuses
// every query. A second call finds no library and does no harm.
void ADL_SDK_DisplayAPI::FreeLibrary() {
    if (m_library != nullptr) {
        m_library->Free();
        m_library = nullptr;
    }
    std::fill(std::begin(m_functions), std::end(m_functions), nullptr);
}

int ADL_SDK_DisplayAPI::Init() {
    adl::AmdLibrary* library = adl::CurrentAmdLibrary();
    if (library == nullptr) {
        return 0;
    }
    for (const char* fileName : LIBRARY_NAMES) {
        if (library->Load(fileName)) {
            m_library = library;
            break;
        }
    }
    if (m_library == nullptr) {
        return 0;
    }
    for (unsigned function = 0; function < FUNCTION_COUNT; ++function) {
        // A function this library version lacks is stored as null, and its users test for that, so
        // one missing entry disables only the queries that need it.
        m_functions[function] = m_library->GetProc(FUNCTION_NAMES[function]);
    }
    // Without a control nothing else can be called. FreeLibrary is enough on this path, as there
    // is no control to destroy yet.
    if (m_functions[MAIN_CONTROL_CREATE] == nullptr ||
        Get<adl::AdlMainControlCreate>(MAIN_CONTROL_CREATE)(Allocate, 0) != adl::ADL_OK) {
        FreeLibrary();
        return 0;
    }
    int count = 0;
    // A missing function or a failed call counts as no adapters and leads to Release below.
    if (m_functions[ADAPTER_COUNT] == nullptr ||
        Get<adl::AdlAdapterCount>(ADAPTER_COUNT)(&count) != adl::ADL_OK) {
        count = 0;
    }
    const bool usable = count > 0;
    // A count whose records would not fit the size argument is no count.
    if (usable && count <= INT_MAX / adl::ADL_ADAPTER_INFO_SIZE && m_functions[ADAPTER_INFO] != nullptr) {
        std::vector<uint8_t> records(static_cast<size_t>(count) * adl::ADL_ADAPTER_INFO_SIZE, 0);
        if (Get<adl::AdlAdapterInfoGet>(ADAPTER_INFO)(records.data(), count * adl::ADL_ADAPTER_INFO_SIZE) ==
            adl::ADL_OK) {
            AttachAdapters(records, count);
        }
    }
    // Success depends on the count alone, so the API can be up although no adapter was attached.
    if (usable) {
        return 1;
    }
    // By now the control exists, so it has to be destroyed as well as the library freed.
    Release();
    return 0;
}

void ADL_SDK_DisplayAPI::AttachAdapters(const std::vector<uint8_t>& records, int count) {
    if (m_functions[ADAPTER_ACTIVE] == nullptr || m_owner == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const size_t record = static_cast<size_t>(i) * adl::ADL_ADAPTER_INFO_SIZE;
        // ADL's index is a field of the record and need not equal the position i. Later calls need
        // this value.
        const int index = Word(records, record + adl::ADL_INFO_INDEX);
        int active = 0;
        if (Get<adl::AdlAdapterActiveGet>(ADAPTER_ACTIVE)(index, &active) != adl::ADL_OK) {
            continue;
        }
        CDisplayAdapter* adapter = m_owner->FindAdapterByLocation(
            Word(records, record + adl::ADL_INFO_BUS), Word(records, record + adl::ADL_INFO_DEVICE),
            Word(records, record + adl::ADL_INFO_FUNCTION));
        // A location that is not among the owner's adapters, or belongs to another vendor, is
        // passed over.
        if (adapter == nullptr || adapter->GetVendorID() != AMD_VENDOR) {
            continue;
        }
        // From here on HasAPI and GetAPIIndex answer for this adapter, which is what Index relies
        // on.
        adapter->AddAPI(this, index);
        const auto* text = reinterpret_cast<const char*>(records.data() + record + adl::ADL_INFO_NAME);
        // The length is bounded by the field, so a name that fills it without a terminator is not
        // read beyond its end. An empty name keeps the adapter's present one.
        const size_t length = strnlen(text, adl::ADL_NAME_SIZE);
        if (length > 0) {
            std::snprintf(adapter->name, sizeof adapter->name, "%.*s", static_cast<int>(length), text);
        }
        CPCIDevice* pci = adapter->GetPCIDevice();
        // Runs after the library's name was copied, so the exact model replaces it; a revision not
        // in the table keeps the library's name.
        if (adapter->GetDeviceID() == VEGA_DEVICE && pci != nullptr) {
            for (const stVegaName& vega : VEGA_NAMES) {
                if (pci->commonHeader->revisionId == vega.revision) {
                    std::snprintf(adapter->name, sizeof adapter->name, "%s", vega.name);
                }
            }
        }
    }
}

void ADL_SDK_DisplayAPI::Release() {
    // The destroy function lives in the library and must be called while it is still loaded.
    if (m_functions[MAIN_CONTROL_DESTROY] != nullptr) {
        Get<adl::AdlMainControlDestroy>(MAIN_CONTROL_DESTROY)();
    }
    FreeLibrary();
}

void ADL_SDK_DisplayAPI::Report(CReportGenerator* report) {
    ReportName(report, "ADL SDK");
}

void ADL_SDK_DisplayAPI::ReportValues(CValueWriter* writer) {
    ReportNameValue(writer, "ADL SDK");
}

// The common gate for adapter queries: the entry point must exist and the adapter must have been
// attached. The index is written only on success.
bool ADL_SDK_DisplayAPI::Index(CDisplayAdapter* adapter, Function function, int* index) const {
    if (m_functions[function] == nullptr || !adapter->HasAPI(this)) {
        return false;
    }
    *index = adapter->GetAPIIndex(this);
    return true;
}

bool ADL_SDK_DisplayAPI::ReadRecord(CDisplayAdapter* adapter, Function function, int size,
                                    std::vector<uint8_t>* record) const {
    int index = 0;
    if (!Index(adapter, function, &index)) {
        return false;
    }
    // Zeroed first, so a field the library does not fill reads as 0, and then given its size,
    // which the call expects in the first word.
    record->assign(static_cast<size_t>(size), 0);
    PutSize(record, size);
    return Get<adl::AdlAdapterRecordGet>(function)(index, record->data()) == adl::ADL_OK;
}

int ADL_SDK_DisplayAPI::GetTemperature(CDisplayAdapter* adapter, float* temperature) {
    int index = 0;
    if (!Index(adapter, OD5_TEMPERATURE, &index)) {
        return 0;
    }
    std::vector<uint8_t> record(adl::ADL_TEMPERATURE_SIZE, 0);
    PutSize(&record, adl::ADL_TEMPERATURE_SIZE);
    // The 0 is the thermal controller. The answer is in thousandths of a degree in the word after
    // the size: 65000 is 65 degrees.
    if (Get<adl::AdlControllerGet>(OD5_TEMPERATURE)(index, 0, record.data()) != adl::ADL_OK) {
        return 0;
    }
    *temperature = static_cast<float>(Word(record, 4)) / 1000.0f;
    // Only a positive offset is applied; an offset of 10 turns 65 into 75.
    if (adapter->temperatureOffset > 0.0f) {
        *temperature += adapter->temperatureOffset;
    }
    return 1;
}

// The speed is asked in revolutions per minute: a request of neither unit may be refused or
// answered in percent. The library reads one fan, which is fan 0: asked for any index it
// would show the same fan twice.
int ADL_SDK_DisplayAPI::GetFanSpeed(CDisplayAdapter* adapter, int fan, float* rpm) {
    int index = 0;
    if (fan != 0 || !Index(adapter, OD5_FAN_SPEED, &index)) {
        return 0;
    }
    std::vector<uint8_t> record(adl::ADL_FAN_SPEED_SIZE, 0);
    PutSize(&record, adl::ADL_FAN_SPEED_SIZE);
    const int type = adl::ADL_FAN_SPEED_RPM;
    // The unit word sits between the size at 0 and the speed at 8.
    std::memcpy(record.data() + 4, &type, sizeof type);
    if (Get<adl::AdlControllerGet>(OD5_FAN_SPEED)(index, 0, record.data()) != adl::ADL_OK) {
        return 0;
    }
    *rpm = static_cast<float>(Word(record, 8));
    return 1;
}

int ADL_SDK_DisplayAPI::GetCoreVoltage(CDisplayAdapter* adapter, float* volts) {
    std::vector<uint8_t> activity;
    if (!ReadRecord(adapter, OD5_CURRENT_ACTIVITY, adl::ADL_ACTIVITY_SIZE, &activity)) {
        return 0;
    }
    // The activity record gives millivolts: 1150 becomes 1.15 V, and a figure outside the limits
    // counts as no reading.
    const int millivolts = Word(activity, adl::ADL_ACTIVITY_VOLTAGE);
    if (millivolts < VOLTAGE_LOWEST_MV || millivolts > VOLTAGE_HIGHEST_MV) {
        return 0;
    }
    *volts = static_cast<float>(millivolts) / 1000.0f;
    return 1;
}

int ADL_SDK_DisplayAPI::GetUtilization(CDisplayAdapter* adapter, int domain, float* percent) {
    std::vector<uint8_t> activity;
    if (domain != UTILIZATION_GRAPHICS ||
        !ReadRecord(adapter, OD5_CURRENT_ACTIVITY, adl::ADL_ACTIVITY_SIZE, &activity)) {
        return 0;
    }
    const int busy = Word(activity, adl::ADL_ACTIVITY_PERCENT);
    // A figure out of range is refused rather than clamped. 0 is a valid answer, an idle
    // processor.
    if (busy < 0 || busy > 100) {
        return 0;
    }
    *percent = static_cast<float>(busy);
    return 1;
}

int ADL_SDK_DisplayAPI::GetPower(CDisplayAdapter* adapter, int, float* value, int* unit) {
    int index = 0;
    if (!Index(adapter, ADL2_OD6_CURRENT_POWER, &index) || m_functions[ADL2_MAIN_CONTROL_CREATE] == nullptr ||
        m_functions[ADL2_MAIN_CONTROL_DESTROY] == nullptr) {
        return 0;
    }
    adl::AdlContext context = nullptr;
    // This call needs an ADL2 context, separate from the control that Init created, and one is
    // made for each reading.
    if (Get<adl::Adl2MainControlCreate>(ADL2_MAIN_CONTROL_CREATE)(Allocate, 1, &context) != adl::ADL_OK) {
        return 0;
    }
    int power = 0;
    const int status = Get<adl::Adl2CurrentPowerGet>(ADL2_OD6_CURRENT_POWER)(context, index, 0, &power);
    // Destroyed before the status is examined, so a failed reading does not leave the context
    // behind.
    Get<adl::Adl2MainControlDestroy>(ADL2_MAIN_CONTROL_DESTROY)(context);
    if (status != adl::ADL_OK || power <= 0) {
        return 0;
    }
    // Other cards report watts times 256: 38400 is 150 W. On a Vega a value up to 510 is a
    // percentage, so 85 is 85 percent, while 25600 is again fixed point and means 100 W.
    const bool vega = adapter->classCode >= VEGA_CLASS_FIRST && adapter->classCode <= VEGA_CLASS_LAST;
    if (!vega || power > VEGA_PERCENT_LIMIT) {
        *value = static_cast<float>(power) / FIXED_POINT_WATT;
        *unit = POWER_UNIT_WATTS;
    } else {
        *value = static_cast<float>(power);
        *unit = POWER_UNIT_PERCENT;
    }
    return 1;
}

// A count whose levels buffer no size word can state is no count.
int ADL_SDK_DisplayAPI::ReadLevelCount(CDisplayAdapter* adapter) const {
    std::vector<uint8_t> parameters;
    if (!ReadRecord(adapter, OD5_PARAMETERS, adl::ADL_OD_PARAMETERS_SIZE, &parameters)) {
        return -1;
    }
    const int count = Word(parameters, adl::ADL_OD_LEVEL_COUNT);
    return count > (INT_MAX - adl::ADL_OD_FIRST_LEVEL) / adl::ADL_OD_LEVEL_SIZE ? -1 : count;
}

int ADL_SDK_DisplayAPI::GetPerformanceLevelCount(CDisplayAdapter* adapter) {
    const int count = ReadLevelCount(adapter);
    // A failed read is presented as a single level; a count of 0 from the library is passed on as
    // it is.
    return count == -1 ? 1 : count;
}

// A level is read only below the library's own count, which sizes the buffer.
int ADL_SDK_DisplayAPI::ReadClock(CDisplayAdapter* adapter, int level, int activityOffset, int levelOffset,
                                  float* clock) const {
    // The present clock comes from the activity record, the others from the table of performance
    // levels, hence the two offsets.
    if (level == PERFORMANCE_LEVEL_CURRENT) {
        std::vector<uint8_t> activity;
        if (!ReadRecord(adapter, OD5_CURRENT_ACTIVITY, adl::ADL_ACTIVITY_SIZE, &activity)) {
            return 0;
        }
        return ClockOf(Word(activity, activityOffset), clock);
    }
    const int count = ReadLevelCount(adapter);
    int index = 0;
    if (count <= 0 || level < 0 || level >= count || !Index(adapter, OD5_PERFORMANCE_LEVELS, &index)) {
        return 0;
    }
    // The header before the first level is part of the size. ReadLevelCount has already refused
    // counts for which this sum would overflow.
    const int size = count * adl::ADL_OD_LEVEL_SIZE + adl::ADL_OD_FIRST_LEVEL;
    std::vector<uint8_t> levels(static_cast<size_t>(size), 0);
    PutSize(&levels, size);
    // The 1 asks for the default levels, not the ones currently set.
    if (Get<adl::AdlPerformanceLevelsGet>(OD5_PERFORMANCE_LEVELS)(index, 1, levels.data()) != adl::ADL_OK) {
        return 0;
    }
    // Levels follow one another at a fixed distance, so level 2 lies two level sizes beyond
    // levelOffset.
    return ClockOf(Word(levels, static_cast<size_t>(levelOffset + adl::ADL_OD_LEVEL_SIZE * level)), clock);
}

int ADL_SDK_DisplayAPI::GetGraphicsClock(CDisplayAdapter* adapter, int level, float* clock, float*, float*) {
    return ReadClock(adapter, level, adl::ADL_ACTIVITY_ENGINE, adl::ADL_OD_FIRST_LEVEL, clock);
}

int ADL_SDK_DisplayAPI::GetMemoryClock(CDisplayAdapter* adapter, int level, float* clock, float*, float*) {
    // Within a level the memory clock is the word after the engine clock, four bytes on.
    return ReadClock(adapter, level, adl::ADL_ACTIVITY_MEMORY, adl::ADL_OD_FIRST_LEVEL + 4, clock);
}

int ADL_SDK_DisplayAPI::GetMemorySize(CDisplayAdapter* adapter, int* megabytes) {
    int index = 0;
    if (!Index(adapter, MEMORY_INFO, &index)) {
        return 0;
    }
    std::vector<uint8_t> record(adl::ADL_MEMORY_INFO_SIZE, 0);
    // This record has no size word; it starts with the 64-bit size in bytes, which is why
    // ReadRecord is not used.
    if (Get<adl::AdlAdapterRecordGet>(MEMORY_INFO)(index, record.data()) != adl::ADL_OK) {
        return 0;
    }
    int64_t bytes = 0;
    std::memcpy(&bytes, record.data(), sizeof bytes);
    // The first memory size answered is kept, so a size of none must not answer.
    const int64_t size = bytes >> 20;
    // Less than one megabyte shifts down to 0 and is refused, and the upper bound keeps the cast
    // to int exact. 8589934592 bytes give 8192.
    if (size <= 0 || size > INT_MAX) {
        return 0;
    }
    *megabytes = static_cast<int>(size);
    return 1;
}
