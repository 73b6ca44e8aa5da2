#pragma once

#include "platform/win32_types.h"

// The calling thread's last error, as every stand-in call leaves it.
DWORD GetLastError();
void SetLastError(DWORD error);
