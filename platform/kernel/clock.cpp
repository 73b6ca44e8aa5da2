#include "platform/kernel/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/last_error.h"

namespace platform {
namespace {

constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr uint64_t NANOSECONDS_PER_MILLISECOND = 1000000;
constexpr int64_t PERFORMANCE_FREQUENCY = 10000000;
constexpr uint64_t NANOSECONDS_PER_PERFORMANCE_COUNT = NANOSECONDS_PER_SECOND / PERFORMANCE_FREQUENCY;

// How long a tick waits in real time for the other threads to block: far beyond what a loop's
// pass takes, even under the sanitizers.
constexpr auto SETTLING_LIMIT = std::chrono::seconds(30);
// How long a tick waits before it looks again while some thread still runs.
constexpr auto RECHECK = std::chrono::microseconds(100);

// A thread that runs, is about to or waits for the disk is busy; one asleep, stopped or ended
// is not.
bool Busy(char state) {
    return state == 'R' || state == 'D' || state == 'W';
}

// A blocked thread of the process and how often it has left the processor.
struct stBlockedThread {
    long id;
    uint64_t switches;
    bool operator==(const stBlockedThread&) const = default;
};

uint64_t FieldAfter(const char* text, const char* name) {
    const char* field = std::strstr(text, name);
    return field != nullptr ? std::strtoull(field + std::strlen(name), nullptr, 10) : 0;
}

// How often a thread has left the processor, while it is blocked or once it has ended.
std::optional<uint64_t> SwitchesWhileBlocked(long id) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/status", id);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return 0;
    }
    char text[4096];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0) {
        return 0;
    }
    text[length] = '\0';
    const char* state = std::strstr(text, "\nState:\t");
    if (state != nullptr && Busy(state[std::strlen("\nState:\t")])) {
        return std::nullopt;
    }
    return FieldAfter(text, "\nvoluntary_ctxt_switches:") + FieldAfter(text, "\nnonvoluntary_ctxt_switches:");
}

// The thread last found busy, read first: while threads run, it is most often still the one.
thread_local long t_lastBusy = 0;

// Every thread of the process but the calling one and those asleep, when each is blocked; false
// as soon as one is busy.
bool ReadBlockedThreads(const std::vector<long>& asleep, std::vector<stBlockedThread>& threads) {
    threads.clear();
    if (t_lastBusy != 0 && !SwitchesWhileBlocked(t_lastBusy)) {
        return false;
    }
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return true;
    }
    const long self = static_cast<long>(gettid());
    bool blocked = true;
    while (const dirent* entry = readdir(tasks)) {
        const long id = std::strtol(entry->d_name, nullptr, 10);
        if (id <= 0 || id == self || std::find(asleep.begin(), asleep.end(), id) != asleep.end()) {
            continue;
        }
        const std::optional<uint64_t> switches = SwitchesWhileBlocked(id);
        if (!switches) {
            t_lastBusy = id;
            blocked = false;
            break;
        }
        threads.push_back({id, *switches});
    }
    closedir(tasks);
    return blocked;
}

// True when every thread of the process but the calling one is blocked, from the states the
// kernel reports. One reading of them is not taken at one instant: a thread read as blocked may
// be woken by one read later, which then blocks. Blocked in two readings, and off the processor
// from one to the other, every thread was blocked in between at one instant. The threads asleep
// on the clock all the while are not read. Without /proc nothing can be told apart, and the time
// moves on at once.
bool OtherThreadsBlocked(const std::vector<long>& asleep) {
    std::vector<stBlockedThread> first;
    std::vector<stBlockedThread> second;
    return ReadBlockedThreads(asleep, first) && ReadBlockedThreads(asleep, second) && first == second;
}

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
    if (!IsPaced()) {
        Advance(nanoseconds);
    } else if (nanoseconds < m_shortestWait.load() || std::this_thread::get_id() == m_pacingThread.load()) {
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

// Each sleeper waits on its own condition, so that a tick wakes no thread but those it ends.
void VirtualClock::SleepPaced(stThreadTime& thread, uint64_t nanoseconds) {
    std::unique_lock lock(m_lock);
    const uint64_t own = OwnTime(thread);
    stSleeper sleeper;
    sleeper.thread = static_cast<long>(gettid());
    const auto entry = m_sleepers.emplace(m_now.load() + nanoseconds, &sleeper);
    m_changed.notify_all();
    sleeper.woken.wait(lock, [&] { return sleeper.due || !IsPaced(); });
    if (sleeper.due) {
        --m_due;
    } else {
        m_sleepers.erase(entry);
    }
    m_changed.notify_all();
    const uint64_t now = m_now.load();
    thread.clock = this;
    thread.ahead = own > now ? own - now : 0;
}

void VirtualClock::MoveTo(uint64_t nanoseconds) {
    // Paced, the time changes only under the lock.
    const uint64_t now = std::max(m_now.load(), nanoseconds);
    m_now.store(now, std::memory_order_release);
    while (!m_sleepers.empty() && m_sleepers.begin()->first <= now) {
        stSleeper* sleeper = m_sleepers.begin()->second;
        m_sleepers.erase(m_sleepers.begin());
        sleeper->due = true;
        ++m_due;
        ++m_sleepsEnded;
        sleeper->woken.notify_one();
    }
}

bool VirtualClock::Settle(std::unique_lock<std::mutex>& lock, RealTime limit) {
    while (IsPaced()) {
        if (m_due == 0) {
            std::vector<long> asleep;
            for (const auto& [end, sleeper] : m_sleepers) {
                asleep.push_back(sleeper->thread);
            }
            const uint64_t ended = m_sleepsEnded;
            lock.unlock();
            const bool blocked = OtherThreadsBlocked(asleep);
            lock.lock();
            if (blocked && m_due == 0 && m_sleepsEnded == ended) {
                return true;
            }
        }
        const RealTime now = std::chrono::steady_clock::now();
        if (now >= limit) {
            return false;
        }
        m_changed.wait_until(lock, std::min(limit, now + RECHECK));
    }
    return false;
}

void VirtualClock::Advance(uint64_t nanoseconds) {
    if (!IsPaced()) {
        m_now.fetch_add(nanoseconds, std::memory_order_acq_rel);
        return;
    }
    std::lock_guard lock(m_lock);
    MoveTo(m_now.load() + nanoseconds);
}

void VirtualClock::StartPacing(uint64_t shortestWaitNanoseconds) {
    std::lock_guard lock(m_lock);
    m_pacingThread.store(std::this_thread::get_id());
    m_furthest.store(m_now.load());
    m_shortestWait.store(shortestWaitNanoseconds);
    m_paced.store(true, std::memory_order_release);
}

bool VirtualClock::Tick(uint64_t nanoseconds) {
    std::unique_lock lock(m_lock);
    if (!IsPaced()) {
        return false;
    }
    stThreadTime& pacing = ThisThread();
    const uint64_t own = OwnTime(pacing);
    MoveTo(m_now.load() + nanoseconds);
    const uint64_t now = m_now.load();
    pacing.clock = this;
    pacing.ahead = own > now ? own - now : 0;
    return Settle(lock, std::chrono::steady_clock::now() + SETTLING_LIMIT);
}

size_t VirtualClock::LongSleepers() {
    std::lock_guard lock(m_lock);
    return m_sleepers.size();
}

// Returns once every sleep it ended has left, so that none is still inside when the clock goes.
void VirtualClock::StopPacing() {
    std::unique_lock lock(m_lock);
    if (!IsPaced()) {
        return;
    }
    m_now.store(std::max(m_now.load(), m_furthest.load()), std::memory_order_release);
    m_paced.store(false, std::memory_order_release);
    m_pacingThread.store(std::thread::id());
    for (const auto& [end, sleeper] : m_sleepers) {
        sleeper->woken.notify_one();
    }
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_sleepers.empty() && m_due == 0; });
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
