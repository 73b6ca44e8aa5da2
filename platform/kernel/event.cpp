#include "platform/kernel/event.h"

#include <chrono>
#include <new>

#include "platform/kernel/last_error.h"

namespace platform {

void Event::Set() {
    std::lock_guard guard(m_lock);
    m_signalled = true;
    m_changed.notify_all();
}

void Event::Reset() {
    std::lock_guard guard(m_lock);
    m_signalled = false;
}

DWORD Event::Wait(DWORD milliseconds) {
    std::unique_lock guard(m_lock);
    const auto signalled = [&] { return m_signalled; };
    if (milliseconds == INFINITE) {
        m_changed.wait(guard, signalled);
    } else if (!m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), signalled)) {
        return WAIT_TIMEOUT;
    }
    if (!m_manualReset) {
        m_signalled = false;
    }
    return WAIT_OBJECT_0;
}

}  // namespace platform

HANDLE CreateEventA(const SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char*) {
    HANDLE event = new (std::nothrow) platform::Event(manualReset != FALSE, initialState != FALSE);
    SetLastError(event != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return event;
}

namespace {

template <typename Change>
BOOL ChangeEvent(HANDLE handle, Change change) {
    platform::Event* event = platform::ObjectOf<platform::Event>(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    change(*event);
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE handle) {
    return ChangeEvent(handle, [](platform::Event& event) { event.Set(); });
}

BOOL ResetEvent(HANDLE handle) {
    return ChangeEvent(handle, [](platform::Event& event) { event.Reset(); });
}
