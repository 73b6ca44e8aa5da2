/*
 * Checks the Windows thread calls on top of Linux threads and a simulated machine of six
 * processors. Most tests create a suspended thread, change its affinity, name or priority while it
 * waits, and then either resume it and look at what Probe recorded or close it unrun. Thread
 * censuses show that no thread is left behind. The process mask and the calling thread's affinity
 * outlive a single call, so the tests that change them set them back.
 */
#include "platform/kernel/threads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "platform/hw/sim/machine.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/windows_version.h"
#include "platform/platform.h"
#include "tests/thread_census.h"

namespace {

namespace sim = platform::hw::sim;

// Written by the created thread and read by the test, hence the atomics. The -1 stands for a
// thread that never ran.
struct stProbe {
    sim::Machine* pc = nullptr;
    std::atomic<int> runs{0};
    std::atomic<int> processor{-1};
};

DWORD Probe(void* parameter) {
    auto* probe = static_cast<stProbe*>(parameter);
    // The processor is stored before the run is counted, so whoever sees the count also finds the
    // processor.
    probe->processor = static_cast<int>(probe->pc->CurrentProcessor());
    ++probe->runs;
    return 0;
}

class ThreadsTest : public testing::Test {
protected:
    void SetUp() override { probe.pc = &pc; }

    // The order matters: the machine is built before the platform that refers to it and destroyed
    // after it.
    sim::Machine pc{6};
    platform::Platform selected{pc};
    stProbe probe;
};

TEST_F(ThreadsTest, SuspendedThreadRunsOnlyWhenResumedAndIsJoinedByItsHandle) {
    const std::set<std::string> before = ThreadIds();
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, &tid);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    EXPECT_EQ(probe.runs, 0);
    // The answer is the suspend count before the call: 1 for the waiting thread, and 0 further
    // down once it has ended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(probe.runs, 1);
    EXPECT_TRUE(CloseHandle(thread));
    // The thread may take a moment to vanish from the system, so the census waits for the number
    // to settle.
    EXPECT_EQ(ThreadsSinceOnceSettledAt(before, 0), 0);
}

TEST_F(ThreadsTest, ThreadClosedBeforeItRanEndsWithoutRunning) {
    const std::set<std::string> before = ThreadIds();
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // The system thread exists already while suspended, so closing the handle has to end it and
    // not merely forget it.
    EXPECT_EQ(ThreadsSince(before), 1);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(ThreadsSinceOnceSettledAt(before, 0), 0);
    EXPECT_EQ(probe.runs, 0);
}

TEST_F(ThreadsTest, SuspendedThreadIsPinnedToTheProcessorOfItsGroupIndex) {
    // Groups list node by node, so moving processor 1 to node 1 puts it last: 0, 2, 3, 4, 5, 1.
    pc.ProcessorAt(1).SetNode(1);
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, nullptr);
    GROUP_AFFINITY affinity{};
    ASSERT_TRUE(GetThreadGroupAffinity(thread, &affinity));
    EXPECT_EQ(affinity.Group, 0);
    EXPECT_EQ(affinity.Mask, 0x3Fu) << "a new thread may run anywhere in group 0";

    affinity.Mask = KAFFINITY{1} << 5;
    GROUP_AFFINITY previous{};
    ASSERT_TRUE(SetThreadGroupAffinity(thread, &affinity, &previous));
    EXPECT_EQ(previous.Mask, 0x3Fu);
    ASSERT_TRUE(GetThreadGroupAffinity(thread, &affinity));
    EXPECT_EQ(affinity.Mask, KAFFINITY{1} << 5);
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(probe.processor, 1) << "index 5 of the group is processor 1, the last node's";
    CloseHandle(thread);
}

TEST_F(ThreadsTest, RefusedPinningLeavesTheAffinityAndNamesTheCause) {
    // The machine will refuse processor 3. That gives access denied, whereas a bit beyond the six
    // processors is an invalid parameter.
    pc.FailPinning(3);
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, nullptr);
    GROUP_AFFINITY affinity{};
    affinity.Mask = 1 << 3;
    EXPECT_FALSE(SetThreadGroupAffinity(thread, &affinity, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    affinity.Mask = 1 << 6;
    EXPECT_FALSE(SetThreadGroupAffinity(thread, &affinity, nullptr)) << "the group has six";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(GetThreadGroupAffinity(thread, &affinity));
    EXPECT_EQ(affinity.Mask, 0x3Fu);
    // The return value is the previous mask, still all six, so neither refusal changed anything.
    // Zero means failure, as in the last call of this test.
    EXPECT_EQ(SetThreadAffinityMask(thread, 1 << 2), 0x3Fu);
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(probe.processor, 2);
    EXPECT_EQ(SetThreadAffinityMask(thread, 1), 0u) << "a thread that ran can no longer be pinned by another";
    CloseHandle(thread);
}

TEST_F(ThreadsTest, CallingThreadPinsItself) {
    GROUP_AFFINITY affinity{};
    // Bits 4 and 5. All processors share one node here, so position and processor number agree.
    affinity.Mask = 0x30;
    ASSERT_TRUE(SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr));
    EXPECT_EQ(pc.CurrentProcessor(), 4u) << "the lowest of the set";
    ASSERT_TRUE(GetThreadGroupAffinity(GetCurrentThread(), &affinity));
    EXPECT_EQ(affinity.Mask, 0x30u);
    // The thread running the tests goes on to the next one, so its full mask and its processor are
    // restored.
    affinity.Mask = 0x3F;
    ASSERT_TRUE(SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr));
    pc.SetCurrentProcessor(0);
}

TEST_F(ThreadsTest, ProcessMaskIsTheAffinityOfLaterThreads) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(system, 0x3Fu);
    EXPECT_EQ(process, 0x3Fu);
    // Bit 6 lies outside the six processors, so the call fails and the mask stays as it was.
    EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), 0x40));
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), 0x3));
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, nullptr);
    GROUP_AFFINITY affinity{};
    ASSERT_TRUE(GetThreadGroupAffinity(thread, &affinity));
    EXPECT_EQ(affinity.Mask, 0x3u);
    CloseHandle(thread);
    // Without this, threads created by later tests could start with only two processors.
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), system));
}

TEST_F(ThreadsTest, DescriptionIsTheKernelNameCutTo15Characters) {
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, &tid);
    EXPECT_EQ(SetThreadDescription(thread, u"InitThread 511"), S_OK);
    EXPECT_EQ(KernelName(std::to_string(tid)), "InitThread 511");
    // The first 15 characters end at "twent", so the accented letter is cut off here. In the next
    // name it falls within the limit and becomes a single question mark.
    EXPECT_EQ(SetThreadDescription(thread, u"A name of twenty\u00e9"), S_OK);
    EXPECT_EQ(KernelName(std::to_string(tid)), "A name of twent");
    EXPECT_EQ(SetThreadDescription(thread, u"CPU \u00e9"), S_OK);
    EXPECT_EQ(KernelName(std::to_string(tid)), "CPU ?");
    EXPECT_EQ(SetThreadDescription(thread, nullptr), E_INVALIDARG);
    EXPECT_EQ(SetThreadDescription(nullptr, u"x"), E_HANDLE);
    // The main thread's id equals the process id, so renaming it would rename the whole process.
    // The call reports success and changes nothing.
    const std::string process = KernelName(std::to_string(getpid()));
    EXPECT_EQ(SetThreadDescription(GetCurrentThread(), u"Main"), S_OK);
    EXPECT_EQ(KernelName(std::to_string(getpid())), process) << "the main thread names the process";
    CloseHandle(thread);
}

TEST_F(ThreadsTest, TimeCriticalIsTheHighestNiceness) {
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, Probe, &probe, CREATE_SUSPENDED, &tid);
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    // On Linux niceness belongs to a thread, so the thread id works here. A higher niceness means
    // a lower priority.
    EXPECT_EQ(getpriority(PRIO_PROCESS, tid), 10);
    // Going below the current niceness needs a privilege that ordinary users usually lack, so only
    // root checks the value -20.
    if (geteuid() == 0) {
        EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL));
        EXPECT_EQ(getpriority(PRIO_PROCESS, tid), -20);
    }
    CloseHandle(thread);
}

}  // namespace
