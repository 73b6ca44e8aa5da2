#include "app/shell/settings_file.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/shell/settings_fixture.h"

namespace {

std::u16string FolderOf(const TempFolder& folder) {
    return platform::Utf16FromUtf8(folder.Path());
}

std::vector<std::u16string> ReadLines(const TempFolder& folder) {
    CSettingsReader reader;
    std::vector<std::u16string> lines;
    if (reader.Open(FolderOf(folder).c_str()) == 0) {
        lines.push_back(u"not read");
        return lines;
    }
    char16_t line[SETTINGS_LINE_SIZE];
    while (reader.ReadLine(line) != 0) {
        lines.emplace_back(line);
    }
    return lines;
}

TEST(SettingsFileTest, PathsJoinTheDataFolderAndTheName) {
    char16_t path[SETTINGS_PATH_SIZE];
    GetSettingsPath(u"/home/u/.local/share/Orvik", SETTINGS_FILE_NAME, path);
    EXPECT_EQ(std::u16string(path), u"/home/u/.local/share/Orvik/clvxw.ini");
    GetSettingsPath(u"", SETTINGS_FILE_NAME, path);
    EXPECT_EQ(std::u16string(path), u"clvxw.ini");
    GetSettingsPath(nullptr, SETTINGS_FILE_NAME, path);
    EXPECT_EQ(std::u16string(path), u"clvxw.ini");
}

TEST(SettingsFileTest, ReaderGivesWholeLinesCutToTheLineLength) {
    TempFolder folder;
    const std::u16string exact(SETTINGS_LINE_LENGTH, u'e');
    const std::u16string longer = std::u16string(SETTINGS_LINE_LENGTH, u'l') + u"TEMPUNIT=2";
    folder.WriteBytes("clvxw.ini", Utf16File(u"[Calvanex]\nA=1\n\n" + exact + u"\n" + longer + u"\n" +
                                             std::u16string(5000, u'z') + u"\nlast"));
    EXPECT_EQ(ReadLines(folder),
              (std::vector<std::u16string>{u"A=1", u"", exact, std::u16string(SETTINGS_LINE_LENGTH, u'l'),
                                           std::u16string(SETTINGS_LINE_LENGTH, u'z'), u"last"}));
}

TEST(SettingsFileTest, WriterKeepsEveryTextToOneLine) {
    TempFolder folder;
    CSettingsWriter writer;
    ASSERT_EQ(writer.Open(FolderOf(folder).c_str()), 1);
    writer.WriteLine(u"[Calvanex]");
    writer.WriteLine(u"a\r\nb\rc\nd");
    writer.WriteLine(std::u16string(300, u'x'));
    // A pair that the cut would split goes whole; one that fits stays.
    writer.WriteLine(std::u16string(SETTINGS_LINE_LENGTH - 1, u'p') + u"\U0001F600");
    writer.WriteLine(std::u16string(SETTINGS_LINE_LENGTH - 2, u'q') + u"\U0001F600");
    writer.WriteLine(u"");
    ASSERT_EQ(writer.Close(), 1);
    EXPECT_EQ(
        LinesOf(TextOfUtf16File(folder.ReadBytes("clvxw.ini"))),
        (std::vector<std::u16string>{u"[Calvanex]", u"a  b c d", std::u16string(SETTINGS_LINE_LENGTH, u'x'),
                                     std::u16string(SETTINGS_LINE_LENGTH - 1, u'p'),
                                     std::u16string(SETTINGS_LINE_LENGTH - 2, u'q') + u"\U0001F600", u""}));
    EXPECT_EQ(ReadLines(folder).size(), 5u);
}

TEST(SettingsFileTest, AFailedWriteKeepsTheOldFile) {
    TempFolder folder;
    folder.WriteBytes("clvxw.ini", Utf16File(u"[Calvanex]\nTEMPUNIT=2\n"));
    {
        CSettingsWriter writer;
        ASSERT_EQ(writer.Open(FolderOf(folder).c_str()), 1);
        writer.WriteLine(u"[Calvanex]");
        std::filesystem::remove(folder.File("clvxw.ini.tmp"));
        std::filesystem::create_directory(folder.File("clvxw.ini.tmp"));
        EXPECT_EQ(writer.Close(), 0);
        EXPECT_EQ(writer.Close(), 0);
    }
    EXPECT_EQ(ReadLines(folder), (std::vector<std::u16string>{u"TEMPUNIT=2"}));
}

TEST(SettingsFileTest, AWriterLeftOpenStillReplacesTheFile) {
    TempFolder folder;
    {
        CSettingsWriter writer;
        ASSERT_EQ(writer.Open(FolderOf(folder).c_str()), 1);
        writer.WriteLine(u"[Calvanex]");
        writer.WriteLine(u"MINTRAY=1");
    }
    EXPECT_EQ(ReadLines(folder), (std::vector<std::u16string>{u"MINTRAY=1"}));
    DeleteSettingsFileIn(FolderOf(folder).c_str());
    DeleteSettingsFileIn(FolderOf(folder).c_str());
    EXPECT_EQ(ReadLines(folder), (std::vector<std::u16string>{u"not read"}));
}

}  // namespace
