#pragma once

#include <cstddef>

#include "platform/kernel/processor_topology.h"
#include "platform/win32_types.h"

// Windows threads on POSIX threads. A thread is pinned, named and given its priority through
// its handle; WaitForSingleObject waits for it to end and CloseHandle lets it go on alone, as on
// Windows, except that a thread closed before it ever ran ends without running. Affinity goes
// through the selected machine (a simulated one pins a thread to one of its processors), so a
// thread other than the caller can be pinned only while it is suspended.

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The stack size and the security attributes are not used.
HANDLE CreateThread(const SECURITY_ATTRIBUTES* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);
// The previous suspend count; (DWORD)-1 for a handle that names no thread.
DWORD ResumeThread(HANDLE thread);
// The pseudo-handle of the calling thread, which needs no CloseHandle.
HANDLE GetCurrentThread();

// The scheduler's niceness stands for the priority: time-critical is the highest it has
// (-20), idle the lowest. FALSE where the process may not raise it.
BOOL SetThreadPriority(HANDLE thread, int priority);
// A new thread has the process's affinity in group 0.
BOOL GetThreadGroupAffinity(HANDLE thread, GROUP_AFFINITY* affinity);
// FALSE with ERROR_INVALID_PARAMETER for a mask the group lacks, or for a running thread
// other than the caller; with ERROR_ACCESS_DENIED when the machine refuses a processor.
BOOL SetThreadGroupAffinity(HANDLE thread, const GROUP_AFFINITY* affinity, GROUP_AFFINITY* previous);
// In group 0; the previous mask, 0 on failure.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
// The process mask is the affinity of threads created later; the system mask is group 0.
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
// The kernel keeps 15 characters of a thread's name; characters outside ASCII become '?'. The
// main thread keeps its kernel name, which is the process's.
HRESULT SetThreadDescription(HANDLE thread, const char16_t* description);
