#include "platform/text/unicode_text_file.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/text/utf8.h"
#include "tests/temp_folder.h"

namespace {

using platform::UnicodeTextFile;

std::u16string Path(const TempFolder& folder, const std::string& name) {
    return platform::Utf16FromUtf8(folder.File(name));
}

// Every line as fgetws gives it with a buffer of size units.
std::vector<std::u16string> ReadAll(const TempFolder& folder, const std::string& name, int size = 64) {
    UnicodeTextFile file;
    std::vector<std::u16string> lines;
    if (file.OpenForReading(Path(folder, name).c_str()) == 0) {
        return lines;
    }
    std::vector<char16_t> buffer(size);
    while (file.ReadLine(buffer.data(), size) != 0) {
        lines.emplace_back(buffer.data());
    }
    return lines;
}

TEST(UnicodeTextFileTest, WritesUtf16WithByteOrderMarkAndCrLf) {
    TempFolder folder;
    UnicodeTextFile file;
    ASSERT_EQ(file.OpenForWriting(Path(folder, "out.txt").c_str()), 1);
    EXPECT_EQ(file.WriteText(u"A\u00B0\n"), 1);
    EXPECT_EQ(file.WriteText(u"\U0001F600\r\n"), 1);
    EXPECT_EQ(file.Close(), 1);
    EXPECT_EQ(folder.ReadBytes("out.txt"), std::string("\xFF\xFE"
                                                       "A\0\xB0\0\r\0\n\0"
                                                       "\x3D\xD8\x00\xDE\r\0\r\0\n\0",
                                                       20));
    struct stat status {};
    ASSERT_EQ(stat(folder.File("out.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(UnicodeTextFileTest, ReadsLinesAsFgetwsDoes) {
    TempFolder folder;
    folder.WriteBytes("in.txt", std::string("\xFF\xFE"
                                            "a\0b\0\r\0\n\0"
                                            "c\0\r\0d\0\n\0"
                                            "e\0\r\0",
                                            22));
    EXPECT_EQ(ReadAll(folder, "in.txt"), (std::vector<std::u16string>{u"ab\n", u"c\rd\n", u"e\r"}));
    EXPECT_EQ(ReadAll(folder, "in.txt", 3),
              (std::vector<std::u16string>{u"ab", u"\n", u"c\r", u"d\n", u"e\r"}));
}

TEST(UnicodeTextFileTest, TheCountTellsANulReadFromTheTerminator) {
    TempFolder folder;
    folder.WriteBytes("nul.txt", std::string("\xFF\xFE"
                                             "a\0\0\0b\0\n\0",
                                             10));
    UnicodeTextFile file;
    ASSERT_EQ(file.OpenForReading(Path(folder, "nul.txt").c_str()), 1);
    char16_t line[8];
    ASSERT_EQ(file.ReadLine(line, 8), 4);
    EXPECT_EQ(std::u16string(line, 4), std::u16string(u"a\0b\n", 4));
    EXPECT_EQ(file.ReadLine(line, 8), 0);
}

TEST(UnicodeTextFileTest, WithoutByteOrderMarkTheBytesAreAnsi) {
    TempFolder folder;
    folder.WriteBytes("ansi.txt", "[Calvanex]\r\nLOGSPATH=\"/d\xE9j\xE0\x80\"\r\n");
    EXPECT_EQ(ReadAll(folder, "ansi.txt"),
              (std::vector<std::u16string>{u"[Calvanex]\n", u"LOGSPATH=\"/d\u00E9j\u00E0\u20AC\"\n"}));
    folder.WriteBytes("big_endian.txt", std::string("\xFE\xFF\0a", 4));
    EXPECT_EQ(ReadAll(folder, "big_endian.txt"), (std::vector<std::u16string>{u"\u00FE\u00FF\u0000a"}));
}

TEST(UnicodeTextFileTest, HalfAUnitAtTheEndIsNotRead) {
    TempFolder folder;
    folder.WriteBytes("cut.txt", std::string("\xFF\xFE"
                                             "x\0y",
                                             5));
    EXPECT_EQ(ReadAll(folder, "cut.txt"), (std::vector<std::u16string>{u"x"}));
    folder.WriteBytes("mark.txt", "\xFF\xFE");
    EXPECT_TRUE(ReadAll(folder, "mark.txt").empty());
    folder.WriteBytes("one.txt", "\xFF");
    EXPECT_EQ(ReadAll(folder, "one.txt"), (std::vector<std::u16string>{u"\u00FF"}));
    folder.WriteBytes("empty.txt", "");
    EXPECT_TRUE(ReadAll(folder, "empty.txt").empty());
}

TEST(UnicodeTextFileTest, FailuresAreReturnValues) {
    TempFolder folder;
    UnicodeTextFile file;
    EXPECT_EQ(file.OpenForReading(Path(folder, "missing.txt").c_str()), 0);
    EXPECT_EQ(file.OpenForWriting(Path(folder, "no/such/folder.txt").c_str()), 0);
    char16_t line[8] = {u'?'};
    EXPECT_EQ(file.ReadLine(line, 8), 0);
    EXPECT_EQ(file.WriteText(u"x"), 0);
    EXPECT_EQ(file.Close(), 1);

    ASSERT_EQ(file.OpenForWriting(Path(folder, "w.txt").c_str()), 1);
    EXPECT_EQ(file.ReadLine(line, 8), 0);
    EXPECT_EQ(file.Close(), 1);
    ASSERT_EQ(file.OpenForReading(Path(folder, "w.txt").c_str()), 1);
    EXPECT_EQ(file.WriteText(u"x"), 0);
    EXPECT_EQ(file.ReadLine(line, 1), 0);
}

TEST(UnicodeTextFileTest, AFullDiskIsReportedAtClose) {
    UnicodeTextFile file;
    ASSERT_EQ(file.OpenForWriting(u"/dev/full"), 1);
    file.WriteText(std::u16string(100, u'x'));
    EXPECT_EQ(file.Close(), 0);
}

}  // namespace
