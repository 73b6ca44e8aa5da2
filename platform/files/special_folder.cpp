/*
 * Finds the user's local data folder from the environment or the user database, creates it if
 * needed and copies its path out as UTF-16. The caller's buffer is written only after every step
 * has succeeded.
 */
#include "platform/files/special_folder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/utf8.h"

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// A relative or unset HOME falls back to the user database entry; an empty result means that
// neither gave an absolute path.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return home;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

std::string LocalApplicationData() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(dataHome)) {
        return dataHome;
    }
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/.local/share";
}

// mkdir -p with mode 0700 for every folder it makes.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat status {};
        // An existing folder is accepted before mkdir is tried, since mkdir may fail there for
        // another reason, such as a read-only file system. EEXIST covers a folder that appears
        // between the two calls.
        if (stat(part.c_str(), &status) != 0 && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
    }
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, char16_t* path, int folder, BOOL) {
    if (path == nullptr || folder != CSIDL_LOCAL_APPDATA) {
        return FALSE;
    }
    const std::string found = LocalApplicationData();
    if (found.empty() || !MakeFolders(found)) {
        return FALSE;
    }
    const std::u16string text = platform::Utf16FromUtf8(found);
    // The terminator needs a unit too: 259 units fit, 260 do not.
    if (text.size() >= static_cast<size_t>(MAX_PATH)) {
        return FALSE;
    }
    text.copy(path, text.size());
    path[text.size()] = 0;
    return TRUE;
}
