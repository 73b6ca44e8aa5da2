#pragma once

#include "platform/kernel/kernel_object.h"
#include "platform/win32_types.h"

// Windows mutexes. A named one is shared by every process of the same user that opens the
// name: a recursive, robust, process-shared pthread mutex in a file of the user's named-object
// folder (named_object_folder.h), the name with each '\' turned into '_' ("Global\vexo148" is
// "Global_vexo148"). The objects stay when the program ends, as other copies of the program may
// hold them.

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// Last error 0 for a new mutex, ERROR_ALREADY_EXISTS when the name was opened (initialOwner is
// then ignored). An object whose making never ended is replaced by a new one. An object of
// another user, another mode than 0600 or another layout is refused: null with
// ERROR_ACCESS_DENIED, as is a folder that others can write; ERROR_PATH_NOT_FOUND when there is
// no folder, ERROR_INVALID_NAME for a name with '/'. The security descriptor is not read: the
// object is always private to the user. A null or empty name makes a mutex private to the
// process.
HANDLE CreateMutexA(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, const char* name);

// Opens an existing named mutex; null with ERROR_FILE_NOT_FOUND when there is none (or only an
// unfinished one).
HANDLE OpenMutexA(DWORD access, BOOL inherit, const char* name);

// WaitForSingleObject on a mutex gives WAIT_OBJECT_0, WAIT_ABANDONED (the owner ended holding
// it; the caller owns it now), WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
// Time-outs run on the real clock.

// FALSE with ERROR_NOT_OWNER, and no effect, when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE handle);
