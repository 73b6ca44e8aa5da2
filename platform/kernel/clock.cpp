#include "platform/kernel/clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <time.h>

#include "platform/kernel/last_error.h"
#include "platform/kernel/sleep_scheduler.h"

namespace platform {
namespace {

constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr uint64_t NANOSECONDS_PER_MILLISECOND = 1000000;
constexpr int64_t PERFORMANCE_FREQUENCY = 10000000;
constexpr uint64_t NANOSECONDS_PER_PERFORMANCE_COUNT = NANOSECONDS_PER_SECOND / PERFORMANCE_FREQUENCY;

// How long a tick waits in real time for the threads it woke: far beyond what a loop's pass
// takes, even under the sanitizers.
constexpr auto SETTLING_LIMIT = std::chrono::seconds(30);

constinit HostClock g_hostClock;
std::atomic<Clock*> g_clock{&g_hostClock};

}  // namespace

uint64_t HostClock::NowNanoseconds() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<uint64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + static_cast<uint64_t>(now.tv_nsec);
}

void HostClock::SleepNanoseconds(uint64_t nanoseconds) {
    timespec remaining{static_cast<time_t>(nanoseconds / NANOSECONDS_PER_SECOND),
                       static_cast<long>(nanoseconds % NANOSECONDS_PER_SECOND)};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// A thread's own time on a paced clock: how far it ran ahead of the clock's, and whether a
// tick ended its long sleep and waits for it to sleep long again. A thread that ends while
// the tick waits for it settles.
struct VirtualClock::stThreadTime {
    ~stThreadTime() {
        if (VirtualClock* owner = running.load()) {
            owner->Settled(*this);
        }
    }

    const VirtualClock* clock = nullptr;
    uint64_t ahead = 0;
    // Set under the clock's lock.
    std::atomic<VirtualClock*> running{nullptr};
};

struct VirtualClock::stSleeper {
    uint64_t end;
    stThreadTime* thread;
    bool ended;
};

VirtualClock::~VirtualClock() {
    StopPacing();
}

VirtualClock::stThreadTime& VirtualClock::ThisThread() {
    thread_local stThreadTime thread;
    return thread;
}

uint64_t VirtualClock::OwnTime(const stThreadTime& thread) const {
    return m_now.load(std::memory_order_acquire) + (thread.clock == this ? thread.ahead : 0);
}

uint64_t VirtualClock::NowNanoseconds() const {
    if (IsPaced()) {
        return OwnTime(ThisThread());
    }
    const uint64_t step = m_stepPerRead.load(std::memory_order_relaxed);
    return step == 0 ? m_now.load(std::memory_order_acquire)
                     : m_now.fetch_add(step, std::memory_order_acq_rel);
}

void VirtualClock::SleepNanoseconds(uint64_t nanoseconds) {
    const uint64_t tick = m_tick.load(std::memory_order_acquire);
    if (tick == 0) {
        SleepScheduler* scheduler = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_schedulerLock);
            scheduler = m_scheduler;
            if (scheduler != nullptr) {
                scheduler->Enter();
            }
        }
        if (scheduler != nullptr) {
            scheduler->Sleep(nanoseconds);
            return;
        }
        Advance(nanoseconds);
    } else if (nanoseconds < tick || std::this_thread::get_id() == m_pacingThread.load()) {
        RunAhead(ThisThread(), nanoseconds);
    } else {
        SleepPaced(ThisThread(), nanoseconds);
        return;
    }
    std::this_thread::yield();
}

void VirtualClock::RunAhead(stThreadTime& thread, uint64_t nanoseconds) {
    thread.ahead = (thread.clock == this ? thread.ahead : 0) + nanoseconds;
    thread.clock = this;
    const uint64_t own = OwnTime(thread);
    uint64_t furthest = m_furthest.load();
    while (furthest < own && !m_furthest.compare_exchange_weak(furthest, own)) {
    }
}

void VirtualClock::SleepPaced(stThreadTime& thread, uint64_t nanoseconds) {
    std::unique_lock lock(m_lock);
    if (thread.running.load() == this) {
        thread.running.store(nullptr);
        m_running.erase(&thread);
        m_settled.notify_all();
    }
    const uint64_t own = OwnTime(thread);
    stSleeper sleeper{m_now.load() + nanoseconds, &thread, false};
    m_sleepers.push_back(&sleeper);
    m_sleepEnded.wait(lock, [&] { return sleeper.ended || m_tick.load() == 0; });
    std::erase(m_sleepers, &sleeper);
    const uint64_t now = m_now.load();
    thread.clock = this;
    thread.ahead = own > now ? own - now : 0;
}

void VirtualClock::Settled(stThreadTime& thread) {
    std::lock_guard lock(m_lock);
    thread.running.store(nullptr);
    m_running.erase(&thread);
    m_settled.notify_all();
}

void VirtualClock::EndDueSleeps() {
    const uint64_t now = m_now.load();
    for (stSleeper* sleeper : m_sleepers) {
        if (!sleeper->ended && sleeper->end <= now) {
            sleeper->ended = true;
            sleeper->thread->running.store(this);
            m_running.insert(sleeper->thread);
        }
    }
    m_sleepEnded.notify_all();
}

void VirtualClock::Advance(uint64_t nanoseconds) {
    m_now.fetch_add(nanoseconds, std::memory_order_acq_rel);
    if (IsPaced()) {
        std::lock_guard lock(m_lock);
        EndDueSleeps();
    }
}

void VirtualClock::StartPacing(uint64_t tickNanoseconds) {
    std::lock_guard lock(m_lock);
    m_pacingThread.store(std::this_thread::get_id());
    m_furthest.store(m_now.load());
    m_tick.store(tickNanoseconds, std::memory_order_release);
}

bool VirtualClock::Tick() {
    std::unique_lock lock(m_lock);
    const uint64_t tick = m_tick.load();
    if (tick == 0) {
        return false;
    }
    stThreadTime& pacing = ThisThread();
    const uint64_t own = OwnTime(pacing);
    m_now.fetch_add(tick, std::memory_order_acq_rel);
    const uint64_t now = m_now.load();
    pacing.clock = this;
    pacing.ahead = own > now ? own - now : 0;
    EndDueSleeps();
    return m_settled.wait_for(lock, SETTLING_LIMIT, [&] { return m_running.empty(); });
}

size_t VirtualClock::LongSleepers() {
    std::lock_guard lock(m_lock);
    return static_cast<size_t>(std::count_if(m_sleepers.begin(), m_sleepers.end(),
                                             [](const stSleeper* sleeper) { return !sleeper->ended; }));
}

void VirtualClock::StopPacing() {
    std::lock_guard lock(m_lock);
    if (m_tick.load() == 0) {
        return;
    }
    for (stThreadTime* thread : m_running) {
        thread->running.store(nullptr);
    }
    m_running.clear();
    m_now.store(std::max(m_now.load(), m_furthest.load()), std::memory_order_release);
    m_tick.store(0, std::memory_order_release);
    m_pacingThread.store(std::thread::id());
    m_sleepEnded.notify_all();
}

void UseClock(Clock* clock) {
    g_clock.store(clock != nullptr ? clock : &g_hostClock, std::memory_order_release);
}

Clock& CurrentClock() {
    return *g_clock.load(std::memory_order_acquire);
}

}  // namespace platform

DWORD timeGetTime() {
    return static_cast<DWORD>(platform::CurrentClock().NowNanoseconds() /
                              platform::NANOSECONDS_PER_MILLISECOND);
}

uint64_t GetTickCount64() {
    return platform::CurrentClock().NowNanoseconds() / platform::NANOSECONDS_PER_MILLISECOND;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = static_cast<int64_t>(platform::CurrentClock().NowNanoseconds() /
                                           platform::NANOSECONDS_PER_PERFORMANCE_COUNT);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = platform::PERFORMANCE_FREQUENCY;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    platform::CurrentClock().SleepNanoseconds(uint64_t{milliseconds} * platform::NANOSECONDS_PER_MILLISECOND);
}
