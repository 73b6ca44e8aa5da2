/*
 * Checks the processor times that NtQuerySystemInformation reports for a simulated machine. Times
 * are set on its processors, the machine is selected, and Query turns the returned byte count into
 * a list of records. One test checks how the Linux counters are added up into the Windows fields,
 * the other which processors are answered for and how the buffer length limits them.
 */
#include "platform/kernel/system_information.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/machine.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/threads.h"
#include "platform/platform.h"

namespace {

namespace sim = platform::hw::sim;
using Record = SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION;

std::vector<Record> Query(ULONG records, NTSTATUS* status = nullptr) {
    std::vector<Record> buffer(records);
    ULONG returned = 0;
    const NTSTATUS result = NtQuerySystemInformation(SystemProcessorPerformanceInformation, buffer.data(),
                                                     records * sizeof(Record), &returned);
    if (status != nullptr) {
        *status = result;
    }
    // Trims the list to the records really written; a call that reports zero bytes leaves it
    // empty.
    buffer.resize(returned / sizeof(Record));
    return buffer;
}

TEST(SystemInformationTest, KernelTimeHoldsIdleAndStealCountsNowhere) {
    sim::Machine pc(2);
    pc.ProcessorAt(1).SetTimes({.user = 100,
                                .nice = 20,
                                .system = 30,
                                .idle = 500,
                                .ioWait = 50,
                                .irq = 7,
                                .softIrq = 3,
                                .steal = 900});
    platform::Platform selected(pc);
    const std::vector<Record> records = Query(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].KernelTime.QuadPart, 0);
    // Waiting for I/O counts as idle: 500 + 50. Kernel time includes that idle time, so it is 30 +
    // 7 + 3 + 550 = 590, and user time takes in nice: 100 + 20. The 900 of steal appear in no
    // field.
    EXPECT_EQ(records[1].IdleTime.QuadPart, 550);
    EXPECT_EQ(records[1].KernelTime.QuadPart, 30 + 7 + 3 + 550);
    EXPECT_EQ(records[1].UserTime.QuadPart, 120);
    EXPECT_EQ(records[1].DpcTime.QuadPart, 3);
    EXPECT_EQ(records[1].InterruptTime.QuadPart, 7);
}

TEST(SystemInformationTest, AnswersForTheCallingThreadsGroupAsFarAsTheLengthHolds) {
    sim::Machine pc(70);
    for (unsigned index = 0; index < 70; ++index) {
        // Each processor's user time is its own number, so a record shows which processor it came
        // from.
        pc.ProcessorAt(index).SetNode(index < 40 ? 0 : 1).SetTimes({.user = index});
    }
    platform::Platform selected(pc);
    // There is room for 64, but the calling thread's group has only 40. With room for 3, the
    // answer is cut to the first 3.
    EXPECT_EQ(Query(64).size(), 40u);
    EXPECT_EQ(Query(3).size(), 3u);
    std::vector<Record> none(1);
    // 47 bytes are one short of a single record. The next call has room enough, so there only the
    // class can be at fault.
    EXPECT_EQ(NtQuerySystemInformation(SystemProcessorPerformanceInformation, none.data(), 47, nullptr),
              STATUS_INFO_LENGTH_MISMATCH);
    EXPECT_EQ(NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(2), none.data(), 48, nullptr),
              STATUS_INVALID_INFO_CLASS);

    struct stAnswer {
        std::vector<Record> records;
        NTSTATUS status;
    } answer;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            auto* result = static_cast<stAnswer*>(parameter);
            result->records = Query(64, &result->status);
            return 0;
        },
        &answer, CREATE_SUSPENDED, nullptr);
    GROUP_AFFINITY group1{};
    group1.Group = 1;
    group1.Mask = 1;
    // The group is set while the thread is still suspended, so its query already runs in group 1.
    ASSERT_TRUE(SetThreadGroupAffinity(thread, &group1, nullptr));
    ResumeThread(thread);
    // The thread writes into answer on this stack, so it must have ended before the results are
    // read.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(answer.status, STATUS_SUCCESS);
    ASSERT_EQ(answer.records.size(), 30u);
    // Group 1 holds processors 40 to 69, so its record 29 belongs to processor 69.
    EXPECT_EQ(answer.records[0].UserTime.QuadPart, 40);
    EXPECT_EQ(answer.records[29].UserTime.QuadPart, 69);
}

}  // namespace
