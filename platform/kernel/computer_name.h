#pragma once

#include "platform/win32_types.h"

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;

// The NetBIOS name: the host name up to its first dot, in capitals, at most 15 characters.
// size holds the buffer's characters; it receives the name's length, or when the buffer is
// too small (ERROR_BUFFER_OVERFLOW) the size needed with the terminator.
BOOL GetComputerNameA(char* buffer, DWORD* size);
