#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Named kernel objects are files in one folder that only their owner can write, so that no
// other user can plant an object under a name or hold a name the program needs: /run/calvanex
// for root, "calvanex" in the session's runtime folder ($XDG_RUNTIME_DIR) for other users.

// Empty when the user has no such folder: another user without a runtime folder, or with one
// that is not an absolute path.
std::string DefaultNamedObjectFolder(uid_t user, const char* runtimeFolder);

// The folder of this process's named objects: the default for its effective user unless one was
// chosen with UseNamedObjectFolder.
std::string NamedObjectFolder();

// Puts every named object of this process, and of the children it forks, in another folder.
// Only tests choose one, so that they never share a name with a copy of the program running on
// the same machine; an empty folder goes back to the default.
void UseNamedObjectFolder(const std::string& folder);

// The folder, made with mode 0700 when it is missing, opened for the *at calls: a descriptor,
// or -1 with errno set (ENOENT when there is no folder, EACCES when it is not a folder of the
// effective user that only the user can write, or when it is a symbolic link).
int OpenNamedObjectFolder();

}  // namespace platform
