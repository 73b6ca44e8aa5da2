/*
 * Answers waits and closes for handles of every kind through the KernelObject base: the virtual
 * Wait picks the type's own behaviour, and a type without one fails here.
 */
#include "platform/kernel/kernel_object.h"

#include "platform/kernel/last_error.h"

namespace platform {

DWORD KernelObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

}  // namespace platform

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    platform::KernelObject* object = platform::ObjectOf<platform::KernelObject>(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The virtual destructor runs the derived type's own cleanup.
    delete static_cast<platform::KernelObject*>(handle);
    return TRUE;
}
