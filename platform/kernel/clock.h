#pragma once

#include <atomic>
#include <cstdint>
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
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startNanoseconds = 0) : m_now(startNanoseconds) {}

    uint64_t NowNanoseconds() const override {
        const uint64_t step = m_stepPerRead.load(std::memory_order_relaxed);
        return step == 0 ? m_now.load(std::memory_order_acquire)
                         : m_now.fetch_add(step, std::memory_order_acq_rel);
    }
    // A sleep still gives up the processor, so a thread that sleeps in a loop lets the others
    // take their turn. While a scheduler is attached, the sleep lasts until the scheduler
    // brings the time to its end.
    void SleepNanoseconds(uint64_t nanoseconds) override;
    void Advance(uint64_t nanoseconds) { m_now.fetch_add(nanoseconds, std::memory_order_acq_rel); }
    // Each reading moves the time on by this much (0: none), as a running clock would between
    // two readings, so that a measurement that polls the time sees it pass by the same steps
    // however the threads are scheduled.
    void StepOnEveryRead(uint64_t nanoseconds) {
        m_stepPerRead.store(nanoseconds, std::memory_order_relaxed);
    }

private:
    friend class SleepScheduler;

    mutable std::atomic<uint64_t> m_now;
    std::atomic<uint64_t> m_stepPerRead{0};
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
