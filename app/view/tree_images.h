#pragma once

#include "platform/ui/bitmap.h"

constexpr int TREE_IMAGE_COUNT = 29;
constexpr int TREE_IMAGE_SIZE = 16;
constexpr COLORREF TREE_IMAGE_MASK = 0xFFFFFF;
constexpr int SENSOR_IMAGE = 0;
constexpr int LOCAL_MONITOR_IMAGE = 1;
constexpr int REMOTE_MONITOR_IMAGE = 14;

// The tree's images side by side on the mask colour, by the index the rows use: 0 a sensor,
// 1 the local machine, 14 a remote one, then devices and sensor classes. Each is a framed
// square in its own colour; a sensor is a small dot.
CBitmap CreateTreeImageStrip();
