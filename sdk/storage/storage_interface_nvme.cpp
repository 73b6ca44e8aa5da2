// The NVMe routes of the drive scan, and each drive's volumes and capacity.

#include <cstring>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/kernel/kernel_object.h"
#include "platform/storage/storage_io.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/storage/drive.h"
#include "sdk/storage/storage_interface.h"

namespace {

constexpr uint32_t QUERY_BUFFER_SIZE = 4144;
constexpr uint32_t QUERY_PROTOCOL_AT = 8;
constexpr uint32_t QUERY_DATA_OFFSET = 40;
constexpr uint32_t QUERY_DATA_AT = 48;
constexpr uint32_t NVME_HEALTH_LOG = 2;
constexpr uint32_t ALL_NAMESPACES = 0xFFFFFFFF;

constexpr uint32_t SCSI_BUFFER_SIZE = 580;
constexpr uint32_t SCSI_SENSE_AT = 44;
constexpr uint32_t SCSI_DATA_AT = 68;
constexpr uint32_t SCSI_DATA_LENGTH = 512;
constexpr uint32_t SCSI_TIMEOUT_S = 2;
constexpr uint8_t SCSI_SENSE_LENGTH = 24;
constexpr uint8_t IDENTIFY_REQUEST = 1;
constexpr uint8_t HEALTH_REQUEST = 2;

constexpr uint32_t MINIPORT_BUFFER_SIZE = 8344;
constexpr uint32_t MINIPORT_DATA_AT = sizeof(SRB_IO_CONTROL) + sizeof(NVME_PASS_THROUGH_IOCTL);
constexpr uint32_t MINIPORT_DATA_LENGTH = 8192;
constexpr uint32_t MINIPORT_STATUS_SHIFT = 17;
constexpr uint8_t NVME_GET_LOG_PAGE = 2;
constexpr uint8_t NVME_IDENTIFY = 6;
constexpr uint32_t NVME_CNS_CONTROLLER = 1;
constexpr uint32_t HEALTH_LOG_DWORDS = 0x007F0002;
constexpr uint32_t DRIVE_MINIPORT_TIMEOUT_S = 40;
constexpr uint32_t PORT_IDENTIFY_TIMEOUT_S = 40;
constexpr uint32_t PORT_HEALTH_TIMEOUT_S = 30;

constexpr int NVME_MODEL_AT = 24;
constexpr int NVME_MODEL_LENGTH = 40;
constexpr int NVME_SERIAL_AT = 4;
constexpr int NVME_SERIAL_LENGTH = 20;
constexpr int NVME_FIRMWARE_AT = 64;
constexpr int NVME_FIRMWARE_LENGTH = 8;
constexpr int HEALTH_TEMPERATURE_AT = 1;
constexpr int HEALTH_POWER_CYCLES_AT = 112;
constexpr int HEALTH_POWER_ON_HOURS_AT = 128;
constexpr int KELVIN_OFFSET = 273;

// As many volumes as Windows has letters from c: to y:.
constexpr int MAX_VOLUMES = 23;

uint32_t LowDword(const uint8_t* data) {
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

int ProtocolQuery(HANDLE device, DWORD dataType, DWORD requestValue, DWORD subValue, uint8_t* out,
                  uint32_t length) {
    std::vector<uint8_t> buffer(QUERY_BUFFER_SIZE);
    const STORAGE_PROPERTY_QUERY query{StorageAdapterProtocolSpecificProperty, PropertyStandardQuery, {}};
    std::memcpy(buffer.data(), &query, QUERY_PROTOCOL_AT);
    STORAGE_PROTOCOL_SPECIFIC_DATA protocol{};
    protocol.ProtocolType = ProtocolTypeNvme;
    protocol.DataType = dataType;
    protocol.ProtocolDataRequestValue = requestValue;
    protocol.ProtocolDataRequestSubValue = subValue;
    protocol.ProtocolDataOffset = QUERY_DATA_OFFSET;
    protocol.ProtocolDataLength = NVME_IDENTIFY_SIZE;
    std::memcpy(buffer.data() + QUERY_PROTOCOL_AT, &protocol, sizeof protocol);
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, buffer.data(), QUERY_BUFFER_SIZE, buffer.data(),
                        QUERY_BUFFER_SIZE, &returned, nullptr) == FALSE) {
        return 0;
    }
    std::memcpy(out, buffer.data() + QUERY_DATA_AT, length);
    return 1;
}

int ScsiCall(HANDLE device, uint8_t* buffer, const uint8_t (&cdb)[10], uint8_t dataIn) {
    SCSI_PASS_THROUGH request{};
    request.Length = sizeof request;
    request.CdbLength = 16;
    request.SenseInfoLength = SCSI_SENSE_LENGTH;
    request.DataIn = dataIn;
    request.DataTransferLength = SCSI_DATA_LENGTH;
    request.TimeOutValue = SCSI_TIMEOUT_S;
    request.DataBufferOffset = SCSI_DATA_AT;
    request.SenseInfoOffset = SCSI_SENSE_AT;
    std::memcpy(request.Cdb, cdb, sizeof cdb);
    std::memcpy(buffer, &request, sizeof request);
    DWORD returned = 0;
    return DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH, buffer, SCSI_BUFFER_SIZE, buffer,
                           SCSI_BUFFER_SIZE, &returned, nullptr) != FALSE;
}

// The request goes out in the data of a first command, its reply comes in on a second.
int ScsiRequest(HANDLE device, uint8_t request, uint8_t code, uint8_t* out) {
    std::vector<uint8_t> buffer(SCSI_BUFFER_SIZE);
    buffer[SCSI_DATA_AT] = request;
    if (request == HEALTH_REQUEST) {
        std::memset(buffer.data() + SCSI_DATA_AT + 4, 0xFF, 4);
    }
    const uint8_t send[10] = {0xB5, 0xFE, 0x00, code, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
    const uint8_t receive[10] = {0xA2, 0xFE, 0x00, code, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    if (!ScsiCall(device, buffer.data(), send, SCSI_IOCTL_DATA_OUT)) {
        return 0;
    }
    std::memset(buffer.data() + SCSI_DATA_AT, 0, SCSI_DATA_LENGTH);
    if (!ScsiCall(device, buffer.data(), receive, SCSI_IOCTL_DATA_IN) ||
        CStorageInterface::AllZero(buffer.data() + SCSI_DATA_AT, SCSI_DATA_LENGTH)) {
        return 0;
    }
    std::memcpy(out, buffer.data() + SCSI_DATA_AT, SCSI_DATA_LENGTH);
    return 1;
}

int MiniportRequest(HANDLE device, uint32_t timeout, uint8_t opcode, uint32_t namespaceId, uint32_t cdw10,
                    uint8_t* out, uint32_t length) {
    std::vector<uint8_t> buffer(MINIPORT_BUFFER_SIZE);
    SRB_IO_CONTROL header{};
    header.HeaderLength = sizeof header;
    std::memcpy(header.Signature, "NvmeMini", sizeof header.Signature);
    header.Timeout = timeout;
    header.ControlCode = NVME_MINIPORT_PASS_THROUGH;
    header.Length = sizeof(NVME_PASS_THROUGH_IOCTL);
    NVME_PASS_THROUGH_IOCTL block{};
    block.NVMeCmd[0] = opcode;
    block.NVMeCmd[1] = namespaceId;
    block.NVMeCmd[10] = cdw10;
    block.Direction = NVME_FROM_DEV_TO_HOST;
    block.QueueId = 0;
    block.DataBufferLen = MINIPORT_DATA_LENGTH;
    block.MetaDataLen = 0;
    block.ReturnBufferLen = MINIPORT_BUFFER_SIZE;
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, &block, sizeof block);
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_SCSI_MINIPORT, buffer.data(), MINIPORT_BUFFER_SIZE, buffer.data(),
                        MINIPORT_BUFFER_SIZE, &returned, nullptr) == FALSE) {
        return 0;
    }
    std::memcpy(&block, buffer.data() + sizeof header, sizeof block);
    const uint8_t* data = buffer.data() + MINIPORT_DATA_AT;
    if ((block.CplEntry[3] >> MINIPORT_STATUS_SHIFT & 0xFF) != 0 ||
        CStorageInterface::AllZero(data, NVME_HEALTH_SIZE)) {
        return 0;
    }
    std::memcpy(out, data, length);
    return 1;
}

int PortRequest(HANDLE drive, uint32_t timeout, uint8_t opcode, uint32_t namespaceId, uint32_t cdw10,
                uint8_t* out, uint32_t length) {
    SCSI_ADDRESS address{};
    DWORD returned = 0;
    if (DeviceIoControl(drive, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof address, &returned,
                        nullptr) == FALSE) {
        return 0;
    }
    char name[32];
    FormatToBuffer(name, sizeof name, "\\\\.\\SCSI%d:", address.PortNumber);
    HANDLE port = CStorageInterface::OpenDevice(name);
    if (port == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const int result = MiniportRequest(port, timeout, opcode, namespaceId, cdw10, out, length);
    CloseHandle(port);
    return result;
}

}  // namespace

// The controller's structure is CNS 1: CNS 0 asks for a namespace, and for namespace 0 no
// drive answers.
int CStorageInterface::QueryNVMeIdentify(HANDLE device, uint8_t* out) {
    return ProtocolQuery(device, NVMeDataTypeIdentify, NVME_CNS_CONTROLLER, 0, out, NVME_IDENTIFY_SIZE);
}

int CStorageInterface::ScsiNVMeIdentify(HANDLE device, uint8_t* out) {
    return ScsiRequest(device, IDENTIFY_REQUEST, 0x05, out);
}

int CStorageInterface::PortNVMeIdentify(HANDLE device, uint8_t* out) {
    return PortRequest(device, PORT_IDENTIFY_TIMEOUT_S, NVME_IDENTIFY, 0, NVME_CNS_CONTROLLER, out,
                       NVME_IDENTIFY_SIZE);
}

int CStorageInterface::QueryNVMeHealth(HANDLE device, uint8_t* out) {
    return ProtocolQuery(device, NVMeDataTypeLogPage, NVME_HEALTH_LOG, ALL_NAMESPACES, out, NVME_HEALTH_SIZE);
}

int CStorageInterface::ScsiNVMeHealth(HANDLE device, uint8_t* out) {
    return ScsiRequest(device, HEALTH_REQUEST, 0x06, out);
}

int CStorageInterface::MiniportNVMeHealth(HANDLE device, uint8_t* out) {
    return MiniportRequest(device, DRIVE_MINIPORT_TIMEOUT_S, NVME_GET_LOG_PAGE, ALL_NAMESPACES,
                           HEALTH_LOG_DWORDS, out, NVME_HEALTH_SIZE);
}

int CStorageInterface::PortNVMeHealth(HANDLE device, uint8_t* out) {
    return PortRequest(device, PORT_HEALTH_TIMEOUT_S, NVME_GET_LOG_PAGE, ALL_NAMESPACES, HEALTH_LOG_DWORDS,
                       out, NVME_HEALTH_SIZE);
}

void CStorageInterface::ReadNVMeHealth(CDrive* drive, HANDLE device) {
    uint8_t log[NVME_HEALTH_SIZE] = {};
    int read = 0;
    switch (drive->identifyMethod) {
        case DRIVE_IDENTIFY_NVME_QUERY:
            read = QueryNVMeHealth(device, log);
            break;
        case DRIVE_IDENTIFY_NVME_SCSI:
            read = ScsiNVMeHealth(device, log) || MiniportNVMeHealth(device, log);
            break;
        case DRIVE_IDENTIFY_NVME_PORT:
            read = PortNVMeHealth(device, log);
            break;
        default:
            break;
    }
    if (read) {
        ParseNVMeHealth(log, drive);
    }
}

int CStorageInterface::ParseNVMeIdentify(CDrive* drive, const uint8_t* identify) {
    CopyText(drive->name, identify + NVME_MODEL_AT, NVME_MODEL_LENGTH, false);
    TrimTrailingSpaces(drive->name);
    CopyText(drive->serial, identify + NVME_SERIAL_AT, NVME_SERIAL_LENGTH, false);
    TrimTrailingSpaces(drive->serial);
    CopyText(drive->revision, identify + NVME_FIRMWARE_AT, NVME_FIRMWARE_LENGTH, false);
    return 1;
}

int CStorageInterface::ParseNVMeHealth(const uint8_t* log, CDrive* drive) {
    const int kelvin = log[HEALTH_TEMPERATURE_AT] | log[HEALTH_TEMPERATURE_AT + 1] << 8;
    const int celsius = kelvin - KELVIN_OFFSET;
    if (celsius > 0) {
        StoreReading(drive->assemblyTemperature, SENSOR_CLASS_TEMPERATURE, 0, "Assembly", celsius,
                     static_cast<float>(celsius));
    }
    // Only the low 32 bits of the 128-bit counters are kept.
    const uint32_t hours = LowDword(log + HEALTH_POWER_ON_HOURS_AT);
    if (!AllZero(log + HEALTH_POWER_ON_HOURS_AT, 8)) {
        StoreReading(drive->powerOnHours, SENSOR_CLASS_COUNTER, 0, "Power-On-Hours", static_cast<int>(hours),
                     static_cast<float>(hours));
    }
    const uint32_t cycles = LowDword(log + HEALTH_POWER_CYCLES_AT);
    if (!AllZero(log + HEALTH_POWER_CYCLES_AT, 8)) {
        StoreReading(drive->powerCycles, SENSOR_CLASS_COUNTER, 1, "Power Cycle Count",
                     static_cast<int>(cycles), static_cast<float>(cycles));
    }
    return 1;
}

void CStorageInterface::ReadVolumes(CDrive* drive) {
    HANDLE device = INVALID_HANDLE_VALUE;
    if (!MayTouch(drive) || !OpenDrive(drive, &device)) {
        return;
    }
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                        &returned, nullptr) != FALSE) {
        drive->deviceNumber = static_cast<int>(number.DeviceNumber);
        const DWORD size = GetLogicalDriveStringsA(0, nullptr);
        std::vector<char> roots(size + 1);
        if (size > 0 && GetLogicalDriveStringsA(size, roots.data()) < size) {
            int count = 0;
            for (const char* root = roots.data(); *root != '\0' && count < MAX_VOLUMES;
                 root += std::strlen(root) + 1, ++count) {
                ReadVolume(drive, root);
            }
        }
    }
    DISK_GEOMETRY geometry{};
    if (DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                        &returned, nullptr) != FALSE) {
        const uint64_t bytes = static_cast<uint64_t>(geometry.Cylinders.QuadPart) *
                               geometry.TracksPerCylinder * geometry.SectorsPerTrack *
                               geometry.BytesPerSector;
        drive->capacity = static_cast<uint32_t>(bytes / 1024 / 1024);
        if (geometry.MediaType == RemovableMedia) {
            drive->removable = 1;
        } else if (geometry.MediaType == FixedMedia) {
            drive->removable = 0;
        }
    }
    CloseHandle(device);
}

// A volume lives on this drive when it answers the drive's device number as a disk and is
// mounted. A size of 0 gives no share of it, so no sensor.
void CStorageInterface::ReadVolume(CDrive* drive, const char* root) {
    char name[VOLUME_ROOT_SIZE + 8];
    FormatToBuffer(name, sizeof name, "\\\\.\\%s", root);
    HANDLE volumeDevice = OpenDevice(name);
    if (volumeDevice == INVALID_HANDLE_VALUE) {
        return;
    }
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    const bool ours = DeviceIoControl(volumeDevice, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                      sizeof number, &returned, nullptr) != FALSE &&
                      static_cast<int>(number.DeviceNumber) == drive->deviceNumber &&
                      number.DeviceType == FILE_DEVICE_DISK &&
                      DeviceIoControl(volumeDevice, FSCTL_IS_VOLUME_MOUNTED, nullptr, 0, nullptr, 0,
                                      &returned, nullptr) != FALSE;
    if (ours) {
        auto* volume = new CVolume;
        FormatToBuffer(volume->root, sizeof volume->root, "%s", root);
        DWORD sectorsPerCluster = 0;
        DWORD bytesPerSector = 0;
        DWORD freeClusters = 0;
        DWORD totalClusters = 0;
        if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters) !=
            FALSE) {
            volume->totalSize = static_cast<double>(sectorsPerCluster) * totalClusters * bytesPerSector;
            volume->freeSize = static_cast<double>(sectorsPerCluster) * freeClusters * bytesPerSector;
            if (volume->totalSize > 0) {
                auto* sensor = new CUtilizationSensor(drive->GetSpaceSensorCount());
                FormatToBuffer(sensor->name, sizeof sensor->name, "Space (%s)", root);
                ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
                drive->AddSensor(sensor);
                sensor->SetValue(static_cast<float>(100.0 - volume->freeSize * 100.0 / volume->totalSize), 1);
                volume->spaceSensor = sensor;
            }
        }
        drive->AddVolume(volume);
    }
    CloseHandle(volumeDevice);
}
