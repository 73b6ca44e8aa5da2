/*
 * Checks the virtual clock together with a scheduler that lets its time pass only when no thread
 * can run. Threads sleep on the clock, the scheduler moves it to the next deadline, and the tests
 * read the time each sleeper wakes at. Other cases cover a thread blocked on a lock, a scheduler
 * that follows real time, and a clock whose scheduler is gone.
 */
#include "platform/kernel/sleep_scheduler.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::SleepScheduler;
using platform::VirtualClock;

constexpr uint64_t MILLISECOND = 1000000;

TEST(SleepSchedulerTest, SleepersWakeInTheOrderOfTheirDeadlinesAtTheirDeadlines) {
    // The clock starts at 5 ms, so sleeps of 30, 10, 20 and 10 end at 35, 15, 25 and 15. The two
    // equal deadlines may wake in either order, as both record 15.
    VirtualClock clock(5 * MILLISECOND);
    SleepScheduler scheduler(clock);
    std::mutex lock;
    std::vector<uint64_t> woken;
    std::vector<std::thread> sleepers;
    for (const uint64_t milliseconds : {30, 10, 20, 10}) {
        // The duration is captured by value because the loop variable is gone before the thread
        // may read it.
        sleepers.emplace_back([&, milliseconds] {
            clock.SleepNanoseconds(milliseconds * MILLISECOND);
            std::lock_guard<std::mutex> hold(lock);
            woken.push_back(clock.NowNanoseconds() / MILLISECOND);
        });
    }
    for (std::thread& sleeper : sleepers) {
        sleeper.join();
    }
    EXPECT_EQ(woken, (std::vector<uint64_t>{15, 15, 25, 35}));
    EXPECT_EQ(clock.NowNanoseconds(), 35 * MILLISECOND);
}

TEST(SleepSchedulerTest, TimeStandsWhileAnotherThreadRuns) {
    VirtualClock clock;
    SleepScheduler scheduler(clock);
    std::atomic<bool> asleep{false};
    std::thread sleeper([&] {
        asleep = true;
        clock.SleepNanoseconds(MILLISECOND);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    bool moved = false;
    // Spinning keeps this thread runnable; a blocking wait here would let the time move to the
    // sleeper's deadline.
    while (std::chrono::steady_clock::now() < until) {
        moved = moved || clock.NowNanoseconds() != 0;
    }
    EXPECT_TRUE(asleep);
    EXPECT_FALSE(moved) << "this thread ran the whole time";
    sleeper.join();
    EXPECT_EQ(clock.NowNanoseconds(), MILLISECOND);
}

// A thread that waits for a lock is blocked too: the holder's sleep ends, and so does the wait.
TEST(SleepSchedulerTest, ALockHeldAcrossASleepDoesNotHoldTheTime) {
    VirtualClock clock;
    SleepScheduler scheduler(clock);
    std::mutex shared;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(shared);
        held = true;
        clock.SleepNanoseconds(5 * MILLISECOND);
    });
    // The waiter may start only once the lock is held, otherwise it could take the lock first and
    // nothing would be blocked.
    while (!held) {
        std::this_thread::yield();
    }
    std::thread waiter([&] {
        std::lock_guard<std::mutex> hold(shared);
        clock.SleepNanoseconds(5 * MILLISECOND);
    });
    holder.join();
    waiter.join();
    // The second sleep starts only when the first has released the lock, so they add up: 5 + 5.
    EXPECT_EQ(clock.NowNanoseconds(), 10 * MILLISECOND);
}

TEST(SleepSchedulerTest, FollowingRealTimeASleepLastsAsLongOnTheMachine) {
    VirtualClock clock;
    SleepScheduler scheduler(clock, SleepScheduler::FOLLOW_REAL_TIME);
    const auto start = std::chrono::steady_clock::now();
    clock.SleepNanoseconds(30 * MILLISECOND);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(clock.NowNanoseconds(), 30 * MILLISECOND);
}

TEST(SleepSchedulerTest, WithoutASchedulerASleepEndsAtOnceAgain) {
    VirtualClock clock;
    {
        SleepScheduler scheduler(clock);
        clock.SleepNanoseconds(MILLISECOND);
    }
    // With the scheduler destroyed, the sleeping call moves the clock itself: 1 + 2 gives 3 ms.
    clock.SleepNanoseconds(2 * MILLISECOND);
    EXPECT_EQ(clock.NowNanoseconds(), 3 * MILLISECOND);
}

}  // namespace
