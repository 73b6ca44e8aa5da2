/*
 * Converts between UTF-16 and code page 1252, with one table serving both directions. Both
 * AnsiFromUtf16 overloads pass a sink to EachAnsiChar, which walks the text and hands over one
 * byte per character until the sink returns false.
 */
#include "platform/text/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {
namespace {

// Code points of bytes 0x80-0x9F; the other bytes are their own code point.
constexpr std::array<char16_t, 32> HIGH_CONTROLS = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A table hit turns its index into the byte: U+20AC is entry 0 and gives 0x80, U+2122 is entry 25
// and gives 0x99. U+0080 is not in the table and becomes '?'.
char AnsiFromCodePoint(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    auto found = std::find(HIGH_CONTROLS.begin(), HIGH_CONTROLS.end(), c);
    if (found != HIGH_CONTROLS.end()) {
        return static_cast<char>(0x80 + (found - HIGH_CONTROLS.begin()));
    }
    return '?';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

template <typename Sink>
void EachAnsiChar(std::u16string_view text, Sink&& sink) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Skips the low half, so the pair yields one '?' and not two.
            ++i;
            if (!sink('?')) {
                return;
            }
            continue;
        }
        if (!sink(IsHighSurrogate(c) || IsLowSurrogate(c) ? '?' : AnsiFromCodePoint(c))) {
            return;
        }
    }
}

}  // namespace

std::string AnsiFromUtf16(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    EachAnsiChar(text, [&](char c) {
        result.push_back(c);
        return true;
    });
    return result;
}

int AnsiFromUtf16(std::u16string_view text, char* destination, int size) {
    if (destination == nullptr || size <= 0) {
        return 0;
    }
    int written = 0;
    EachAnsiChar(text, [&](char c) {
        // Keeps the last byte for the terminator: "abcde" with size 4 stores "abc" and returns 3.
        if (written >= size - 1) {
            return false;
        }
        destination[written++] = c;
        return true;
    });
    destination[written] = '\0';
    return written;
}

std::u16string Utf16FromAnsi(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (char byte : text) {
        // Plain char may be signed, so the byte is made unsigned before it is compared and used as
        // an index.
        auto b = static_cast<uint8_t>(byte);
        result.push_back(b >= 0x80 && b < 0xA0 ? HIGH_CONTROLS[b - 0x80] : char16_t{b});
    }
    return result;
}

}  // namespace platform
