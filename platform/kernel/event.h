#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/kernel/kernel_object.h"
#include "platform/win32_types.h"

// Windows events, private to the process (a name is not shared). WaitForSingleObject waits
// on them as on mutexes, on the real clock.

namespace platform {

class Event final : public KernelObject {
public:
    Event(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    void Set();
    void Reset();
    // WAIT_OBJECT_0 or WAIT_TIMEOUT; an automatic-reset event is reset by the wait it ends.
    DWORD Wait(DWORD milliseconds) override;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_signalled;
};

}  // namespace platform

HANDLE CreateEventA(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                    const char* name);
BOOL SetEvent(HANDLE handle);
BOOL ResetEvent(HANDLE handle);
