#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

enum : int {
    APP_MUTEX_ACQUIRED = 0,
    APP_MUTEX_TIMEOUT = 1,
};

// The application mutex: it serialises every access to the monitors, the monitor list and the
// connection list between the worker thread, the view's timer, the socket handlers and the
// commands. A thread that holds it may wait for it again (the tree tick holds it while the
// tray icons it reloads wait for it), and must release it as often as it acquired it.
class CAppMutex {
public:
    CAppMutex() = default;
    CAppMutex(const CAppMutex&) = delete;
    CAppMutex& operator=(const CAppMutex&) = delete;

    // Waits at most milliseconds; INFINITE (0xFFFFFFFF) waits without a limit.
    int Wait(uint32_t milliseconds);
    // Gives up one acquisition; 0 and no effect when the calling thread does not hold it.
    int Release();
    int IsHeldByCurrentThread() const;

private:
    std::recursive_timed_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    // Written only by the owner.
    int m_depth = 0;
};
