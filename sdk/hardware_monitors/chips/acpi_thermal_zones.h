#pragma once

#include "sdk/core/list.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

class CACPIInterface;
class CACPITreeNode;
class CFanSensor;
class CTemperatureSensor;

// One source of the monitor: its sensor and a copy of the one method node it evaluates,
// whichever of the three kinds it is.
struct _stACPISensor {
    CTemperatureSensor* temperature = nullptr;  // the SDK's
    CFanSensor* fan = nullptr;                  // the SDK's; only the combined source has one
    CACPITreeNode* zoneMethod = nullptr;
    CACPITreeNode* objectMethod = nullptr;
    CACPITreeNode* combinedMethod = nullptr;
};

// Temperatures the firmware publishes in its ACPI namespace: the "_TMP" method of every
// thermal zone, a few embedded-controller objects of notebook firmwares and one object that
// also gives a fan speed. The namespace is scanned once; each refresh evaluates the methods
// found then.
class CACPIHardwareMonitor : public CHardwareMonitor {
public:
    explicit CACPIHardwareMonitor(CACPIInterface* acpi);
    CACPIHardwareMonitor(const CACPIHardwareMonitor&) = delete;
    CACPIHardwareMonitor& operator=(const CACPIHardwareMonitor&) = delete;
    ~CACPIHardwareMonitor() override;

    // 1 when a sensor was made; the scan runs once, later calls answer 1.
    int CreateSensors() override;
    int Update() override;

    CTList<_stACPISensor>* sensorRecords = nullptr;
    CACPIInterface* acpi;  // not owned
    int scanned = 0;

private:
    void ScanZones(CACPITreeNode* root, CTList<CACPITreeNode>* cleanup, int* zoneCounter);
    // The objects below the first node of the parent's name found anywhere in the namespace.
    void ScanObjects(CACPITreeNode* root, const char* parentName, CTList<CACPITreeNode>* cleanup,
                     int zoneCounter);
    void ScanCombined(CACPITreeNode* root, CTList<CACPITreeNode>* cleanup, int zoneCounter);
    _stACPISensor* AddRecord(const char* name, int index);
    void UpdateTemperature(_stACPISensor* record, CACPITreeNode* method);
    void UpdateCombined(_stACPISensor* record);
    // The integer the method returned first; false when it gave none.
    bool Evaluate(CACPITreeNode* method, uint32_t* value);
};
