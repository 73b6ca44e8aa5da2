#pragma once

#include <cstdint>

#include "platform/devices/device_io.h"
#include "platform/win32_types.h"

// The storage device files and their I/O control requests, laid out as on 32-bit Windows:
// "\\.\PhysicalDriveN" for the machine's physical drives, "\\.\SCSIN:" for a SCSI port and
// "\\.\<mount point>" for a mounted volume. Volumes are named by their mount points
// ("/home") where Windows names them by drive letters.

constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;
constexpr DWORD IOCTL_ATA_PASS_THROUGH = 0x0004D02C;
constexpr DWORD IOCTL_SCSI_PASS_THROUGH = 0x0004D004;
constexpr DWORD IOCTL_SCSI_MINIPORT = 0x0004D008;
constexpr DWORD IOCTL_SCSI_GET_ADDRESS = 0x00041018;
constexpr DWORD SMART_RCV_DRIVE_DATA = 0x0007C088;
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x00070000;
constexpr DWORD FSCTL_IS_VOLUME_MOUNTED = 0x00090028;

constexpr DWORD StorageDeviceProperty = 0;
constexpr DWORD StorageAdapterProtocolSpecificProperty = 49;
constexpr DWORD PropertyStandardQuery = 0;
constexpr DWORD ProtocolTypeNvme = 3;
constexpr DWORD NVMeDataTypeIdentify = 1;
constexpr DWORD NVMeDataTypeLogPage = 2;

constexpr DWORD FILE_DEVICE_DISK = 7;
constexpr DWORD RemovableMedia = 11;
constexpr DWORD FixedMedia = 12;

constexpr uint16_t ATA_FLAGS_DATA_IN = 0x2;
constexpr uint8_t SCSI_IOCTL_DATA_OUT = 0;
constexpr uint8_t SCSI_IOCTL_DATA_IN = 1;
constexpr DWORD NVME_MINIPORT_PASS_THROUGH = 0xE0002000;
constexpr DWORD NVME_FROM_DEV_TO_HOST = 2;

#pragma pack(push, 4)

struct STORAGE_PROPERTY_QUERY {
    DWORD PropertyId;
    DWORD QueryType;
    uint8_t AdditionalParameters[4];
};

struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    uint8_t DeviceType;
    uint8_t DeviceTypeModifier;
    uint8_t RemovableMedia;
    uint8_t CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    DWORD BusType;
    DWORD RawPropertiesLength;
    uint8_t RawDeviceProperties[4];
};

struct STORAGE_PROTOCOL_SPECIFIC_DATA {
    DWORD ProtocolType;
    DWORD DataType;
    DWORD ProtocolDataRequestValue;
    DWORD ProtocolDataRequestSubValue;
    DWORD ProtocolDataOffset;
    DWORD ProtocolDataLength;
    DWORD FixedProtocolReturnData;
    DWORD ProtocolDataRequestSubValue2;
    DWORD ProtocolDataRequestSubValue3;
    DWORD ProtocolDataRequestSubValue4;
};

// The data buffer offset is a pointer-sized field: four bytes in the 32-bit program.
struct ATA_PASS_THROUGH_EX {
    uint16_t Length;
    uint16_t AtaFlags;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
    uint8_t ReservedAsUchar;
    DWORD DataTransferLength;
    DWORD TimeOutValue;
    DWORD ReservedAsUlong;
    DWORD DataBufferOffset;
    uint8_t PreviousTaskFile[8];
    uint8_t CurrentTaskFile[8];
};

struct SCSI_PASS_THROUGH {
    uint16_t Length;
    uint8_t ScsiStatus;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
    uint8_t CdbLength;
    uint8_t SenseInfoLength;
    uint8_t DataIn;
    DWORD DataTransferLength;
    DWORD TimeOutValue;
    DWORD DataBufferOffset;
    DWORD SenseInfoOffset;
    uint8_t Cdb[16];
};

struct SCSI_ADDRESS {
    DWORD Length;
    uint8_t PortNumber;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
};

struct SRB_IO_CONTROL {
    DWORD HeaderLength;
    uint8_t Signature[8];
    DWORD Timeout;
    DWORD ControlCode;
    DWORD ReturnCode;
    DWORD Length;
};

struct NVME_PASS_THROUGH_IOCTL {
    DWORD VendorSpecific[6];
    DWORD NVMeCmd[16];
    DWORD CplEntry[4];
    DWORD Direction;
    DWORD QueueId;
    DWORD DataBufferLen;
    DWORD MetaDataLen;
    DWORD ReturnBufferLen;
};

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;
};

struct DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    DWORD MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
};

#pragma pack(pop)

#pragma pack(push, 1)

struct IDEREGS {
    uint8_t bFeaturesReg;
    uint8_t bSectorCountReg;
    uint8_t bSectorNumberReg;
    uint8_t bCylLowReg;
    uint8_t bCylHighReg;
    uint8_t bDriveHeadReg;
    uint8_t bCommandReg;
    uint8_t bReserved;
};

struct SENDCMDINPARAMS {
    DWORD cBufferSize;
    IDEREGS irDriveRegs;
    uint8_t bDriveNumber;
    uint8_t bReserved[3];
    DWORD dwReserved[4];
    uint8_t bBuffer[1];
};

struct DRIVERSTATUS {
    uint8_t bDriverError;
    uint8_t bIDEError;
    uint8_t bReserved[2];
    DWORD dwReserved[2];
};

struct SENDCMDOUTPARAMS {
    DWORD cBufferSize;
    DRIVERSTATUS DriverStatus;
    uint8_t bBuffer[1];
};

#pragma pack(pop)

static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == 40);
static_assert(sizeof(ATA_PASS_THROUGH_EX) == 40);
static_assert(sizeof(SCSI_PASS_THROUGH) == 44);
static_assert(sizeof(SRB_IO_CONTROL) == 28);
static_assert(sizeof(NVME_PASS_THROUGH_IOCTL) == 124);
static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(sizeof(SENDCMDINPARAMS) == 33);
static_assert(sizeof(SENDCMDOUTPARAMS) == 17);

// TRUE with *on set (TRUE: working, FALSE: spun down) when the drive says which.
BOOL GetDevicePowerState(HANDLE device, BOOL* on);

// The root of every mounted volume, each ended by a null, the list by a second null: the
// length without the last null, or the size needed when it does not fit.
DWORD GetLogicalDriveStringsA(DWORD size, char* buffer);

// The space of the volume whose root is given, in clusters of one block; counts beyond
// 32 bits are cut to 0xFFFFFFFF, as on Windows.
BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters);
