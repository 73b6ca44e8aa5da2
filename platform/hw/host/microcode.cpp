#include "platform/hw/host/microcode.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace platform::hw::host {
namespace {

constexpr char BLANKS[] = " \t\n";

// A number in the base, as the kernel prints it ("0xf0" or "f0" in base 16), with nothing
// but blanks around it.
bool ParseNumber(const std::string& text, int base, uint32_t* number) {
    const size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos || !std::isxdigit(static_cast<unsigned char>(text[first]))) {
        return false;
    }
    const char* digits = text.c_str() + first;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, base);
    const size_t rest = text.find_first_not_of(BLANKS, static_cast<size_t>(end - text.c_str()));
    if (end == digits || rest != std::string::npos || errno != 0 || value > 0xFFFFFFFF) {
        return false;
    }
    *number = static_cast<uint32_t>(value);
    return true;
}

// The value of a "key<tabs> : value" line whose key is the name; false for another line.
bool FieldValue(const std::string& line, const char* name, std::string* value) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const size_t keyEnd = line.find_last_not_of(" \t", colon == 0 ? 0 : colon - 1);
    if (colon == 0 || keyEnd == std::string::npos || line.compare(0, keyEnd + 1, name) != 0) {
        return false;
    }
    *value = line.substr(colon + 1);
    return true;
}

}  // namespace

bool ParseCpuinfoMicrocode(const std::string& cpuinfo, unsigned processor, uint32_t* revision) {
    std::istringstream lines(cpuinfo);
    std::string line;
    std::string value;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        uint32_t number;
        if (FieldValue(line, "processor", &value)) {
            inBlock = ParseNumber(value, 10, &number) && number == processor;
        } else if (inBlock && FieldValue(line, "microcode", &value)) {
            return ParseNumber(value, 16, revision);
        }
    }
    return false;
}

bool ReadMicrocodeRevision(const stSystemPaths& paths, unsigned processor, uint32_t* revision) {
    std::string text;
    const std::string version =
        paths.sysfs + "/devices/system/cpu/cpu" + std::to_string(processor) + "/microcode/version";
    if (ReadFileText(version, &text) == 0 && ParseNumber(text, 16, revision)) {
        return true;
    }
    return ReadFileText(paths.procfs + "/cpuinfo", &text) == 0 &&
           ParseCpuinfoMicrocode(text, processor, revision);
}

}  // namespace platform::hw::host
