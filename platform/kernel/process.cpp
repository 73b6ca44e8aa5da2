/*
 * Starts a program and lets its handle be waited on and asked for its exit code. CreateProcessW
 * spawns the child and wraps its pid in a Process; waits and exit-code queries both go through
 * Reap, which collects the child without blocking and keeps its code in the object for later
 * calls.
 */
#include "platform/kernel/process.h"

#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/text/utf8.h"

extern char** environ;

namespace {

constexpr DWORD SIGNALLED_EXIT_BASE = 128;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(1);

class Process final : public platform::KernelObject {
public:
    explicit Process(pid_t pid) : m_pid(pid) {}

    // On the real clock: a program's end is no event of the simulated machine.
    DWORD Wait(DWORD milliseconds) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Reap runs before the deadline check, so a wait of 0 still sees a child that has already
        // ended.
        while (!Reap()) {
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
                return WAIT_TIMEOUT;
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        return WAIT_OBJECT_0;
    }

    DWORD ExitCode() {
        Reap();
        return m_exitCode;
    }

private:
    bool Reap() {
        // A child can be collected only once, so the stored code answers from then on.
        if (m_exitCode != STILL_ACTIVE) {
            return true;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) {
            return false;
        }
        // An exit status of 3 is kept as 3, an end by signal 9 as 128 + 9 = 137.
        m_exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                       : SIGNALLED_EXIT_BASE + static_cast<DWORD>(WTERMSIG(status));
        return true;
    }

    pid_t m_pid;
    DWORD m_exitCode = STILL_ACTIVE;
};

}  // namespace

BOOL CreateProcessW(const char16_t* program, PROCESS_INFORMATION* information) {
    if (program == nullptr || program[0] == 0 || information == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string path = platform::Utf8FromUtf16(program);
    char* arguments[] = {path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn makes no PATH search, so a bare name is looked up in the current folder.
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    information->hProcess = new Process(pid);
    information->dwProcessId = static_cast<DWORD>(pid);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    Process* object = platform::ObjectOf<Process>(process);
    if (object == nullptr || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}
