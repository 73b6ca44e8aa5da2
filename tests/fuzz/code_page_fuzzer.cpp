#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/code_page.h"

// Any UTF-16 text, surrogates unpaired or not, converts without reading past its end, and
// code page 1252 text survives the trip through UTF-16.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string wide(size / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::string ansi = platform::AnsiFromUtf16(wide);
    char fixed[16];
    platform::AnsiFromUtf16(wide, fixed, sizeof fixed);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (platform::AnsiFromUtf16(platform::Utf16FromAnsi(bytes)) != bytes) {
        __builtin_trap();
    }
    return ansi.size() <= wide.size() ? 0 : (__builtin_trap(), 0);
}
