/*
 * Writes to a temporary file next to the target and renames it over the target on Commit. The
 * order is Open, writes through Stream, then Commit; failures, a second Open and the destructor go
 * through Abandon, which deletes whatever m_temporary still names.
 */
#include "platform/files/replacing_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/utf8.h"

namespace platform {
namespace {

constexpr char TEMPORARY_SUFFIX[] = ".XXXXXX";
constexpr mode_t PERMISSION_BITS = 07777;

}  // namespace

ReplacingFile::~ReplacingFile() {
    Abandon();
}

int ReplacingFile::Open(const char16_t* path) {
    Abandon();
    if (path == nullptr || path[0] == 0) {
        return 0;
    }
    m_target = Utf8FromUtf16(path);
    m_temporary = m_target + TEMPORARY_SUFFIX;
    // mkostemp fills in the suffix within the string, so m_temporary then holds the real name.
    const int fd = mkostemp(m_temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        m_temporary.clear();
        return 0;
    }
    struct stat existing {};
    if (stat(m_target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        fchmod(fd, existing.st_mode & PERMISSION_BITS);
    }
    m_file = fdopen(fd, "wb");
    if (m_file == nullptr) {
        close(fd);
        Abandon();
        return 0;
    }
    return 1;
}

int ReplacingFile::Commit() {
    if (m_file == nullptr) {
        return 0;
    }
    // fflush must come before fsync, which sees only what has left the stream's buffer.
    const bool written = std::fflush(m_file) == 0 && std::ferror(m_file) == 0 && fsync(fileno(m_file)) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!written || !closed || std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Abandon();
        return 0;
    }
    // The name no longer exists after the rename; clearing it keeps Abandon from unlinking it.
    m_temporary.clear();
    return 1;
}

void ReplacingFile::Abandon() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

}  // namespace platform
