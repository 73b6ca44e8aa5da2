#pragma once

#include <memory>

#include "platform/ui/menu.h"

// The context menus' popups by position.
constexpr int POPUP_REMOTE_MACHINE = 0;
constexpr int POPUP_SENSOR_ROW = 1;
constexpr int POPUP_ROW_ICON = 2;
constexpr int POPUP_APPLICATION_ICON = 3;
// The Control submenu in the sensor-row popup, and its Manual item.
constexpr int SENSOR_ROW_CONTROL_POSITION = 1;
constexpr int CONTROL_MANUAL_POSITION = 1;

// The menu bar: File, View, Network, Tools, Help.
std::unique_ptr<CMenu> CreateMainMenu();
// The four popups the view opens on rows and on notification-area icons.
std::unique_ptr<CMenu> CreateContextMenus();
