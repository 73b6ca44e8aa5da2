#pragma once

#include <cstdint>

// COM strings: a length-prefixed UTF-16 buffer, terminated, that may hold embedded zeros.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
uint32_t SysStringLen(BSTR text);
void SysFreeString(BSTR text);
