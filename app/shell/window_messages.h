#pragma once

#include "platform/ui/types.h"

// The application's private messages to its main window.
constexpr UINT UWM_BEGIN_LABEL_EDIT = WM_USER + 1502;
constexpr UINT UWM_END_LABEL_EDIT = WM_USER + 1503;
constexpr UINT UWM_ITEM_CONTEXT_MENU = WM_USER + 1504;
constexpr UINT UWM_TRAY_NOTIFY = WM_USER + 1508;
constexpr UINT UWM_SELECTION_CHANGED = WM_USER + 1509;
constexpr UINT UWM_STEP_PWM = WM_USER + 1510;
constexpr UINT UWM_APPLY_PWM = WM_USER + 1511;
