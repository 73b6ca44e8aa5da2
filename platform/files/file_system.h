#pragma once

#include "platform/win32_types.h"

// The file-system calls of Windows over Linux paths (UTF-16 here, UTF-8 on the disk).

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for anything else that exists,
// else INVALID_FILE_ATTRIBUTES.
DWORD GetFileAttributesW(const char16_t* path);

// The folder is private to the user (mode 0700); the security attributes are not read.
// ERROR_ALREADY_EXISTS when the name is taken, ERROR_PATH_NOT_FOUND without the parent.
BOOL CreateDirectoryW(const char16_t* path, const SECURITY_ATTRIBUTES* attributes);

// The shell's SHCreateDirectoryExW: the folder with every missing parent, each private to the
// user (mode 0700). ERROR_SUCCESS when made, ERROR_ALREADY_EXISTS when the folder is there
// already, ERROR_FILE_EXISTS when a file has its name, else the failure's code.
DWORD SHCreateDirectoryExW(const char16_t* path);

// ERROR_FILE_NOT_FOUND when there is no such file.
BOOL DeleteFileW(const char16_t* path);

// Renames within one file system; with MOVEFILE_REPLACE_EXISTING an existing target is
// replaced in one step.
BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags);

constexpr int ACCESS_WRITE = 2;

// The C library's access test: 0 when the path exists and, with ACCESS_WRITE, the program
// may write to it; -1 otherwise.
int _waccess(const char16_t* path, int mode);
