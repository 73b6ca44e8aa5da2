#pragma once

// The C runtime's swscanf over UTF-16, with numbers always read in the C locale (a German
// desktop must not stop "95.5" at the dot).
namespace platform {

// The conversions the program's formats use: %d (int*), %u, %x and %X (unsigned*), %f (float*),
// %lf (double*) and %%. White space in the format matches any run of white space, none
// included; every other character must match itself. Numbers skip white space before them and
// take a sign. A number outside its type's range does not convert (the C runtime leaves that
// undefined). Returns the values stored, or -1 when the text ends before the first conversion.
int ScanWide(const char16_t* text, const char16_t* format, ...);

}  // namespace platform
