#include "platform/kernel/clock.h"

#include <cerrno>
#include <thread>
#include <time.h>

#include "platform/kernel/last_error.h"
#include "platform/kernel/sleep_scheduler.h"

namespace platform {
namespace {

constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr uint64_t NANOSECONDS_PER_MILLISECOND = 1000000;
constexpr int64_t PERFORMANCE_FREQUENCY = 10000000;
constexpr uint64_t NANOSECONDS_PER_PERFORMANCE_COUNT = NANOSECONDS_PER_SECOND / PERFORMANCE_FREQUENCY;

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

void VirtualClock::SleepNanoseconds(uint64_t nanoseconds) {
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
    std::this_thread::yield();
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
