#include "platform/text/crt_printf.h"

#include <cstdint>
#include <cstdio>
#include <locale.h>
#include <string>

namespace platform {
namespace {

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// vsnprintf under the C locale on this thread only; uselocale leaves other threads alone.
int VsnprintfC(char* destination, size_t size, const char* format, va_list args) {
    locale_t previous = uselocale(CLocale());
    int length = std::vsnprintf(destination, size, format, args);
    uselocale(previous);
    return length;
}

int SnprintfC(char* destination, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = VsnprintfC(destination, size, format, args);
    va_end(args);
    return length;
}

// Collects the output of one wide format, cut at the destination's capacity.
class WideOutput {
public:
    WideOutput(char16_t* destination, size_t size) : m_destination(destination), m_capacity(size - 1) {}

    void Put(char16_t c) {
        if (m_length < m_capacity) {
            m_destination[m_length++] = c;
        }
    }
    void Pad(int count, char16_t c) {
        for (int i = 0; i < count; ++i) {
            Put(c);
        }
    }
    int Finish() {
        m_destination[m_length] = 0;
        return static_cast<int>(m_length);
    }

private:
    char16_t* m_destination;
    size_t m_capacity;
    size_t m_length = 0;
};

struct stConversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
    enum { DEFAULT, SHORT, LONG, LONG_LONG, SIZE, LONG_DOUBLE, CHAR } length = DEFAULT;
};

template <typename Char>
void PutText(WideOutput& out, const stConversion& spec, const Char* text) {
    static constexpr char NULL_TEXT[] = "(null)";
    size_t length = 0;
    if (text == nullptr) {
        length = sizeof(NULL_TEXT) - 1;
    } else {
        while ((spec.precision < 0 || length < static_cast<size_t>(spec.precision)) && text[length] != 0) {
            ++length;
        }
    }
    if (text == nullptr && spec.precision >= 0 && length > static_cast<size_t>(spec.precision)) {
        length = static_cast<size_t>(spec.precision);
    }
    int padding = spec.width > static_cast<int>(length) ? spec.width - static_cast<int>(length) : 0;
    if (!spec.leftAlign) {
        out.Pad(padding, u' ');
    }
    for (size_t i = 0; i < length; ++i) {
        out.Put(text == nullptr ? char16_t(NULL_TEXT[i])
                                : char16_t(static_cast<std::make_unsigned_t<Char>>(text[i])));
    }
    if (spec.leftAlign) {
        out.Pad(padding, u' ');
    }
}

// Formats one numeric conversion through the narrow C formatter and copies its ASCII text.
void PutNumber(WideOutput& out, const stConversion& spec, char conversion, va_list& args) {
    std::string format = "%" + spec.flags;
    if (spec.width >= 0) {
        format += std::to_string(spec.width);
    }
    if (spec.precision >= 0) {
        format += "." + std::to_string(spec.precision);
    }
    char text[512];
    bool isInteger = conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'o' ||
                     conversion == 'x' || conversion == 'X';
    if (isInteger) {
        bool isSigned = conversion == 'd' || conversion == 'i';
        switch (spec.length) {
            case stConversion::LONG:
                format += "l";
                break;
            case stConversion::LONG_LONG:
                format += "ll";
                break;
            case stConversion::SIZE:
                format += "z";
                break;
            default:
                break;
        }
        format += conversion;
        if (spec.length == stConversion::LONG) {
            isSigned ? SnprintfC(text, sizeof text, format.c_str(), va_arg(args, long))
                     : SnprintfC(text, sizeof text, format.c_str(), va_arg(args, unsigned long));
        } else if (spec.length == stConversion::LONG_LONG) {
            isSigned ? SnprintfC(text, sizeof text, format.c_str(), va_arg(args, long long))
                     : SnprintfC(text, sizeof text, format.c_str(), va_arg(args, unsigned long long));
        } else if (spec.length == stConversion::SIZE) {
            SnprintfC(text, sizeof text, format.c_str(), va_arg(args, size_t));
        } else {
            int value = va_arg(args, int);
            if (spec.length == stConversion::SHORT) {
                value = isSigned ? int(static_cast<int16_t>(value)) : int(static_cast<uint16_t>(value));
            } else if (spec.length == stConversion::CHAR) {
                value = isSigned ? int(static_cast<int8_t>(value)) : int(static_cast<uint8_t>(value));
            }
            SnprintfC(text, sizeof text, format.c_str(), value);
        }
    } else if (conversion == 'p') {
        SnprintfC(text, sizeof text, "%p", va_arg(args, void*));
    } else if (spec.length == stConversion::LONG_DOUBLE) {
        format += "L";
        format += conversion;
        SnprintfC(text, sizeof text, format.c_str(), va_arg(args, long double));
    } else {
        format += conversion;
        SnprintfC(text, sizeof text, format.c_str(), va_arg(args, double));
    }
    for (const char* c = text; *c != 0; ++c) {
        out.Put(char16_t(static_cast<unsigned char>(*c)));
    }
}

int ReadNumber(const char16_t*& p) {
    int value = 0;
    while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + (*p++ - u'0');
        if (value > 100000) {
            value = 100000;  // no field is wider than a staging buffer
        }
    }
    return value;
}

}  // namespace

int FormatV(char* destination, size_t size, const char* format, va_list args) {
    if (destination == nullptr || size == 0) {
        return 0;
    }
    int length = VsnprintfC(destination, size, format, args);
    if (length < 0) {
        destination[0] = 0;
        return 0;
    }
    return static_cast<size_t>(length) < size ? length : static_cast<int>(size - 1);
}

int FormatWideV(char16_t* destination, size_t size, const char16_t* format, va_list args) {
    if (destination == nullptr || size == 0) {
        return 0;
    }
    WideOutput out(destination, size);
    va_list ap;
    va_copy(ap, args);
    for (const char16_t* p = format; p != nullptr && *p != 0; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        if (p[1] == u'%') {
            out.Put(u'%');
            ++p;
            continue;
        }
        ++p;
        stConversion spec;
        for (; *p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0'; ++p) {
            spec.flags += static_cast<char>(*p);
            spec.leftAlign |= *p == u'-';
        }
        if (*p == u'*') {
            ++p;
            spec.width = va_arg(ap, int);
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.flags += '-';
                spec.width = -spec.width;
            }
        } else if (*p >= u'0' && *p <= u'9') {
            spec.width = ReadNumber(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                spec.precision = va_arg(ap, int);
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        bool narrowText = false;
        bool wideText = false;
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            spec.length = stConversion::LONG_LONG;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'I' || *p == u'z' || *p == u't' || *p == u'j') {
            spec.length = *p == u'j' ? stConversion::LONG_LONG : stConversion::SIZE;
            ++p;
        } else if (p[0] == u'h' && p[1] == u'h') {
            spec.length = stConversion::CHAR;
            narrowText = true;
            p += 2;
        } else if (*p == u'h') {
            spec.length = stConversion::SHORT;
            narrowText = true;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            spec.length = stConversion::LONG_LONG;
            p += 2;
        } else if (*p == u'l' || *p == u'w') {
            spec.length = stConversion::LONG;
            wideText = true;
            ++p;
        } else if (*p == u'L') {
            spec.length = stConversion::LONG_DOUBLE;
            ++p;
        }
        char16_t conversion = *p;
        switch (conversion) {
            case u's':
            case u'S':
                if (narrowText || (conversion == u'S' && !wideText)) {
                    PutText(out, spec, va_arg(ap, const char*));
                } else {
                    PutText(out, spec, va_arg(ap, const char16_t*));
                }
                break;
            case u'c':
            case u'C': {
                int c = va_arg(ap, int);
                bool narrow = narrowText || (conversion == u'C' && !wideText);
                char16_t character = narrow ? char16_t(static_cast<unsigned char>(c)) : char16_t(c);
                int padding = spec.width > 1 ? spec.width - 1 : 0;
                if (!spec.leftAlign) {
                    out.Pad(padding, u' ');
                }
                out.Put(character);
                if (spec.leftAlign) {
                    out.Pad(padding, u' ');
                }
                break;
            }
            case u'd':
            case u'i':
            case u'u':
            case u'o':
            case u'x':
            case u'X':
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
            case u'p':
                PutNumber(out, spec, static_cast<char>(conversion), ap);
                break;
            case u'n':
                (void)va_arg(ap, void*);
                break;
            case 0:
                --p;  // a lone '%' at the end: stop at the terminator
                break;
            default:
                out.Put(conversion);
                break;
        }
    }
    va_end(ap);
    return out.Finish();
}

int FormatWide(char16_t* destination, size_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatWideV(destination, size, format, args);
    va_end(args);
    return length;
}

}  // namespace platform
