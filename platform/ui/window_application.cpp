#include "platform/ui/window_application.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t PRIVATE_FOLDER_MODE = 0700;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0;
}

// A folder of this user's that no one else can enter, as a runtime folder must be; one of ours
// with wider rights is narrowed, as Qt would.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    return (info.st_mode & 07777) == PRIVATE_FOLDER_MODE || chmod(path.c_str(), PRIVATE_FOLDER_MODE) == 0;
}

bool MakePrivateFolder(const std::string& path) {
    mkdir(path.c_str(), PRIVATE_FOLDER_MODE);
    return IsPrivateFolder(path);
}

// The system's runtime folder of this user (which root may make), else the one in the
// temporary folder that Qt itself falls back to.
std::string OwnRuntimeFolder() {
    const uid_t user = geteuid();
    std::string folder = "/run/user/" + std::to_string(user);
    if (MakePrivateFolder(folder)) {
        return folder;
    }
    const passwd* account = getpwuid(user);
    std::error_code error;
    folder = std::filesystem::temp_directory_path(error).string() + "/runtime-" +
             (account != nullptr ? std::string(account->pw_name) : std::to_string(user));
    return MakePrivateFolder(folder) ? folder : std::string();
}

// Qt needs a runtime folder of the user it runs as and warns on standard error without one:
// root's shell and sudo give none, and sudo -E passes the desktop user's. Such a folder is
// replaced before Qt starts; a Wayland socket named relative to it keeps its place.
void UseOwnRuntimeFolder() {
    const bool given = IsSet("XDG_RUNTIME_DIR");
    if (given && IsPrivateFolder(std::getenv("XDG_RUNTIME_DIR"))) {
        return;
    }
    const std::string folder = OwnRuntimeFolder();
    if (folder.empty()) {
        return;
    }
    if (given && IsSet("WAYLAND_DISPLAY") && std::getenv("WAYLAND_DISPLAY")[0] != '/') {
        setenv("WAYLAND_DISPLAY",
               (std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + std::getenv("WAYLAND_DISPLAY")).c_str(),
               1);
    }
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

std::unique_ptr<QApplication> StartQt(int& argc, char** argv) {
    UseOwnRuntimeFolder();
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

CWindowApplication::CWindowApplication(int& argc, char** argv) : m_application(StartQt(argc, argv)) {}

CWindowApplication::~CWindowApplication() = default;

int CWindowApplication::Run(int stopDescriptor) {
    QSocketNotifier stop(stopDescriptor, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, m_application.get(), [this, &stop] {
        stop.setEnabled(false);
        m_application->quit();
    });
    return QApplication::exec();
}

bool HasDisplay() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}
