#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win32_types.h"

// Device files and their I/O control requests. Only the device namespace ("\\.\name") is
// served: the devices that drivers built into the program register by name.

// The record of one overlapped transfer; the event is signalled when it ends.
struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

namespace platform {

// What a device file reaches. A request is a value in, value out call, except that a
// request may carry the address of a buffer of the caller's, which the device then reads or
// writes directly.
class Device {
public:
    virtual ~Device() = default;

    // 0 or a Windows error code; returned receives the reply bytes written.
    virtual int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
                      uint32_t* returned) = 0;
};

// Names compare as Windows compares them, without regard to case. A device file keeps its
// device after the name is gone.
void RegisterDevice(const char* name, std::shared_ptr<Device> device);
void UnregisterDevice(const char* name);

// Devices whose names follow a pattern (numbered drives, volumes) are made as they are
// opened: the resolver answers the device for a name, or null for a name it does not serve.
using DeviceResolver = std::shared_ptr<Device> (*)(std::string_view name);
void RegisterDeviceResolver(DeviceResolver resolver);

// The device a device file reaches; null for any other handle.
Device* DeviceOf(HANDLE file);

}  // namespace platform

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for a device nobody registered; access,
// sharing and flags are not checked.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);

// Synchronous requests only: an overlapped record fails with ERROR_INVALID_PARAMETER.
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, OVERLAPPED* overlapped);

// The devices answer I/O control requests only: reading or writing a device file fails with
// ERROR_INVALID_FUNCTION, and so no transfer is ever pending on one.
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* overlapped);
BOOL CancelIo(HANDLE file);
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
