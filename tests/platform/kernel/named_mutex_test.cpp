#include "platform/kernel/named_mutex.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_object_folder.h"
#include "tests/platform/kernel/planted_named_object.h"

namespace {

using Results = std::vector<DWORD>;

struct stNames {
    std::string name;  // as the program names it
    std::string file;  // the file of the object behind it
};

// Runs `body` in a forked child and returns what it reported.
Results InChild(const std::function<Results()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Results values = body();
        const ssize_t size = static_cast<ssize_t>(values.size() * sizeof(DWORD));
        _exit(write(channel[1], values.data(), size) == size ? 0 : 1);
    }
    close(channel[1]);
    Results values;
    DWORD value;
    while (read(channel[0], &value, sizeof(value)) == sizeof(value)) {
        values.push_back(value);
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return values;
}

// Runs `body` on another thread and returns what it reported.
Results OnThread(const std::function<Results()>& body) {
    Results values;
    std::thread([&] { values = body(); }).join();
    return values;
}

Results Append(Results first, const Results& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Creating and opening a planted object: both refused with the same error.
Results PlantedObject(const stNames& names) {
    Results values;
    HANDLE created = CreateMutexA(nullptr, FALSE, names.name.c_str());
    values.push_back(created == nullptr);
    values.push_back(GetLastError());
    HANDLE opened = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, names.name.c_str());
    values.push_back(opened == nullptr);
    values.push_back(GetLastError());
    return values;
}

Results NewName(const stNames& names) {
    SetLastError(77);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, names.name.c_str());
    const DWORD error = GetLastError();
    struct stat status {};
    const bool made = stat(names.file.c_str(), &status) == 0;
    CloseHandle(mutex);
    return {mutex != nullptr, error, made, status.st_mode & 0777};
}

Results ExistingNameFromAnotherProcess(const stNames& names) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, names.name.c_str());
    const Results child = InChild([&] {
        HANDLE same = CreateMutexA(nullptr, TRUE, names.name.c_str());
        const DWORD error = GetLastError();
        return Results{same != nullptr, error, WaitForSingleObject(same, 0)};
    });
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return child;
}

// Processes that create one new name at the same moment: one makes it, the others open it,
// and all of them exclude each other. Reports how many made it, how many opened it, and how
// often two were inside at once.
Results RacingCreators(const stNames& names) {
    constexpr int PROCESSES = 6;
    void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int start[2];
    if (page == MAP_FAILED || pipe(start) != 0) {
        return {};
    }
    std::atomic_ref<int> inside(*static_cast<int*>(page));
    std::vector<int> reports;
    for (int process = 0; process < PROCESSES; ++process) {
        int channel[2];
        if (pipe(channel) != 0) {
            break;
        }
        if (fork() == 0) {
            char go;
            close(start[1]);
            close(channel[0]);
            if (read(start[0], &go, 1) != 0) {
                _exit(1);
            }
            HANDLE mutex = CreateMutexA(nullptr, FALSE, names.name.c_str());
            const DWORD error = GetLastError();
            DWORD overlaps = 0;
            for (int round = 0; round < 20; ++round) {
                WaitForSingleObject(mutex, INFINITE);
                overlaps += inside.fetch_add(1) != 0;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                inside.fetch_sub(1);
                ReleaseMutex(mutex);
            }
            const DWORD values[2] = {error, overlaps};
            _exit(write(channel[1], values, sizeof(values)) == sizeof(values) ? 0 : 1);
        }
        close(channel[1]);
        reports.push_back(channel[0]);
    }
    close(start[0]);
    close(start[1]);
    Results counts{0, 0, 0};
    for (int report : reports) {
        DWORD values[2];
        if (read(report, values, sizeof(values)) == sizeof(values)) {
            counts[0] += values[0] == ERROR_SUCCESS;
            counts[1] += values[0] == ERROR_ALREADY_EXISTS;
            counts[2] += values[1];
        }
        close(report);
    }
    while (wait(nullptr) > 0) {
    }
    munmap(page, sizeof(int));
    return counts;
}

Results OpenNameOfAnotherProcess(const stNames& names) {
    InChild([&] {
        CreateMutexA(nullptr, FALSE, names.name.c_str());
        return Results{};
    });
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, names.name.c_str());
    const Results values{mutex != nullptr, WaitForSingleObject(mutex, 0),
                         static_cast<DWORD>(ReleaseMutex(mutex))};
    CloseHandle(mutex);
    return values;
}

// An object whose creator died before it was made: there is no mutex of that name to open, and
// a create makes a new one in its place.
Results UnfinishedObject(const stNames& names) {
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, names.name.c_str());
    Results values{opened == nullptr, GetLastError()};
    HANDLE created = CreateMutexA(nullptr, FALSE, names.name.c_str());
    values.push_back(created != nullptr);
    values.push_back(GetLastError());
    values = Append(values, InChild([&] {
                        HANDLE other = CreateMutexA(nullptr, FALSE, names.name.c_str());
                        return Results{GetLastError(), WaitForSingleObject(other, 0)};
                    }));
    CloseHandle(created);
    return values;
}

// A name that would reach outside the folder of the named objects.
Results NameWithASlash(const stNames& names) {
    const std::string name = names.name + "/../escape";
    HANDLE created = CreateMutexA(nullptr, FALSE, name.c_str());
    Results values{created == nullptr, GetLastError()};
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    values.push_back(opened == nullptr);
    values.push_back(GetLastError());
    return values;
}

Results OpenUnknownName(const stNames& names) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, names.name.c_str());
    return {mutex == nullptr, GetLastError()};
}

Results Recursion(const stNames& names) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, names.name.c_str());
    Results values{WaitForSingleObject(mutex, 0), WaitForSingleObject(mutex, INFINITE)};
    for (int release = 0; release < 4; ++release) {
        values.push_back(ReleaseMutex(mutex));
    }
    values.push_back(GetLastError());
    values = Append(values, OnThread([&] { return Results{WaitForSingleObject(mutex, 0)}; }));
    CloseHandle(mutex);
    return values;
}

Results ReleaseByAnotherThread(const stNames& names) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, names.name.c_str());
    Results values = OnThread([&] {
        const BOOL released = ReleaseMutex(mutex);
        const DWORD error = GetLastError();
        return Results{static_cast<DWORD>(released), error, WaitForSingleObject(mutex, 0)};
    });
    values.push_back(ReleaseMutex(mutex));
    CloseHandle(mutex);
    return values;
}

Results TimeOut(const stNames& names) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, names.name.c_str());
    const Results values = OnThread([&] {
        const auto start = std::chrono::steady_clock::now();
        const DWORD result = WaitForSingleObject(mutex, 30);
        const bool waited = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(30);
        return Results{result, waited};
    });
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return values;
}

// After an owner ended holding the mutex: the first wait takes it as abandoned, the next
// one as usual.
Results WaitsAfterOwnerEnded(HANDLE mutex) {
    Results values{WaitForSingleObject(mutex, 1000), static_cast<DWORD>(ReleaseMutex(mutex))};
    values.push_back(WaitForSingleObject(mutex, 1000));
    values.push_back(ReleaseMutex(mutex));
    CloseHandle(mutex);
    return values;
}

Results OwnerProcessDied(const stNames& names) {
    InChild([&] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, names.name.c_str());
        return Results{WaitForSingleObject(mutex, INFINITE)};
    });
    return WaitsAfterOwnerEnded(CreateMutexA(nullptr, FALSE, names.name.c_str()));
}

Results OwnerThreadEnded(const stNames& names) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, names.name.c_str());
    const Results thread = OnThread([&] { return Results{WaitForSingleObject(mutex, 0)}; });
    return Append(thread, WaitsAfterOwnerEnded(mutex));
}

Results TwoHandlesOneMutex(const stNames& names) {
    HANDLE first = CreateMutexA(nullptr, FALSE, names.name.c_str());
    HANDLE second = CreateMutexA(nullptr, TRUE, names.name.c_str());
    Results values{GetLastError()};
    values =
        Append(values, OnThread([&] {
                   return Results{WaitForSingleObject(first, 0), static_cast<DWORD>(ReleaseMutex(second))};
               }));
    values.push_back(WaitForSingleObject(second, 0));
    values = Append(values, OnThread([&] { return Results{WaitForSingleObject(first, 0)}; }));
    values.push_back(ReleaseMutex(second));
    CloseHandle(first);
    CloseHandle(second);
    return values;
}

Results UnnamedMutexes(const stNames&) {
    HANDLE first = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE second = CreateMutexA(nullptr, FALSE, "");
    Results values{GetLastError()};
    values = Append(values, OnThread([&] {
                        return Results{WaitForSingleObject(first, 0), WaitForSingleObject(second, 0),
                                       static_cast<DWORD>(ReleaseMutex(second))};
                    }));
    CloseHandle(first);
    CloseHandle(second);
    return values;
}

Results NullHandle(const stNames&) {
    Results values{WaitForSingleObject(nullptr, 0), GetLastError()};
    values.push_back(ReleaseMutex(nullptr));
    values.push_back(GetLastError());
    values.push_back(CloseHandle(INVALID_HANDLE_VALUE));
    values.push_back(GetLastError());
    return values;
}

// A file put under the name before the program opens it: all zeros, of the given size or
// UNFINISHED_MUTEX_SIZE.
struct stPlanted {
    mode_t mode;
    off_t size;
    bool foreignOwner;
};

struct stCase {
    const char* behaviour;
    Results (*run)(const stNames&);
    Results expected;
    std::optional<stPlanted> planted = std::nullopt;
};

void PrintTo(const stCase& c, std::ostream* out) {
    *out << c.behaviour;
}

const stCase CASES[] = {
    // created, last error, object "/Global_...", its mode
    {"NewNameSetsNoError", NewName, {1, ERROR_SUCCESS, 1, 0600}},
    // opened, last error, wait while the parent owns it
    {"ExistingNameFromAnotherProcess",
     ExistingNameFromAnotherProcess,
     {1, ERROR_ALREADY_EXISTS, WAIT_TIMEOUT}},
    {"RacingCreatorsShareOneMutex", RacingCreators, {1, 5, 0}},
    {"OpenNameOfAnotherProcess", OpenNameOfAnotherProcess, {1, WAIT_OBJECT_0, TRUE}},
    {"OpenUnknownName", OpenUnknownName, {1, ERROR_FILE_NOT_FOUND}},
    // owned at creation and taken twice more; the fourth release is one too many; then free
    {"RecursionPerThread",
     Recursion,
     {WAIT_OBJECT_0, WAIT_OBJECT_0, TRUE, TRUE, TRUE, FALSE, ERROR_NOT_OWNER, WAIT_OBJECT_0}},
    // the other thread's release fails and it still cannot take it; the owner's release works
    {"ReleaseByAnotherThread", ReleaseByAnotherThread, {FALSE, ERROR_NOT_OWNER, WAIT_TIMEOUT, TRUE}},
    {"TimeOut", TimeOut, {WAIT_TIMEOUT, 1}},
    {"OwnerProcessDied", OwnerProcessDied, {WAIT_ABANDONED, TRUE, WAIT_OBJECT_0, TRUE}},
    {"OwnerThreadEnded", OwnerThreadEnded, {WAIT_OBJECT_0, WAIT_ABANDONED, TRUE, WAIT_OBJECT_0, TRUE}},
    // the second create ignores its initial owner; both handles are one mutex
    {"TwoHandlesOneMutex",
     TwoHandlesOneMutex,
     {ERROR_ALREADY_EXISTS, WAIT_OBJECT_0, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT, TRUE}},
    {"UnnamedMutexesArePrivate", UnnamedMutexes, {ERROR_SUCCESS, WAIT_TIMEOUT, WAIT_OBJECT_0, TRUE}},
    {"NullHandle",
     NullHandle,
     {WAIT_FAILED, ERROR_INVALID_HANDLE, FALSE, ERROR_INVALID_HANDLE, FALSE, ERROR_INVALID_HANDLE}},
    {"WrongModeRefused",
     PlantedObject,
     {1, ERROR_ACCESS_DENIED, 1, ERROR_ACCESS_DENIED},
     {{0644, 4096, false}}},
    {"WrongOwnerRefused",
     PlantedObject,
     {1, ERROR_ACCESS_DENIED, 1, ERROR_ACCESS_DENIED},
     {{0600, 4096, true}}},
    {"WrongSizeRefused", PlantedObject, {1, ERROR_ACCESS_DENIED, 1, ERROR_ACCESS_DENIED}, {{0600, 4, false}}},
    // not there to open; made anew, and another process then finds the new one
    {"NeverSizedReplaced",
     UnfinishedObject,
     {1, ERROR_FILE_NOT_FOUND, 1, ERROR_SUCCESS, ERROR_ALREADY_EXISTS, WAIT_OBJECT_0},
     {{0600, 0, false}}},
    {"NeverMarkedReplaced",
     UnfinishedObject,
     {1, ERROR_FILE_NOT_FOUND, 1, ERROR_SUCCESS, ERROR_ALREADY_EXISTS, WAIT_OBJECT_0},
     {{0600, UNFINISHED_MUTEX_SIZE, false}}},
    // processes that find the same stale object replace it by one mutex between them
    {"RacingCreatorsReplaceAStaleObjectByOneMutex", RacingCreators, {1, 5, 0}, {{0600, 0, false}}},
    {"NameWithASlashRefused", NameWithASlash, {1, ERROR_INVALID_NAME, 1, ERROR_INVALID_NAME}},
};

class NamedMutexTest : public testing::TestWithParam<stCase> {
protected:
    void SetUp() override {
        m_suffix = "calvanex_mutex_test_" + std::to_string(getpid());
        m_names = {"Global\\" + m_suffix, NamedObjectFile("Global_" + m_suffix)};
        if (const std::optional<stPlanted>& planted = GetParam().planted) {
            if (planted->foreignOwner && geteuid() != 0) {
                GTEST_SKIP() << "planting another user's object needs root";
            }
            Plant(*planted);
        }
    }

    void Plant(const stPlanted& planted) {
        const uid_t owner = planted.foreignOwner ? 65534 : geteuid();
        ASSERT_TRUE(PlantNamedObject("Global_" + m_suffix, planted.mode, planted.size, owner));
    }
    void TearDown() override { unlink(m_names.file.c_str()); }

    std::string m_suffix;
    stNames m_names;
};

TEST_P(NamedMutexTest, Behaves) {
    EXPECT_EQ(GetParam().run(m_names), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Behaviours, NamedMutexTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<stCase>& info) { return info.param.behaviour; });

}  // namespace
