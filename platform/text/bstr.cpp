/*
 * Allocates, measures and frees BSTRs, each a single malloc block whose 8-byte header lies in
 * front of the pointer handed out.
 */
#include "platform/text/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The length word sits just before the characters, as the caller's BSTR points past it.
constexpr size_t HEADER = sizeof(uint32_t) * 2;  // keeps the characters 8-byte aligned

uint32_t* LengthWord(BSTR text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    size_t bytes = HEADER + (size_t{length} + 1) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) {
        return nullptr;
    }
    // The length word takes bytes 4 to 7 of the block and counts bytes without the terminator, so
    // three characters store 6.
    BSTR result = reinterpret_cast<BSTR>(block + HEADER);
    *LengthWord(result) = length * sizeof(OLECHAR);
    if (text != nullptr) {
        std::memcpy(result, text, length * sizeof(OLECHAR));
    } else {
        std::memset(result, 0, length * sizeof(OLECHAR));
    }
    result[length] = 0;
    return result;
}

// Stops at the first zero; text with embedded zeros needs SysAllocStringLen.
BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    uint32_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return SysAllocStringLen(text, length);
}

uint32_t SysStringLen(BSTR text) {
    return text == nullptr ? 0 : *LengthWord(text) / sizeof(OLECHAR);
}

// The block starts HEADER bytes earlier, and free needs that address.
void SysFreeString(BSTR text) {
    if (text != nullptr) {
        std::free(reinterpret_cast<char*>(text) - HEADER);
    }
}
