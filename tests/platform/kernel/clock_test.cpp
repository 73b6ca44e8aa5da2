#include "platform/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t MILLISECOND = 1000000;

class VirtualClockTest : public testing::Test {
protected:
    void UseVirtualClock(uint64_t startNanoseconds) {
        m_clock = std::make_unique<platform::VirtualClock>(startNanoseconds);
        platform::UseClock(m_clock.get());
    }
    void TearDown() override { platform::UseClock(nullptr); }

    // Until that many threads wait in a long sleep, so that the next tick ends their sleeps.
    void WaitForLongSleepers(size_t count) const {
        while (m_clock->LongSleepers() != count) {
            std::this_thread::yield();
        }
    }

    std::unique_ptr<platform::VirtualClock> m_clock;
};

TEST_F(VirtualClockTest, SleepAdvancesExactly) {
    UseVirtualClock(7 * MILLISECOND);
    LARGE_INTEGER frequency;
    LARGE_INTEGER before;
    LARGE_INTEGER after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const DWORD start = timeGetTime();
    Sleep(250);
    m_clock->Advance(MILLISECOND / 2);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(timeGetTime(), 257u) << "a half millisecond does not make another tick";
    EXPECT_EQ(frequency.QuadPart, 10000000);
    EXPECT_EQ(before.QuadPart, 70000);
    EXPECT_EQ(after.QuadPart - before.QuadPart, frequency.QuadPart * 2505 / 10000);
    EXPECT_EQ(m_clock->NowNanoseconds(), 257 * MILLISECOND + MILLISECOND / 2);
}

TEST_F(VirtualClockTest, TimeGetTimeWrapsAt32Bits) {
    UseVirtualClock((uint64_t{1} << 32) * MILLISECOND - 5 * MILLISECOND);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFBu);
    Sleep(4);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    Sleep(1);
    EXPECT_EQ(timeGetTime(), 0u);
    Sleep(10);
    EXPECT_EQ(timeGetTime(), 10u);
}

TEST_F(VirtualClockTest, SleepsOfManyThreadsAllCount) {
    UseVirtualClock(0);
    constexpr int THREADS = 8;
    constexpr int SLEEPS = 1000;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        threads.emplace_back([] {
            for (int sleep = 0; sleep < SLEEPS; ++sleep) {
                Sleep(1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(timeGetTime(), static_cast<DWORD>(THREADS * SLEEPS));
}

// A program's loop as the workers have it: a pass reads the time, measures for a while with
// short sleeps under a lock the loops share, as the SDK's, then sleeps for its period.
class PacedLoop {
public:
    PacedLoop(uint64_t periodMs, int passes, std::mutex& shared)
        : m_thread([this, periodMs, passes, &shared] {
              for (int pass = 0; pass < passes; ++pass) {
                  Measure(shared);
                  Sleep(static_cast<DWORD>(periodMs));
              }
          }) {}
    ~PacedLoop() { m_thread.join(); }
    PacedLoop(const PacedLoop&) = delete;
    PacedLoop& operator=(const PacedLoop&) = delete;

    // Written by the loop, read by the pacing thread only after a tick has settled.
    std::vector<uint64_t> starts;
    std::vector<uint64_t> measured;
    std::atomic<int> done{0};

private:
    void Measure(std::mutex& shared) {
        std::lock_guard<std::mutex> hold(shared);
        starts.push_back(platform::CurrentClock().NowNanoseconds());
        for (int poll = 0; poll < 3; ++poll) {
            Sleep(1);
        }
        measured.push_back(platform::CurrentClock().NowNanoseconds() - starts.back());
        ++done;
    }

    std::thread m_thread;
};

// Loops of one and two ticks run once per period, each pass at the tick's time, however the
// threads are scheduled; their short sleeps pass at once on their own time and move neither
// the clock nor the other loop, which waits for the lock held across them. A tick returns once
// the loops sleep again.
TEST_F(VirtualClockTest, PacedLoopsRunOncePerPeriodAtTheTicksTime) {
    UseVirtualClock(0);
    m_clock->StartPacing(500 * MILLISECOND);
    {
        std::mutex shared;
        PacedLoop everyTick(500, 7, shared);
        PacedLoop everyOtherTick(1000, 4, shared);
        WaitForLongSleepers(2);
        for (int tick = 1; tick <= 6; ++tick) {
            Sleep(100);
            ASSERT_TRUE(m_clock->Tick(500 * MILLISECOND));
            EXPECT_EQ(m_clock->LongSleepers(), 2u);
            EXPECT_EQ(everyTick.done.load(), tick + 1);
            EXPECT_EQ(everyOtherTick.done.load(), tick / 2 + 1);
            EXPECT_EQ(timeGetTime(), static_cast<DWORD>(tick * 500)) << "the pacing thread's sleep passed";
        }
        ASSERT_EQ(everyTick.starts.size(), 7u);
        for (size_t pass = 0; pass < everyTick.starts.size(); ++pass) {
            EXPECT_EQ(everyTick.starts[pass], pass * 500 * MILLISECOND);
            EXPECT_EQ(everyTick.measured[pass], 3 * MILLISECOND);
        }
        EXPECT_EQ(everyOtherTick.starts,
                  (std::vector<uint64_t>{0, 1000 * MILLISECOND, 2000 * MILLISECOND, 3000 * MILLISECOND}));
        m_clock->StopPacing();
    }
    EXPECT_FALSE(m_clock->IsPaced());
    EXPECT_FALSE(m_clock->Tick(500 * MILLISECOND));
    EXPECT_EQ(m_clock->NowNanoseconds(), 3003 * MILLISECOND) << "where the last passes' measurements ran to";
}

// A tick waits while a thread it woke runs, also when it then ends instead of sleeping again, and
// not for one that waits for something else; stopping ends the sleeps that still wait, and the
// time goes on from the furthest a thread ran ahead.
TEST_F(VirtualClockTest, PacingSettlesOnThreadsThatEndOrWaitAndStopsWithoutWaiting) {
    UseVirtualClock(0);
    m_clock->StartPacing(500 * MILLISECOND);
    std::atomic<int> step{0};
    std::thread ending([&] {
        Sleep(500);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        step = 1;
    });
    std::mutex held;
    std::unique_lock<std::mutex> hold(held);
    std::thread locked([&] {
        Sleep(500);
        std::lock_guard<std::mutex> wait(held);
        step.fetch_add(100);
    });
    std::thread waiting([&] {
        Sleep(5000);
        Sleep(200);
        step.fetch_add(10);
    });
    WaitForLongSleepers(3);
    EXPECT_TRUE(m_clock->Tick(500 * MILLISECOND));
    EXPECT_EQ(step.load(), 1) << "the tick returned once the woken thread had ended";
    hold.unlock();
    locked.join();
    ending.join();
    m_clock->StopPacing();
    waiting.join();
    EXPECT_EQ(step.load(), 111);
    EXPECT_EQ(m_clock->NowNanoseconds(), 700 * MILLISECOND)
        << "the waiting sleep ended without moving the time, the next moved it as before the pacing";
}

TEST(HostClockTest, IsTheDefaultAndSleepsInRealTime) {
    platform::HostClock host;
    EXPECT_NE(dynamic_cast<platform::HostClock*>(&platform::CurrentClock()), nullptr);
    const uint64_t before = host.NowNanoseconds();
    Sleep(2);
    EXPECT_GE(host.NowNanoseconds() - before, 2 * MILLISECOND);
}

TEST(ClockTest, RefusesNullRecords) {
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

}  // namespace
