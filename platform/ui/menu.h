#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/cmd_ui.h"
#include "platform/ui/types.h"
#include "platform/ui/window.h"

class QMenu;
class QWidget;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RETURNCMD = 0x0100;

// 0xFFFFFFFF from GetMenuState and GetMenuItemID for an item that does not exist.
constexpr UINT MENU_ITEM_NONE = 0xFFFFFFFF;

class CMenu;

// Shows a popup menu at a screen point and answers the chosen command id, 0 for none. Tests
// put their own in place of the one that opens a Qt menu.
using PopupMenuRunner = std::function<UINT(CMenu& menu, POINT point)>;
// The previous runner; an empty function restores the Qt one.
PopupMenuRunner SetPopupMenuRunner(PopupMenuRunner runner);

// A menu: command items (id, text with "&" before the mnemonic and "\t" before the key),
// separators and submenus, each enabled or greyed and checked or not. The menu is data: the
// Qt menu is made from it each time it opens. A submenu belongs to its menu.
class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();

    // Empties the menu; 1.
    int CreatePopupMenu();
    // A command (MF_STRING), a separator or, with MF_POPUP, a submenu that the menu takes over
    // (id is then ignored). 0 for a null submenu.
    int AppendMenu(UINT flags, UINT id, const char16_t* text);
    int AppendMenu(UINT flags, std::unique_ptr<CMenu> popup, const char16_t* text);
    // Replaces the item at position (MF_BYPOSITION) with a submenu the menu does not own: it
    // stays the caller's and must outlive its use here. 0 for no such item.
    int ModifyMenu(UINT position, UINT flags, CMenu* popup, const char16_t* text);

    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // The command id at the position; MENU_ITEM_NONE for a submenu, a separator's 0.
    UINT GetMenuItemID(int position) const;
    // Null when the item at the position is no submenu.
    CMenu* GetSubMenu(int position) const;
    // The text of the item, by command or by position; empty when there is none.
    std::u16string GetMenuString(UINT item, UINT flags) const;
    // MF_GRAYED / MF_CHECKED / MF_POPUP bits; MENU_ITEM_NONE when there is no such item.
    UINT GetMenuState(UINT item, UINT flags) const;
    // The previous state (MF_GRAYED or MF_ENABLED), MENU_ITEM_NONE for no such item. By
    // command, every item with the id in this menu and its submenus changes.
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);

    // Runs the owner's update handlers over every command item, submenus included.
    void UpdateCommandItems(ICommandUpdater* updater);
    // Shows the menu at a screen point after the update pass. With TPM_RETURNCMD the chosen
    // id is the answer; otherwise it goes to the owner as WM_COMMAND and the answer is 1 when
    // an item was chosen.
    UINT TrackPopupMenu(UINT flags, int x, int y, HWND owner, ICommandUpdater* updater = nullptr);

    // A Qt menu of the current items; the chosen command id goes to choose.
    void FillQMenu(QMenu* menu, const std::function<void(UINT)>& choose) const;

private:
    struct stItem {
        UINT flags;
        UINT id;
        std::u16string text;
        std::unique_ptr<CMenu> ownedPopup;
        CMenu* popup = nullptr;
    };

    stItem* FindItem(UINT item, UINT flags);
    const stItem* FindItem(UINT item, UINT flags) const;
    template <typename Change>
    UINT ChangeItems(UINT item, UINT flags, Change change);

    std::vector<stItem> m_items;
};
