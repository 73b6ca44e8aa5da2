/*
 * Builds the temporary folder's path from the environment and copies it out if it fits.
 */
#include "platform/files/temp_path.h"

#include <cstdlib>
#include <string>

#include "platform/text/code_page.h"

DWORD GetTempPathW(DWORD size, char16_t* buffer) {
    const char* variable = std::getenv("TMPDIR");
    std::string folder = variable != nullptr && variable[0] != '\0' ? variable : "/tmp";
    if (folder.back() != '/') {
        folder += '/';
    }
    const std::u16string wide = platform::Utf16FromAnsi(folder);
    const auto length = static_cast<DWORD>(wide.size());
    // "/tmp/" has 5 units: a size of 5 returns 6, a size of 6 copies and returns 5.
    if (buffer == nullptr || size <= length) {
        return length + 1;
    }
    wide.copy(buffer, length);
    buffer[length] = u'\0';
    return length;
}
