#include "platform/text/crt_scanf.h"

#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <system_error>

namespace platform {
namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

void SkipSpace(const char16_t*& text) {
    while (IsSpace(*text)) {
        ++text;
    }
}

int DigitValue(char16_t c, int base) {
    int value = 99;
    if (c >= u'0' && c <= u'9') {
        value = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
        value = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
        value = c - u'A' + 10;
    }
    return value < base ? value : -1;
}

// Sign and digits; the magnitude must fit in 32 bits. negative receives the sign.
bool ReadMagnitude(const char16_t*& text, int base, bool& negative, uint64_t& magnitude) {
    const char16_t* p = text;
    negative = *p == u'-';
    if (*p == u'-' || *p == u'+') {
        ++p;
    }
    if (base == 16 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2], 16) >= 0) {
        p += 2;
    }
    if (DigitValue(*p, base) < 0) {
        return false;
    }
    magnitude = 0;
    bool fits = true;
    for (; DigitValue(*p, base) >= 0; ++p) {
        magnitude = magnitude * base + DigitValue(*p, base);
        if (magnitude > 0xFFFFFFFFull) {
            fits = false;
            magnitude = 0xFFFFFFFFull + 1;
        }
    }
    text = p;
    return fits;
}

bool ReadSigned(const char16_t*& text, int& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadMagnitude(text, 10, negative, magnitude) ||
        magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) {
        return false;
    }
    value = static_cast<int>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}

// As strtoul: a minus sign negates the magnitude in unsigned arithmetic.
bool ReadUnsigned(const char16_t*& text, int base, unsigned& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadMagnitude(text, base, negative, magnitude)) {
        return false;
    }
    value = static_cast<unsigned>(negative ? 0u - static_cast<uint32_t>(magnitude) : magnitude);
    return true;
}

template <typename Real>
bool ReadReal(const char16_t*& text, Real& value) {
    const char16_t* p = text;
    const bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+') {
        ++p;
    }
    // from_chars reads the C locale's form; it sees an ASCII copy, and a second sign fails.
    char ascii[64];
    size_t length = 0;
    while (length < sizeof ascii && p[length] > 0x20 && p[length] < 0x7F && p[length] != u'-' &&
           p[length] != u'+') {
        ascii[length] = static_cast<char>(p[length]);
        ++length;
    }
    if (length > 0 && (ascii[length - 1] == 'e' || ascii[length - 1] == 'E')) {
        // An exponent sign stops the copy above; take the sign and its digits as well.
        const char16_t sign = p[length];
        if ((sign == u'-' || sign == u'+') && length + 1 < sizeof ascii) {
            ascii[length++] = static_cast<char>(sign);
            while (length < sizeof ascii && p[length] >= u'0' && p[length] <= u'9') {
                ascii[length] = static_cast<char>(p[length]);
                ++length;
            }
        }
    }
    Real parsed{};
    const auto [end, error] = std::from_chars(ascii, ascii + length, parsed, std::chars_format::general);
    if (error != std::errc() || end == ascii) {
        return false;
    }
    value = negative ? -parsed : parsed;
    text = p + (end - ascii);
    return true;
}

}  // namespace

int ScanWide(const char16_t* text, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int stored = 0;
    bool ended = false;
    const char16_t* f = format;
    while (*f != 0) {
        if (IsSpace(*f)) {
            SkipSpace(text);
            ++f;
            continue;
        }
        if (*f != u'%' || f[1] == u'%') {
            const char16_t literal = *f;
            f += literal == u'%' ? 2 : 1;
            if (*text != literal) {
                ended = *text == 0;
                break;
            }
            ++text;
            continue;
        }
        ++f;
        const bool wide = *f == u'l';
        if (wide) {
            ++f;
        }
        const char16_t conversion = *f;
        if (conversion == 0) {
            break;
        }
        ++f;
        SkipSpace(text);
        if (*text == 0) {
            ended = true;
            break;
        }
        bool ok = false;
        if (conversion == u'd' && !wide) {
            int value = 0;
            ok = ReadSigned(text, value);
            if (ok) {
                *va_arg(args, int*) = value;
            }
        } else if ((conversion == u'u' || conversion == u'x' || conversion == u'X') && !wide) {
            unsigned value = 0;
            ok = ReadUnsigned(text, conversion == u'u' ? 10 : 16, value);
            if (ok) {
                *va_arg(args, unsigned*) = value;
            }
        } else if (conversion == u'f' && wide) {
            double value = 0;
            ok = ReadReal(text, value);
            if (ok) {
                *va_arg(args, double*) = value;
            }
        } else if (conversion == u'f') {
            float value = 0;
            ok = ReadReal(text, value);
            if (ok) {
                *va_arg(args, float*) = value;
            }
        }
        if (!ok) {
            break;
        }
        ++stored;
    }
    va_end(args);
    return stored == 0 && ended ? -1 : stored;
}

}  // namespace platform
