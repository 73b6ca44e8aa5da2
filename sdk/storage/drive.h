#pragma once

#include <cstdint>

#include "sdk/core/device.h"
#include "sdk/core/list.h"

class CReportGenerator;
class CSensor;

constexpr int DRIVE_FLAG_SSD = 0x1;
constexpr int DRIVE_FLAG_SMART = 0x2;
constexpr int DRIVE_FLAG_TRIM = 0x4;

constexpr int DRIVE_TEXT_SIZE = 512;
constexpr int VOLUME_ROOT_SIZE = 256;

enum : int {
    DRIVE_IDENTIFY_ATA = 0,
    DRIVE_IDENTIFY_NVME_QUERY = 1,
    DRIVE_IDENTIFY_NVME_SCSI = 2,
    DRIVE_IDENTIFY_NVME_PORT = 3,
    DRIVE_IDENTIFY_SAT_12 = 4,
    DRIVE_IDENTIFY_SAT_JMICRON = 5,
    DRIVE_IDENTIFY_SAT_CYPRESS = 6,
};

enum : int {
    STORAGE_BUS_USB = 7,
    STORAGE_BUS_NVME = 17,
};

// One mounted volume of a drive, named by its root (its mount point).
class CVolume {
public:
    CVolume() = default;
    virtual ~CVolume() = default;

    double totalSize = -1.0;
    double freeSize = -1.0;
    char root[VOLUME_ROOT_SIZE] = {};
    CSensor* spaceSensor = nullptr;
};

// One physical drive. The sensors belong to the SDK's sensor list; the two temperatures join
// the drive's own list when the hardware-monitor update relinks them.
class CDrive : public CCompositeDevice {
public:
    explicit CDrive(int index);
    ~CDrive() override;
    CDrive(const CDrive&) = delete;
    CDrive& operator=(const CDrive&) = delete;

    void Report(CReportGenerator* report) override;
    const char* GetName() override { return name; }
    const char* GetSerialNumber() override { return serial; }

    void AddVolume(CVolume* volume);
    // The space sensors the drive has made so far.
    int GetSpaceSensorCount() const;

    int index;
    int flags = 0;
    int identifyMethod = DRIVE_IDENTIFY_ATA;
    char* name;
    char* revision;
    char* serial;
    int deviceNumber = -1;
    int ataMajorVersion = 0;
    int rotationRate = -1;
    CSensor* assemblyTemperature = nullptr;
    CSensor* airFlowTemperature = nullptr;
    CSensor* powerOnHours = nullptr;
    CSensor* powerCycles = nullptr;
    int powerState = 1;
    uint32_t capacity = 0;
    int removable = -1;
    int busType = -1;
    CTList<CVolume>* volumes = nullptr;
};
