#pragma once

#include <string_view>

#include "platform/text/unicode_text_file.h"

constexpr char16_t SETTINGS_FILE_NAME[] = u"clvxw.ini";
constexpr char16_t SETTINGS_SECTION[] = u"[Calvanex]";

// Characters of one settings line without its line end.
constexpr int SETTINGS_LINE_LENGTH = 254;
constexpr int SETTINGS_LINE_SIZE = SETTINGS_LINE_LENGTH + 1;

// Room for the file's path: a data folder of 511 characters, a separator and the names.
constexpr int SETTINGS_PATH_SIZE = 560;

// The settings file's path in the data folder; with an empty folder, the bare name (the
// current directory). Cut to SETTINGS_PATH_SIZE - 1 characters.
void GetSettingsPath(const char16_t* dataFolder, const char16_t* name, char16_t (&path)[SETTINGS_PATH_SIZE]);

// Reads the settings file of a data folder. Lines come whole, without their line end, cut to
// SETTINGS_LINE_LENGTH characters: the rest of a longer line is passed over, so no part of a
// line ever reads as a line of its own.
class CSettingsReader {
public:
    // 0 when there is no file or its first line does not hold "[Calvanex]".
    int Open(const char16_t* dataFolder);
    // The next line after the section line; 0 after the last one.
    int ReadLine(char16_t (&line)[SETTINGS_LINE_SIZE]);

private:
    platform::UnicodeTextFile m_file;
};

// Writes the settings file as a whole into "clvxw.ini.tmp", which replaces the file only when
// it is closed with every line written: a full disk or a crash keeps the last complete file.
class CSettingsWriter {
public:
    CSettingsWriter() = default;
    CSettingsWriter(const CSettingsWriter&) = delete;
    CSettingsWriter& operator=(const CSettingsWriter&) = delete;
    // Closes as Close does: the lines written so far stand, as when a process ends with the
    // file open.
    ~CSettingsWriter();

    int Open(const char16_t* dataFolder);
    bool IsOpen() const { return m_file.IsOpen(); }

    // Exactly one line (the text comes without its line end), whatever it holds: every CR and LF inside it
    // becomes a blank (so a label or a peer's name can never start a line of its own), and the text is cut to
    // SETTINGS_LINE_LENGTH characters, never inside a surrogate pair, before its line end.
    void WriteLine(std::u16string_view text);

    // 1 when the file was replaced. Nothing happens when it is not open.
    int Close();

private:
    platform::UnicodeTextFile m_file;
    char16_t m_path[SETTINGS_PATH_SIZE] = {};
    char16_t m_temporaryPath[SETTINGS_PATH_SIZE] = {};
};

// Deletes the settings file of a data folder; a missing file is no error.
void DeleteSettingsFileIn(const char16_t* dataFolder);
