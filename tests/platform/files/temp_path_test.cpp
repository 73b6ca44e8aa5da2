/*
 * Checks that GetTempPathW takes the folder from TMPDIR, uses /tmp when the variable is unset or
 * empty, and ends the path in a single slash. The tests change the process environment, so the
 * fixture saves TMPDIR first and restores it after each test.
 */
#include "platform/files/temp_path.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

class TempPathTest : public ::testing::Test {
protected:
    // The optional stays empty when TMPDIR is not set, which lets TearDown tell an unset variable
    // from an empty one.
    void SetUp() override {
        if (const char* value = std::getenv("TMPDIR")) {
            m_saved = value;
        }
    }
    void TearDown() override {
        if (m_saved) {
            setenv("TMPDIR", m_saved->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    static std::u16string Path() {
        char16_t buffer[512] = {};
        const DWORD length = GetTempPathW(512, buffer);
        return std::u16string(buffer, length);
    }

private:
    std::optional<std::string> m_saved;
};

TEST_F(TempPathTest, TheFolderEndsInASeparator) {
    unsetenv("TMPDIR");
    EXPECT_EQ(Path(), u"/tmp/");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(Path(), u"/tmp/");
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(Path(), u"/var/tmp/");
    setenv("TMPDIR", "/run/user/1000/", 1);
    EXPECT_EQ(Path(), u"/run/user/1000/");
}

TEST_F(TempPathTest, ATooSmallBufferGetsTheSizeNeededAndStaysAsItWas) {
    setenv("TMPDIR", "/var/tmp", 1);
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    // "/var/tmp/" has 9 characters. A short or null buffer returns 10, terminator included;
    // success returns 9 without it.
    EXPECT_EQ(GetTempPathW(4, buffer), 10u);
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(GetTempPathW(10, nullptr), 10u);
    char16_t exact[10];
    EXPECT_EQ(GetTempPathW(10, exact), 9u);
    EXPECT_EQ(std::u16string(exact), u"/var/tmp/");
}

}  // namespace
