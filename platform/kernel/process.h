#pragma once

#include "platform/win32_types.h"

// CreateProcessW for a program file and the process handle's waits. The program runs under
// its own path alone: the text is never split into arguments or read by a shell, so no part
// of it can become a command. It inherits the environment and the open files.
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    DWORD dwProcessId;
};

// 0 with ERROR_FILE_NOT_FOUND when the program cannot be started (an empty path, no such
// file, not executable). WaitForSingleObject on hProcess ends when the program has ended;
// CloseHandle does not stop it.
BOOL CreateProcessW(const char16_t* program, PROCESS_INFORMATION* information);

// STILL_ACTIVE while it runs; its exit status once ended, 128 + the signal's number when a
// signal ended it.
constexpr DWORD STILL_ACTIVE = 259;
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
