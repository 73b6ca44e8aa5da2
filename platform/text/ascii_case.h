#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows compares object names without regard to the case of ASCII letters.
inline std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

}  // namespace platform
