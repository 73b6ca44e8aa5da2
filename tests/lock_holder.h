#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// A thread of its own that takes a lock (acquire answers whether it got it) and holds it
// until LetGo or the holder's end, when it releases what it got.
class LockHolder {
public:
    LockHolder(std::function<bool()> acquire, std::function<void()> release) {
        m_thread = std::thread([this, acquire = std::move(acquire), release = std::move(release)] {
            const bool held = acquire();
            std::unique_lock<std::mutex> lock(m_lock);
            m_state = HELD;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_state == LETTING_GO; });
            if (held) {
                release();
            }
        });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_state == HELD; });
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { LetGo(); }

    void LetGo() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_state = LETTING_GO;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    enum { TAKING, HELD, LETTING_GO };

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_state = TAKING;
};
