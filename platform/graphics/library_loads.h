#pragma once

#include <mutex>

namespace platform::graphics {

// How often a run-time library was loaded and not yet freed, as the loader counts them: it
// opens at the first load and closes when the last one is freed. Thread-safe.
class LibraryLoads {
public:
    template <class Open>
    bool Load(Open open) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_count == 0 && !open()) {
            return false;
        }
        ++m_count;
        return true;
    }
    // Closes at the last free, before another load can open it again.
    template <class Close>
    void Free(Close close) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_count > 0 && --m_count == 0) {
            close();
        }
    }
    bool Loaded() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count > 0;
    }

private:
    std::mutex m_lock;
    unsigned m_count = 0;
};

}  // namespace platform::graphics
