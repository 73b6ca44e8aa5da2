#include "platform/text/unicode_text_file.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/text/code_page.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

constexpr int END_OF_FILE = -1;

}  // namespace

UnicodeTextFile::~UnicodeTextFile() {
    Close();
}

int UnicodeTextFile::Open(const char16_t* path, bool writing) {
    Close();
    const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    const int fd = open(Utf8FromUtf16(path).c_str(), flags, 0600);
    if (fd < 0) {
        return 0;
    }
    m_file = fdopen(fd, writing ? "wb" : "rb");
    if (m_file == nullptr) {
        close(fd);
        return 0;
    }
    m_writing = writing;
    m_failed = false;
    m_pending = -1;
    return 1;
}

int UnicodeTextFile::OpenForReading(const char16_t* path) {
    if (Open(path, false) == 0) {
        return 0;
    }
    const int first = std::getc(m_file);
    const int second = first == EOF ? EOF : std::getc(m_file);
    m_utf16 = first == 0xFF && second == 0xFE;
    if (!m_utf16 && std::fseek(m_file, 0, SEEK_SET) != 0) {
        Close();
        return 0;
    }
    return 1;
}

int UnicodeTextFile::OpenForWriting(const char16_t* path) {
    if (Open(path, true) == 0) {
        return 0;
    }
    static constexpr unsigned char BYTE_ORDER_MARK[] = {0xFF, 0xFE};
    if (std::fwrite(BYTE_ORDER_MARK, 1, sizeof BYTE_ORDER_MARK, m_file) != sizeof BYTE_ORDER_MARK) {
        m_failed = true;
    }
    return 1;
}

// One unit as stored: two bytes little-endian, or one ANSI byte.
int UnicodeTextFile::ReadUnit() {
    const int low = std::getc(m_file);
    if (low == EOF) {
        return END_OF_FILE;
    }
    if (!m_utf16) {
        const char byte = static_cast<char>(low);
        return Utf16FromAnsi(std::string_view(&byte, 1))[0];
    }
    const int high = std::getc(m_file);
    if (high == EOF) {
        return END_OF_FILE;
    }
    return low | (high << 8);
}

// One unit after the text-mode translation of CR LF.
int UnicodeTextFile::ReadTextUnit() {
    int unit = m_pending;
    m_pending = -1;
    if (unit < 0) {
        unit = ReadUnit();
    }
    if (unit == u'\r') {
        const int next = ReadUnit();
        if (next == u'\n') {
            return next;
        }
        m_pending = next;
    }
    return unit;
}

int UnicodeTextFile::ReadLine(char16_t* buffer, int size) {
    if (m_file == nullptr || m_writing || buffer == nullptr || size < 2) {
        return 0;
    }
    int length = 0;
    while (length < size - 1) {
        const int unit = ReadTextUnit();
        if (unit == END_OF_FILE) {
            break;
        }
        buffer[length++] = static_cast<char16_t>(unit);
        if (unit == u'\n') {
            break;
        }
    }
    buffer[length] = 0;
    return length;
}

int UnicodeTextFile::WriteText(std::u16string_view text) {
    if (m_file == nullptr || !m_writing) {
        return 0;
    }
    std::string bytes;
    bytes.reserve(text.size() * 2 + 8);
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            bytes += '\r';
            bytes += '\0';
        }
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        m_failed = true;
        return 0;
    }
    return 1;
}

int UnicodeTextFile::Close() {
    if (m_file == nullptr) {
        return 1;
    }
    if (m_writing && (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0)) {
        m_failed = true;
    }
    if (std::fclose(m_file) != 0 && m_writing) {
        m_failed = true;
    }
    m_file = nullptr;
    return m_failed ? 0 : 1;
}

}  // namespace platform
