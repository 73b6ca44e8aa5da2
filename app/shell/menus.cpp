#include "app/shell/menus.h"

#include <initializer_list>

#include "app/shell/command_ids.h"
#include "platform/ui/frame_wnd.h"

namespace {

// One entry of a menu table: a command (id, text), a separator (id 0, no text) or a
// submenu (its text and the entries that follow, up to the submenu's end marker).
struct stMenuEntry {
    UINT id;
    const char16_t* text;
};

constexpr UINT POPUP = 1;
constexpr UINT END = 2;

// Fills menu from entries, starting at position; answers the position after its end marker.
size_t Fill(CMenu& menu, const std::initializer_list<stMenuEntry>& entries, size_t position) {
    const stMenuEntry* table = entries.begin();
    while (position < entries.size()) {
        const stMenuEntry& entry = table[position++];
        if (entry.id == END) {
            break;
        }
        if (entry.id == POPUP) {
            auto popup = std::make_unique<CMenu>();
            position = Fill(*popup, entries, position);
            menu.AppendMenu(MF_POPUP, std::move(popup), entry.text);
        } else if (entry.text == nullptr) {
            menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
        } else {
            menu.AppendMenu(MF_STRING, entry.id, entry.text);
        }
    }
    return position;
}

std::unique_ptr<CMenu> Build(const std::initializer_list<stMenuEntry>& entries) {
    auto menu = std::make_unique<CMenu>();
    Fill(*menu, entries, 0);
    return menu;
}

}  // namespace

std::unique_ptr<CMenu> CreateMainMenu() {
    return Build({
        {POPUP, u"&File"},
        {ID_FILE_SAVE_AS, u"&Save Monitoring Data"},
        {ID_SAVE_SMBUS_DATA, u"Save SM&Bus Data"},
        {0, nullptr},
        {ID_APP_EXIT, u"E&xit"},
        {END, nullptr},
        {POPUP, u"&View"},
        {POPUP, u"Display"},
        {ID_DISPLAY_BY_DEVICE, u"By Device"},
        {ID_DISPLAY_BY_SENSOR_TYPE, u"By Sensor Type"},
        {END, nullptr},
        {ID_CLEAR_MIN_MAX, u"&Clear Min/Max"},
        {ID_CLEAR_LABELS, u"Clear &Labels"},
        {0, nullptr},
        {ID_EDIT_SELECTION_LABEL, u"&Edit Selection Label\tF2"},
        {ID_ADD_SELECTION_TO_TRAY, u"&Add Selection to Tray"},
        {ID_MINIMIZE_TO_TRAY, u"&Minimize to Tray"},
        {0, nullptr},
        {ID_VIEW_STATUS_BAR, u"&Status Bar"},
        {END, nullptr},
        {POPUP, u"&Network"},
        {ID_LISTENING_MODE, u"Listening Mode"},
        {POPUP, u"Connect"},
        {ID_CONNECT_IP_ADDRESS, u"IP Address"},
        {ID_CONNECT_ENUM_NETWORK, u"Enum Network"},
        {END, nullptr},
        {ID_CLOSE_ALL_CONNECTIONS, u"Close All Connections"},
        {END, nullptr},
        {POPUP, u"&Tools"},
        {POPUP, u"Logs"},
        {ID_RECORDING, u"Start Recording (F5)"},
        {END, nullptr},
        {ID_OPTIONS, u"&Options"},
        {POPUP, u"Add-on"},
        {ID_ADDON_ANDROID, u"Android"},
        {END, nullptr},
        {ID_OPEN_USER_FOLDER, u"Open User Folder"},
        {0, nullptr},
        {ID_RESTART, u"&Restart"},
        {END, nullptr},
        {POPUP, u"&Help"},
        {ID_FAQ, u"&FAQ and Troubleshooting"},
        {ID_APP_ABOUT, u"&About Calvanex..."},
        {END, nullptr},
    });
}

std::unique_ptr<CMenu> CreateContextMenus() {
    return Build({
        {POPUP, u"Remote"},
        {ID_CONNECT_MONITOR, u"Connect"},
        {ID_DISCONNECT_MONITOR, u"Disconnect"},
        {ID_REMOVE_MONITOR, u"Remove"},
        {END, nullptr},
        {POPUP, u"Sensor"},
        {ID_ADD_TO_TRAY, u"Add to Tray"},
        {POPUP, u"Control"},
        {ID_CONTROL_AUTO, u"Auto"},
        {ID_CONTROL_MANUAL, u"Manual"},
        {END, nullptr},
        {END, nullptr},
        {POPUP, u"Icon"},
        {ID_REMOVE_ALL_TRAY_ICONS, u"Remove All"},
        {ID_REMOVE_TRAY_ICON, u"Remove"},
        {END, nullptr},
        {POPUP, u"Application"},
        {ID_TRAY_RESTORE, u"Restore"},
        {ID_TRAY_EXIT, u"Exit"},
        {END, nullptr},
    });
}
