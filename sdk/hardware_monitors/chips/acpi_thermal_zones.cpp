#include "sdk/hardware_monitors/chips/acpi_thermal_zones.h"

#include <string_view>

#include "sdk/access/acpi_node.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/firmware/acpi_interface.h"

namespace {

constexpr int ACPI_POLL_DIVIDER = 3;
constexpr int NO_CHIP_ID = -1;
constexpr int ACPI_ARGUMENT_INTEGER = 0;

constexpr char ZONES_SCOPE[] = "_TZ_";
constexpr char ZONE_TEMPERATURE[] = "_TMP";

// The embedded-controller objects by the device they sit under, and their sensors' names.
struct stObjectSource {
    const char* parent;
    const char* object;
    const char* name;
};
constexpr stObjectSource OBJECT_SOURCES[] = {
    {"H8EC", "CTMP", "CTMP"}, {"H8EC", "GTMP", "GTMP"},  {"EC0_", "CUTP", "CPU"},  {"EC0_", "PHTP", "PCH"},
    {"EC0_", "DIMT", "DIMM"}, {"EC0_", "INLE", "Inlet"}, {"EC0_", "PANT", "Pant"},
};
constexpr const char* OBJECT_PARENTS[] = {"H8EC", "EC0_"};

constexpr char COMBINED_PARENT[] = "ATKD";
constexpr char COMBINED_OBJECT[] = "TMPR";
constexpr char COMBINED_NAME[] = "CPU";
constexpr int COMBINED_FAN_SHIFT = 16;
constexpr uint32_t COMBINED_FAN_MASK = 0xFF;
constexpr int COMBINED_FAN_RPM_STEP = 100;

// Tenths of a kelvin above the freezing point, or plain degrees; the values between are
// neither.
constexpr uint32_t DECIKELVIN_ZERO_CELSIUS = 2732;
constexpr uint32_t CELSIUS_LIMIT = 199;
constexpr float DECIKELVIN_STEP = 0.1f;

CACPITreeNode* CopyOf(const CACPITreeNode* node) {
    return new CACPITreeNode(*node);
}

}  // namespace

CACPIHardwareMonitor::CACPIHardwareMonitor(CACPIInterface* acpi)
    : CHardwareMonitor(SOURCE_KIND_ACPI, NO_CHIP_ID), acpi(acpi) {
    FormatToBuffer(name, sizeof name, "%s", "ACPI");
    pollDivider = ACPI_POLL_DIVIDER;
}

CACPIHardwareMonitor::~CACPIHardwareMonitor() {
    CTListIterator<_stACPISensor> iterator(sensorRecords);
    for (_stACPISensor* record = iterator.GetFirst(); record != nullptr; record = iterator.GetNext()) {
        delete record->zoneMethod;
        delete record->objectMethod;
        delete record->combinedMethod;
        delete record;
    }
    delete sensorRecords;
}

int CACPIHardwareMonitor::CreateSensors() {
    if (scanned != 0) {
        return 1;
    }
    CTList<CACPITreeNode> cleanup;
    int zoneCounter = 0;
    CACPITreeNode* root = acpi != nullptr ? acpi->GetRootNode() : nullptr;
    if (root != nullptr) {
        CACPIInterface::TrackNode(root, &cleanup);
        ScanZones(root, &cleanup, &zoneCounter);
        for (const char* parent : OBJECT_PARENTS) {
            ScanObjects(root, parent, &cleanup, zoneCounter);
        }
        ScanCombined(root, &cleanup, zoneCounter);
    }
    cleanup.DeleteAll();
    scanned = 1;
    return sensorRecords != nullptr && sensorRecords->GetCount() > 0 ? 1 : 0;
}

_stACPISensor* CACPIHardwareMonitor::AddRecord(const char* sensorName, int index) {
    auto* record = new _stACPISensor;
    record->temperature = new CTemperatureSensor(index);
    FormatToBuffer(record->temperature->name, sizeof record->temperature->name, "%s", sensorName);
    if (sensorRecords == nullptr) {
        sensorRecords = new CTList<_stACPISensor>;
    }
    sensorRecords->AddTail(record);
    AddSensor(record->temperature);
    return record;
}

// A zone's sensor is named after the zone object, the parent of its method.
void CACPIHardwareMonitor::ScanZones(CACPITreeNode* root, CTList<CACPITreeNode>* cleanup, int* zoneCounter) {
    CACPITreeNode* zones = acpi->FindChild(root, ZONES_SCOPE, cleanup);
    if (zones == nullptr) {
        return;
    }
    CTList<CACPITreeNode> children;
    acpi->FindChild(zones, nullptr, &children);
    CTListIterator<CACPITreeNode> iterator(&children);
    for (CACPITreeNode* zone = iterator.GetFirst(); zone != nullptr; zone = iterator.GetNext()) {
        CACPITreeNode* method = acpi->FindChild(zone, ZONE_TEMPERATURE, cleanup);
        if (method == nullptr) {
            continue;
        }
        CACPITreeNode* copy = CopyOf(method);
        char zoneName[256];
        CACPITreeNode* parent = acpi->GetRelatedNode(copy, ACPI_NODE_PARENT);
        if (parent != nullptr) {
            char segment[5];
            CACPIInterface::NameToString(parent->name, segment);
            FormatToBuffer(zoneName, sizeof zoneName, "%s", segment);
            delete parent;
        } else {
            FormatToBuffer(zoneName, sizeof zoneName, "TMP%d", *zoneCounter);
        }
        AddRecord(zoneName, *zoneCounter)->zoneMethod = copy;
        ++*zoneCounter;
    }
    children.DeleteAll();
}

void CACPIHardwareMonitor::ScanObjects(CACPITreeNode* root, const char* parentName,
                                       CTList<CACPITreeNode>* cleanup, int zoneCounter) {
    CACPITreeNode* parent = acpi->FindNode(root, parentName, cleanup);
    if (parent == nullptr) {
        return;
    }
    for (const stObjectSource& source : OBJECT_SOURCES) {
        if (std::string_view(source.parent) != parentName) {
            continue;
        }
        if (CACPITreeNode* object = acpi->FindChild(parent, source.object, cleanup)) {
            AddRecord(source.name, zoneCounter)->objectMethod = CopyOf(object);
        }
    }
}

void CACPIHardwareMonitor::ScanCombined(CACPITreeNode* root, CTList<CACPITreeNode>* cleanup,
                                        int zoneCounter) {
    CACPITreeNode* parent = acpi->FindNode(root, COMBINED_PARENT, cleanup);
    CACPITreeNode* object = parent != nullptr ? acpi->FindChild(parent, COMBINED_OBJECT, cleanup) : nullptr;
    if (object == nullptr) {
        return;
    }
    _stACPISensor* record = AddRecord(COMBINED_NAME, zoneCounter);
    record->combinedMethod = CopyOf(object);
    record->fan = new CFanSensor(zoneCounter);
    FormatToBuffer(record->fan->name, sizeof record->fan->name, "%s", COMBINED_NAME);
    AddSensor(record->fan);
}

int CACPIHardwareMonitor::Update() {
    CTListIterator<_stACPISensor> iterator(sensorRecords);
    for (_stACPISensor* record = iterator.GetFirst(); record != nullptr; record = iterator.GetNext()) {
        if (record->combinedMethod != nullptr) {
            UpdateCombined(record);
        } else {
            UpdateTemperature(record,
                              record->zoneMethod != nullptr ? record->zoneMethod : record->objectMethod);
        }
    }
    return 1;
}

// Only an integer result is a reading: a method that answers with a string or nothing
// leaves the sensor as it was.
bool CACPIHardwareMonitor::Evaluate(CACPITreeNode* method, uint32_t* value) {
    CTList<CACPIMethod> results;
    const bool evaluated = acpi->EvaluateMethod(method, &results) != 0;
    const CACPIMethod* first = CTListIterator<CACPIMethod>(&results).GetFirst();
    const bool integer = evaluated && first != nullptr && first->type == ACPI_ARGUMENT_INTEGER;
    if (integer) {
        *value = first->value;
    }
    results.DeleteAll();
    return integer;
}

void CACPIHardwareMonitor::UpdateTemperature(_stACPISensor* record, CACPITreeNode* method) {
    uint32_t reading = 0;
    if (!Evaluate(method, &reading)) {
        return;
    }
    record->temperature->raw = static_cast<int>(reading);
    if (reading > DECIKELVIN_ZERO_CELSIUS) {
        record->temperature->SetValue(static_cast<float>(reading - DECIKELVIN_ZERO_CELSIUS) * DECIKELVIN_STEP,
                                      1);
    } else if (reading < CELSIUS_LIMIT) {
        record->temperature->SetValue(static_cast<float>(reading), 1);
    }
}

// Only the fan speed is known of this object's answer; its temperature sensor keeps no value.
void CACPIHardwareMonitor::UpdateCombined(_stACPISensor* record) {
    uint32_t reading = 0;
    if (!Evaluate(record->combinedMethod, &reading)) {
        return;
    }
    const int rpm =
        static_cast<int>((reading >> COMBINED_FAN_SHIFT) & COMBINED_FAN_MASK) * COMBINED_FAN_RPM_STEP;
    record->fan->raw = rpm;
    record->fan->SetValue(static_cast<float>(rpm), 1);
}
