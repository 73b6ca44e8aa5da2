#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32_types.h"

namespace platform {

class SleepScheduler;

// The time source of the program's clocks and waits. Read from many threads at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t NowNanoseconds() const = 0;
    virtual void SleepNanoseconds(uint64_t nanoseconds) = 0;
};

// The machine's monotonic clock, not adjusted by time synchronisation.
class HostClock final : public Clock {
public:
    uint64_t NowNanoseconds() const override;
    void SleepNanoseconds(uint64_t nanoseconds) override;
};

// Time that moves only when someone sleeps on it, advances it or reads it with a step set, so
// that every wait ends at once and every measured rate comes out exact.
//
// Paced, the time moves only by the ticks of the thread that started the pacing, and a tick
// settles once every other thread of the process is blocked (asleep on the clock, or waiting
// for a lock, an event or input): the time of a whole program that does all the work it would
// do in it, in less real time. On another thread a sleep of at least the shortest wait
// the pacing was started with waits until the ticks bring the time to its end, counted from the
// time of the clock when it began; sleepers wake in the order of their deadlines, those with the
// same deadline together. A shorter sleep, and every sleep of the pacing thread, ends at once on
// the sleeping thread's own time, which runs ahead of the clock's by what it slept until its
// next wait or tick: a measurement inside a loop, which may hold locks the others need, never
// waits, and sees the time pass by what it slept, while the loops run once per period.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startNanoseconds = 0) : m_now(startNanoseconds) {}
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    uint64_t NowNanoseconds() const override;
    // A sleep still gives up the processor, so a thread that sleeps in a loop lets the others
    // take their turn.
    void SleepNanoseconds(uint64_t nanoseconds) override;
    // Paced, also ends the sleeps that are due, without waiting for their threads.
    void Advance(uint64_t nanoseconds);
    // Each reading moves the time on by this much (0: none), as a running clock would between
    // two readings, so that a measurement that polls the time sees it pass by the same steps
    // however the threads are scheduled. Not while paced.
    void StepOnEveryRead(uint64_t nanoseconds) {
        m_stepPerRead.store(nanoseconds, std::memory_order_relaxed);
    }

    // The calling thread becomes the pacing thread; 0 makes every sleep of another thread wait.
    void StartPacing(uint64_t shortestWaitNanoseconds);
    // The time moves on by that much and the sleeps it ends return; the call returns once every
    // other thread is blocked again. False when some thread still runs after the settling
    // limit, or when not paced.
    bool Tick(uint64_t nanoseconds);
    // Every waiting sleep ends, and the time goes on from the furthest any thread ran ahead to.
    void StopPacing();
    bool IsPaced() const { return m_paced.load(std::memory_order_acquire); }
    // The threads now waiting in a sleep for the time.
    size_t LongSleepers();

private:
    friend class SleepScheduler;
    struct stThreadTime {
        const VirtualClock* clock = nullptr;
        uint64_t ahead = 0;
    };
    struct stSleeper {
        std::condition_variable woken;
        long thread = 0;
        bool due = false;
    };
    using RealTime = std::chrono::steady_clock::time_point;

    static stThreadTime& ThisThread();
    uint64_t OwnTime(const stThreadTime& thread) const;
    void RunAhead(stThreadTime& thread, uint64_t nanoseconds);
    void SleepPaced(stThreadTime& thread, uint64_t nanoseconds);
    // With m_lock held: the time moves on to that, and the sleepers whose end it reaches wake.
    void MoveTo(uint64_t nanoseconds);
    // With m_lock held: true once every sleeper woken has left its sleep and every other thread
    // of the process is blocked; false at the limit or once the pacing stops.
    bool Settle(std::unique_lock<std::mutex>& lock, RealTime limit);

    mutable std::atomic<uint64_t> m_now;
    std::atomic<uint64_t> m_stepPerRead{0};
    std::atomic<bool> m_paced{false};
    std::atomic<uint64_t> m_shortestWait{0};
    std::atomic<uint64_t> m_furthest{0};
    std::atomic<std::thread::id> m_pacingThread{};
    std::mutex m_lock;
    // A sleep begins or ends, or the pacing stops.
    std::condition_variable m_changed;
    std::multimap<uint64_t, stSleeper*> m_sleepers;
    // Sleepers woken that have not yet left their sleep.
    int m_due = 0;
    uint64_t m_sleepsEnded = 0;
};

// Selects the clock of the process; null selects the host clock again. The clock must
// outlive its use.
void UseClock(Clock* clock);
Clock& CurrentClock();

}  // namespace platform

// Milliseconds, wrapping at 2^32 as on Windows.
DWORD timeGetTime();
// Milliseconds that never wrap.
uint64_t GetTickCount64();
// A count of 10 MHz, the frequency of current Windows.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);
