#pragma once

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"

// A child process that takes a named mutex (waiting up to wait ms) and then either dies
// holding it (the mutex is abandoned) or holds it until Finish.
class MutexHolder {
public:
    MutexHolder(const std::string& fullName, bool dieHolding, DWORD wait = 5000) {
        if (pipe(m_locked) != 0 || pipe(m_release) != 0) {
            return;
        }
        m_child = fork();
        if (m_child == 0) {
            HANDLE handle = CreateMutexA(nullptr, FALSE, fullName.c_str());
            char byte = handle != nullptr && WaitForSingleObject(handle, wait) == WAIT_OBJECT_0 ? 1 : 0;
            (void)!write(m_locked[1], &byte, 1);
            if (!dieHolding) {
                (void)!read(m_release[0], &byte, 1);
                ReleaseMutex(handle);
            }
            _exit(0);
        }
        char byte = 0;
        locked = read(m_locked[0], &byte, 1) == 1 && byte == 1;
        if (dieHolding) {
            Finish();
        }
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;
    ~MutexHolder() { Finish(); }

    // Lets the child release the mutex and waits for it to end.
    void Finish() {
        if (m_child <= 0) {
            return;
        }
        char byte = 0;
        (void)!write(m_release[1], &byte, 1);
        int status = 0;
        waitpid(m_child, &status, 0);
        m_child = -1;
        for (int fd : {m_locked[0], m_locked[1], m_release[0], m_release[1]}) {
            close(fd);
        }
    }

    bool locked = false;

private:
    int m_locked[2] = {-1, -1};
    int m_release[2] = {-1, -1};
    pid_t m_child = -1;
};
