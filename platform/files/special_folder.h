#pragma once

#include "platform/win32_types.h"

struct stWindowHandle;
using HWND = stWindowHandle*;

constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int MAX_PATH = 260;

// The shell's special folders; only the user's local application data is known: the XDG data
// home, $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. That folder always
// exists on Windows, so it is made here when missing (mode 0700), whatever create says. path
// receives at most MAX_PATH units with the terminator; a longer path, an unknown folder or no
// home folder gives FALSE. The owner window is not used.
BOOL SHGetSpecialFolderPathW(HWND owner, char16_t* path, int folder, BOOL create);
