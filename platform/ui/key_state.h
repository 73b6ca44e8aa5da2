#pragma once

#include <cstdint>

#include "platform/ui/types.h"

// Bit 0 of a key state: the lock key is on.
constexpr int16_t KEY_STATE_TOGGLED = 1;

// The state of a lock key (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) as the window system shows it on
// the keyboard's lights. Only X11 tells it; elsewhere, and for any other key, the state is 0.
// Whether a key is held down is not known.
int16_t GetKeyState(UINT virtualKey);
