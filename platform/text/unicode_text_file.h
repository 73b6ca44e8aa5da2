#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

// A file in the C runtime's Unicode text mode, as _wfopen opens it with "wt,ccs=UNICODE" and
// "rt,ccs=UNICODE". Written as UTF-16LE after the byte-order mark FF FE, every LF as CR LF.
// Read by its byte-order mark: FF FE is UTF-16LE; a file without one is ANSI text (code page
// 1252). CR LF reads as LF, a lone CR stays. A last byte that is half a UTF-16 unit is not read.
class UnicodeTextFile {
public:
    UnicodeTextFile() = default;
    UnicodeTextFile(const UnicodeTextFile&) = delete;
    UnicodeTextFile& operator=(const UnicodeTextFile&) = delete;
    ~UnicodeTextFile();

    // A file opened before is closed first. 1 on success.
    int OpenForReading(const char16_t* path);
    // Replaces the file; a new one is private to the user (mode 0600). 1 on success.
    int OpenForWriting(const char16_t* path);
    bool IsOpen() const { return m_file != nullptr; }

    // fgetws: at most size - 1 units, up to and with the first LF, terminated. Returns the units
    // read, which tells a NUL read from the file from the terminator; 0 at the end of the file,
    // or for a buffer of fewer than two units.
    int ReadLine(char16_t* buffer, int size);

    // fputws. 0 when the file is not open for writing or the system refused the data.
    int WriteText(std::u16string_view text);

    // fclose; a written file first reaches the disk. 0 when any write failed.
    int Close();

private:
    int Open(const char16_t* path, bool writing);
    int ReadUnit();
    int ReadTextUnit();

    std::FILE* m_file = nullptr;
    bool m_writing = false;
    bool m_utf16 = false;
    bool m_failed = false;
    int m_pending = -1;
};

}  // namespace platform
