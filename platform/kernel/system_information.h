#pragma once

#include "platform/win32_types.h"

// The one class of native system information the program reads: the times of the processors
// of the calling thread's group, in group order, in 100 ns units, from the machine's own
// accounting. Time stolen by a hypervisor counts nowhere, as Windows cannot see it.

using NTSTATUS = LONG;

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);

enum SYSTEM_INFORMATION_CLASS : int {
    SystemProcessorPerformanceInformation = 8,
};

// Kernel time includes idle time.
struct SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION {
    LARGE_INTEGER IdleTime;
    LARGE_INTEGER KernelTime;
    LARGE_INTEGER UserTime;
    LARGE_INTEGER DpcTime;
    LARGE_INTEGER InterruptTime;
    ULONG InterruptCount;
};

static_assert(sizeof(SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION) == 48, "the record size callers allocate");

// As many records as the length holds, up to one per processor of the group; a processor the
// machine cannot account gives a record of zeros. STATUS_INFO_LENGTH_MISMATCH when not even
// one fits.
NTSTATUS NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS informationClass, void* information, ULONG length,
                                  ULONG* returnLength);
