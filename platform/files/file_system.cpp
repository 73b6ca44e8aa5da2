/*
 * Carries out Windows file calls with their POSIX counterparts: a path is converted to UTF-8, the
 * system call is made, and a failing errno is translated into a Windows error code. The BOOL calls
 * and GetFileAttributesW leave that code in the last error, SHCreateDirectoryExW returns it
 * directly, and _waccess reports only success or failure. Nothing is kept between calls.
 */
#include "platform/files/file_system.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/last_error.h"
#include "platform/text/utf8.h"

namespace {

// A null path becomes an empty one, which the system calls refuse with ENOENT, so null ends as an
// ordinary failure.
std::string PathOnDisk(const char16_t* path) {
    return platform::Utf8FromUtf16(path == nullptr ? u"" : path);
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        default:
            return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(int error) {
    SetLastError(ErrorFromErrno(error));
    return FALSE;
}

}  // namespace

DWORD GetFileAttributesW(const char16_t* path) {
    struct stat status {};
    if (stat(PathOnDisk(path).c_str(), &status) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(const char16_t* path, const SECURITY_ATTRIBUTES*) {
    if (mkdir(PathOnDisk(path).c_str(), 0700) != 0) {
        // mkdir reports a missing parent as ENOENT. Passing it on as ENOTDIR yields
        // ERROR_PATH_NOT_FOUND instead of ERROR_FILE_NOT_FOUND.
        return Fail(errno == ENOENT ? ENOTDIR : errno);
    }
    return TRUE;
}

DWORD SHCreateDirectoryExW(const char16_t* path) {
    const std::string target = PathOnDisk(path);
    if (target.empty()) {
        return ERROR_PATH_NOT_FOUND;
    }
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) {
        return S_ISDIR(status.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    }
    // The search starts at 1 so that a leading slash doesn't give an empty first folder. "/a/b"
    // makes "/a", then finds no further slash and makes the whole path.
    for (size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        const std::string folder = target.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
        }
        if (slash == std::string::npos) {
            return ERROR_SUCCESS;
        }
    }
}

BOOL DeleteFileW(const char16_t* path) {
    if (unlink(PathOnDisk(path).c_str()) != 0) {
        return Fail(errno);
    }
    return TRUE;
}

BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags) {
    const std::string target = PathOnDisk(to);
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        struct stat status {};
        // rename replaces an existing target by itself, so the refusal has to come from here.
        // lstat also counts a dangling link as taken.
        if (lstat(target.c_str(), &status) == 0) {
            return Fail(EEXIST);
        }
    }
    if (std::rename(PathOnDisk(from).c_str(), target.c_str()) != 0) {
        return Fail(errno);
    }
    return TRUE;
}

int _waccess(const char16_t* path, int mode) {
    return access(PathOnDisk(path).c_str(), (mode & ACCESS_WRITE) != 0 ? W_OK : F_OK) == 0 ? 0 : -1;
}
