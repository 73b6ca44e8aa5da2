#pragma once

#include "platform/win32_types.h"

namespace platform {

// What every HANDLE of the stand-ins points to; CloseHandle deletes it.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // WaitForSingleObject's answer; an object that cannot be waited on fails.
    virtual DWORD Wait(DWORD milliseconds);
};

// The object behind a handle when it is of type T; null for a null, invalid or foreign handle.
template <class T>
T* ObjectOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return dynamic_cast<T*>(static_cast<KernelObject*>(handle));
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle);
// WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that names no object.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
