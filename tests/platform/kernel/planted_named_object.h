#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/named_object_folder.h"

// The size that stands for a mutex's own size: a file of a mutex's layout whose ready mark was
// never set.
constexpr off_t UNFINISHED_MUTEX_SIZE = -1;

// The file of a named object in the folder the tests use; name as the file is named
// ("Global_vexo148").
inline std::string NamedObjectFile(const std::string& fileName) {
    return platform::NamedObjectFolder() + "/" + fileName;
}

// The size of a mutex's file.
inline off_t MutexFileSize() {
    const std::string name = "calvanex_mutex_size_" + std::to_string(getpid());
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    struct stat status {};
    stat(NamedObjectFile(name).c_str(), &status);
    unlink(NamedObjectFile(name).c_str());
    CloseHandle(mutex);
    return status.st_size;
}

// Puts a file of zeros under a name, in place of whatever was there, as a crash or another
// program could leave it. False when it cannot be made as asked.
inline bool PlantNamedObject(const std::string& fileName, mode_t mode, off_t size, uid_t owner) {
    const int folder = platform::OpenNamedObjectFolder();
    if (folder < 0) {
        return false;
    }
    close(folder);
    const off_t bytes = size == UNFINISHED_MUTEX_SIZE ? MutexFileSize() : size;
    const std::string file = NamedObjectFile(fileName);
    unlink(file.c_str());
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    const bool made =
        bytes >= 0 && fchmod(fd, mode) == 0 && ftruncate(fd, bytes) == 0 && fchown(fd, owner, owner) == 0;
    close(fd);
    return made;
}
