#pragma once

#include "platform/text/bstr.h"

// Staging size of the formatting helpers: at most 255 characters of text.
constexpr int FORMAT_STAGING_SIZE = 256;

// printf-style formatting into fixed buffers, in the C locale. The text is cut to fit both
// the staging buffer and the destination and is always terminated; the result is the
// number of characters written.
int FormatToBuffer(char* destination, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatToBufferW(char16_t* destination, int size, const char16_t* format, ...);
int AppendFormatToBuffer(char* destination, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The nearest integer, halves rounded towards plus infinity. A value outside the range of
// int, or not a number, gives the x87 "integer indefinite" shifted as the rounding shifts it.
int RoundToInt(float x);

// Truncates toward zero as a cast does; outside the range of int (or not a number) it gives
// INT_MIN, as the processor's conversion does, instead of undefined behaviour.
int TruncateToInt(double x);

// Converts a COM string, its length taken from the string, to 8-bit text in the ANSI code
// page; cut to size - 1 bytes and terminated. A null string writes nothing.
void BstrToAnsi(BSTR text, char* destination, int size);

// The smallest power of two not below n, in 32-bit arithmetic: 0 and negative n give 0;
// above 2^30 the result wraps to INT_MIN as the 32-bit sum does.
int RoundUpToPowerOfTwo(int n);

// In place: removes the leading blanks (0x20) and, only when there were none, the trailing
// blanks as well; then every character listed in `removed`. Only the blank counts as white
// space, and a text of blanks becomes empty.
void TrimBlanks(char* text, const char* removed);

// 1 unless value is -1, the marker of an integer that has no value yet.
int IsValueSet(int value);
