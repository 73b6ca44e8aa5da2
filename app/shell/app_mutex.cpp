#include "app/shell/app_mutex.h"

#include <chrono>

#include "platform/win32_types.h"

int CAppMutex::Wait(uint32_t milliseconds) {
    if (milliseconds == INFINITE) {
        m_mutex.lock();
    } else if (!m_mutex.try_lock_for(std::chrono::milliseconds(milliseconds))) {
        return APP_MUTEX_TIMEOUT;
    }
    m_owner.store(std::this_thread::get_id());
    ++m_depth;
    return APP_MUTEX_ACQUIRED;
}

int CAppMutex::Release() {
    if (!IsHeldByCurrentThread()) {
        return 0;
    }
    if (--m_depth == 0) {
        m_owner.store(std::thread::id());
    }
    m_mutex.unlock();
    return 1;
}

int CAppMutex::IsHeldByCurrentThread() const {
    return m_owner.load() == std::this_thread::get_id() ? 1 : 0;
}
