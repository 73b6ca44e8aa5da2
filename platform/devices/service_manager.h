#pragma once

#include "platform/win32_types.h"

// The service control manager, for kernel-driver services only. A service runs one of the
// drivers built into the program, chosen by the service's name: the binary path must be
// given, but nothing is loaded from it. The services live as long as the process.

using SC_HANDLE = HANDLE;

constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
constexpr DWORD SERVICE_DEMAND_START = 0x3;
constexpr DWORD SERVICE_ERROR_NORMAL = 0x1;
constexpr DWORD SERVICE_CONTROL_STOP = 0x1;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 0x4;
constexpr DWORD SERVICE_STOPPED = 0x1;
constexpr DWORD SERVICE_STOP_PENDING = 0x3;
constexpr DWORD SERVICE_RUNNING = 0x4;

constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

namespace platform {

// A driver built into the program. Starting it makes its devices appear.
class KernelDriverImage {
public:
    virtual ~KernelDriverImage() = default;

    // 0 or the error that keeps the driver from starting.
    virtual DWORD Start() = 0;
    virtual void Stop() = 0;
};

// The image outlives its registration. Unregistering stops a running service of that name
// and forgets it.
void RegisterKernelDriverImage(const char* serviceName, KernelDriverImage* image);
void UnregisterKernelDriverImage(const char* serviceName);

}  // namespace platform

// The local machine only: null, an empty name or this computer's name.
SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, DWORD access);
// A service of another type than SERVICE_KERNEL_DRIVER fails with ERROR_INVALID_PARAMETER.
SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* serviceName, const char16_t* displayName,
                         DWORD access, DWORD serviceType, DWORD startType, DWORD errorControl,
                         const char16_t* binaryPath, const char16_t* loadOrderGroup, DWORD* tagId,
                         const char16_t* dependencies, const char16_t* account, const char16_t* password);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD access);
// ERROR_FILE_NOT_FOUND when no driver of the service's name is built in.
BOOL StartServiceA(SC_HANDLE service, DWORD argumentCount, const char** arguments);
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
// A running service goes when it stops.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);
