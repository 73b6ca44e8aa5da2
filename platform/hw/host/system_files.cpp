#include "platform/hw/host/system_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "platform/hw/host/file_descriptor.h"

namespace platform::hw::host {
namespace {

// sysfs and procfs files state no true size: read until the end.
constexpr size_t READ_CHUNK = 65536;

}  // namespace

int ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return errno;
    }
    bytes->clear();
    for (;;) {
        const size_t done = bytes->size();
        bytes->resize(done + READ_CHUNK);
        const ssize_t got = read(file.Get(), bytes->data() + done, READ_CHUNK);
        const int error = got < 0 ? errno : 0;
        bytes->resize(done + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got < 0 && error != EINTR) {
            return error;
        }
        if (got == 0) {
            return 0;
        }
    }
}

int ReadFileText(const std::string& path, std::string* text) {
    std::vector<uint8_t> bytes;
    const int error = ReadFileBytes(path, &bytes);
    text->assign(bytes.begin(), bytes.end());
    return error;
}

bool ShowsAddresses(const std::string& listing) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(' ');
        const size_t separator = line.find(" : ");
        if (first == std::string::npos || separator == std::string::npos || separator < first) {
            continue;
        }
        for (size_t at = first; at < separator; ++at) {
            if (std::isxdigit(static_cast<unsigned char>(line[at])) && line[at] != '0') {
                return true;
            }
        }
    }
    return false;
}

bool ReadDecimalFile(const std::string& path, long* value) {
    std::string text;
    if (ReadFileText(path, &text) != 0) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != '\0' && std::string(end) != "\n") || errno != 0) {
        return false;
    }
    *value = number;
    return true;
}

std::string FindHwmonFolder(const std::string& hwmonClassPath, const std::string& name) {
    std::string found;
    if (DIR* directory = opendir(hwmonClassPath.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string text;
            const std::string candidate = hwmonClassPath + "/" + entry->d_name;
            if (entry->d_name[0] != '.' && ReadFileText(candidate + "/name", &text) == 0 &&
                text.substr(0, text.find('\n')) == name) {
                found = candidate;
                break;
            }
        }
        closedir(directory);
    }
    return found;
}

}  // namespace platform::hw::host
