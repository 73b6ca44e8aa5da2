#pragma once

#include <cstdint>

#include "platform/devices/service_manager.h"
#include "platform/win32_types.h"
#include "sdk/core/list.h"

class CACPIMethod;
class CACPITreeNode;

// The manager's own error codes, beside Windows error codes.
enum : int {
    KMD_ERROR_UNKNOWN_PLATFORM = 0x5002,
    KMD_ERROR_NO_MUTEX = 0x5003,
    KMD_ERROR_NO_IMAGE = 0x5007,
};

// Positions in the resource id table.
enum : int {
    KMD_RESOURCE_VXD = 0,
    KMD_RESOURCE_X86_NEW_OS = 1,
    KMD_RESOURCE_X64_NEW_OS = 2,
    KMD_RESOURCE_IA64 = 3,
    KMD_RESOURCE_X86_OLD_OS = 4,
    KMD_RESOURCE_X64_OLD_OS = 5,
    KMD_RESOURCE_COUNT = 6,
};

constexpr int KMD_REQUIRED_VERSION = 328;

// Results of the SMBus transactions the driver runs itself, beside 1 for done.
enum : int {
    SMBUS_DRIVER_CLOSED = 0,
    SMBUS_DRIVER_USE_PORTS = 2,
    SMBUS_DRIVER_BUSY = 4,
};

// The user-mode manager of the kernel driver: it installs the driver as a service, opens
// its device only while the driver lock is held, and sends every port, memory, PCI, MSR,
// ACPI and clock request over it. Outside a locked section every request wrapper fails
// without sending anything. The owner calls Unload before deleting it.
class CKMDriver {
public:
    CKMDriver() = default;
    CKMDriver(const CKMDriver&) = delete;
    CKMDriver& operator=(const CKMDriver&) = delete;
    virtual ~CKMDriver() = default;

    // Installs if need be and opens the driver once under the lock; on failure unloads.
    int Load(const char* folder, int* error, int extract);
    // Waits for the driver mutex, then opens the device; on failure the mutex is given back.
    int Lock(int* error, unsigned timeout);
    void Unlock();
    void Unload(int stop, int remove, int unused);
    int GetDriverVersion(int* version);

    int ReadMSR(uint32_t msr, uint32_t* high, uint32_t* low);
    int WriteMSR(uint32_t msr, uint32_t high, uint32_t low);
    int CallOCMailbox(uint32_t command, uint32_t data, uint32_t* high, uint32_t* low);

    int ReadPortByte(uint16_t port, uint8_t* value);
    int ReadPortWord(uint16_t port, uint16_t* value);
    int ReadPortDword(uint16_t port, uint32_t* value);
    int WritePortByte(uint16_t port, uint8_t value);
    int WritePortWord(uint16_t port, uint16_t value);
    int WritePortDword(uint16_t port, uint32_t value);
    int ReadIndexedPort(uint16_t indexPort, uint16_t dataPort, uint8_t registerIndex, uint8_t* value);
    int WriteIndexedPort(uint16_t indexPort, uint16_t dataPort, uint8_t registerIndex, uint8_t value);

    int ReadPhysicalMemory(uint32_t addressHigh, uint32_t addressLow, uint32_t size, void* buffer);
    int ReadPhysicalByte(uint32_t addressHigh, uint32_t addressLow, uint32_t offset, uint8_t* value);
    int ReadPhysicalDword(uint32_t addressHigh, uint32_t addressLow, uint32_t offset, uint32_t* value);
    int ReadPhysicalQword(uint32_t addressHigh, uint32_t addressLow, uint32_t offset, uint32_t* valueHigh,
                          uint32_t* valueLow);
    int ReadPhysicalValue(uint32_t addressLow, uint32_t addressHigh, uint32_t size, uint32_t value[2]);
    int ReadBARMemory(uint32_t configAddress, uint32_t barRegister, uint32_t mask, uint32_t offset,
                      uint32_t* valueHigh, uint32_t* valueLow);
    int ReadBARDword(uint32_t configAddress, uint32_t barRegister, uint32_t mask, uint32_t offset,
                     uint32_t* value);
    int ReadRCBARegister(uint32_t configAddress, uint32_t offset, uint32_t* value);
    int WriteRCBARegister(uint32_t configAddress, uint32_t offset, uint32_t value);

    int ReadSMNRegister(uint32_t configAddress, uint32_t zero, uint32_t smnAddress, uint32_t* value);

    // The caller owns the nodes returned.
    CACPITreeNode* GetACPIRootNode(uint32_t root[2]);
    CACPITreeNode* GetACPINode(CACPITreeNode* node, int relation);
    // Action 1 acquires, 0 releases; an event block of -1 is not known.
    int ControlACPIGlobalLock(int action, uint32_t facsAddressHigh, uint32_t facsAddressLow,
                              uint32_t pm1aEventBlock, uint32_t vendorId, uint32_t timeout);
    int EvaluateACPIMethod(const uint32_t root[2], CACPITreeNode* node, CTList<CACPIMethod>* results);

    // Clocks in MHz, -1.0 on failure.
    float MeasureMSRClock(uint32_t msr);
    float MeasureMSRClockACPI(double timerHz, uint32_t pmTimerPort, uint32_t msr);
    float MeasureClock(double timerHz, uint32_t pmTimerPort, uint32_t msr);
    float MeasureEffectiveClock(float clockMhz);
    float MeasureAPICClock(double timerHz, uint32_t pmTimerPort, uint32_t apicBase);
    float MeasureX2APICClock(double timerHz, uint32_t pmTimerPort);

    // SMBUS_DRIVER_CLOSED: device closed (or, for the ICH read, a failed transaction); 1 or
    // another nonzero driver result: done; SMBUS_DRIVER_USE_PORTS: not done, use the port
    // route; SMBUS_DRIVER_BUSY (ICH read): controller busy.
    int ReadSMBusByteICH(uint16_t base, uint8_t address, uint8_t registerIndex, uint8_t* value);
    int WriteSMBusByteICH(uint16_t base, uint8_t address, uint8_t registerIndex, uint8_t value);
    int ReadSMBusByteNVidia(uint16_t base, uint8_t address, uint8_t registerIndex, uint8_t* value);
    int ReadSMBusByteSNBE(uint32_t configAddress, uint32_t channelOffset, uint32_t slaveType,
                          uint32_t slaveSelect, uint8_t registerIndex, uint8_t* value);
    int ReadSMBusByteSKLX(uint32_t configAddress, uint32_t offset1, uint32_t offset2, uint32_t offset3,
                          uint32_t slaveType, uint32_t slaveSelect, uint8_t registerIndex, uint8_t* value);

    int CallSMI(uint32_t registers[4]);

    int ReadPCIConfig(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t size,
                      void* buffer);
    int WritePCIConfig(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t size,
                       const void* buffer);
    int ReadPCIExpressConfig(uint32_t ecamAddress, uint32_t idDword, uint32_t* value);
    int WritePCIExpressConfig(uint32_t ecamAddress, uint32_t idDword, uint32_t value);
    int ReadPCIConfigAddress(uint32_t address, uint32_t* value);
    int WritePCIConfigAddress(uint32_t address, uint32_t value);
    int ReadPCIConfigPorts(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex,
                           uint32_t* value);
    int WritePCIConfigPorts(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex,
                            uint32_t value);
    int ReadPCIConfigMech2(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex,
                           uint32_t* value);

    int ReadIA64CPUID(uint64_t* buffer, int* lastIndex);
    int CallPAL(uint64_t* buffer);

    HANDLE deviceHandle = INVALID_HANDLE_VALUE;
    SC_HANDLE serviceManager = nullptr;
    int extractImage = 0;
    char computerName[512] = {};
    char baseFolder[512] = {};
    char driverFolder[512] = {};
    char resourceModuleName[512] = {};
    char driverFileName[256] = {};
    char serviceName[64] = {};
    int platformId = -1;
    int majorVersion = -1;
    int minorVersion = -1;
    int isWow64 = 0;
    int isIA64 = 0;
    int isAlpha = 0;
    int nativeArchitecture = -1;
    HANDLE driverMutex = nullptr;
    int driverVersion = -1;
    int isNewOS = 1;
    int resourceIds[KMD_RESOURCE_COUNT] = {-1, -1, -1, -1, -1, -1};

private:
    // 1 when the device answered the request; nothing is sent while the device is closed.
    int Request(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
    template <class Input, class Reply>
    int Request(uint32_t code, const Input& in, Reply* reply) {
        return Request(code, &in, sizeof(in), reply, sizeof(*reply));
    }
    int ReadPortValue(uint32_t code, uint16_t port, uint32_t* value);
    int ReadSMBusWithResult(uint32_t code, const void* in, uint32_t inSize, uint8_t* value);

    void DetectPlatform();
    void CreateNamedMutex();
    int OpenDevice(int* error);
    int OpenDeviceFile(int* error);
    void CloseDevice();
    int InstallService(int* error);
    int ImageResourceId() const;
    int CreateDriverService(int* error);
    int StartDriverService(int* error);
    int StopDriverService();
    int DeleteDriverService();
    int RemoveService(int stop, int remove);
};
