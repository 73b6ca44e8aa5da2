#pragma once

#include <string>
#include <string_view>

// Linux file names and environment values are UTF-8 bytes; the application's text is UTF-16.
namespace platform {

// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

// Each byte that starts no valid sequence (overlong forms and encoded surrogates included)
// becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace platform
