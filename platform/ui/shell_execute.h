#pragma once

#include <cstdint>

constexpr intptr_t SE_ERR_NOASSOC = 31;

// The verb "open" on a web address or a local path, with the desktop's default program. The
// program's calls pass no parameters or directory and show the result normally. Above 32
// when the desktop took it, SE_ERR_NOASSOC otherwise (another verb, an empty target, or no
// program for it).
intptr_t ShellExecuteW(const char16_t* verb, const char16_t* file);
