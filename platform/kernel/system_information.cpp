/*
 * Answers the processor-times query by finding the calling thread's group, reading each of its
 * processors from the selected machine and copying one fixed-size record per processor into the
 * caller's buffer. RecordOf regroups the machine's counters into the Windows categories.
 */
#include "platform/kernel/system_information.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/hw/hardware.h"
#include "platform/kernel/processor.h"
#include "platform/kernel/processor_topology.h"
#include "platform/kernel/threads.h"

namespace {

LARGE_INTEGER Time(uint64_t hundredNanoseconds) {
    LARGE_INTEGER time{};
    time.QuadPart = static_cast<int64_t>(hundredNanoseconds);
    return time;
}

SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION RecordOf(unsigned processor) {
    SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION record{};
    platform::hw::Hardware* machine = platform::ProcessorMachine();
    platform::hw::stProcessorTimes times;
    if (machine == nullptr || !machine->ReadProcessorTimes(processor, &times)) {
        return record;
    }
    // Waiting for I/O counts as idle, and kernel time contains idle, interrupt and deferred time.
    // With idle 70, ioWait 5, system 10, irq 2 and softIrq 3, IdleTime is 75 and KernelTime 90, so
    // busy kernel time is the difference, 15.
    const uint64_t idle = times.idle + times.ioWait;
    record.IdleTime = Time(idle);
    record.KernelTime = Time(times.system + times.irq + times.softIrq + idle);
    record.UserTime = Time(times.user + times.nice);
    record.DpcTime = Time(times.softIrq);
    record.InterruptTime = Time(times.irq);
    return record;
}

}  // namespace

NTSTATUS NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS informationClass, void* information, ULONG length,
                                  ULONG* returnLength) {
    if (informationClass != SystemProcessorPerformanceInformation) {
        return STATUS_INVALID_INFO_CLASS;
    }
    constexpr ULONG RECORD_SIZE = sizeof(SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION);
    if (information == nullptr || length < RECORD_SIZE) {
        return STATUS_INFO_LENGTH_MISMATCH;
    }
    GROUP_AFFINITY affinity{};
    GetThreadGroupAffinity(GetCurrentThread(), &affinity);
    const std::vector<std::vector<unsigned>> groups = platform::ProcessorGroups();
    const std::vector<unsigned> none;
    // A group number beyond the current list yields no records, and the call still succeeds with a
    // returned length of 0.
    const std::vector<unsigned>& group = affinity.Group < groups.size() ? groups[affinity.Group] : none;
    // Only whole records are written: 100 bytes hold two of 48, even when the group has more
    // processors.
    const size_t count = std::min<size_t>(group.size(), length / RECORD_SIZE);
    auto* bytes = static_cast<BYTE*>(information);
    for (size_t index = 0; index < count; ++index) {
        const SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION record = RecordOf(group[index]);
        std::memcpy(bytes + index * RECORD_SIZE, &record, RECORD_SIZE);
    }
    if (returnLength != nullptr) {
        *returnLength = static_cast<ULONG>(count * RECORD_SIZE);
    }
    return STATUS_SUCCESS;
}
