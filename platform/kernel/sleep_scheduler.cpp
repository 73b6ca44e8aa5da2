#include "platform/kernel/sleep_scheduler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

// How long the scheduler waits before it looks again while some thread still runs.
constexpr auto RECHECK = std::chrono::microseconds(100);
constexpr auto IDLE_RECHECK = std::chrono::milliseconds(1);

// A thread that runs or waits for the disk is busy; one asleep, stopped or ended is not.
bool Busy(char state) {
    return state == 'R' || state == 'D' || state == 'W';
}

// True when every thread of the process but the calling one is blocked, from the states the
// kernel reports. Without /proc nothing can be told apart, and the time moves on at once.
bool OtherThreadsBlocked() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return true;
    }
    const long self = static_cast<long>(gettid());
    bool blocked = true;
    while (const dirent* entry = readdir(tasks)) {
        const long id = std::strtol(entry->d_name, nullptr, 10);
        if (id <= 0 || id == self) {
            continue;
        }
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", id);
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        char text[512];
        const ssize_t length = read(file, text, sizeof text - 1);
        close(file);
        if (length <= 0) {
            continue;
        }
        text[length] = '\0';
        // The name in parentheses may hold anything; the state follows the last ") ".
        const char* nameEnd = std::strrchr(text, ')');
        if (nameEnd != nullptr && nameEnd[1] == ' ' && Busy(nameEnd[2])) {
            blocked = false;
            break;
        }
    }
    closedir(tasks);
    return blocked;
}

uint64_t ThreadCpuNanoseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<uint64_t>(used.tv_sec) * 1000000000 + static_cast<uint64_t>(used.tv_nsec);
}

}  // namespace

SleepScheduler::SleepScheduler(VirtualClock& clock, Pace pace) : m_clock(clock), m_pace(pace) {
    m_thread = std::thread([this] { Run(); });
    std::lock_guard<std::mutex> hold(m_clock.m_schedulerLock);
    m_clock.m_scheduler = this;
}

SleepScheduler::~SleepScheduler() {
    {
        std::lock_guard<std::mutex> hold(m_clock.m_schedulerLock);
        m_clock.m_scheduler = nullptr;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_stopping = true;
    for (auto& [deadline, sleeper] : m_sleepers) {
        sleeper->woken.notify_one();
    }
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_inside == 0; });
    lock.unlock();
    m_thread.join();
}

uint64_t SleepScheduler::SleepsEnded() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sleepsEnded;
}

void SleepScheduler::Enter() {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_inside;
}

void SleepScheduler::Sleep(uint64_t nanoseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    const uint64_t deadline = m_clock.m_now.load(std::memory_order_acquire) + nanoseconds;
    stSleeper sleeper;
    const auto entry = m_sleepers.emplace(deadline, &sleeper);
    m_changed.notify_all();
    sleeper.woken.wait(lock, [&] { return sleeper.due || m_stopping; });
    if (sleeper.due) {
        --m_due;
    } else {
        m_sleepers.erase(entry);
        const uint64_t now = m_clock.m_now.load(std::memory_order_acquire);
        if (now < deadline) {
            m_clock.Advance(deadline - now);
        }
    }
    ++m_sleepsEnded;
    --m_inside;
    m_changed.notify_all();
}

void SleepScheduler::WakeDue() {
    const uint64_t now = m_clock.m_now.load(std::memory_order_acquire);
    while (!m_sleepers.empty() && m_sleepers.begin()->first <= now) {
        stSleeper* sleeper = m_sleepers.begin()->second;
        m_sleepers.erase(m_sleepers.begin());
        sleeper->due = true;
        ++m_due;
        sleeper->woken.notify_one();
    }
}

// The time moves on only while no woken sleeper is still on its way out, so that each turn
// starts from threads that are all blocked again.
void SleepScheduler::Run() {
    pthread_setname_np(pthread_self(), THREAD_NAME);
    const auto realStart = std::chrono::steady_clock::now();
    const uint64_t virtualStart = m_clock.m_now.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        m_ownCpu.store(ThreadCpuNanoseconds(), std::memory_order_relaxed);
        WakeDue();
        if (m_sleepers.empty() || m_due > 0) {
            m_changed.wait_for(lock, IDLE_RECHECK);
            continue;
        }
        const uint64_t next = m_sleepers.begin()->first;
        if (m_pace == FOLLOW_REAL_TIME) {
            const auto due =
                realStart + std::chrono::nanoseconds(next > virtualStart ? next - virtualStart : 0);
            if (std::chrono::steady_clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
        } else {
            lock.unlock();
            const bool blocked = OtherThreadsBlocked();
            lock.lock();
            if (!blocked) {
                m_changed.wait_for(lock, RECHECK);
                continue;
            }
            if (m_stopping || m_sleepers.empty() || m_due > 0 || m_sleepers.begin()->first != next) {
                continue;
            }
        }
        const uint64_t now = m_clock.m_now.load(std::memory_order_acquire);
        if (now < next) {
            m_clock.Advance(next - now);
        }
        WakeDue();
    }
    m_ownCpu.store(ThreadCpuNanoseconds(), std::memory_order_relaxed);
}

}  // namespace platform
