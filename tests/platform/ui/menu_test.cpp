#include "platform/ui/menu.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

constexpr UINT ID_FIRST = 100;
constexpr UINT ID_SECOND = 101;
constexpr UINT ID_INNER = 200;

// A menu "First", separator, "Second", "Sub" > {"Inner", "Second"}.
std::unique_ptr<CMenu> MakeMenu() {
    auto menu = std::make_unique<CMenu>();
    menu->AppendMenu(MF_STRING, ID_FIRST, u"&First\tF2");
    menu->AppendMenu(MF_SEPARATOR, 0, nullptr);
    menu->AppendMenu(MF_STRING | MF_GRAYED, ID_SECOND, u"Second");
    auto sub = std::make_unique<CMenu>();
    sub->AppendMenu(MF_STRING, ID_INNER, u"Inner");
    sub->AppendMenu(MF_STRING, ID_SECOND, u"Second");
    menu->AppendMenu(MF_POPUP, std::move(sub), u"Sub");
    return menu;
}

// Update handlers by table: enable, check and text per id.
class TableUpdater : public ICommandUpdater {
public:
    struct stAnswer {
        int enable;
        int check;
        const char16_t* text;
    };

    void OnUpdateCmdUI(CCmdUI* cmdUI) override {
        asked.push_back(cmdUI->GetID());
        auto found = answers.find(cmdUI->GetID());
        if (found == answers.end()) {
            return;
        }
        cmdUI->Enable(found->second.enable);
        if (found->second.check >= 0) {
            cmdUI->SetCheck(found->second.check);
        }
        if (found->second.text != nullptr) {
            cmdUI->SetText(found->second.text);
        }
    }

    std::map<UINT, stAnswer> answers;
    std::vector<UINT> asked;
};

class CommandWindow : public CWnd {
public:
    std::vector<UINT> commands;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_COMMAND) {
            commands.push_back(static_cast<UINT>(LOWORD(wParam)));
        }
        return 0;
    }
};

TEST(MenuTest, ItemsAnswerByCommandAndByPosition) {
    auto menu = MakeMenu();

    EXPECT_EQ(menu->GetMenuItemCount(), 4);
    EXPECT_EQ(menu->GetMenuItemID(0), ID_FIRST);
    EXPECT_EQ(menu->GetMenuItemID(1), 0u);
    EXPECT_EQ(menu->GetMenuItemID(3), MENU_ITEM_NONE);
    EXPECT_EQ(menu->GetMenuItemID(4), MENU_ITEM_NONE);
    ASSERT_NE(menu->GetSubMenu(3), nullptr);
    EXPECT_EQ(menu->GetSubMenu(0), nullptr);
    EXPECT_EQ(menu->GetMenuString(ID_INNER, MF_BYCOMMAND), u"Inner");
    EXPECT_EQ(menu->GetMenuString(3, MF_BYPOSITION), u"Sub");
    EXPECT_EQ(menu->GetMenuState(ID_SECOND, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(menu->GetMenuState(3, MF_BYPOSITION), MF_POPUP);
    EXPECT_EQ(menu->GetMenuState(999, MF_BYCOMMAND), MENU_ITEM_NONE);
}

TEST(MenuTest, EnableAndCheckReachEveryItemOfTheCommand) {
    auto menu = MakeMenu();

    EXPECT_EQ(menu->EnableMenuItem(ID_SECOND, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(menu->GetMenuState(ID_SECOND, MF_BYCOMMAND), 0u);
    EXPECT_EQ(menu->CheckMenuItem(ID_SECOND, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_EQ(menu->GetSubMenu(3)->GetMenuState(ID_SECOND, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(menu->EnableMenuItem(3, MF_BYPOSITION | MF_GRAYED), 0u);
    EXPECT_EQ(menu->GetMenuState(3, MF_BYPOSITION), MF_POPUP | MF_GRAYED);
    EXPECT_EQ(menu->CheckMenuItem(999, MF_BYCOMMAND | MF_CHECKED), MENU_ITEM_NONE);
}

TEST(MenuTest, UpdateHandlersSetStateAndTextAndLeaveUnsetChecksAlone) {
    auto menu = MakeMenu();
    menu->CheckMenuItem(ID_INNER, MF_BYCOMMAND | MF_CHECKED);
    TableUpdater updater;
    updater.answers[ID_FIRST] = {0, 1, u"Stop"};
    updater.answers[ID_SECOND] = {1, -1, nullptr};

    menu->UpdateCommandItems(&updater);

    EXPECT_EQ(updater.asked, (std::vector<UINT>{ID_FIRST, ID_SECOND, ID_INNER, ID_SECOND}));
    EXPECT_EQ(menu->GetMenuState(ID_FIRST, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
    EXPECT_EQ(menu->GetMenuString(ID_FIRST, MF_BYCOMMAND), u"Stop");
    EXPECT_EQ(menu->GetMenuState(ID_SECOND, MF_BYCOMMAND), 0u);
    EXPECT_EQ(menu->GetMenuState(ID_INNER, MF_BYCOMMAND), MF_CHECKED);
}

TEST(MenuTest, ModifyMenuHangsABorrowedSubmenuInPlaceOfAnItem) {
    auto menu = MakeMenu();
    CMenu borrowed;
    borrowed.AppendMenu(MF_STRING, 4096, u"0 %");

    EXPECT_EQ(menu->ModifyMenu(0, MF_BYPOSITION | MF_POPUP, &borrowed, u"Manual"), 1);
    EXPECT_EQ(menu->ModifyMenu(9, MF_BYPOSITION | MF_POPUP, &borrowed, u"Manual"), 0);

    EXPECT_EQ(menu->GetSubMenu(0), &borrowed);
    EXPECT_EQ(menu->GetMenuString(0, MF_BYPOSITION), u"Manual");
    EXPECT_EQ(menu->GetMenuString(4096, MF_BYCOMMAND), u"0 %");
    menu.reset();
    EXPECT_EQ(borrowed.GetMenuItemCount(), 1);
}

TEST(MenuTest, TrackPopupMenuRunsTheHandlersAndSendsTheChoice) {
    auto menu = MakeMenu();
    TableUpdater updater;
    updater.answers[ID_INNER] = {1, 1, nullptr};
    CommandWindow owner;
    POINT shownAt{};
    UINT innerState = 0;
    PopupMenuRunner previous = SetPopupMenuRunner([&](CMenu& shown, POINT point) {
        shownAt = point;
        innerState = shown.GetMenuState(ID_INNER, MF_BYCOMMAND);
        return ID_INNER;
    });

    EXPECT_EQ(menu->TrackPopupMenu(TPM_LEFTBUTTON, 30, 40, owner.GetSafeHwnd(), &updater), 1u);
    EXPECT_EQ(shownAt.x, 30);
    EXPECT_EQ(shownAt.y, 40);
    EXPECT_EQ(menu->TrackPopupMenu(TPM_RETURNCMD, 0, 0, owner.GetSafeHwnd()), ID_INNER);

    SetPopupMenuRunner([](CMenu&, POINT) { return 0u; });
    EXPECT_EQ(menu->TrackPopupMenu(TPM_LEFTBUTTON, 0, 0, owner.GetSafeHwnd()), 0u);
    SetPopupMenuRunner(previous);

    EXPECT_EQ(innerState, MF_CHECKED);
    EXPECT_EQ(owner.commands, (std::vector<UINT>{ID_INNER}));
}

TEST(MenuTest, TheQtMenuShowsTextsStatesAndSubmenus) {
    auto menu = MakeMenu();
    menu->CheckMenuItem(ID_FIRST, MF_BYCOMMAND | MF_CHECKED);
    QMenu shown;
    UINT chosen = 0;

    menu->FillQMenu(&shown, [&chosen](UINT id) { chosen = id; });

    QList<QAction*> actions = shown.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QString("&First\tF2"));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_EQ(actions[3]->menu()->actions().size(), 2);
    actions[3]->menu()->actions()[0]->trigger();
    EXPECT_EQ(chosen, ID_INNER);
}

}  // namespace
