#include "platform/devices/device_io.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/text/ascii_case.h"

namespace platform {
namespace {

constexpr std::string_view DEVICE_NAMESPACE = "\\\\.\\";

class DeviceFile final : public KernelObject {
public:
    explicit DeviceFile(std::shared_ptr<Device> device) : m_device(std::move(device)) {}

    Device& Target() const { return *m_device; }

private:
    std::shared_ptr<Device> m_device;
};

std::mutex g_devicesLock;

std::map<std::string, std::shared_ptr<Device>>& Devices() {
    static std::map<std::string, std::shared_ptr<Device>> devices;
    return devices;
}

std::vector<DeviceResolver>& Resolvers() {
    static std::vector<DeviceResolver> resolvers;
    return resolvers;
}

std::shared_ptr<Device> FindDevice(std::string_view name) {
    std::vector<DeviceResolver> resolvers;
    {
        std::lock_guard guard(g_devicesLock);
        const auto device = Devices().find(UpperAscii(name));
        if (device != Devices().end()) {
            return device->second;
        }
        resolvers = Resolvers();
    }
    for (DeviceResolver resolver : resolvers) {
        if (std::shared_ptr<Device> device = resolver(name)) {
            return device;
        }
    }
    return nullptr;
}

}  // namespace

void RegisterDevice(const char* name, std::shared_ptr<Device> device) {
    std::lock_guard guard(g_devicesLock);
    Devices()[UpperAscii(name)] = std::move(device);
}

void UnregisterDevice(const char* name) {
    std::lock_guard guard(g_devicesLock);
    Devices().erase(UpperAscii(name));
}

void RegisterDeviceResolver(DeviceResolver resolver) {
    std::lock_guard guard(g_devicesLock);
    if (std::find(Resolvers().begin(), Resolvers().end(), resolver) == Resolvers().end()) {
        Resolvers().push_back(resolver);
    }
}

Device* DeviceOf(HANDLE file) {
    DeviceFile* deviceFile = ObjectOf<DeviceFile>(file);
    return deviceFile != nullptr ? &deviceFile->Target() : nullptr;
}

}  // namespace platform

HANDLE CreateFileA(const char* path, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) {
    const std::string_view name = path != nullptr ? path : "";
    std::shared_ptr<platform::Device> device;
    if (name.starts_with(platform::DEVICE_NAMESPACE)) {
        device = platform::FindDevice(name.substr(platform::DEVICE_NAMESPACE.size()));
    }
    if (device == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = new (std::nothrow) platform::DeviceFile(std::move(device));
    SetLastError(file != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return file != nullptr ? file : INVALID_HANDLE_VALUE;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, OVERLAPPED* overlapped) {
    platform::DeviceFile* file = platform::ObjectOf<platform::DeviceFile>(device);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped != nullptr || returned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t written = 0;
    const int error = file->Target().Ioctl(code, in, inSize, out, outSize, &written);
    *returned = written;
    if (error != 0) {
        SetLastError(static_cast<DWORD>(error));
        return FALSE;
    }
    return TRUE;
}

namespace {

BOOL RefuseTransfer(HANDLE file) {
    SetLastError(platform::ObjectOf<platform::DeviceFile>(file) != nullptr ? ERROR_INVALID_FUNCTION
                                                                           : ERROR_INVALID_HANDLE);
    return FALSE;
}

}  // namespace

BOOL ReadFile(HANDLE file, void*, DWORD, DWORD*, OVERLAPPED*) {
    return RefuseTransfer(file);
}

BOOL WriteFile(HANDLE file, const void*, DWORD, DWORD*, OVERLAPPED*) {
    return RefuseTransfer(file);
}

BOOL CancelIo(HANDLE file) {
    if (platform::ObjectOf<platform::DeviceFile>(file) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED*, DWORD* transferred, BOOL) {
    *transferred = 0;
    return RefuseTransfer(file);
}
