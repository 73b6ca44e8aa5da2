/*
 * Checks where the files of named objects are kept and which folders are refused for them. Two
 * plain tests compare the default folder with the one the test program uses. The fixture tests
 * then point the library at prepared paths and try each both ways, by opening the folder directly
 * for its errno and by creating a named mutex for its Windows error. The chosen folder is state
 * shared beyond one test, so the fixture saves it first and puts it back afterwards.
 */
#include "platform/kernel/named_object_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "tests/temp_folder.h"

namespace {

TEST(NamedObjectFolderTest, RootKeepsItsObjectsInRunAndOtherUsersInTheirSessionFolder) {
    struct stCase {
        uid_t user;
        const char* runtimeFolder;
        const char* folder;
    };
    // Root gets the same folder whether or not a session folder is set. The last row lacks the
    // leading slash: a relative path would depend on the working directory, so it counts as no
    // session folder.
    const stCase cases[] = {
        {0, nullptr, "/run/calvanex"},
        {0, "/run/user/0", "/run/calvanex"},
        {1000, "/run/user/1000", "/run/user/1000/calvanex"},
        // without a session folder there is none that only the user can write
        {1000, nullptr, ""},
        {1000, "", ""},
        {1000, "run/user/1000", ""},
    };
    for (const stCase& c : cases) {
        EXPECT_EQ(platform::DefaultNamedObjectFolder(c.user, c.runtimeFolder), c.folder)
            << c.user << " " << (c.runtimeFolder != nullptr ? c.runtimeFolder : "(unset)");
    }
}

TEST(NamedObjectFolderTest, TestsKeepTheirNamedObjectsApartFromARunningCopy) {
    const std::string machineWide =
        platform::DefaultNamedObjectFolder(geteuid(), std::getenv("XDG_RUNTIME_DIR"));
    const std::string folder = platform::NamedObjectFolder();
    EXPECT_NE(folder, machineWide);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Calvanex");
    ASSERT_NE(mutex, nullptr);
    struct stat status {};
    EXPECT_EQ(stat((folder + "/Calvanex").c_str(), &status), 0)
        << "the program's own name, in the tests' folder";
    CloseHandle(mutex);
}

// The folder of the named objects, as a test prepares it, in place of the test program's own.
class NamedObjectFolderPlaces : public testing::Test {
protected:
    void SetUp() override { m_previous = platform::NamedObjectFolder(); }
    void TearDown() override { platform::UseNamedObjectFolder(m_previous); }

    // Opens the folder at the path and answers errno, or 0 when it opened.
    int OpenAt(const std::string& path) {
        // The folder stays selected after the helper returns; only TearDown puts the previous one
        // back.
        platform::UseNamedObjectFolder(path);
        const int fd = platform::OpenNamedObjectFolder();
        // errno means something only after a failure, and it is taken before any other call can
        // change it.
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            close(fd);
        }
        return error;
    }
    // What a named mutex in the folder at the path gets: created, and the last error.
    std::pair<bool, DWORD> MutexAt(const std::string& path) {
        platform::UseNamedObjectFolder(path);
        HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\calvanex_folder_test");
        // Read before the handle is closed, because a later call may replace the last error. On a
        // refusal the handle is null.
        const DWORD error = GetLastError();
        CloseHandle(mutex);
        return {mutex != nullptr, error};
    }

    TempFolder temp;

private:
    std::string m_previous;
};

TEST_F(NamedObjectFolderPlaces, AMissingFolderIsMadeForTheOwnerAlone) {
    const std::string folder = temp.File("objects");
    ASSERT_EQ(OpenAt(folder), 0);
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask 07777 keeps the setuid, setgid and sticky bits too, so the mode has to be exactly
    // 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700);
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(MutexAt(folder), std::make_pair(true, ERROR_SUCCESS));
}

TEST_F(NamedObjectFolderPlaces, AFolderOthersCanWriteOrThatLeadsElsewhereIsRefused) {
    struct stCase {
        const char* what;
        mode_t mode;
        int error;
    };
    // Write permission for group or others decides: 0755 has neither bit, 0770 has the group's.
    // The sticky bit does not help, since others could still add files of their own.
    const stCase modes[] = {
        {"readable by all", 0755, 0},
        {"writable by the group", 0770, EACCES},
        {"writable by all", 0777, EACCES},
        {"writable by all, sticky", 01777, EACCES},
    };
    for (const stCase& c : modes) {
        const std::string folder = temp.File(std::string("mode") + std::to_string(c.mode));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // mkdir filters its mode through the umask, so 0777 could end up as 0755; chmod sets the
        // exact bits.
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        EXPECT_EQ(OpenAt(folder), c.error) << c.what;
        EXPECT_EQ(MutexAt(folder).first, c.error == 0) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(MutexAt(folder).second, ERROR_ACCESS_DENIED) << c.what;
        }
    }

    const std::string good = temp.File("good");
    ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
    const std::string link = temp.File("link");
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    // The target is a folder that would be accepted, so the refusal is for the link itself.
    EXPECT_EQ(OpenAt(link), EACCES) << "a symbolic link";
    temp.WriteBytes("file", "");
    EXPECT_EQ(OpenAt(temp.File("file")), EACCES) << "a file";
    EXPECT_EQ(MutexAt(temp.File("file")), std::make_pair(false, ERROR_ACCESS_DENIED));
    // Only the last part of a path is made. A missing parent gives ENOENT, which the mutex reports
    // as a path not found rather than as access denied.
    EXPECT_EQ(OpenAt(temp.File("missing/objects")), ENOENT) << "no parent";
    EXPECT_EQ(MutexAt(temp.File("missing/objects")), std::make_pair(false, ERROR_PATH_NOT_FOUND));
}

TEST_F(NamedObjectFolderPlaces, AFolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const std::string folder = temp.File("theirs");
    // Mode 0700 is acceptable by itself, so after the chown only the owner can be the reason for
    // the refusal.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(OpenAt(folder), EACCES);
    EXPECT_EQ(MutexAt(folder), std::make_pair(false, ERROR_ACCESS_DENIED));
}

}  // namespace
