#include "sdk/storage/storage_interface.h"

#include <cstring>

#include "platform/devices/device_io.h"
#include "platform/devices/library_loader.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/windows_version.h"
#include "platform/storage/storage_io.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/storage/drive.h"

namespace {

constexpr int MODEL_WORD = 27;
constexpr int MODEL_LENGTH = 40;
constexpr int SERIAL_WORD = 10;
constexpr int SERIAL_LENGTH = 20;
constexpr int FIRMWARE_WORD = 23;
constexpr int FIRMWARE_LENGTH = 8;
constexpr int COMMAND_SET_WORD = 82;
constexpr int MAJOR_VERSION_WORD = 80;
constexpr int DATA_SET_MANAGEMENT_WORD = 169;
constexpr int ROTATION_RATE_WORD = 217;
constexpr int FIRST_ROTATION_RATE = 0x101;

constexpr int SMART_TABLE_AT = 2;
constexpr int SMART_ENTRY_SIZE = 12;
constexpr int SMART_ENTRIES_READ = 27;
constexpr int SMART_ID_POWER_ON_HOURS = 9;
constexpr int SMART_ID_POWER_CYCLES = 12;
constexpr int SMART_ID_AIR_FLOW = 190;
constexpr int SMART_ID_ASSEMBLY = 194;
constexpr int TENTHS_ABOVE = 200;

constexpr uint32_t ATA_HEADER_SIZE = 44;
constexpr uint32_t ATA_TIMEOUT_S = 2;
constexpr uint8_t ATA_RESULT_MARK = 0xCF;
constexpr uint32_t SAT_DATA_AT = 80;
constexpr uint32_t SAT_SENSE_AT = 48;
constexpr uint8_t SENSE_LENGTH = 24;
constexpr uint32_t SAT_TIMEOUT_S = 6;
constexpr uint32_t SMART_HEADER_SIZE = 16;
constexpr uint32_t SMART_INPUT_SIZE = 32;
constexpr uint32_t SMART_OUTPUT_SIZE = SMART_HEADER_SIZE + ATA_IDENTIFY_SIZE;

const uint16_t QUIRK_CONTROLLERS[][2] = {{0x1095, 0x0680}, {0x1283, 0x8211}, {0x1106, 0x3249}};
constexpr int QUIRK_VIA_EXEMPT_BOARD = static_cast<int>(0xCCE9B6A0u);

uint16_t Word(const uint8_t* data, int word) {
    return static_cast<uint16_t>(data[2 * word] | data[2 * word + 1] << 8);
}

uint8_t DeviceByte(int index) {
    return static_cast<uint8_t>(0xA0 | (index & 1) << 4);
}

struct stSatLayout {
    int cdbLength;
    uint8_t fixed[5][2];
    int featuresAt;
    int identifyAt;
    uint8_t smart[4][2];
    int deviceAt;
    int commandAt;
};

// The three SCSI-ATA translations: ATA(12) and the two vendor command sets.
constexpr stSatLayout SAT_LAYOUTS[] = {
    {12, {{0, 0xA1}, {1, 0x08}, {2, 0x0E}}, 3, 4, {{4, 1}, {5, 1}, {6, 0x4F}, {7, 0xC2}}, 8, 9},
    {12, {{0, 0xDF}, {1, 0x10}, {3, 0x02}}, 5, 6, {{6, 1}, {7, 1}, {8, 0x4F}, {9, 0xC2}}, 10, 11},
    {16, {{0, 0x24}, {1, 0x24}, {3, 0xBE}, {4, 0x01}}, 6, 7, {{9, 0x4F}, {10, 0xC2}}, 11, 12},
};

}  // namespace

HANDLE CStorageInterface::OpenDevice(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void CStorageInterface::CopyText(char* destination, const uint8_t* source, int length, bool swapPairs) {
    for (int i = 0; i < length; ++i) {
        const uint8_t character = source[swapPairs ? i ^ 1 : i];
        destination[i] = character < 0x20 || character == 0x7F ? ' ' : static_cast<char>(character);
    }
    destination[length] = '\0';
}

bool CStorageInterface::AllZero(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (data[i] != 0) {
            return false;
        }
    }
    return true;
}

void CStorageInterface::StoreReading(CSensor*& slot, int classCode, int index, const char* name, int raw,
                                     float value) {
    if (slot == nullptr) {
        slot = classCode == SENSOR_CLASS_TEMPERATURE ? static_cast<CSensor*>(new CTemperatureSensor(index))
                                                     : new CCounterSensor(index);
        FormatToBuffer(slot->name, sizeof slot->name, "%s", name);
        ORVIKSDK::GetInstance()->sensors->AddTail(slot);
    }
    slot->raw = raw;
    slot->SetValue(value, 1);
}

CStorageInterface::CStorageInterface(int boardKey, int boardSum, int flags)
    : CInterface(INTERFACE_TYPE_STORAGE), flags(flags), boardKey(boardKey), boardSum(boardSum) {}

CStorageInterface::~CStorageInterface() {
    delete drives;
}

void CStorageInterface::AddDrive(CDrive* drive) {
    if (drives == nullptr) {
        drives = new CTList<CDevice>;
    }
    drives->AddTail(drive);
    ORVIKSDK::GetInstance()->AddDevice(drive);
}

int CStorageInterface::OpenDrive(CDrive* drive, HANDLE* handle) {
    char name[64];
    FormatToBuffer(name, sizeof name, "\\\\.\\PhysicalDrive%d", drive->index);
    *handle = OpenDevice(name);
    return *handle != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CStorageInterface::Init() {
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) == FALSE) {
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        GetVersionExA(&version);
    }
    ataPassThroughAllowed =
        version.dwMajorVersion >= 6 || (version.dwMajorVersion == 5 && version.dwMinorVersion == 2) ? 1 : 0;
    for (int index = 0; index < STORAGE_MAX_DRIVES; ++index) {
        ScanDrive(index);
    }
    CTListIterator<CDevice> iterator(drives);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        auto* drive = static_cast<CDrive*>(device);
        ReadPowerState(drive);
        ApplyQuirks(drive);
        ReadVolumes(drive);
        ReadSMART(drive);
    }
    return 1;
}

void CStorageInterface::ScanDrive(int index) {
    char name[64];
    FormatToBuffer(name, sizeof name, "\\\\.\\PhysicalDrive%d", index);
    HANDLE device = OpenDevice(name);
    if (device == INVALID_HANDLE_VALUE) {
        return;
    }
    STORAGE_PROPERTY_QUERY query{StorageDeviceProperty, PropertyStandardQuery, {}};
    uint8_t descriptor[512] = {};
    DWORD returned = 0;
    int busType = 0;
    if (DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor,
                        sizeof descriptor, &returned, nullptr) != FALSE &&
        returned >= offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(DWORD)) {
        DWORD bus = 0;
        std::memcpy(&bus, descriptor + offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType), sizeof bus);
        busType = static_cast<int>(bus);
    }
    if (busType == STORAGE_BUS_NVME) {
        auto* drive = new CDrive(index);
        FormatToBuffer(drive->name, DRIVE_TEXT_SIZE, "NVMe Drive %d", index);
        drive->busType = STORAGE_BUS_NVME;
        AddDrive(drive);
        uint8_t identify[NVME_IDENTIFY_SIZE] = {};
        int method = 0;
        if (QueryNVMeIdentify(device, identify)) {
            method = DRIVE_IDENTIFY_NVME_QUERY;
        } else if (ScsiNVMeIdentify(device, identify)) {
            method = DRIVE_IDENTIFY_NVME_SCSI;
        } else if (PortNVMeIdentify(device, identify)) {
            method = DRIVE_IDENTIFY_NVME_PORT;
        }
        if (method != 0) {
            drive->identifyMethod = method;
            ParseNVMeIdentify(drive, identify);
        }
    } else if (busType == STORAGE_BUS_USB) {
        if ((flags & STORAGE_FLAG_SCAN_USB_HDD) != 0) {
            auto* drive = new CDrive(index);
            FormatToBuffer(drive->name, DRIVE_TEXT_SIZE, "USB Drive %d", index);
            drive->busType = STORAGE_BUS_USB;
            AddDrive(drive);
            uint8_t identify[ATA_IDENTIFY_SIZE] = {};
            for (int variant = DRIVE_IDENTIFY_SAT_12; variant <= DRIVE_IDENTIFY_SAT_CYPRESS; ++variant) {
                if (SatPassThrough(device, index, variant, ATA_COMMAND_IDENTIFY, 0, identify,
                                   ATA_IDENTIFY_SIZE)) {
                    drive->identifyMethod = variant;
                    ParseAtaIdentify(drive, identify);
                    break;
                }
            }
        }
    } else {
        uint8_t identify[ATA_IDENTIFY_SIZE] = {};
        if (AtaPassThrough(device, index, ATA_COMMAND_IDENTIFY, 0, identify, ATA_IDENTIFY_SIZE) ||
            SmartIoctl(device, index, ATA_COMMAND_IDENTIFY, 0, identify)) {
            auto* drive = new CDrive(index);
            drive->busType = busType;
            AddDrive(drive);
            ParseAtaIdentify(drive, identify);
        }
    }
    CloseHandle(device);
}

int CStorageInterface::AtaPassThrough(HANDLE device, int index, uint8_t command, uint8_t features,
                                      uint8_t* out, int length) {
    if (ataPassThroughAllowed == 0 || length < 0 || length > ATA_IDENTIFY_SIZE) {
        return 0;
    }
    uint8_t buffer[ATA_HEADER_SIZE + ATA_IDENTIFY_SIZE] = {};
    ATA_PASS_THROUGH_EX request{};
    request.Length = sizeof request;
    request.AtaFlags = length > 0 ? ATA_FLAGS_DATA_IN : 0;
    request.DataTransferLength = static_cast<DWORD>(length);
    request.TimeOutValue = ATA_TIMEOUT_S;
    request.DataBufferOffset = ATA_HEADER_SIZE;
    uint8_t* file = request.CurrentTaskFile;
    file[0] = features;
    if (command == ATA_COMMAND_SMART) {
        file[1] = 1;
        file[2] = 1;
        file[3] = 0x4F;
        file[4] = 0xC2;
    }
    file[5] = DeviceByte(index);
    file[6] = command;
    std::memcpy(buffer, &request, sizeof request);
    buffer[ATA_HEADER_SIZE] = ATA_RESULT_MARK;
    const DWORD size = ATA_HEADER_SIZE + static_cast<DWORD>(length);
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_ATA_PASS_THROUGH, buffer, size, buffer, size, &returned, nullptr) ==
        FALSE) {
        return 0;
    }
    std::memcpy(out, buffer + ATA_HEADER_SIZE, static_cast<size_t>(length));
    return 1;
}

int CStorageInterface::SatPassThrough(HANDLE device, int index, int variant, uint8_t command,
                                      uint8_t features, uint8_t* out, int length) {
    if (variant < DRIVE_IDENTIFY_SAT_12 || variant > DRIVE_IDENTIFY_SAT_CYPRESS || length < 0 ||
        length > SMART_DATA_SIZE) {
        return 0;
    }
    const stSatLayout& layout = SAT_LAYOUTS[variant - DRIVE_IDENTIFY_SAT_12];
    uint8_t buffer[SAT_DATA_AT + SMART_DATA_SIZE] = {};
    SCSI_PASS_THROUGH request{};
    request.Length = sizeof request;
    request.CdbLength = static_cast<uint8_t>(layout.cdbLength);
    request.SenseInfoLength = SENSE_LENGTH;
    request.DataIn = SCSI_IOCTL_DATA_IN;
    request.DataTransferLength = static_cast<DWORD>(length);
    request.TimeOutValue = SAT_TIMEOUT_S;
    request.DataBufferOffset = SAT_DATA_AT;
    request.SenseInfoOffset = SAT_SENSE_AT;
    for (const auto& [at, value] : layout.fixed) {
        if (value != 0) {
            request.Cdb[at] = value;
        }
    }
    request.Cdb[layout.featuresAt] = features;
    if (command == ATA_COMMAND_SMART) {
        for (const auto& [at, value] : layout.smart) {
            if (value != 0) {
                request.Cdb[at] = value;
            }
        }
    } else {
        request.Cdb[layout.identifyAt] = 1;
    }
    request.Cdb[layout.deviceAt] = DeviceByte(index);
    request.Cdb[layout.commandAt] = command;
    std::memcpy(buffer, &request, sizeof request);
    const DWORD outSize = SAT_DATA_AT + static_cast<DWORD>(length);
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH, buffer, sizeof request, buffer, outSize, &returned,
                        nullptr) == FALSE ||
        returned != outSize) {
        return 0;
    }
    std::memcpy(out, buffer + SAT_DATA_AT, static_cast<size_t>(length));
    return 1;
}

int CStorageInterface::SmartIoctl(HANDLE device, int index, uint8_t command, uint8_t features, uint8_t* out) {
    uint8_t input[SMART_INPUT_SIZE] = {};
    SENDCMDINPARAMS request{};
    request.cBufferSize = ATA_IDENTIFY_SIZE;
    request.irDriveRegs = {features, 1, 1, 0x4F, 0xC2, DeviceByte(index), command, 0};
    request.bDriveNumber = static_cast<uint8_t>(index);
    std::memcpy(input, &request, sizeof input);
    uint8_t output[SMART_OUTPUT_SIZE] = {};
    DWORD returned = 0;
    if (DeviceIoControl(device, SMART_RCV_DRIVE_DATA, input, sizeof input, output, sizeof output, &returned,
                        nullptr) == FALSE ||
        returned != SMART_OUTPUT_SIZE) {
        return 0;
    }
    std::memcpy(out, output + SMART_HEADER_SIZE, ATA_IDENTIFY_SIZE);
    return 1;
}

int CStorageInterface::TrimTrailingSpaces(char* text) {
    const int length = static_cast<int>(std::strlen(text));
    for (int i = length - 1; i >= 0 && text[i] == ' '; --i) {
        text[i] = '\0';
    }
    return length;
}

void CStorageInterface::ParseAtaIdentify(CDrive* drive, const uint8_t* identify) {
    CopyText(drive->name, identify + 2 * MODEL_WORD, MODEL_LENGTH, true);
    TrimTrailingSpaces(drive->name);
    CopyText(drive->serial, identify + 2 * SERIAL_WORD, SERIAL_LENGTH, true);
    TrimTrailingSpaces(drive->serial);
    CopyText(drive->revision, identify + 2 * FIRMWARE_WORD, FIRMWARE_LENGTH, true);
    if ((Word(identify, COMMAND_SET_WORD) & 0x1) != 0) {
        drive->flags |= DRIVE_FLAG_SMART;
    }
    const uint16_t major = Word(identify, MAJOR_VERSION_WORD);
    drive->ataMajorVersion = 0;
    if (major != 0 && major != 0xFFFF) {
        for (int bit = 14; bit >= 1; --bit) {
            if ((major & 1 << bit) != 0) {
                drive->ataMajorVersion = bit;
                break;
            }
        }
    }
    if (drive->ataMajorVersion < 7) {
        return;
    }
    const uint16_t rotation = Word(identify, ROTATION_RATE_WORD);
    if (rotation == 1) {
        drive->flags |= DRIVE_FLAG_SSD;
        if ((Word(identify, DATA_SET_MANAGEMENT_WORD) & 0x1) != 0) {
            drive->flags |= DRIVE_FLAG_TRIM;
        }
    } else if (rotation >= FIRST_ROTATION_RATE && rotation != 0xFFFF) {
        drive->rotationRate = rotation;
    }
}

void CStorageInterface::ReadPowerState(CDrive* drive) {
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    using PowerStateFunction = BOOL (*)(HANDLE, BOOL*);
    auto getPowerState =
        kernel != nullptr
            ? reinterpret_cast<PowerStateFunction>(GetProcAddress(kernel, "GetDevicePowerState"))
            : nullptr;
    HANDLE device = INVALID_HANDLE_VALUE;
    if (OpenDrive(drive, &device)) {
        BOOL on = TRUE;
        if (getPowerState != nullptr && getPowerState(device, &on) != FALSE) {
            drive->powerState = on != FALSE ? 1 : 0;
        }
        CloseHandle(device);
    }
    if (kernel != nullptr) {
        FreeLibrary(kernel);
    }
}

void CStorageInterface::ApplyQuirks(CDrive* drive) {
    CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
    if (pci == nullptr) {
        return;
    }
    for (const auto& [vendor, device] : QUIRK_CONTROLLERS) {
        if (vendor == 0x1106 && boardKey == QUIRK_VIA_EXEMPT_BOARD) {
            continue;
        }
        CTList<CDevice> found;
        if (pci->FindDevices(vendor, device, &found) > 0) {
            drive->flags &= ~DRIVE_FLAG_SMART;
            return;
        }
    }
}

bool CStorageInterface::MayTouch(const CDrive* drive) const {
    return (flags & STORAGE_FLAG_WAKE_UP_HDD) != 0 || drive->powerState == 1;
}

void CStorageInterface::ReadSMART(CDrive* drive) {
    HANDLE device = INVALID_HANDLE_VALUE;
    if (!MayTouch(drive) || !OpenDrive(drive, &device)) {
        return;
    }
    uint8_t data[SMART_DATA_SIZE] = {};
    if (drive->busType == STORAGE_BUS_USB) {
        if (SatPassThrough(device, drive->index, drive->identifyMethod, ATA_COMMAND_SMART,
                           SMART_FEATURE_READ_DATA, data, SMART_DATA_SIZE)) {
            ParseSMARTAttributes(data, drive);
        }
    } else if (drive->busType == STORAGE_BUS_NVME) {
        ReadNVMeHealth(drive, device);
    } else if (AtaPassThrough(device, drive->index, ATA_COMMAND_SMART, SMART_FEATURE_READ_DATA, data,
                              SMART_DATA_SIZE) ||
               SmartIoctl(device, drive->index, ATA_COMMAND_SMART, SMART_FEATURE_READ_DATA, data)) {
        ParseSMARTAttributes(data, drive);
    }
    CloseHandle(device);
}

int CStorageInterface::ParseSMARTAttributes(const uint8_t* data, CDrive* drive) {
    for (int entry = 0; entry < SMART_ENTRIES_READ; ++entry) {
        const uint8_t* attribute = data + SMART_TABLE_AT + entry * SMART_ENTRY_SIZE;
        const uint8_t* raw = attribute + 5;
        const uint32_t count = static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                               static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24;
        const float temperature = raw[0] > TENTHS_ABOVE ? raw[0] * 0.1f : static_cast<float>(raw[0]);
        switch (attribute[0]) {
            case SMART_ID_POWER_ON_HOURS:
                StoreReading(drive->powerOnHours, SENSOR_CLASS_COUNTER, 0, "Power-On-Hours",
                             static_cast<int>(count), static_cast<float>(count));
                break;
            case SMART_ID_POWER_CYCLES:
                StoreReading(drive->powerCycles, SENSOR_CLASS_COUNTER, 1, "Power Cycle Count",
                             static_cast<int>(count), static_cast<float>(count));
                break;
            case SMART_ID_AIR_FLOW:
                if (raw[0] != 0) {
                    StoreReading(drive->airFlowTemperature, SENSOR_CLASS_TEMPERATURE, 2, "Air Flow", raw[0],
                                 temperature);
                }
                break;
            case SMART_ID_ASSEMBLY:
                if (raw[0] != 0) {
                    StoreReading(drive->assemblyTemperature, SENSOR_CLASS_TEMPERATURE, 0, "Assembly", raw[0],
                                 temperature);
                }
                break;
            default:
                break;
        }
    }
    return 1;
}
