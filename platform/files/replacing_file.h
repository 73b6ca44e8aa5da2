#pragma once

#include <cstdio>
#include <string>

namespace platform {

// A file written beside its target under a name of its own and put in the target's place only
// when every byte reached it: until then the target keeps what it held, and a write that fails
// or is abandoned leaves no partial file behind. An existing target's permissions carry over;
// a new file is private to the user (mode 0600).
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Abandons a write that was not committed.
    ~ReplacingFile();

    // 1 when the file beside path is open for writing in binary mode.
    int Open(const char16_t* path);
    // Null unless open.
    std::FILE* Stream() const { return m_file; }
    // Closes the file and renames it over the target. 0 when it was not open, a write failed or
    // the target could not be replaced; the target is then as it was.
    int Commit();

private:
    void Abandon();

    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temporary;
};

}  // namespace platform
