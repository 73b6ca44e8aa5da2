/*
 * Keeps an in-process table of kernel-driver services and answers the Win32 service calls from it.
 * Upper-cased service names are the keys of two maps: the service records, and the driver images
 * that starting and stopping act on. A caller opens the manager, creates or opens a service
 * through that handle, then starts, queries, stops or deletes it. A service handle holds just the
 * key, so the calls that act on a service look its record up again under g_lock. Failures return
 * null or FALSE and leave the reason in the last error.
 */
#include "platform/devices/service_manager.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/kernel/computer_name.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace platform {
namespace {

constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

struct stService {
    bool running = false;
    // Set when a running service is deleted. The record then stays, and keeps its name taken,
    // until a stop erases it.
    bool markedForDeletion = false;
};

class ServiceManagerObject final : public KernelObject {};

class ServiceObject final : public KernelObject {
public:
    explicit ServiceObject(std::string key) : key(std::move(key)) {}

    // The key and not a pointer to the record: the record can be erased while handles to it are
    // still open, and a lookup by key then fails cleanly instead of reaching freed memory.
    const std::string key;
};

// Guards both maps. It is also held while an image's Start or Stop runs, and it is not recursive,
// so an image must not call back into the service functions that take it.
std::mutex g_lock;

// A function-local static is built on first use, so the map is ready even when a static
// initializer elsewhere gets here first.
std::map<std::string, stService>& Services() {
    static std::map<std::string, stService> services;
    return services;
}

std::map<std::string, KernelDriverImage*>& Images() {
    static std::map<std::string, KernelDriverImage*> images;
    return images;
}

// Only the given name is upper-cased before the comparison. When the computer's own name cannot be
// read, a non-empty name counts as remote.
bool IsLocalMachine(const char* name) {
    if (name == nullptr || *name == '\0') {
        return true;
    }
    char local[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof(local);
    return GetComputerNameA(local, &size) && UpperAscii(name) == local;
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

BOOL Failed(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The last error is written on success too, so a caller that checks it after a good call does not
// see a stale value.
HANDLE NewServiceHandle(std::string key) {
    HANDLE service = new (std::nothrow) ServiceObject(std::move(key));
    SetLastError(service != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return service;
}

// The service behind the handle and its key, or null with the last error set; g_lock is held.
stService* ServiceOf(SC_HANDLE handle, std::string* key) {
    ServiceObject* object = ObjectOf<ServiceObject>(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    *key = object->key;
    // A handle whose key has no record belongs to a service that was deleted or unregistered after
    // the handle was made.
    const auto service = Services().find(object->key);
    if (service == Services().end()) {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return nullptr;
    }
    return &service->second;
}

// Does nothing for a key without an image. The caller holds g_lock.
void StopImage(const std::string& key) {
    const auto image = Images().find(key);
    if (image != Images().end()) {
        image->second->Stop();
    }
}

}  // namespace

// The map keeps the bare pointer and never frees it. Registering the same name again replaces the
// earlier image.
void RegisterKernelDriverImage(const char* serviceName, KernelDriverImage* image) {
    std::lock_guard guard(g_lock);
    Images()[UpperAscii(serviceName)] = image;
}

void UnregisterKernelDriverImage(const char* serviceName) {
    std::lock_guard guard(g_lock);
    const std::string key = UpperAscii(serviceName);
    const auto service = Services().find(key);
    if (service != Services().end()) {
        // The stop must come before the image is erased below: StopImage finds the driver through
        // Images() and would otherwise leave it running.
        if (service->second.running) {
            StopImage(key);
        }
        Services().erase(service);
    }
    Images().erase(key);
}

}  // namespace platform

SC_HANDLE OpenSCManagerA(const char* machineName, const char*, DWORD) {
    if (!platform::IsLocalMachine(machineName)) {
        return platform::Fail(platform::RPC_S_SERVER_UNAVAILABLE);
    }
    HANDLE manager = new (std::nothrow) platform::ServiceManagerObject;
    SetLastError(manager != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return manager;
}

// Only the name, the type and the presence of a binary path matter here. Whether a driver image
// exists for the name is not checked until StartServiceA looks for it.
SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* serviceName, const char16_t*, DWORD,
                         DWORD serviceType, DWORD, DWORD, const char16_t* binaryPath, const char16_t*, DWORD*,
                         const char16_t*, const char16_t*, const char16_t*) {
    if (platform::ObjectOf<platform::ServiceManagerObject>(manager) == nullptr) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    if (serviceName == nullptr || *serviceName == u'\0' || binaryPath == nullptr ||
        serviceType != SERVICE_KERNEL_DRIVER) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    const std::string key = platform::UpperAscii(platform::AnsiFromUtf16(serviceName));
    std::lock_guard guard(platform::g_lock);
    const auto existing = platform::Services().find(key);
    // A service waiting for its stop still occupies the name, and the error tells that case apart
    // from a service that simply exists.
    if (existing != platform::Services().end()) {
        return platform::Fail(existing->second.markedForDeletion ? ERROR_SERVICE_MARKED_FOR_DELETE
                                                                 : ERROR_SERVICE_EXISTS);
    }
    platform::Services()[key] = {};
    return platform::NewServiceHandle(key);
}

// A service marked for deletion can still be opened, which leaves a way to stop it and so finish
// the deletion.
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD) {
    if (platform::ObjectOf<platform::ServiceManagerObject>(manager) == nullptr) {
        return platform::Fail(ERROR_INVALID_HANDLE);
    }
    if (serviceName == nullptr) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    const std::string key = platform::UpperAscii(serviceName);
    std::lock_guard guard(platform::g_lock);
    if (platform::Services().count(key) == 0) {
        return platform::Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    return platform::NewServiceHandle(key);
}

BOOL StartServiceA(SC_HANDLE service, DWORD, const char**) {
    std::lock_guard guard(platform::g_lock);
    std::string key;
    platform::stService* record = platform::ServiceOf(service, &key);
    if (record == nullptr) {
        return FALSE;
    }
    // Tested before the running flag: a service is marked only while it runs, so the other order
    // would report it as already running.
    if (record->markedForDeletion) {
        return platform::Failed(ERROR_SERVICE_MARKED_FOR_DELETE);
    }
    if (record->running) {
        return platform::Failed(ERROR_SERVICE_ALREADY_RUNNING);
    }
    const auto image = platform::Images().find(key);
    if (image == platform::Images().end()) {
        return platform::Failed(ERROR_FILE_NOT_FOUND);
    }
    const DWORD error = image->second->Start();
    if (error != ERROR_SUCCESS) {
        return platform::Failed(error);
    }
    // Set only after the image has started, so a failed start leaves the service stopped and it
    // can be tried again.
    record->running = true;
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    if (status == nullptr || (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE)) {
        return platform::Failed(ERROR_INVALID_PARAMETER);
    }
    std::lock_guard guard(platform::g_lock);
    std::string key;
    platform::stService* record = platform::ServiceOf(service, &key);
    if (record == nullptr) {
        return FALSE;
    }
    *status = {SERVICE_KERNEL_DRIVER, record->running ? SERVICE_RUNNING : SERVICE_STOPPED, 0, 0, 0, 0, 0};
    // The status is already filled in, so the caller learns that the service is stopped although
    // the call fails, for an interrogation as well as for a stop.
    if (!record->running) {
        return platform::Failed(ERROR_SERVICE_NOT_ACTIVE);
    }
    if (control == SERVICE_CONTROL_STOP) {
        platform::StopImage(key);
        record->running = false;
        status->dwCurrentState = SERVICE_STOPPED;
        // Completes a deletion that DeleteService put off. Erasing frees the record, so nothing
        // may use it after this.
        if (record->markedForDeletion) {
            platform::Services().erase(key);
        }
    }
    return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
    std::lock_guard guard(platform::g_lock);
    std::string key;
    platform::stService* record = platform::ServiceOf(service, &key);
    if (record == nullptr) {
        return FALSE;
    }
    if (record->markedForDeletion) {
        return platform::Failed(ERROR_SERVICE_MARKED_FOR_DELETE);
    }
    // A running service keeps its record because ControlService needs it to reach the image for
    // the stop. A stopped one goes at once, and its open handles fail from then on.
    if (record->running) {
        record->markedForDeletion = true;
    } else {
        platform::Services().erase(key);
    }
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (platform::ObjectOf<platform::ServiceObject>(handle) == nullptr &&
        platform::ObjectOf<platform::ServiceManagerObject>(handle) == nullptr) {
        return platform::Failed(ERROR_INVALID_HANDLE);
    }
    // The handle is the object's address, so it must not be used after this. The service's record
    // and running state are not touched.
    delete static_cast<platform::KernelObject*>(handle);
    return TRUE;
}
