#include "sdk/hardware_monitors/hardware_monitor_interface.h"

#include <cstring>

#include "platform/kernel/memory_status.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "sdk/storage/drive.h"
#include "sdk/storage/storage_interface.h"

namespace {

// Machines on which probing must not run at all.
constexpr uint32_t STOPPING_PRODUCT_HASHES[] = {0xCA9CD788, 0xF3C54BCD};
constexpr uint32_t STOPPING_SERIAL_HASH = 0x4B6E71;

// Boards on which neither Super I/O detection nor any probe or detector runs.
constexpr int UNPROBED_BOARDS[] = {0x2248, 0x2290, 0x22A00, 0x539AA0};
// Probed only with the PCH function 8086:A149 present.
constexpr int PCH_GATED_BOARD = 0x69ED20;
constexpr uint32_t PCH_GATE_VENDOR = 0x8086;
constexpr uint32_t PCH_GATE_DEVICE = 0xA149;
// Chips are probed, platform detectors are not.
constexpr int CHIPS_ONLY_BOARD = 0x825704;
constexpr int NO_ACPI_MONITORS_BOARD = 0x4D21A049;

// Firmware that reports its VCORE at half the real voltage, and the boards that do not.
constexpr const char* HALVED_VCORE_MARKS[] = {"Mordor", "MORDOR"};
constexpr int FULL_VCORE_BOARDS[] = {static_cast<int>(0xD1667570), static_cast<int>(0xDD5D38F8), 0x533C421C,
                                     0x5762D188};
constexpr float HALVED_VCORE_SCALE = 2.0f;
// A board whose CPU temperature counts from the processor package's reference.
constexpr int PACKAGE_REFERENCE_BOARD = 0x429435FC;
constexpr float PACKAGE_REFERENCE_FLOOR = -50.0f;
constexpr float PACKAGE_REFERENCE_CORRECTION = 49.0f;

constexpr const char* MEMORY_LOAD_NAME = "System Memory";

template <typename T, size_t N>
bool Holds(const T (&values)[N], T value) {
    for (const T& each : values) {
        if (each == value) {
            return true;
        }
    }
    return false;
}

// A Super I/O device by its whole type, not by one bit of it: other device types share
// bit 3.
bool IsSuperIO(const CDevice* device) {
    return (device->GetType() & DEVICE_TYPE_MASK) == DEVICE_TYPE_LPCIO;
}

CDMIInterface* Dmi() {
    return static_cast<CDMIInterface*>(ORVIKSDK::GetInstance()->FindInterface(INTERFACE_TYPE_DMI));
}

int Role(const CSensor* sensor) {
    return (sensor->id & SENSOR_ROLE_MASK) >> SENSOR_ROLE_SHIFT;
}

CTemperatureSensor* FirstTemperatureWithRole(int role) {
    CTListIterator<CSensor> iterator(ORVIKSDK::GetInstance()->sensors);
    for (CSensor* sensor = iterator.GetFirst(); sensor != nullptr; sensor = iterator.GetNext()) {
        if ((sensor->id & SENSOR_CLASS_MASK) == SENSOR_CLASS_TEMPERATURE && Role(sensor) == role) {
            if (auto* temperature = dynamic_cast<CTemperatureSensor*>(sensor)) {
                return temperature;
            }
        }
    }
    return nullptr;
}

// Hexadecimal digits after the first marker found; 0 when none is found or no digit follows.
uint32_t HexAfterFirstMarker(const char* text, const char* const (&markers)[4]) {
    for (const char* marker : markers) {
        const char* found = std::strstr(text, marker);
        if (found == nullptr) {
            continue;
        }
        uint32_t value = 0;
        for (const char* digit = found + std::strlen(marker);; ++digit) {
            const char c = *digit;
            if (c >= '0' && c <= '9') {
                value = value << 4 | static_cast<uint32_t>(c - '0');
            } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                value = value << 4 | static_cast<uint32_t>((c | 0x20) - 'a' + 10);
            } else {
                return value;
            }
        }
    }
    return 0;
}

}  // namespace

CHardwareMonitorInterface::CHardwareMonitorInterface(int, int, int flags)
    : CInterface(INTERFACE_TYPE_HARDWARE_MONITOR), monitors(new CTList<CHardwareMonitor>), flags(flags) {}

CHardwareMonitorInterface::~CHardwareMonitorInterface() {
    monitors->DeleteAll();
    delete monitors;
}

bool CHardwareMonitorInterface::SmbiosStopsDetection() const {
    CDMIInterface* dmi = Dmi();
    auto* system = dmi != nullptr ? static_cast<CDMI_System*>(dmi->FindStructure(DMI_TYPE_SYSTEM)) : nullptr;
    if (system == nullptr || system->product[0] == '\0') {
        return false;
    }
    return Holds(STOPPING_PRODUCT_HASHES, static_cast<uint32_t>(ORVIKSDK::HashString(system->product))) ||
           static_cast<uint32_t>(ORVIKSDK::HashString(system->serial)) == STOPPING_SERIAL_HASH;
}

bool CHardwareMonitorInterface::BoardSkipsDetection(int boardKey) const {
    if (Holds(UNPROBED_BOARDS, boardKey)) {
        return true;
    }
    if (boardKey != PCH_GATED_BOARD) {
        return false;
    }
    CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
    return pci == nullptr || pci->FindDevices(PCH_GATE_VENDOR, PCH_GATE_DEVICE, nullptr) < 1;
}

int CHardwareMonitorInterface::Init() {
    if (SmbiosStopsDetection()) {
        return 0;
    }
    if (!BoardSkipsDetection(GetBoardKey())) {
        DetectSuperIO();
        DetectMonitors();
    }
    FinishDetection();
    CTListIterator<CHardwareMonitor> iterator(monitors);
    for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->CreateSensors();
        monitor->PollUpdate(1);
    }
    ApplyBoardQuirks();
    return 1;
}

int CHardwareMonitorInterface::DetectMonitors() {
    const int boardKey = GetBoardKey();
    if (!DetectAsusWMI()) {
        CTListIterator<CDevice> devices(ORVIKSDK::GetInstance()->GetDeviceList());
        for (CDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext()) {
            if (IsSuperIO(device)) {
                ProbeSuperIOChips(device);
            }
        }
        ProbeISAMonitor();
        if ((flags & HARDWARE_MONITOR_FLAG_NO_SMBUS) == 0) {
            ScanSMBusMonitors();
        }
    }
    if (boardKey == CHIPS_ONLY_BOARD) {
        return 0;
    }
    DetectUGuru();
    DetectLaptops();
    DetectVIA686();
    DetectAppleSMC();
    DetectAsusEC();
    DetectAMDSB600();
    DetectMemoryModuleMonitors();
    DetectUSBDevices();
    if ((flags & HARDWARE_MONITOR_FLAG_USB_COOLERS) != 0) {
        DetectUSBCoolers();
    }
    if (boardKey != NO_ACPI_MONITORS_BOARD) {
        DetectACPIMonitors();
    }
    DetectIntelNUC();
    DetectBatteries();
    DetectNetworkAdapters();
    return 1;
}

int CHardwareMonitorInterface::FinishDetection() {
    DetectDisplayAPIMonitors();
    return RelinkDriveSensors();
}

// The quirks change sensors that the first reading already valued: their minimum and
// maximum are started again, or they would keep a reading of the old scale or reference.
void CHardwareMonitorInterface::ApplyBoardQuirks() {
    const int boardKey = GetBoardKey();
    ApplyVoltageQuirk(boardKey);
    if (boardKey == PACKAGE_REFERENCE_BOARD) {
        ApplyTemperatureQuirk();
    }
}

void CHardwareMonitorInterface::ApplyVoltageQuirk(int boardKey) {
    CDMIInterface* dmi = Dmi();
    auto* additional =
        dmi != nullptr
            ? static_cast<CDMI_Additional_Information*>(dmi->FindStructure(DMI_TYPE_ADDITIONAL_INFORMATION))
            : nullptr;
    if (additional == nullptr || additional->entries == nullptr || Holds(FULL_VCORE_BOARDS, boardKey)) {
        return;
    }
    for (int entry = 0; entry < additional->entryCount; ++entry) {
        const char* text = additional->entries[entry];
        if (text == nullptr || (std::strcmp(text, HALVED_VCORE_MARKS[0]) != 0 &&
                                std::strcmp(text, HALVED_VCORE_MARKS[1]) != 0)) {
            continue;
        }
        CTListIterator<CHardwareMonitor> iterator(monitors);
        for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr;
             monitor = iterator.GetNext()) {
            if (monitor->kind != SOURCE_KIND_CHIP) {
                continue;
            }
            CTListIterator<CSensor> sensors(monitor->GetSensorList(SENSOR_CLASS_VOLTAGE));
            for (CSensor* sensor = sensors.GetFirst(); sensor != nullptr; sensor = sensors.GetNext()) {
                if (Role(sensor) == SENSOR_ROLE_VCORE) {
                    sensor->scale = HALVED_VCORE_SCALE;
                    sensor->ResetMinMax();
                }
            }
        }
    }
}

void CHardwareMonitorInterface::ApplyTemperatureQuirk() {
    const CTemperatureSensor* package = FirstTemperatureWithRole(SENSOR_ROLE_PACKAGE_TEMPERATURE);
    float reference = package != nullptr ? package->reference : 0.0f;
    if (reference < PACKAGE_REFERENCE_FLOOR) {
        reference += PACKAGE_REFERENCE_CORRECTION;
    }
    CTemperatureSensor* cpu = FirstTemperatureWithRole(SENSOR_ROLE_CPU_TEMPERATURE);
    if (cpu != nullptr) {
        cpu->reference = reference;
        cpu->ResetMinMax();
    }
}

void CHardwareMonitorInterface::Close() {
    CTListIterator<CHardwareMonitor> iterator(monitors);
    for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->Close();
    }
}

void CHardwareMonitorInterface::Update() {
    RelinkDriveSensors();
    UpdateMemoryLoad();
    CTListIterator<CHardwareMonitor> iterator(monitors);
    for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->PollUpdate(0);
    }
}

void CHardwareMonitorInterface::UpdateMemoryLoad() {
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    const auto load = static_cast<float>(status.dwMemoryLoad);
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    CMainboard* board = sdk->mainboard;
    if (board == nullptr) {
        return;
    }
    if (board->memoryLoadSensor == nullptr) {
        auto* sensor = new CUtilizationSensor(0);
        FormatToBuffer(sensor->name, sizeof sensor->name, "%s", MEMORY_LOAD_NAME);
        board->AddSensor(sensor);
        sdk->sensors->AddTail(sensor);
        board->memoryLoadSensor = sensor;
    }
    board->memoryLoadSensor->SetValue(load, 1);
}

// The drives' temperatures join their drives' lists here; the counters stay outside them.
int CHardwareMonitorInterface::RelinkDriveSensors() {
    auto* storage =
        static_cast<CStorageInterface*>(ORVIKSDK::GetInstance()->FindInterface(INTERFACE_TYPE_STORAGE));
    if (storage == nullptr) {
        return 1;
    }
    CTListIterator<CDevice> drives(storage->GetDriveList());
    for (CDevice* device = drives.GetFirst(); device != nullptr; device = drives.GetNext()) {
        auto* drive = static_cast<CDrive*>(device);
        for (CSensor* sensor : {drive->assemblyTemperature, drive->airFlowTemperature}) {
            if (sensor != nullptr && drive->FindSensor(sensor) == nullptr) {
                drive->AddSensor(sensor);
            }
        }
    }
    return 1;
}

CHardwareMonitor* CHardwareMonitorInterface::FindMonitorByDevice(CDevice* device) const {
    if (device == nullptr) {
        return nullptr;
    }
    CTListIterator<CHardwareMonitor> iterator(monitors);
    for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        if (monitor->owningDevice != nullptr && static_cast<CDevice*>(monitor->owningDevice) == device) {
            return monitor;
        }
    }
    return nullptr;
}

int CHardwareMonitorInterface::GetMonitorsBySpace(CRegisterSpace* space, CTList<CHardwareMonitor>* out,
                                                  int kind) const {
    if (out != nullptr) {
        out->RemoveAll();
    }
    int count = 0;
    CTListIterator<CHardwareMonitor> iterator(monitors);
    for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        if (monitor->registerSpace != space || (kind != -1 && monitor->kind != kind)) {
            continue;
        }
        ++count;
        if (out != nullptr) {
            out->AddTail(monitor);
        }
    }
    return count;
}

void CHardwareMonitorInterface::Report(CReportGenerator* report) {
    report->WriteSection("LPCIO");
    CTListIterator<CDevice> devices(ORVIKSDK::GetInstance()->GetDeviceList());
    for (CDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext()) {
        if (IsSuperIO(device)) {
            device->Report(report);
            report->NewLine();
        }
    }
    report->WriteSubSection("Hardware Monitors");
    CTListIterator<CHardwareMonitor> iterator(monitors);
    for (CHardwareMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->Report(report);
        report->NewLine();
    }
}

int CHardwareMonitorInterface::ParseVendorDeviceIds(const char* text, uint16_t* vendor, uint16_t* device) {
    static constexpr const char* VENDOR_MARKERS[4] = {"VEN_", "ven_", "VID_", "vid_"};
    static constexpr const char* DEVICE_MARKERS[4] = {"DEV_", "dev_", "PID_", "pid_"};
    if (text == nullptr) {
        return 0;
    }
    const uint32_t vendorId = HexAfterFirstMarker(text, VENDOR_MARKERS);
    const uint32_t deviceId = HexAfterFirstMarker(text, DEVICE_MARKERS);
    if (vendorId == 0 || deviceId == 0) {
        return 0;
    }
    *vendor = static_cast<uint16_t>(vendorId);
    *device = static_cast<uint16_t>(deviceId);
    return 1;
}
