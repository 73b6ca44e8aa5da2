/*
 * Picks, creates and checks the folder that holds the named objects. A folder chosen by the
 * process, kept under a lock, wins over the default for the effective user. Opening works the path
 * out afresh, makes the folder if needed and checks the opened descriptor, which the caller must
 * close.
 */
#include "platform/kernel/named_object_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char ROOT_FOLDER[] = "/run/calvanex";
constexpr char SESSION_SUBFOLDER[] = "/calvanex";

std::mutex g_folderLock;

std::string& ChosenFolder() {
    static std::string chosen;
    return chosen;
}

}  // namespace

std::string DefaultNamedObjectFolder(uid_t user, const char* runtimeFolder) {
    if (user == 0) {
        return ROOT_FOLDER;
    }
    if (runtimeFolder == nullptr || runtimeFolder[0] != '/') {
        return {};
    }
    return std::string(runtimeFolder) + SESSION_SUBFOLDER;
}

std::string NamedObjectFolder() {
    {
        std::lock_guard<std::mutex> guard(g_folderLock);
        if (!ChosenFolder().empty()) {
            return ChosenFolder();
        }
    }
    return DefaultNamedObjectFolder(geteuid(), std::getenv("XDG_RUNTIME_DIR"));
}

void UseNamedObjectFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(g_folderLock);
    ChosenFolder() = folder;
}

int OpenNamedObjectFolder() {
    const std::string folder = NamedObjectFolder();
    if (folder.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A folder that already exists is accepted here, as its owner and mode are checked below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            errno = EACCES;
        }
        return -1;
    }
    struct stat status;
    // Checking the descriptor rather than the path ties the answer to the very folder returned,
    // even if the name changes hands meanwhile. Mode 0755 passes, 0775 does not.
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace platform
