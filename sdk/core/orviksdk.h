#pragma once

#include <cstdint>

#include "platform/win32_types.h"
#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class CACPIInterface;
class CCommand;
class CCPUInterface;
class CDevice;
class CDisplayInterface;
class CDMIInterface;
class CHardwareMonitorInterface;
class CIOSpace;
class CKMDriver;
class CMainboard;
class CMemoryModule;
class CMutex;
class CPCIInterface;
class CRegisterSpace;
class CSensor;
class CSMBusInterface;
class CStorageInterface;
class CTimer;
class CWMIInterface;

// When a creator makes its new interface visible through the kind pointer.
enum : int {
    // Only once initialisation succeeded.
    KIND_POINTER_AFTER_SUCCESS = 0,
    // Already while it initialises, so that code it calls finds it; cleared on failure.
    KIND_POINTER_DURING_INIT = 1,
};

// The SDK's root: owns every object the scans create, refers to the driver and carries the
// SDK lock. One instance per process, made on first use.
class ORVIKSDK {
public:
    static ORVIKSDK* GetInstance();
    // Deletes the instance so that the next GetInstance makes a fresh one.
    static void DeleteInstance();

    ORVIKSDK();
    ORVIKSDK(const ORVIKSDK&) = delete;
    ORVIKSDK& operator=(const ORVIKSDK&) = delete;
    virtual ~ORVIKSDK();

    void SetDriver(CKMDriver* driver) { m_driver = driver; }
    // Null when no driver is loaded; every hardware path then skips its access.
    CKMDriver* GetDriver() const { return m_driver; }
    // Only the first board counts.
    void SetMainboard(CMainboard* board);
    void AddDevice(CDevice* device);
    CTList<CDevice>* GetDeviceList() const { return devices; }
    // Unlinks without deleting, from the device list, every composite's children and every
    // command; 1 when exactly one entry of the device list went.
    int RemoveDevice(CDevice* device);
    CPCIInterface* GetPCIInterface() const { return pciInterface; }
    CSMBusInterface* GetSMBusInterface() const { return smbusInterface; }
    static int IsWindowsNT4();

    // The board hash: each byte, as a signed char, added and the sum shifted left by 0, 1, 2,
    // 3, 4, 5, 0, ... bits, in 32-bit arithmetic.
    static int HashString(const char* text);
    // The bytes' sum, each as a signed char.
    static int SumString(const char* text);
    // The mainboard named after the SMBIOS baseboard's maker and product, with the board key
    // and sum of its product text; null, and nothing written, without a baseboard product.
    CMainboard* IdentifyMainboard(int* boardKey, int* boardSum);

    // error receives the wait's result, or the last error when the wait failed. An abandoned
    // mutex is given back at once and this attempt fails.
    int Lock(int* error, DWORD timeout);
    int Unlock();

    int CreateDMIInterface();
    int CreateWMIInterface();
    int CreatePCIInterface();
    int CreateACPIInterface(int boardKey, int boardSum, int optionMask);
    int CreateCPUInterface(int flags);
    int CreateSMBusInterface(int boardKey, int boardSum);
    int CreateStorageInterface(int boardKey, int boardSum, int flags);
    int CreateDisplayInterface(int optionMask);
    int CreateHardwareMonitorInterface(int boardKey, int boardSum, int flags);

    // The creators' common step: runs the initialisation, publishes the interface by the
    // rule and lists it, or deletes it and leaves the kind pointer null.
    template <typename T, typename Initialise>
    int AdoptInterface(T* created, T*& kindPointer, int rule, Initialise initialise) {
        if (rule == KIND_POINTER_DURING_INIT) {
            kindPointer = created;
        }
        int result = initialise(created);
        if (result == 0) {
            kindPointer = nullptr;
            delete created;
            return 0;
        }
        kindPointer = created;
        interfaces->AddTail(created);
        return result;
    }

    CInterface* FindInterface(int type) const;
    // type is IOSPACE_PORT, IOSPACE_MEMORY or -1 for any.
    CIOSpace* FindIOSpace(uint32_t baseHigh, uint32_t baseLow, int type) const;
    // classId -1 matches any class.
    CRegisterSpace* FindRegisterSpace(uint32_t baseHigh, uint32_t baseLow, int classId) const;
    // Counts the spaces of the class; a given list is emptied first and then receives them.
    int GetRegisterSpacesOfClass(int classId, CTList<CRegisterSpace>* out) const;
    CTimer* GetACPITimer() const;
    CTimer* GetSystemTimer() const;
    CTimer* GetPerformanceTimer() const;
    CMemoryModule* FindMemoryModule(int slotIndex, int memoryType) const;

    HANDLE FindAccessMutex(int id) const;
    // Null for an id without a name or when the mutex cannot be had; nothing is then recorded.
    HANDLE CreateAccessMutex(int id);
    // The mutex made before for the id, else a new one.
    HANDLE FindOrCreateAccessMutex(int id);
    // Opens the mutex when it exists; the last error then is ERROR_ALREADY_EXISTS.
    static HANDLE CreateNamedMutex(int initialOwner, const char* name);
    static HANDLE CreateSecuredMutex(int initialOwner, const char* fullName);

    // Shutdown under the driver lock: the interfaces close, the last made first, then the
    // commands restore what they changed.
    void Close();

    CTList<CMutex>* accessMutexes;
    CTList<CCommand>* commands;
    CTList<CIOSpace>* ioSpaces;
    CTList<CRegisterSpace>* registerSpaces;
    CTList<CInterface>* interfaces;
    CTList<CDevice>* devices;
    CTList<CTimer>* timers;
    CTList<CSensor>* sensors;
    CPCIInterface* pciInterface = nullptr;
    CACPIInterface* acpiInterface = nullptr;
    CCPUInterface* cpuInterface = nullptr;
    CSMBusInterface* smbusInterface = nullptr;
    CDMIInterface* dmiInterface = nullptr;
    CWMIInterface* wmiInterface = nullptr;
    CStorageInterface* storageInterface = nullptr;
    CHardwareMonitorInterface* hardwareMonitorInterface = nullptr;
    CDisplayInterface* displayInterface = nullptr;
    CMainboard* mainboard = nullptr;

private:
    CTimer* FindTimer(int kind) const;

    HANDLE m_sdkMutex;
    CKMDriver* m_driver = nullptr;
};
