#pragma once

#include <cstdint>

#include "platform/win32_types.h"
#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class CDevice;
class CDrive;
class CSensor;

constexpr int STORAGE_FLAG_WAKE_UP_HDD = 0x2000000;
constexpr int STORAGE_FLAG_SCAN_USB_HDD = 0x4000000;

constexpr int STORAGE_MAX_DRIVES = 56;
constexpr int ATA_IDENTIFY_SIZE = 512;
constexpr int SMART_DATA_SIZE = 512;
constexpr int NVME_IDENTIFY_SIZE = 4096;
constexpr int NVME_HEALTH_SIZE = 512;

constexpr uint8_t ATA_COMMAND_IDENTIFY = 0xEC;
constexpr uint8_t ATA_COMMAND_SMART = 0xB0;
constexpr uint8_t SMART_FEATURE_READ_DATA = 0xD0;

// The drive scanner: every physical drive with its identification, bus type, power state,
// volumes, capacity and SMART or NVMe health sensors, read once at start-up through the
// storage device files. Nothing is refreshed later.
class CStorageInterface : public CInterface {
public:
    CStorageInterface(int boardKey, int boardSum, int flags);
    ~CStorageInterface() override;
    CStorageInterface(const CStorageInterface&) = delete;
    CStorageInterface& operator=(const CStorageInterface&) = delete;

    int Init() override;
    void Close() override {}

    CTList<CDevice>* GetDriveList() const { return drives; }

    void AddDrive(CDrive* drive);
    int OpenDrive(CDrive* drive, HANDLE* handle);

    int AtaPassThrough(HANDLE device, int index, uint8_t command, uint8_t features, uint8_t* out, int length);
    int SatPassThrough(HANDLE device, int index, int variant, uint8_t command, uint8_t features, uint8_t* out,
                       int length);
    int SmartIoctl(HANDLE device, int index, uint8_t command, uint8_t features, uint8_t* out);

    static int TrimTrailingSpaces(char* text);
    static void ParseAtaIdentify(CDrive* drive, const uint8_t* identify);
    void ReadPowerState(CDrive* drive);
    void ApplyQuirks(CDrive* drive);
    void ReadSMART(CDrive* drive);
    static int ParseSMARTAttributes(const uint8_t* data, CDrive* drive);

    int QueryNVMeIdentify(HANDLE device, uint8_t* out);
    int ScsiNVMeIdentify(HANDLE device, uint8_t* out);
    int PortNVMeIdentify(HANDLE device, uint8_t* out);
    int QueryNVMeHealth(HANDLE device, uint8_t* out);
    int ScsiNVMeHealth(HANDLE device, uint8_t* out);
    int MiniportNVMeHealth(HANDLE device, uint8_t* out);
    int PortNVMeHealth(HANDLE device, uint8_t* out);
    static int ParseNVMeIdentify(CDrive* drive, const uint8_t* identify);
    static int ParseNVMeHealth(const uint8_t* log, CDrive* drive);
    void ReadVolumes(CDrive* drive);

    static HANDLE OpenDevice(const char* name);
    // Outside text: control characters become blanks so that they reach no name or report.
    static void CopyText(char* destination, const uint8_t* source, int length, bool swapPairs);
    static bool AllZero(const uint8_t* data, uint32_t length);

    int flags;
    int boardKey;
    int boardSum;
    int ataPassThroughAllowed = 1;
    CTList<CDevice>* drives = nullptr;

private:
    // Makes the drive's temperature or counter sensor on first sight, named and listed with
    // the SDK, and stores the reading in it.
    static void StoreReading(CSensor*& slot, int classCode, int index, const char* name, int raw,
                             float value);

    void ScanDrive(int index);
    void ReadNVMeHealth(CDrive* drive, HANDLE device);
    // Whether the drive may be opened for more than its identity without waking it.
    bool MayTouch(const CDrive* drive) const;
    void ReadVolume(CDrive* drive, const char* root);
};
