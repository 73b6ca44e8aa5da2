#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
// Paced, it is the time of a whole program run tick by tick: the time moves only by the ticks
// of the thread that started the pacing. A sleep of a tick or longer on another thread (the
// period of a worker or poller loop) waits until the time has reached its end, counted from the
// time of the clock when it began. A shorter sleep, and every sleep of the pacing thread, ends
// at once on the sleeping thread's own time, which runs ahead of the clock's by what it slept
// until its next long sleep or tick: a measurement inside a loop, which may hold locks the
// others need, never waits, and sees the time pass by what it slept, while the loops run once
// per period and the clock's time is the count of ticks.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startNanoseconds = 0) : m_now(startNanoseconds) {}
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    uint64_t NowNanoseconds() const override;
    // A sleep still gives up the processor, so a thread that sleeps in a loop lets the others
    // take their turn. While a scheduler is attached, the sleep lasts until the scheduler
    // brings the time to its end.
    void SleepNanoseconds(uint64_t nanoseconds) override;
    // Paced, also ends the long sleeps that are due, without waiting for their threads.
    void Advance(uint64_t nanoseconds);
    // Each reading moves the time on by this much (0: none), as a running clock would between
    // two readings, so that a measurement that polls the time sees it pass by the same steps
    // however the threads are scheduled. Not while paced.
    void StepOnEveryRead(uint64_t nanoseconds) {
        m_stepPerRead.store(nanoseconds, std::memory_order_relaxed);
    }

    // The calling thread becomes the pacing thread.
    void StartPacing(uint64_t tickNanoseconds);
    // The time moves on by one tick; the long sleeps it ends return, and the call returns once
    // each of their threads sleeps long again or has ended. False when one of them has not
    // within the settling limit (a thread that waits for something the caller holds), or when
    // not paced.
    bool Tick();
    // Every waiting sleep ends, and the time goes on from the furthest any thread ran ahead to.
    void StopPacing();
    bool IsPaced() const { return m_tick.load(std::memory_order_acquire) != 0; }
    // The threads now waiting in a long sleep.
    size_t LongSleepers();

private:
    friend class SleepScheduler;
    struct stThreadTime;
    struct stSleeper;

    static stThreadTime& ThisThread();
    uint64_t OwnTime(const stThreadTime& thread) const;
    void RunAhead(stThreadTime& thread, uint64_t nanoseconds);
    void SleepPaced(stThreadTime& thread, uint64_t nanoseconds);
    void Settled(stThreadTime& thread);
    // The caller holds m_lock.
    void EndDueSleeps();

    mutable std::atomic<uint64_t> m_now;
    std::atomic<uint64_t> m_stepPerRead{0};
    // 0 while not paced.
    std::atomic<uint64_t> m_tick{0};
    std::atomic<uint64_t> m_furthest{0};
    std::atomic<std::thread::id> m_pacingThread{};
    std::mutex m_lock;
    std::condition_variable m_sleepEnded;
    std::condition_variable m_settled;
    std::vector<stSleeper*> m_sleepers;
    // Threads whose long sleep a tick ended and that have not slept long again.
    std::set<stThreadTime*> m_running;
    std::mutex m_schedulerLock;
    SleepScheduler* m_scheduler = nullptr;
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
