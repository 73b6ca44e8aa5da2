#include "platform/ui/menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "platform/ui/qt_convert.h"

namespace {

PopupMenuRunner& Runner() {
    static PopupMenuRunner runner;
    return runner;
}

UINT RunQtMenu(CMenu& menu, POINT point) {
    QMenu popup;
    UINT chosen = 0;
    menu.FillQMenu(&popup, [&chosen](UINT id) { chosen = id; });
    popup.exec(QPoint(point.x, point.y));
    return chosen;
}

}  // namespace

PopupMenuRunner SetPopupMenuRunner(PopupMenuRunner runner) {
    PopupMenuRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

CMenu::~CMenu() = default;

int CMenu::CreatePopupMenu() {
    m_items.clear();
    return 1;
}

int CMenu::AppendMenu(UINT flags, UINT id, const char16_t* text) {
    if (flags & MF_POPUP) {
        return 0;
    }
    m_items.push_back(stItem{flags, (flags & MF_SEPARATOR) ? 0 : id, text != nullptr ? text : u"", nullptr});
    return 1;
}

int CMenu::AppendMenu(UINT flags, std::unique_ptr<CMenu> popup, const char16_t* text) {
    if (popup == nullptr) {
        return 0;
    }
    CMenu* submenu = popup.get();
    m_items.push_back(stItem{flags | MF_POPUP, 0, text != nullptr ? text : u"", std::move(popup), submenu});
    return 1;
}

int CMenu::ModifyMenu(UINT position, UINT flags, CMenu* popup, const char16_t* text) {
    if (!(flags & MF_BYPOSITION) || position >= m_items.size() || popup == nullptr) {
        return 0;
    }
    stItem& item = m_items[position];
    item.flags = (flags & ~MF_BYPOSITION) | MF_POPUP;
    item.id = 0;
    item.text = text != nullptr ? text : u"";
    item.ownedPopup.reset();
    item.popup = popup;
    return 1;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return MENU_ITEM_NONE;
    }
    const stItem& item = m_items[static_cast<size_t>(position)];
    return item.popup != nullptr ? MENU_ITEM_NONE : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(position)].popup;
}

const CMenu::stItem* CMenu::FindItem(UINT item, UINT flags) const {
    if (flags & MF_BYPOSITION) {
        return item < m_items.size() ? &m_items[item] : nullptr;
    }
    for (const stItem& each : m_items) {
        if (each.popup == nullptr && !(each.flags & MF_SEPARATOR) && each.id == item) {
            return &each;
        }
        if (each.popup != nullptr) {
            if (const stItem* found = each.popup->FindItem(item, flags)) {
                return found;
            }
        }
    }
    return nullptr;
}

CMenu::stItem* CMenu::FindItem(UINT item, UINT flags) {
    return const_cast<stItem*>(static_cast<const CMenu*>(this)->FindItem(item, flags));
}

template <typename Change>
UINT CMenu::ChangeItems(UINT item, UINT flags, Change change) {
    if (flags & MF_BYPOSITION) {
        stItem* found = FindItem(item, flags);
        return found != nullptr ? change(*found) : MENU_ITEM_NONE;
    }
    UINT previous = MENU_ITEM_NONE;
    for (stItem& each : m_items) {
        if (each.popup != nullptr) {
            UINT inner = each.popup->ChangeItems(item, flags, change);
            previous = previous == MENU_ITEM_NONE ? inner : previous;
        } else if (!(each.flags & MF_SEPARATOR) && each.id == item) {
            UINT state = change(each);
            previous = previous == MENU_ITEM_NONE ? state : previous;
        }
    }
    return previous;
}

std::u16string CMenu::GetMenuString(UINT item, UINT flags) const {
    const stItem* found = FindItem(item, flags);
    return found != nullptr ? found->text : std::u16string();
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    const stItem* found = FindItem(item, flags);
    return found != nullptr
               ? (found->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR))
               : MENU_ITEM_NONE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
    UINT grayed = flags & (MF_GRAYED | MF_DISABLED);
    return ChangeItems(item, flags, [grayed](stItem& each) {
        UINT previous = each.flags & (MF_GRAYED | MF_DISABLED);
        each.flags = (each.flags & ~(MF_GRAYED | MF_DISABLED)) | grayed;
        return previous;
    });
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
    UINT checked = flags & MF_CHECKED;
    return ChangeItems(item, flags, [checked](stItem& each) {
        UINT previous = each.flags & MF_CHECKED;
        each.flags = (each.flags & ~MF_CHECKED) | checked;
        return previous;
    });
}

void CMenu::UpdateCommandItems(ICommandUpdater* updater) {
    if (updater == nullptr) {
        return;
    }
    for (stItem& each : m_items) {
        if (each.popup != nullptr) {
            each.popup->UpdateCommandItems(updater);
            continue;
        }
        if (each.flags & MF_SEPARATOR) {
            continue;
        }
        CCmdUI cmdUI(each.id, (each.flags & (MF_GRAYED | MF_DISABLED)) ? 0 : 1);
        updater->OnUpdateCmdUI(&cmdUI);
        each.flags = (each.flags & ~(MF_GRAYED | MF_DISABLED)) | (cmdUI.IsEnabled() ? 0 : MF_GRAYED);
        if (cmdUI.IsCheckSet()) {
            each.flags = (each.flags & ~MF_CHECKED) | (cmdUI.IsChecked() ? MF_CHECKED : 0);
        }
        if (cmdUI.IsTextSet()) {
            each.text = cmdUI.GetText();
        }
    }
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner, ICommandUpdater* updater) {
    UpdateCommandItems(updater);
    POINT point{x, y};
    UINT chosen = Runner() ? Runner()(*this, point) : RunQtMenu(*this, point);
    if (flags & TPM_RETURNCMD) {
        return chosen;
    }
    if (chosen == 0) {
        return 0;
    }
    SendMessage(owner, WM_COMMAND, chosen, 0);
    return 1;
}

void CMenu::FillQMenu(QMenu* menu, const std::function<void(UINT)>& choose) const {
    for (const stItem& each : m_items) {
        if (each.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QString text = ToQString(each.text.c_str());
        bool enabled = !(each.flags & (MF_GRAYED | MF_DISABLED));
        if (each.popup != nullptr) {
            QMenu* submenu = menu->addMenu(text);
            submenu->setEnabled(enabled);
            each.popup->FillQMenu(submenu, choose);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        action->setCheckable((each.flags & MF_CHECKED) != 0);
        action->setChecked((each.flags & MF_CHECKED) != 0);
        UINT id = each.id;
        QObject::connect(action, &QAction::triggered, action, [choose, id] { choose(id); });
    }
}
