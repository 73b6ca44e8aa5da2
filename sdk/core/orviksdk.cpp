#include "sdk/core/orviksdk.h"

#include <cstdint>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/windows_version.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/bus/command.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/bus/smbus_interface.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/device.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/display/display_interface.h"
#include "sdk/firmware/acpi_interface.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/firmware/wmi_interface.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/memory/module_info.h"
#include "sdk/storage/storage_interface.h"

namespace {

ORVIKSDK* g_instance = nullptr;

constexpr const char* SDK_MUTEX_NAME = "_ORVIKSDK";
constexpr int FULL_NAME_SIZE = 512;
// Enough to wait on and release a mutex that exists already.
constexpr DWORD MUTEX_OPEN_ACCESS = SYNCHRONIZE | READ_CONTROL | MUTEX_MODIFY_STATE;

int ReadVersion(OSVERSIONINFOEXA* version) {
    *version = {};
    version->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (GetVersionExA(version)) {
        return 1;
    }
    version->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    return GetVersionExA(version) ? 1 : 0;
}

template <typename T, typename Match>
T* FindFirst(const CTList<T>* list, Match match) {
    CTListIterator<T> iterator(list);
    for (T* element = iterator.GetFirst(); element != nullptr; element = iterator.GetNext()) {
        if (match(element)) {
            return element;
        }
    }
    return nullptr;
}

template <typename T>
void RemoveEvery(CTList<T>* list, T* element) {
    if (list == nullptr) {
        return;
    }
    for (int count = list->GetCount(); count != 0; count = list->GetCount()) {
        list->Remove(element);
        if (list->GetCount() == count) {
            return;
        }
    }
}

}  // namespace

ORVIKSDK* ORVIKSDK::GetInstance() {
    if (g_instance == nullptr) {
        g_instance = new ORVIKSDK;
    }
    return g_instance;
}

void ORVIKSDK::DeleteInstance() {
    delete g_instance;
    g_instance = nullptr;
}

ORVIKSDK::ORVIKSDK()
    : accessMutexes(new CTList<CMutex>),
      commands(new CTList<CCommand>),
      ioSpaces(new CTList<CIOSpace>),
      registerSpaces(new CTList<CRegisterSpace>),
      interfaces(new CTList<CInterface>),
      devices(new CTList<CDevice>),
      timers(new CTList<CTimer>),
      sensors(new CTList<CSensor>),
      m_sdkMutex(CreateNamedMutex(0, SDK_MUTEX_NAME)) {}

// Every owner goes before what it uses: interfaces (whose monitors still hold spaces, devices
// and sensors, and whose Close already ran) first, the spaces after the devices, register
// spaces and timers that refer to them, sensors last.
ORVIKSDK::~ORVIKSDK() {
    interfaces->DeleteAll();
    delete interfaces;
    commands->DeleteAll();
    delete commands;
    devices->DeleteAll();
    delete devices;
    registerSpaces->DeleteAll();
    delete registerSpaces;
    timers->DeleteAll();
    delete timers;
    ioSpaces->DeleteAll();
    delete ioSpaces;
    sensors->DeleteAll();
    delete sensors;
    CTListIterator<CMutex> iterator(accessMutexes);
    for (CMutex* mutex = iterator.GetFirst(); mutex != nullptr; mutex = iterator.GetNext()) {
        ReleaseMutex(mutex->handle);
        CloseHandle(mutex->handle);
    }
    accessMutexes->DeleteAll();
    delete accessMutexes;
    if (m_sdkMutex != nullptr) {
        ReleaseMutex(m_sdkMutex);
        CloseHandle(m_sdkMutex);
    }
}

void ORVIKSDK::SetMainboard(CMainboard* board) {
    if (mainboard != nullptr) {
        return;
    }
    mainboard = board;
    AddDevice(board);
}

void ORVIKSDK::AddDevice(CDevice* device) {
    devices->AddTail(device);
}

// The device goes from every list of the root and from every composite's child list, and
// no command keeps it, so that whoever deletes it next leaves nothing pointing to it.
int ORVIKSDK::RemoveDevice(CDevice* device) {
    const int before = devices->GetCount();
    RemoveEvery(devices, device);
    const int removed = before - devices->GetCount();
    CTListIterator<CDevice> deviceIterator(devices);
    for (CDevice* each = deviceIterator.GetFirst(); each != nullptr; each = deviceIterator.GetNext()) {
        if ((each->GetType() & DEVICE_TYPE_COMPOSITE) != 0) {
            RemoveEvery(static_cast<CCompositeDevice*>(each)->children, device);
        }
    }
    CTListIterator<CCommand> commandIterator(commands);
    for (CCommand* command = commandIterator.GetFirst(); command != nullptr;
         command = commandIterator.GetNext()) {
        if (static_cast<CDevice*>(command->device) == device) {
            command->device = nullptr;
        }
    }
    return removed == 1 ? 1 : 0;
}

int ORVIKSDK::IsWindowsNT4() {
    OSVERSIONINFOEXA version;
    return ReadVersion(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                   version.dwMajorVersion <= 4
               ? 1
               : 0;
}

int ORVIKSDK::Lock(int* error, DWORD timeout) {
    DWORD result = WaitForSingleObject(m_sdkMutex, timeout);
    DWORD code = result == WAIT_FAILED ? GetLastError() : result;
    if (error != nullptr) {
        *error = static_cast<int>(code);
    }
    if (result == WAIT_ABANDONED) {
        ReleaseMutex(m_sdkMutex);
    }
    return result == WAIT_OBJECT_0 ? 1 : 0;
}

int ORVIKSDK::Unlock() {
    return ReleaseMutex(m_sdkMutex) ? 1 : 0;
}

int ORVIKSDK::CreateDMIInterface() {
    return AdoptInterface(new CDMIInterface, dmiInterface, KIND_POINTER_DURING_INIT,
                          [](CDMIInterface* dmi) { return dmi->Scan(); });
}

int ORVIKSDK::CreateWMIInterface() {
    return AdoptInterface(new CWMIInterface, wmiInterface, KIND_POINTER_DURING_INIT,
                          [](CWMIInterface* wmi) { return wmi->Scan(); });
}

int ORVIKSDK::CreatePCIInterface() {
    return AdoptInterface(new CPCIInterface, pciInterface, KIND_POINTER_AFTER_SUCCESS,
                          [](CPCIInterface* created) { return created->Init(); });
}

int ORVIKSDK::CreateCPUInterface(int flags) {
    return AdoptInterface(new CCPUInterface(flags), cpuInterface, KIND_POINTER_AFTER_SUCCESS,
                          [](CCPUInterface* created) { return created->Init(); });
}

int ORVIKSDK::CreateStorageInterface(int boardKey, int boardSum, int flags) {
    return AdoptInterface(new CStorageInterface(boardKey, boardSum, flags), storageInterface,
                          KIND_POINTER_AFTER_SUCCESS,
                          [](CStorageInterface* created) { return created->Init(); });
}

int ORVIKSDK::CreateHardwareMonitorInterface(int boardKey, int boardSum, int flags) {
    return AdoptInterface(new CHardwareMonitorInterface(boardKey, boardSum, flags), hardwareMonitorInterface,
                          KIND_POINTER_AFTER_SUCCESS,
                          [](CHardwareMonitorInterface* created) { return created->Init(); });
}

int ORVIKSDK::CreateACPIInterface(int boardKey, int boardSum, int optionMask) {
    return AdoptInterface(new CACPIInterface(boardKey, boardSum, optionMask), acpiInterface,
                          KIND_POINTER_AFTER_SUCCESS,
                          [](CACPIInterface* created) { return created->Init(); });
}

// Boards on which the SMBus is left alone.
int ORVIKSDK::CreateSMBusInterface(int boardKey, int) {
    constexpr uint32_t BOARDS_WITHOUT_SMBUS[] = {0xB88438E0, 0xD78ADB60, 0xD78E8234, 0x000353C0, 0x00A6D404};
    for (uint32_t key : BOARDS_WITHOUT_SMBUS) {
        if (static_cast<uint32_t>(boardKey) == key) {
            return 0;
        }
    }
    return AdoptInterface(new CSMBusInterface, smbusInterface, KIND_POINTER_AFTER_SUCCESS,
                          [](CSMBusInterface* created) { return created->Init(); });
}

int ORVIKSDK::CreateDisplayInterface(int optionMask) {
    return AdoptInterface(new CDisplayInterface(optionMask), displayInterface, KIND_POINTER_DURING_INIT,
                          [](CDisplayInterface* created) { return created->Init(); });
}

CInterface* ORVIKSDK::FindInterface(int type) const {
    return FindFirst(interfaces, [&](CInterface* candidate) { return candidate->type == type; });
}

CIOSpace* ORVIKSDK::FindIOSpace(uint32_t baseHigh, uint32_t baseLow, int type) const {
    return FindFirst(ioSpaces, [&](CIOSpace* space) {
        return space->GetBaseHigh() == baseHigh && space->GetBaseLow() == baseLow &&
               (type == -1 || space->type == type);
    });
}

CRegisterSpace* ORVIKSDK::FindRegisterSpace(uint32_t baseHigh, uint32_t baseLow, int classId) const {
    return FindFirst(registerSpaces, [&](CRegisterSpace* space) {
        return space->GetBaseHigh() == baseHigh && space->GetBaseLow() == baseLow &&
               (classId == -1 || space->classId == classId);
    });
}

int ORVIKSDK::GetRegisterSpacesOfClass(int classId, CTList<CRegisterSpace>* out) const {
    if (out != nullptr) {
        out->RemoveAll();
    }
    int count = 0;
    CTListIterator<CRegisterSpace> iterator(registerSpaces);
    for (CRegisterSpace* space = iterator.GetFirst(); space != nullptr; space = iterator.GetNext()) {
        if (space->classId != classId) {
            continue;
        }
        ++count;
        if (out != nullptr) {
            out->AddTail(space);
        }
    }
    return count;
}

CTimer* ORVIKSDK::FindTimer(int kind) const {
    return FindFirst(timers, [&](CTimer* timer) { return timer->kind == kind; });
}

CTimer* ORVIKSDK::GetACPITimer() const {
    return FindTimer(TIMER_KIND_ACPI);
}

CTimer* ORVIKSDK::GetSystemTimer() const {
    return FindTimer(TIMER_KIND_SYSTEM);
}

CTimer* ORVIKSDK::GetPerformanceTimer() const {
    return FindTimer(TIMER_KIND_PERFORMANCE);
}

CMemoryModule* ORVIKSDK::FindMemoryModule(int slotIndex, int memoryType) const {
    CDevice* found = FindFirst(devices, [&](CDevice* device) {
        if ((device->GetType() & DEVICE_TYPE_MEMORY_MODULE) == 0) {
            return false;
        }
        const CModuleInfo* info = static_cast<CMemoryModule*>(device)->moduleInfo;
        return info != nullptr && info->index == slotIndex && info->memoryTypeCode == memoryType;
    });
    return static_cast<CMemoryModule*>(found);
}

HANDLE ORVIKSDK::FindAccessMutex(int id) const {
    CMutex* found = FindFirst(accessMutexes, [&](CMutex* mutex) { return mutex->id == id; });
    return found != nullptr ? found->handle : nullptr;
}

HANDLE ORVIKSDK::CreateAccessMutex(int id) {
    const char* name = GetAccessMutexName(id);
    if (name == nullptr) {
        return nullptr;
    }
    HANDLE handle = CreateNamedMutex(0, name);
    if (handle != nullptr) {
        accessMutexes->AddTail(new CMutex(id, handle));
    }
    return handle;
}

HANDLE ORVIKSDK::FindOrCreateAccessMutex(int id) {
    HANDLE handle = FindAccessMutex(id);
    return handle != nullptr ? handle : CreateAccessMutex(id);
}

HANDLE ORVIKSDK::CreateNamedMutex(int initialOwner, const char* name) {
    OSVERSIONINFOEXA version;
    if (!ReadVersion(&version)) {
        return nullptr;
    }
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        return CreateMutexA(nullptr, initialOwner, name);
    }
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        return nullptr;
    }
    char fullName[FULL_NAME_SIZE];
    bool global = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
    FormatToBuffer(fullName, FULL_NAME_SIZE, global ? "Global\\%s" : "%s", name);
    return CreateSecuredMutex(initialOwner, fullName);
}

// The mutex gets the stand-in's default owner-only access rather than a descriptor that
// lets every account hold it: any process could otherwise block the SDK and its hardware
// access for good.
HANDLE ORVIKSDK::CreateSecuredMutex(int initialOwner, const char* fullName) {
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    HANDLE handle = CreateMutexA(&attributes, initialOwner, fullName);
    DWORD createError = GetLastError();
    if (handle == nullptr) {
        handle = OpenMutexA(MUTEX_OPEN_ACCESS, FALSE, fullName);
    }
    SetLastError(createError);
    return handle;
}

// An interface may still need what an earlier one opened: the hardware monitors give fan
// control back through an SMBus controller that the SMBus interface hides again when it
// closes, and through configuration access that the commands take back.
void ORVIKSDK::Close() {
    std::vector<CInterface*> opened;
    CTListIterator<CInterface> interfaceIterator(interfaces);
    for (CInterface* each = interfaceIterator.GetFirst(); each != nullptr;
         each = interfaceIterator.GetNext()) {
        opened.push_back(each);
    }
    for (auto each = opened.rbegin(); each != opened.rend(); ++each) {
        (*each)->Close();
    }
    CTListIterator<CCommand> commandIterator(commands);
    for (CCommand* command = commandIterator.GetFirst(); command != nullptr;
         command = commandIterator.GetNext()) {
        command->Restore();
    }
}
