#include "platform/ui/window_application.h"

#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/temp_folder.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr uid_t NOBODY = 65534;

// Starts the window system as the program does, with XDG_RUNTIME_DIR as given (null: unset),
// tells on standard error which runtime folder and Wayland socket it ends up with, and exits
// with 0 when that folder is this user's own and private.
void StartWindowSystem(const char* runtimeFolder, const char* waylandSocket) {
    if (runtimeFolder != nullptr) {
        setenv("XDG_RUNTIME_DIR", runtimeFolder, 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    if (waylandSocket != nullptr) {
        setenv("WAYLAND_DISPLAY", waylandSocket, 1);
    } else {
        unsetenv("WAYLAND_DISPLAY");
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "calvanex";
    char* argv[] = {name, nullptr};
    CWindowApplication windows(argc, argv);
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "runtime folder %s\nwayland socket %s\n", folder != nullptr ? folder : "(none)",
                 socket != nullptr ? socket : "(none)");
    struct stat info {};
    const bool own = folder != nullptr && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
                     info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
    std::_Exit(own ? 0 : 1);
}

TEST(WindowApplication, StartsQtWithARuntimeFolderOfItsOwnUserSoQtHasNothingToWarnAbout) {
    TempFolder base;
    const std::string own = base.Path() + "/own";
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    const std::string foreign = base.Path() + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(foreign.c_str(), NOBODY, NOBODY), 0);
    }
    struct stCase {
        const char* why;
        const char* folder;
        const char* wayland;
        std::string shown;
    };
    std::vector<stCase> cases = {
        {"root's shell and sudo give none", nullptr, nullptr, "runtime folder /"},
        {"an empty one is none", "", nullptr, "runtime folder /"},
        {"the session's own is kept", own.c_str(), "wayland-3",
         "runtime folder " + own + "\nwayland socket wayland-3\n"},
    };
    if (root) {
        cases.push_back({"sudo -E passes the desktop user's; its Wayland socket keeps its place",
                         foreign.c_str(), "wayland-0", "wayland socket " + foreign + "/wayland-0\n"});
    }
    for (const stCase& test : cases) {
        EXPECT_EXIT(StartWindowSystem(test.folder, test.wayland), testing::ExitedWithCode(0),
                    AllOf(Not(HasSubstr("QStandardPaths")),
                          Not(HasSubstr("runtime folder " + foreign + "\n")), HasSubstr(test.shown)))
            << test.why;
    }
}

}  // namespace
