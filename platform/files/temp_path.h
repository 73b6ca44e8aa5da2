#pragma once

#include "platform/win32_types.h"

// GetTempPathW: $TMPDIR, else /tmp, always ending in a separator. Returns the length without
// the terminator; when the buffer of size characters is too small, the size needed with it,
// and nothing is copied.
DWORD GetTempPathW(DWORD size, char16_t* buffer);
