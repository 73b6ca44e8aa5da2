#include "app/shell/settings_file.h"

#include <string>

#include "platform/files/file_system.h"
#include "platform/text/crt_printf.h"

namespace {

constexpr char16_t TEMPORARY_SUFFIX[] = u".tmp";

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

void GetSettingsPath(const char16_t* dataFolder, const char16_t* name, char16_t (&path)[SETTINGS_PATH_SIZE]) {
    if (dataFolder == nullptr || dataFolder[0] == 0) {
        platform::FormatWide(path, SETTINGS_PATH_SIZE, u"%s", name);
    } else {
        platform::FormatWide(path, SETTINGS_PATH_SIZE, u"%s/%s", dataFolder, name);
    }
}

int CSettingsReader::Open(const char16_t* dataFolder) {
    char16_t path[SETTINGS_PATH_SIZE];
    GetSettingsPath(dataFolder, SETTINGS_FILE_NAME, path);
    if (m_file.OpenForReading(path) == 0) {
        return 0;
    }
    char16_t first[SETTINGS_LINE_SIZE];
    if (ReadLine(first) == 0 ||
        std::u16string_view(first).find(SETTINGS_SECTION) == std::u16string_view::npos) {
        m_file.Close();
        return 0;
    }
    return 1;
}

int CSettingsReader::ReadLine(char16_t (&line)[SETTINGS_LINE_SIZE]) {
    const int length = m_file.ReadLine(line, SETTINGS_LINE_SIZE);
    if (length == 0) {
        return 0;
    }
    if (line[length - 1] == u'\n') {
        line[length - 1] = 0;
        return 1;
    }
    char16_t rest[SETTINGS_LINE_SIZE];
    int read = 0;
    do {
        read = m_file.ReadLine(rest, SETTINGS_LINE_SIZE);
    } while (read > 0 && rest[read - 1] != u'\n');
    return 1;
}

CSettingsWriter::~CSettingsWriter() {
    Close();
}

int CSettingsWriter::Open(const char16_t* dataFolder) {
    Close();
    GetSettingsPath(dataFolder, SETTINGS_FILE_NAME, m_path);
    const std::u16string temporaryName = std::u16string(SETTINGS_FILE_NAME) + TEMPORARY_SUFFIX;
    GetSettingsPath(dataFolder, temporaryName.c_str(), m_temporaryPath);
    return m_file.OpenForWriting(m_temporaryPath);
}

void CSettingsWriter::WriteLine(std::u16string_view text) {
    if (!m_file.IsOpen()) {
        return;
    }
    std::u16string line(text.substr(0, SETTINGS_LINE_LENGTH));
    if (line.size() == SETTINGS_LINE_LENGTH && text.size() > line.size() && IsHighSurrogate(line.back())) {
        line.pop_back();
    }
    for (char16_t& unit : line) {
        if (unit == u'\r' || unit == u'\n') {
            unit = u' ';
        }
    }
    line += u'\n';
    m_file.WriteText(line);
}

int CSettingsWriter::Close() {
    if (!m_file.IsOpen()) {
        return 0;
    }
    if (m_file.Close() == 0 || MoveFileExW(m_temporaryPath, m_path, MOVEFILE_REPLACE_EXISTING) == FALSE) {
        DeleteFileW(m_temporaryPath);
        return 0;
    }
    return 1;
}

void DeleteSettingsFileIn(const char16_t* dataFolder) {
    char16_t path[SETTINGS_PATH_SIZE];
    GetSettingsPath(dataFolder, SETTINGS_FILE_NAME, path);
    DeleteFileW(path);
}
