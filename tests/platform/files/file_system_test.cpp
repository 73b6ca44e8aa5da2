/*
 * Runs Win32 file calls on real files in a temporary folder and checks their results, their error
 * codes and the effect on disk. Path turns the folder's UTF-8 names into UTF-16 for the calls,
 * while stat and ReadBytes look at the outcome from the host's side. The special-folder tests
 * steer the lookup through HOME and XDG_DATA_HOME. Those belong to the whole process, so a
 * DataHomeEnvironment is created before either is changed and puts them back at the end.
 */
#include "platform/files/file_system.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "platform/files/special_folder.h"
#include "platform/kernel/last_error.h"
#include "platform/text/utf8.h"
#include "tests/temp_folder.h"

namespace {

std::u16string Path(const TempFolder& folder, const std::string& name) {
    return platform::Utf16FromUtf8(folder.File(name));
}

TEST(FileSystemTest, AFolderTreeIsMadeWithEveryMissingParent) {
    TempFolder folder;
    const std::u16string deep = Path(folder, "a/b/c");
    // This call returns its error code directly, while CreateDirectoryW further down returns FALSE
    // and leaves the code to GetLastError.
    EXPECT_EQ(SHCreateDirectoryExW(deep.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(GetFileAttributesW(deep.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    struct stat status {};
    ASSERT_EQ(stat(folder.File("a/b").c_str(), &status), 0);
    // The mask drops the file type bits. 0700 on the middle folder shows that parents made on the
    // way are also closed to everyone but the owner.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(SHCreateDirectoryExW(deep.c_str()), ERROR_ALREADY_EXISTS);

    folder.WriteBytes("file", "1");
    // Three different answers: a folder already there gives ERROR_ALREADY_EXISTS, a plain file in
    // its place ERROR_FILE_EXISTS, and a plain file as the parent ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(SHCreateDirectoryExW(Path(folder, "file").c_str()), ERROR_FILE_EXISTS);
    EXPECT_EQ(SHCreateDirectoryExW(Path(folder, "file/below").c_str()), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(SHCreateDirectoryExW(u""), ERROR_PATH_NOT_FOUND);
}

TEST(FileSystemTest, FoldersAndFiles) {
    TempFolder folder;
    // The accented letter is one UTF-16 unit but two bytes in UTF-8, so the stat below finds the
    // folder only if the name was converted correctly.
    const std::u16string sub = Path(folder, "d\u00E9");
    EXPECT_EQ(GetFileAttributesW(sub.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(CreateDirectoryW(sub.c_str(), nullptr), TRUE);
    EXPECT_EQ(GetFileAttributesW(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    struct stat status {};
    ASSERT_EQ(stat(folder.File("d\u00E9").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(CreateDirectoryW(sub.c_str(), nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Makes one level only: with "a" missing, "a/b" fails, where SHCreateDirectoryExW would make
    // both.
    EXPECT_EQ(CreateDirectoryW(Path(folder, "a/b").c_str(), nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    folder.WriteBytes("f", "1");
    EXPECT_EQ(GetFileAttributesW(Path(folder, "f").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(DeleteFileW(Path(folder, "f").c_str()), TRUE);
    EXPECT_EQ(DeleteFileW(Path(folder, "f").c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileSystemTest, AccessTellsWhatExistsAndWhatMayBeWritten) {
    TempFolder folder;
    // Mode 0 asks only whether the path exists. Success is 0 and failure -1, so the result must
    // not be read like a BOOL.
    EXPECT_EQ(_waccess(Path(folder, "").c_str(), 0), 0);
    EXPECT_EQ(_waccess(Path(folder, "").c_str(), ACCESS_WRITE), 0);
    EXPECT_EQ(_waccess(Path(folder, "missing").c_str(), 0), -1);
    EXPECT_EQ(_waccess(Path(folder, "missing").c_str(), ACCESS_WRITE), -1);
}

TEST(FileSystemTest, MoveReplacesOnlyWhenAsked) {
    TempFolder folder;
    folder.WriteBytes("new", "new");
    folder.WriteBytes("old", "old");
    EXPECT_EQ(MoveFileExW(Path(folder, "new").c_str(), Path(folder, "old").c_str(), 0), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(folder.ReadBytes("old"), "old");
    EXPECT_EQ(
        MoveFileExW(Path(folder, "new").c_str(), Path(folder, "old").c_str(), MOVEFILE_REPLACE_EXISTING),
        TRUE);
    EXPECT_EQ(folder.ReadBytes("old"), "new");
    EXPECT_EQ(GetFileAttributesW(Path(folder, "new").c_str()), INVALID_FILE_ATTRIBUTES);
    // The move before this one consumed "new", so the same call now fails for want of a source.
    EXPECT_EQ(
        MoveFileExW(Path(folder, "new").c_str(), Path(folder, "old").c_str(), MOVEFILE_REPLACE_EXISTING),
        FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The environment of the data folder's lookup, restored at the end.
class DataHomeEnvironment {
public:
    DataHomeEnvironment() : m_home(Get("HOME")), m_dataHome(Get("XDG_DATA_HOME")) {}
    ~DataHomeEnvironment() {
        Set("HOME", m_home);
        Set("XDG_DATA_HOME", m_dataHome);
    }
    // An empty value removes the variable. Get returns an empty string for a missing one, so a
    // variable that was not set before the test is removed again by the destructor.
    static void Set(const char* name, const std::string& value) {
        if (value.empty()) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }

private:
    static std::string Get(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
    std::string m_home;
    std::string m_dataHome;
};

std::u16string LocalData() {
    // The question mark shows up in the comparison if the call reports success without writing a
    // path.
    char16_t path[MAX_PATH] = {u'?', 0};
    if (SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE) == FALSE) {
        return u"failed";
    }
    return path;
}

TEST(SpecialFolderTest, LocalApplicationDataIsTheXdgDataHome) {
    DataHomeEnvironment environment;
    TempFolder folder;
    DataHomeEnvironment::Set("HOME", folder.File("home"));
    DataHomeEnvironment::Set("XDG_DATA_HOME", folder.File("xdg/data"));
    EXPECT_EQ(LocalData(), Path(folder, "xdg/data"));
    // LocalData passes FALSE as the create argument, yet the folder is expected to exist after the
    // lookup, with its missing parent made for the owner only.
    EXPECT_EQ(GetFileAttributesW(Path(folder, "xdg/data").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    struct stat status {};
    ASSERT_EQ(stat(folder.File("xdg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A relative value is ignored and the lookup falls back to .local/share under HOME, just as it
    // does when the variable is unset.
    DataHomeEnvironment::Set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(LocalData(), Path(folder, "home/.local/share"));
    EXPECT_EQ(GetFileAttributesW(Path(folder, "home/.local/share").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    DataHomeEnvironment::Set("XDG_DATA_HOME", "");
    EXPECT_EQ(LocalData(), Path(folder, "home/.local/share"));
}

TEST(SpecialFolderTest, FailsForWhatItCannotAnswer) {
    DataHomeEnvironment environment;
    TempFolder folder;
    folder.WriteBytes("file", "");
    DataHomeEnvironment::Set("XDG_DATA_HOME", folder.File("file/data"));
    EXPECT_EQ(LocalData(), u"failed");
    std::string deep;
    // 26 times 10 characters is 260, which already fills MAX_PATH before the temporary folder's
    // own path is put in front.
    for (int i = 0; i < 26; ++i) {
        deep += "abcdefghi/";
    }
    DataHomeEnvironment::Set("XDG_DATA_HOME", folder.File(deep));
    EXPECT_EQ(LocalData(), u"failed");
    // The data folder is usable again, so the two failures below come from the arguments: another
    // folder number and a null buffer.
    DataHomeEnvironment::Set("XDG_DATA_HOME", folder.Path());
    char16_t path[MAX_PATH];
    EXPECT_EQ(SHGetSpecialFolderPathW(nullptr, path, 26, FALSE), FALSE);
    EXPECT_EQ(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_LOCAL_APPDATA, FALSE), FALSE);
}

}  // namespace
