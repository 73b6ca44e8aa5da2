#include "sdk/core/text_utils.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text/code_page.h"
#include "platform/text/crt_printf.h"

namespace {

int CopyCut(char* destination, int size, const char* text) {
    int length = static_cast<int>(std::strlen(text));
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(destination, text, static_cast<size_t>(length));
    destination[length] = '\0';
    return length;
}

}  // namespace

int FormatToBuffer(char* destination, int size, const char* format, ...) {
    if (destination == nullptr || size <= 0) {
        return 0;
    }
    char staging[FORMAT_STAGING_SIZE];
    va_list args;
    va_start(args, format);
    platform::FormatV(staging, sizeof staging, format, args);
    va_end(args);
    return CopyCut(destination, size, staging);
}

int FormatToBufferW(char16_t* destination, int size, const char16_t* format, ...) {
    if (destination == nullptr || size <= 0) {
        return 0;
    }
    char16_t staging[FORMAT_STAGING_SIZE];
    va_list args;
    va_start(args, format);
    int length = platform::FormatWideV(staging, FORMAT_STAGING_SIZE, format, args);
    va_end(args);
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(destination, staging, static_cast<size_t>(length) * sizeof(char16_t));
    destination[length] = 0;
    return length;
}

int AppendFormatToBuffer(char* destination, int size, const char* format, ...) {
    if (destination == nullptr || size <= 0) {
        return 0;
    }
    char staging[FORMAT_STAGING_SIZE];
    va_list args;
    va_start(args, format);
    platform::FormatV(staging, sizeof staging, format, args);
    va_end(args);
    int used = static_cast<int>(strnlen(destination, static_cast<size_t>(size - 1)));
    return CopyCut(destination + used, size - used, staging);
}

int RoundToInt(float x) {
    double doubled = std::nearbyint(2.0 * static_cast<double>(x) + 0.5);
    int64_t rounded = std::isfinite(doubled) && doubled >= INT_MIN && doubled <= INT_MAX
                          ? static_cast<int64_t>(doubled)
                          : int64_t{INT_MIN};
    return static_cast<int>(rounded >> 1);
}

int TruncateToInt(double x) {
    if (!(x > static_cast<double>(INT_MIN) - 1.0 && x < static_cast<double>(INT_MAX) + 1.0)) {
        return INT_MIN;
    }
    return static_cast<int>(x);
}

void BstrToAnsi(BSTR text, char* destination, int size) {
    if (text == nullptr || destination == nullptr || size <= 0) {
        return;
    }
    platform::AnsiFromUtf16(std::u16string_view(text, SysStringLen(text)), destination, size);
}

void TrimBlanks(char* text, const char* removed) {
    size_t length = std::strlen(text);
    size_t first = 0;
    while (text[first] == ' ') {
        ++first;
    }
    size_t end = length;
    if (first == 0) {
        while (end > 0 && text[end - 1] == ' ') {
            --end;
        }
    }
    size_t kept = 0;
    for (size_t i = first; i < end; ++i) {
        if (std::strchr(removed, text[i]) == nullptr) {
            text[kept++] = text[i];
        }
    }
    text[kept] = '\0';
}

int RoundUpToPowerOfTwo(int n) {
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
}

int IsValueSet(int value) {
    return value != -1 ? 1 : 0;
}
