#pragma once

#include <cstdarg>
#include <cstddef>

// The C runtime's printf family as the system's Windows build sees it: numbers always in
// the C locale (a German desktop must not turn "1.23" into "1,23"), output cut to fit.
namespace platform {

// vsnprintf in the C locale. The text is cut to size - 1 characters and always terminated
// when size > 0; returns the characters written, without the terminator.
int FormatV(char* destination, size_t size, const char* format, va_list args);

// The wide printf of Windows over UTF-16: %s and %c take char16_t text and characters,
// %S, %hs and %hc take 8-bit ones, %ls, %ws and %lc wide ones. %n is not supported and
// prints nothing. Cut and terminated like FormatV; returns the characters written.
int FormatWideV(char16_t* destination, size_t size, const char16_t* format, va_list args);
int FormatWide(char16_t* destination, size_t size, const char16_t* format, ...);

}  // namespace platform
