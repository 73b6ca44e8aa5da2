#pragma once

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <thread>

// The kernel's account of the test process's threads, independent of the code that made them.
inline std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    for (dirent* entry = readdir(tasks); entry != nullptr; entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            ids.insert(entry->d_name);
        }
    }
    closedir(tasks);
    return ids;
}

// How many of the threads the kernel lists now it did not list in `before`: threads of earlier
// tests that are still ending do not count.
inline int ThreadsSince(const std::set<std::string>& before) {
    int started = 0;
    for (const std::string& tid : ThreadIds()) {
        started += before.count(tid) ? 0 : 1;
    }
    return started;
}

// The kernel lists an ended thread for a moment after it was joined; a slow machine (an
// emulator under the sanitizers) shows that moment.
inline int ThreadsSinceOnceSettledAt(const std::set<std::string>& before, int expected) {
    int started = ThreadsSince(before);
    for (int poll = 0; poll < 200 && started != expected; ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = ThreadsSince(before);
    }
    return started;
}

// The name the kernel keeps for the thread (15 characters at most).
inline std::string KernelName(const std::string& tid) {
    std::ifstream comm("/proc/self/task/" + tid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

inline std::multiset<std::string> ThreadNames() {
    std::multiset<std::string> names;
    for (const std::string& tid : ThreadIds()) {
        names.insert(KernelName(tid));
    }
    return names;
}
