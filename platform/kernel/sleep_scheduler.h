#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/kernel/clock.h"

namespace platform {

// Lets the threads that sleep on a virtual clock take turns as a scheduler would: a sleep
// lasts until the time reaches its deadline, and the time moves on to the earliest deadline
// once every other thread of the process is blocked (asleep on the clock, or waiting for a
// lock, an event or input). Sleepers with the same deadline wake together, earlier ones first.
// So a whole program runs for a fixed virtual time and does all the work it would do in it,
// in less real time. Following real time, the time moves on no faster than the machine's
// clock, for a program whose other timers keep to that one.
class SleepScheduler {
public:
    enum Pace { JUMP_WHEN_IDLE, FOLLOW_REAL_TIME };
    // The name of the scheduler's thread, which a measurement of the program leaves out.
    static constexpr char THREAD_NAME[] = "SleepScheduler";

    explicit SleepScheduler(VirtualClock& clock, Pace pace = JUMP_WHEN_IDLE);
    // Ends the sleeps still under way at their deadlines.
    ~SleepScheduler();
    SleepScheduler(const SleepScheduler&) = delete;
    SleepScheduler& operator=(const SleepScheduler&) = delete;

    uint64_t SleepsEnded() const;
    // The processor time the scheduler's own thread has used.
    uint64_t OwnCpuNanoseconds() const { return m_ownCpu.load(std::memory_order_relaxed); }

private:
    friend class VirtualClock;
    struct stSleeper {
        std::condition_variable woken;
        bool due = false;
    };

    // The clock counts a thread in before it sleeps, under its own lock, so that the
    // scheduler's end waits for every sleep that has begun.
    void Enter();
    void Sleep(uint64_t nanoseconds);
    void Run();
    // The sleepers whose deadline the time has reached, woken.
    void WakeDue();

    VirtualClock& m_clock;
    const Pace m_pace;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::multimap<uint64_t, stSleeper*> m_sleepers;
    int m_inside = 0;
    int m_due = 0;
    uint64_t m_sleepsEnded = 0;
    bool m_stopping = false;
    std::atomic<uint64_t> m_ownCpu{0};
    std::thread m_thread;
};

}  // namespace platform
