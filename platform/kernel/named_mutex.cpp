#include "platform/kernel/named_mutex.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_object_folder.h"

namespace platform {
namespace {

// Set in a new shared block once its mutex is usable. The value also stands for the layout, so
// that a block of another layout is never taken for ours.
constexpr uint32_t READY_MARK = 0x434D5801;

// A name can change hands between one step of a create and the next: another process publishes
// it first, or removes an unfinished object under it.
constexpr int OPEN_ATTEMPTS = 8;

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

// Forgets the mapping of a new object that was never published, which nobody else can know.
void DropMapping(stSharedMutex* block) {
    std::lock_guard<std::mutex> guard(g_storageLock);
    std::vector<stMapping>& mappings = Mappings();
    for (auto mapping = mappings.begin(); mapping != mappings.end(); ++mapping) {
        if (mapping->block == block) {
            mappings.erase(mapping);
            break;
        }
    }
    munmap(block, sizeof(stSharedMutex));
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

// A new object is made whole in a file without a name and only then linked under its name, so
// that a name never stands for a half-made object: a creator that dies on the way leaves
// nothing behind. Its mapping is the process's one before an initial owner takes the mutex, so
// that the owner's robust list points into the mapping that stays. nameTaken tells that another
// process published the name first.
HANDLE PublishNewObject(int folder, const std::string& fileName, BOOL initialOwner, bool& nameTaken) {
    nameTaken = false;
    const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    struct stat status;
    stSharedMutex* block = nullptr;
    if (fd >= 0 && fchmod(fd, 0600) == 0 && ftruncate(fd, sizeof(stSharedMutex)) == 0 &&
        fstat(fd, &status) == 0) {
        block = MapBlock(fd);
    }
    const int error = errno;
    if (block == nullptr || !InitialiseMutex(&block->mutex, PTHREAD_PROCESS_SHARED)) {
        if (block != nullptr) {
            munmap(block, sizeof(stSharedMutex));
        }
        if (fd >= 0) {
            close(fd);
        }
        SetLastError(block == nullptr ? ErrorFromErrno(error) : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block = KeepMapping(status, block);
    if (initialOwner) {
        pthread_mutex_lock(&block->mutex);
    }
    std::atomic_ref<uint32_t>(block->ready).store(READY_MARK, std::memory_order_release);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const bool linked = linkat(AT_FDCWD, path.c_str(), folder, fileName.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const int linkError = errno;
    close(fd);
    if (!linked) {
        if (initialOwner) {
            pthread_mutex_unlock(&block->mutex);
        }
        pthread_mutex_destroy(&block->mutex);
        DropMapping(block);
        nameTaken = linkError == EEXIST;
        SetLastError(ErrorFromErrno(linkError));
        return nullptr;
    }
    HANDLE handle = NewHandle(&block->mutex, false);
    if (handle == nullptr) {
        if (initialOwner) {
            pthread_mutex_unlock(&block->mutex);
        }
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

enum class ObjectState { READY, UNFINISHED, FOREIGN };

// What an existing object under a name is, and its block when it is ready: only this user's
// own 0600 file of our layout is used. An empty file, or one of our size without the ready
// mark, is an object whose making never ended: nobody can hold its mutex, which was never made.
// This code never publishes one, but a program that makes its objects in place and crashes on
// the way, or a stray copy of a file, can leave one.
ObjectState InspectObject(int fd, stSharedMutex*& ready) {
    ready = nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 07777) != 0600) {
        return ObjectState::FOREIGN;
    }
    if (status.st_size == 0) {
        return ObjectState::UNFINISHED;
    }
    if (status.st_size != static_cast<off_t>(sizeof(stSharedMutex))) {
        return ObjectState::FOREIGN;
    }
    if ((ready = FindMapping(status)) != nullptr) {
        return ObjectState::READY;
    }
    stSharedMutex* block = MapBlock(fd);
    if (block == nullptr) {
        return ObjectState::FOREIGN;
    }
    const uint32_t mark = ReadyMark(block);
    if (mark == READY_MARK) {
        ready = KeepMapping(status, block);
        return ObjectState::READY;
    }
    munmap(block, sizeof(stSharedMutex));
    return mark == 0 ? ObjectState::UNFINISHED : ObjectState::FOREIGN;
}

// Takes the name away from an unfinished object, so that a new one can be published. The lock
// on the object makes the check that the name still stands for it and the removal one step
// among the processes that found it unfinished: none of them removes the object that another
// has published in its place meanwhile.
void RemoveUnfinishedObject(int folder, const std::string& fileName, int fd) {
    if (flock(fd, LOCK_EX) != 0) {
        return;
    }
    struct stat named;
    struct stat opened;
    if (fstatat(folder, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        unlinkat(folder, fileName.c_str(), 0);
    }
    flock(fd, LOCK_UN);
}

// The object's file in the folder: the name with each '\' turned into '_' ("Global\vexo148" is
// "Global_vexo148"); empty for a name that would reach outside the folder.
std::string ObjectFileName(const char* name) {
    std::string fileName;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '/') {
            return {};
        }
        fileName += *c == '\\' ? '_' : *c;
    }
    if (fileName == "." || fileName == ".." || fileName.size() > NAME_MAX) {
        return {};
    }
    return fileName;
}

DWORD FolderError(int error) {
    return error == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error);
}

HANDLE CreateNamedMutex(int folder, const std::string& fileName, BOOL initialOwner) {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        const int fd = openat(folder, fileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) {
                SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
                return nullptr;
            }
            bool nameTaken = false;
            HANDLE handle = PublishNewObject(folder, fileName, initialOwner, nameTaken);
            if (!nameTaken) {
                return handle;
            }
            continue;
        }
        stSharedMutex* block = nullptr;
        const ObjectState state = InspectObject(fd, block);
        if (state == ObjectState::UNFINISHED) {
            RemoveUnfinishedObject(folder, fileName, fd);
        }
        close(fd);
        if (state == ObjectState::FOREIGN) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (state == ObjectState::READY) {
            HANDLE handle = NewHandle(&block->mutex, false);
            if (handle != nullptr) {
                SetLastError(ERROR_ALREADY_EXISTS);
            }
            return handle;
        }
    }
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
}

HANDLE OpenNamedMutex(int folder, const std::string& fileName) {
    const int fd = openat(folder, fileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
        return nullptr;
    }
    stSharedMutex* block = nullptr;
    const ObjectState state = InspectObject(fd, block);
    close(fd);
    if (state != ObjectState::READY) {
        SetLastError(state == ObjectState::UNFINISHED ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return NewHandle(&block->mutex, false);
}

// Runs a create or an open of the named object in its folder.
template <class Body>
HANDLE InNamedObjectFolder(const char* name, Body body) {
    const std::string fileName = ObjectFileName(name);
    if (fileName.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const int folder = OpenNamedObjectFolder();
    if (folder < 0) {
        SetLastError(FolderError(errno));
        return nullptr;
    }
    HANDLE handle = body(folder, fileName);
    const DWORD error = GetLastError();
    close(folder);
    SetLastError(error);
    return handle;
}

}  // namespace
}  // namespace platform

HANDLE CreateMutexA(const SECURITY_ATTRIBUTES*, BOOL initialOwner, const char* name) {
    if (name == nullptr || *name == '\0') {
        return platform::CreatePrivateMutex(initialOwner);
    }
    return platform::InNamedObjectFolder(name, [initialOwner](int folder, const std::string& fileName) {
        return platform::CreateNamedMutex(folder, fileName, initialOwner);
    });
}

// The object is its user's alone, so every access right asked for is granted.
HANDLE OpenMutexA(DWORD, BOOL, const char* name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::InNamedObjectFolder(name, platform::OpenNamedMutex);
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
