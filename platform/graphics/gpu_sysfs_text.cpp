#include "platform/graphics/gpu_sysfs_text.h"

#include <charconv>

namespace platform::graphics {
namespace {

constexpr std::string_view BLANKS = " \t\r\n";
constexpr std::string_view MEGAHERTZ_UNIT = "mhz";

bool OnlyBlanks(std::string_view text) {
    return text.find_first_not_of(BLANKS) == std::string_view::npos;
}

// The decimal digits at the front of the text, which it then starts after.
bool TakeDecimal(std::string_view* text, int64_t* value) {
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, *value, 10);
    if (error != std::errc() || (!text->empty() && text->front() == '-')) {
        return false;
    }
    text->remove_prefix(static_cast<size_t>(stop - text->data()));
    return true;
}

bool TakeUnit(std::string_view* text) {
    if (text->size() < MEGAHERTZ_UNIT.size()) {
        return false;
    }
    for (size_t i = 0; i < MEGAHERTZ_UNIT.size(); ++i) {
        if (((*text)[i] | 0x20) != MEGAHERTZ_UNIT[i]) {
            return false;
        }
    }
    text->remove_prefix(MEGAHERTZ_UNIT.size());
    return true;
}

void SkipBlanks(std::string_view* text) {
    const size_t first = text->find_first_not_of(" \t");
    text->remove_prefix(first == std::string_view::npos ? text->size() : first);
}

}  // namespace

bool ParseSysfsInteger(std::string_view text, int64_t lowest, int64_t highest, int64_t* value) {
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hexadecimal) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '+' || (hexadecimal && text.front() == '-')) {
        return false;
    }
    int64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number, hexadecimal ? 16 : 10);
    if (error != std::errc() || !OnlyBlanks(text.substr(static_cast<size_t>(stop - text.data()))) ||
        number < lowest || number > highest) {
        return false;
    }
    *value = number;
    return true;
}

stDpmTable ParseDpmTable(std::string_view text, int highestMegahertz) {
    stDpmTable table;
    while (!text.empty()) {
        const size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        int64_t level = 0, megahertz = 0;
        SkipBlanks(&line);
        if (!TakeDecimal(&line, &level) || line.empty() || line.front() != ':') {
            continue;
        }
        line.remove_prefix(1);
        SkipBlanks(&line);
        if (!TakeDecimal(&line, &megahertz) || !TakeUnit(&line) || megahertz <= 0 ||
            megahertz > highestMegahertz) {
            continue;
        }
        SkipBlanks(&line);
        const bool marked = !line.empty() && line.front() == '*';
        if (!OnlyBlanks(marked ? line.substr(1) : line)) {
            continue;
        }
        if (marked) {
            table.current = static_cast<int>(table.megahertz.size());
        }
        table.megahertz.push_back(static_cast<int>(megahertz));
    }
    return table;
}

}  // namespace platform::graphics
