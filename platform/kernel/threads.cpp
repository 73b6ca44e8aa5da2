/*
 * Provides Win32-style thread creation, waiting, priority, affinity and naming on top of
 * std::thread, pthread and Linux calls. A created thread and its handle object share one
 * stThreadState, whose lock and condition variable carry start, cancel, pin and finish between
 * them. Resolve turns a handle into that state, or into null for a calling thread that was not
 * created here, whose affinity is kept in thread-local storage instead. The process mask has a
 * lock of its own and supplies the affinity that threads are first recorded with.
 */
#include "platform/kernel/threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/hw/hardware.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/processor.h"
#include "platform/kernel/windows_version.h"

namespace platform {
namespace {

const HANDLE CURRENT_THREAD = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
// Linux limits a thread name to 16 bytes including the terminator; pthread_setname_np refuses a
// longer one.
constexpr size_t NAME_LENGTH = 15;

struct stPriority {
    int priority;
    int nice;
};

// Only these exact priorities are accepted. A lower nice value means more processor time, and the
// negative ones usually need a privilege.
constexpr stPriority PRIORITIES[] = {
    {THREAD_PRIORITY_IDLE, 19},           {THREAD_PRIORITY_LOWEST, 10},
    {THREAD_PRIORITY_BELOW_NORMAL, 5},    {THREAD_PRIORITY_NORMAL, 0},
    {THREAD_PRIORITY_ABOVE_NORMAL, -5},   {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20},
};

// Held by shared_ptr from both the handle object and the running thread, so it lasts until the
// later of the two lets go. One condition variable serves all the changes, so each waiter must
// test its own condition.
struct stThreadState {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool cancelled = false;
    bool finished = false;
    pid_t tid = 0;
    GROUP_AFFINITY affinity{};
    // A pinning the suspended thread carries out for the caller of SetThreadGroupAffinity.
    bool pinPending = false;
    bool pinned = false;
    std::vector<unsigned> pinRequest;
    std::thread thread;
};

// Set first thing in Run. It stays null on threads that CreateThread did not make, which is how
// the other functions tell them apart.
thread_local stThreadState* t_self = nullptr;
// The affinity of a thread that was not created here, such as the main thread.
thread_local bool t_foreignAffinityKnown = false;
thread_local GROUP_AFFINITY t_foreignAffinity{};

std::mutex g_processLock;
// 0 means that no mask has been set, and DefaultAffinity then uses SystemMask.
// SetProcessAffinityMask refuses 0, so the two cases cannot be confused.
DWORD_PTR g_processMask = 0;

// Covers group 0 alone: 8 processors give 0xFF, none give 0. A count of 64 is handled apart
// because shifting by the full width is undefined.
DWORD_PTR SystemMask() {
    const std::vector<std::vector<unsigned>> groups = ProcessorGroups();
    const size_t count = groups.empty() ? 0 : groups[0].size();
    return count >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << count) - 1;
}

GROUP_AFFINITY DefaultAffinity() {
    std::lock_guard guard(g_processLock);
    GROUP_AFFINITY affinity{};
    affinity.Mask = g_processMask != 0 ? g_processMask : SystemMask();
    return affinity;
}

bool PinCallingThread(const std::vector<unsigned>& processors) {
    hw::Hardware* machine = ProcessorMachine();
    return machine != nullptr && machine->SetThreadAffinity(processors);
}

// Body of each created thread. It publishes its tid, then waits to be started or cancelled,
// carrying out pin requests in the meantime. The shared_ptr argument keeps the state alive even
// after the handle object is gone.
void Run(const std::shared_ptr<stThreadState>& state, LPTHREAD_START_ROUTINE start, void* parameter) {
    t_self = state.get();
    std::unique_lock guard(state->lock);
    state->tid = gettid();
    state->changed.notify_all();
    for (;;) {
        state->changed.wait(guard, [&] { return state->started || state->cancelled || state->pinPending; });
        // A pending pin is served before leaving the loop, even if the thread was resumed
        // meanwhile; otherwise the caller waiting in Pin would never wake.
        if (!state->pinPending) {
            break;
        }
        state->pinned = PinCallingThread(state->pinRequest);
        state->pinPending = false;
        state->changed.notify_all();
    }
    const bool run = !state->cancelled;
    // Released while the routine runs, so that other threads can wait on this one or read its
    // affinity.
    guard.unlock();
    if (run) {
        start(parameter);
    }
    guard.lock();
    // Also set for a cancelled thread, whose routine never ran.
    state->finished = true;
    state->changed.notify_all();
}

class Thread final : public KernelObject {
public:
    explicit Thread(std::shared_ptr<stThreadState> state) : m_state(std::move(state)) {}
    ~Thread() override;

    DWORD Wait(DWORD milliseconds) override;
    stThreadState& State() { return *m_state; }

private:
    std::shared_ptr<stThreadState> m_state;
};

// Closing the handle does not stop a running thread: it is detached and goes on with its share of
// the state. One that was never started is cancelled, so that Run returns without calling the
// routine, and is then joined.
Thread::~Thread() {
    std::unique_lock guard(m_state->lock);
    if (!m_state->started) {
        m_state->cancelled = true;
        m_state->changed.notify_all();
    }
    const bool ending = !m_state->started || m_state->finished;
    // The lock must be free before the join, since the thread needs it to set finished.
    guard.unlock();
    // A thread cannot join itself, so it is detached when it destroys its own handle object.
    if (ending && m_state->thread.get_id() != std::this_thread::get_id()) {
        m_state->thread.join();
    } else {
        m_state->thread.detach();
    }
}

DWORD Thread::Wait(DWORD milliseconds) {
    std::unique_lock guard(m_state->lock);
    auto finished = [&] { return m_state->finished; };
    if (milliseconds == INFINITE) {
        m_state->changed.wait(guard, finished);
        return WAIT_OBJECT_0;
    }
    return m_state->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), finished) ? WAIT_OBJECT_0
                                                                                               : WAIT_TIMEOUT;
}

// The state of a created thread, or null for the calling thread when it was not created here.
bool Resolve(HANDLE handle, stThreadState** state) {
    // A null state is a valid result here, so callers must test the returned bool and not the
    // pointer.
    if (handle == CURRENT_THREAD) {
        *state = t_self;
        return true;
    }
    Thread* thread = ObjectOf<Thread>(handle);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *state = &thread->State();
    return true;
}

// Taken from the process mask on first use and then kept for this thread, so later changes of that
// mask do not show. The reference lets SetThreadGroupAffinity store a new value.
GROUP_AFFINITY& ForeignAffinity() {
    if (!t_foreignAffinityKnown) {
        t_foreignAffinity = DefaultAffinity();
        t_foreignAffinityKnown = true;
    }
    return t_foreignAffinity;
}

// Pins the thread: the calling one directly, a suspended one through its own hands.
bool Pin(stThreadState* state, const std::vector<unsigned>& processors, DWORD* error) {
    // The error is filled in before the attempt and means something only when the result is false.
    if (state == nullptr || state == t_self) {
        *error = ERROR_ACCESS_DENIED;
        return PinCallingThread(processors);
    }
    std::unique_lock guard(state->lock);
    // A started thread no longer waits in Run's loop, so a request to it would never be answered.
    if (state->started || state->cancelled) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    state->pinRequest = processors;
    state->pinPending = true;
    state->changed.notify_all();
    // Waiting releases the lock, which the suspended thread needs in order to wake and pin itself.
    // The result is read with the lock held again.
    state->changed.wait(guard, [&] { return !state->pinPending; });
    *error = ERROR_ACCESS_DENIED;
    return state->pinned;
}

// Keeps the first 15 UTF-16 units and turns each one outside ASCII into a question mark, so a
// surrogate pair gives two. The zeroed array supplies the terminator.
void NameThread(pthread_t thread, const char16_t* description) {
    char name[NAME_LENGTH + 1] = {};
    for (size_t index = 0; index < NAME_LENGTH && description[index] != 0; ++index) {
        name[index] = description[index] < 0x80 ? static_cast<char>(description[index]) : '?';
    }
    pthread_setname_np(thread, name);
}

}  // namespace
}  // namespace platform

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<platform::stThreadState>();
    state->affinity = platform::DefaultAffinity();
    // Set before the thread exists, so no lock is needed yet. Without CREATE_SUSPENDED, Run finds
    // started already true and does not pause.
    state->started = (flags & CREATE_SUSPENDED) == 0;
    try {
        state->thread = std::thread(platform::Run, state, start, parameter);
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_lock guard(state->lock);
    // No handle is returned before the tid is known. It never changes afterwards, so
    // SetThreadPriority and SetThreadDescription read it without the lock.
    state->changed.wait(guard, [&] { return state->tid != 0; });
    if (threadId != nullptr) {
        *threadId = static_cast<DWORD>(state->tid);
    }
    guard.unlock();
    return new platform::Thread(std::move(state));
}

// Returns the earlier suspend count, which is 1 for the first resume and 0 for a thread already
// started. Suspension is a single flag, not a nested count.
DWORD ResumeThread(HANDLE thread) {
    platform::Thread* object = platform::ObjectOf<platform::Thread>(thread);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    platform::stThreadState& state = object->State();
    std::lock_guard guard(state.lock);
    if (state.started) {
        return 0;
    }
    state.started = true;
    state.changed.notify_all();
    return 1;
}

HANDLE GetCurrentThread() {
    return platform::CURRENT_THREAD;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    platform::stThreadState* state = nullptr;
    if (!platform::Resolve(thread, &state)) {
        return FALSE;
    }
    for (const platform::stPriority& each : platform::PRIORITIES) {
        if (each.priority != priority) {
            continue;
        }
        const pid_t tid = state != nullptr ? state->tid : gettid();
        // On Linux, PRIO_PROCESS with a thread's tid changes that thread alone, not the whole
        // process.
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), each.nice) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL GetThreadGroupAffinity(HANDLE thread, GROUP_AFFINITY* affinity) {
    platform::stThreadState* state = nullptr;
    if (affinity == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platform::Resolve(thread, &state)) {
        return FALSE;
    }
    if (state == nullptr) {
        *affinity = platform::ForeignAffinity();
        return TRUE;
    }
    std::lock_guard guard(state->lock);
    *affinity = state->affinity;
    return TRUE;
}

BOOL SetThreadGroupAffinity(HANDLE thread, const GROUP_AFFINITY* affinity, GROUP_AFFINITY* previous) {
    platform::stThreadState* state = nullptr;
    std::vector<unsigned> processors;
    if (affinity == nullptr || !platform::ProcessorsOfAffinity(*affinity, &processors)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read before pinning, so that previous receives the old affinity. The record changes only
    // after the pin succeeds, and a failure leaves both it and previous untouched.
    GROUP_AFFINITY before{};
    if (!GetThreadGroupAffinity(thread, &before) || !platform::Resolve(thread, &state)) {
        return FALSE;
    }
    DWORD error = 0;
    if (!platform::Pin(state, processors, &error)) {
        SetLastError(error);
        return FALSE;
    }
    GROUP_AFFINITY now{};
    now.Mask = affinity->Mask;
    now.Group = affinity->Group;
    if (state == nullptr) {
        platform::ForeignAffinity() = now;
    } else {
        std::lock_guard guard(state->lock);
        state->affinity = now;
    }
    if (previous != nullptr) {
        *previous = before;
    }
    return TRUE;
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
    // Group stays 0, so the mask applies to the first group whichever group the thread was in.
    GROUP_AFFINITY affinity{};
    affinity.Mask = mask;
    GROUP_AFFINITY previous{};
    return SetThreadGroupAffinity(thread, &affinity, &previous) ? previous.Mask : 0;
}

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
    if (process != GetCurrentProcess() || processMask == nullptr || systemMask == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemMask = platform::SystemMask();
    *processMask = platform::DefaultAffinity().Mask;
    return TRUE;
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
    if (process != GetCurrentProcess() || mask == 0 || (mask & ~platform::SystemMask()) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reaches threads created from now on and foreign threads whose affinity has not been looked
    // up yet. Affinities already recorded stay as they are.
    std::lock_guard guard(platform::g_processLock);
    platform::g_processMask = mask;
    return TRUE;
}

HRESULT SetThreadDescription(HANDLE thread, const char16_t* description) {
    platform::stThreadState* state = nullptr;
    if (description == nullptr) {
        return E_INVALIDARG;
    }
    if (!platform::Resolve(thread, &state)) {
        return E_HANDLE;
    }
    const bool other = state != nullptr && state != platform::t_self;
    const pid_t tid = other ? state->tid : gettid();
    // On Linux the main thread's tid equals the process id and its name is the one shown for the
    // process, so it is left alone and the call still reports success.
    if (tid != getpid()) {
        platform::NameThread(other ? state->thread.native_handle() : pthread_self(), description);
    }
    return S_OK;
}
