#pragma once

#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>

#include "platform/kernel/clock.h"

namespace platform {

// Paces a virtual clock from a thread of its own as a scheduler would: every sleep waits, and
// each tick takes the time to the earliest deadline once every other thread of the process is
// blocked. So a whole program runs for a fixed virtual time and does all the work it would do
// in it, in less real time. Following real time, the time moves on no faster than the
// machine's clock, for a program whose other timers keep to that one.
class SleepScheduler {
public:
    enum Pace { JUMP_WHEN_IDLE, FOLLOW_REAL_TIME };
    // The name of the scheduler's thread, which a measurement of the program leaves out.
    static constexpr char THREAD_NAME[] = "SleepScheduler";

    explicit SleepScheduler(VirtualClock& clock, Pace pace = JUMP_WHEN_IDLE);
    // Ends the sleeps still under way.
    ~SleepScheduler();
    SleepScheduler(const SleepScheduler&) = delete;
    SleepScheduler& operator=(const SleepScheduler&) = delete;

    // The processor time the scheduler's own thread has used.
    uint64_t OwnCpuNanoseconds() const { return m_ownCpu.load(std::memory_order_relaxed); }

private:
    void Run(std::latch& pacing);

    VirtualClock& m_clock;
    const Pace m_pace;
    std::atomic<uint64_t> m_ownCpu{0};
    std::thread m_thread;
};

}  // namespace platform
