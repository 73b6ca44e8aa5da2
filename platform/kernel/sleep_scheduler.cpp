#include "platform/kernel/sleep_scheduler.h"

#include <chrono>
#include <optional>
#include <pthread.h>
#include <time.h>

namespace platform {
namespace {

// How long the scheduler waits before it looks again while no thread sleeps or some still runs.
constexpr auto IDLE_RECHECK = std::chrono::milliseconds(1);

uint64_t ThreadCpuNanoseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<uint64_t>(used.tv_sec) * 1000000000 + static_cast<uint64_t>(used.tv_nsec);
}

}  // namespace

// The scheduler's thread is the pacing thread, so that every other thread's sleeps wait.
SleepScheduler::SleepScheduler(VirtualClock& clock, Pace pace) : m_clock(clock), m_pace(pace) {
    std::latch pacing(1);
    m_thread = std::thread([this, &pacing] { Run(pacing); });
    pacing.wait();
}

SleepScheduler::~SleepScheduler() {
    m_clock.StopPacing();
    m_thread.join();
}

// Following real time, the time keeps to the machine's clock from the first sleep on.
void SleepScheduler::Run(std::latch& pacing) {
    pthread_setname_np(pthread_self(), THREAD_NAME);
    m_clock.StartPacing(0);
    pacing.count_down();
    std::optional<std::chrono::steady_clock::time_point> realStart;
    uint64_t virtualStart = 0;
    std::unique_lock lock(m_clock.m_lock);
    while (m_clock.IsPaced()) {
        m_ownCpu.store(ThreadCpuNanoseconds(), std::memory_order_relaxed);
        if (m_clock.m_sleepers.empty()) {
            m_clock.m_changed.wait_for(lock, IDLE_RECHECK);
            continue;
        }
        const uint64_t next = m_clock.m_sleepers.begin()->first;
        if (m_pace == FOLLOW_REAL_TIME) {
            if (!realStart) {
                realStart = std::chrono::steady_clock::now();
                virtualStart = m_clock.m_now.load();
            }
            const auto due =
                *realStart + std::chrono::nanoseconds(next > virtualStart ? next - virtualStart : 0);
            if (std::chrono::steady_clock::now() < due) {
                m_clock.m_changed.wait_until(lock, due);
                continue;
            }
        }
        // A sleep that began while the others settled may end sooner.
        if (m_clock.Settle(lock, std::chrono::steady_clock::now() + IDLE_RECHECK) &&
            !m_clock.m_sleepers.empty() && m_clock.m_sleepers.begin()->first == next) {
            m_clock.MoveTo(next);
        }
    }
    m_ownCpu.store(ThreadCpuNanoseconds(), std::memory_order_relaxed);
}

}  // namespace platform
