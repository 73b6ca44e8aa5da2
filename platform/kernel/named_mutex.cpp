#include "platform/kernel/named_mutex.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"

namespace platform {
namespace {

// Set last in a new shared block, once its mutex is usable. The value also stands for the
// layout, so that a block of another layout is never taken for ours.
constexpr uint32_t READY_MARK = 0x434D5801;

// How long an opener waits for the creator of a new block to finish it.
constexpr auto CREATOR_WAIT = std::chrono::milliseconds(500);

// A name can vanish between a failed exclusive create and the open that follows.
constexpr int OPEN_ATTEMPTS = 3;

struct stSharedMutex {
    uint32_t ready;
    pthread_mutex_t mutex;
};
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free, "the ready mark is shared between processes");

uint32_t ReadyMark(stSharedMutex* block) {
    return std::atomic_ref<uint32_t>(block->ready).load(std::memory_order_acquire);
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EINVAL:
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case ENOMEM:
        case ENOSPC:
        case EMFILE:
        case ENFILE:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool InitialiseMutex(pthread_mutex_t* mutex, int sharing) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        return false;
    }
    const bool made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                      pthread_mutexattr_setpshared(&attributes, sharing) == 0 &&
                      pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

// Shared blocks stay mapped for the life of the process, one mapping per object: a thread
// may still own a mutex after its last handle is closed, and that thread's robust list then
// points into the block. Private mutexes that another thread owns when their handle is
// closed are kept for the same reason.
std::mutex g_storageLock;

struct stMapping {
    dev_t device;
    ino_t inode;
    stSharedMutex* block;
};

std::vector<stMapping>& Mappings() {
    static std::vector<stMapping> mappings;
    return mappings;
}

std::vector<pthread_mutex_t*>& KeptPrivateMutexes() {
    static std::vector<pthread_mutex_t*> kept;
    return kept;
}

stSharedMutex* FindMapping(const struct stat& status) {
    std::lock_guard<std::mutex> guard(g_storageLock);
    for (const stMapping& mapping : Mappings()) {
        if (mapping.device == status.st_dev && mapping.inode == status.st_ino) {
            return mapping.block;
        }
    }
    return nullptr;
}

// The block to use for the object: an earlier mapping of it when another thread got there
// first (the new one is then dropped), else the new one.
stSharedMutex* KeepMapping(const struct stat& status, stSharedMutex* block) {
    std::lock_guard<std::mutex> guard(g_storageLock);
    for (const stMapping& mapping : Mappings()) {
        if (mapping.device == status.st_dev && mapping.inode == status.st_ino) {
            munmap(block, sizeof(stSharedMutex));
            return mapping.block;
        }
    }
    Mappings().push_back({status.st_dev, status.st_ino, block});
    return block;
}

stSharedMutex* MapBlock(int fd) {
    void* address = mmap(nullptr, sizeof(stSharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<stSharedMutex*>(address);
}

class Mutex final : public KernelObject {
public:
    Mutex(pthread_mutex_t* mutex, bool isPrivate) : m_mutex(mutex), m_isPrivate(isPrivate) {}
    ~Mutex() override;

    pthread_mutex_t* Get() const { return m_mutex; }
    DWORD Wait(DWORD milliseconds) override;

private:
    pthread_mutex_t* m_mutex;
    bool m_isPrivate;
};

Mutex::~Mutex() {
    if (!m_isPrivate) {
        return;
    }
    // The only handle of a private mutex goes: give up this thread's ownership first, as the
    // mutex must leave the thread's robust list before its memory does.
    while (pthread_mutex_unlock(m_mutex) == 0) {
    }
    const int state = pthread_mutex_trylock(m_mutex);
    if (state == EBUSY) {
        std::lock_guard<std::mutex> guard(g_storageLock);
        KeptPrivateMutexes().push_back(m_mutex);
        return;
    }
    if (state == EOWNERDEAD) {
        pthread_mutex_consistent(m_mutex);
    }
    if (state == 0 || state == EOWNERDEAD) {
        pthread_mutex_unlock(m_mutex);
    }
    pthread_mutex_destroy(m_mutex);
    delete m_mutex;
}

DWORD Mutex::Wait(DWORD milliseconds) {
    pthread_mutex_t* mutex = m_mutex;
    int result;
    if (milliseconds == INFINITE) {
        result = pthread_mutex_lock(mutex);
    } else if (milliseconds == 0) {
        result = pthread_mutex_trylock(mutex);
    } else {
        // Other processes hold these mutexes in real time, whatever clock the program runs on.
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000;
        }
        result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (result) {
        case 0:
            return WAIT_OBJECT_0;
        case EOWNERDEAD:
            pthread_mutex_consistent(mutex);
            return WAIT_ABANDONED;
        case EBUSY:
        case ETIMEDOUT:
            return WAIT_TIMEOUT;
        default:
            SetLastError(ERROR_GEN_FAILURE);
            return WAIT_FAILED;
    }
}

HANDLE NewHandle(pthread_mutex_t* mutex, bool isPrivate) {
    Mutex* object = new (std::nothrow) Mutex(mutex, isPrivate);
    if (object == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return object;
}

HANDLE CreatePrivateMutex(BOOL initialOwner) {
    pthread_mutex_t* mutex = new (std::nothrow) pthread_mutex_t;
    if (mutex == nullptr || !InitialiseMutex(mutex, PTHREAD_PROCESS_PRIVATE)) {
        delete mutex;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (initialOwner) {
        pthread_mutex_lock(mutex);
    }
    HANDLE handle = NewHandle(mutex, true);
    if (handle == nullptr) {
        if (initialOwner) {
            pthread_mutex_unlock(mutex);
        }
        pthread_mutex_destroy(mutex);
        delete mutex;
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// Makes the block of an object this call has just created; nobody else uses it before the
// ready mark is set. A block that cannot be made is removed again with its name.
HANDLE FinishNewObject(int fd, const std::string& objectName, BOOL initialOwner) {
    struct stat status;
    stSharedMutex* block = nullptr;
    if (fchmod(fd, 0600) == 0 && ftruncate(fd, sizeof(stSharedMutex)) == 0 && fstat(fd, &status) == 0) {
        block = MapBlock(fd);
    }
    const int error = errno;
    close(fd);
    if (block == nullptr || !InitialiseMutex(&block->mutex, PTHREAD_PROCESS_SHARED)) {
        if (block != nullptr) {
            munmap(block, sizeof(stSharedMutex));
        }
        shm_unlink(objectName.c_str());
        SetLastError(block == nullptr ? ErrorFromErrno(error) : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (initialOwner) {
        pthread_mutex_lock(&block->mutex);
    }
    std::atomic_ref<uint32_t>(block->ready).store(READY_MARK, std::memory_order_release);
    HANDLE handle = NewHandle(&KeepMapping(status, block)->mutex, false);
    if (handle == nullptr) {
        if (initialOwner) {
            pthread_mutex_unlock(&block->mutex);
        }
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// Polls, on the real clock, until done() holds or the creator's time is up.
template <class Done>
bool WaitForCreator(std::chrono::steady_clock::time_point deadline, Done done) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The block of an existing object, once its creator has finished it; null for an object
// that is not this user's own 0600 block of our layout.
stSharedMutex* AttachBlock(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + CREATOR_WAIT;
    struct stat status;
    bool foreign = false;
    const bool sized = WaitForCreator(deadline, [&] {
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
            (status.st_mode & 07777) != 0600 ||
            (status.st_size != 0 && status.st_size != static_cast<off_t>(sizeof(stSharedMutex)))) {
            foreign = true;
        }
        return foreign || status.st_size != 0;
    });
    if (!sized || foreign) {
        return nullptr;
    }
    if (stSharedMutex* known = FindMapping(status)) {
        return known;
    }
    stSharedMutex* block = MapBlock(fd);
    if (block == nullptr) {
        return nullptr;
    }
    if (!WaitForCreator(deadline, [&] { return ReadyMark(block) == READY_MARK; })) {
        munmap(block, sizeof(stSharedMutex));
        return nullptr;
    }
    return KeepMapping(status, block);
}

HANDLE OpenExistingObject(int fd) {
    stSharedMutex* block = AttachBlock(fd);
    close(fd);
    if (block == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return NewHandle(&block->mutex, false);
}

std::string ObjectName(const char* name) {
    std::string objectName = "/";
    for (const char* c = name; *c != '\0'; ++c) {
        objectName += *c == '\\' ? '_' : *c;
    }
    return objectName;
}

}  // namespace
}  // namespace platform

HANDLE CreateMutexA(const SECURITY_ATTRIBUTES*, BOOL initialOwner, const char* name) {
    if (name == nullptr || *name == '\0') {
        return platform::CreatePrivateMutex(initialOwner);
    }
    const std::string objectName = platform::ObjectName(name);
    for (int attempt = 0; attempt < platform::OPEN_ATTEMPTS; ++attempt) {
        int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            return platform::FinishNewObject(fd, objectName, initialOwner);
        }
        if (errno != EEXIST) {
            break;
        }
        fd = shm_open(objectName.c_str(), O_RDWR, 0);
        if (fd >= 0) {
            HANDLE handle = platform::OpenExistingObject(fd);
            if (handle != nullptr) {
                SetLastError(ERROR_ALREADY_EXISTS);
            }
            return handle;
        }
        if (errno != ENOENT) {
            break;
        }
    }
    SetLastError(platform::ErrorFromErrno(errno));
    return nullptr;
}

// The object is its user's alone, so every access right asked for is granted.
HANDLE OpenMutexA(DWORD, BOOL, const char* name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = shm_open(platform::ObjectName(name).c_str(), O_RDWR, 0);
    if (fd < 0) {
        SetLastError(platform::ErrorFromErrno(errno));
        return nullptr;
    }
    return platform::OpenExistingObject(fd);
}

BOOL ReleaseMutex(HANDLE handle) {
    platform::Mutex* object = platform::ObjectOf<platform::Mutex>(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pthread_mutex_unlock(object->Get()) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
