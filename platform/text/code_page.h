#pragma once

#include <string>
#include <string_view>

// Windows code page 1252, the "ANSI" code page in which the SDK keeps its 8-bit text.
namespace platform {

// WideCharToMultiByte(CP_ACP): characters outside the code page, and unpaired surrogates,
// become '?'; a surrogate pair is one character and becomes one '?'.
std::string AnsiFromUtf16(std::u16string_view text);

// MultiByteToWideChar(CP_ACP). The five bytes that code page 1252 leaves undefined map to
// the C1 controls of the same value, as Windows maps them.
std::u16string Utf16FromAnsi(std::string_view text);

// AnsiFromUtf16 into a fixed buffer of `size` bytes: cut to size - 1 bytes and terminated.
// Returns the bytes written without the terminator.
int AnsiFromUtf16(std::u16string_view text, char* destination, int size);

}  // namespace platform
