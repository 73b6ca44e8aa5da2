#include "platform/ui/frame_wnd.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr UINT ID_PANE = 129;
constexpr UINT ID_COMMAND = 32812;

// Records what reaches it; minimising and closing can be kept from their default.
class TestFrame : public CFrameWnd {
public:
    std::vector<UINT> messages;
    std::vector<WPARAM> keys;
    int keepMinimise = 0;
    int keepOpen = 0;
    int cxSeen = 0;
    int paneUpdates = 0;
    const char16_t* paneText = u"Log Status : OFF";

    void OnUpdateCmdUI(CCmdUI* cmdUI) override {
        if (cmdUI->GetID() == ID_PANE) {
            ++paneUpdates;
            cmdUI->Enable(1);
            cmdUI->SetText(paneText);
        } else if (cmdUI->GetID() == ID_COMMAND) {
            cmdUI->Enable(0);
        } else {
            CFrameWnd::OnUpdateCmdUI(cmdUI);
        }
    }

protected:
    int PreCreateWindow(stCreateStruct& cs) override {
        cxSeen = cs.cx;
        cs.cy = 300;
        return 1;
    }

    int PreTranslateMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_KEYDOWN) {
            keys.push_back(wParam);
        }
        return 0;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        if ((message == WM_SYSCOMMAND && keepMinimise) || (message == WM_CLOSE && keepOpen)) {
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

int Count(const std::vector<UINT>& messages, UINT message) {
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

TEST(FrameWndTest, CreateRunsPreCreateWindowWithTheSize) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"Title", 400, 200), 1);

    EXPECT_EQ(frame.cxSeen, 400);
    EXPECT_EQ(frame.GetWidget()->size(), QSize(400, 300));
    EXPECT_EQ(frame.GetWidget()->windowTitle(), QString("Title"));
    EXPECT_EQ(frame.IsWindowVisible(), 0);
    EXPECT_EQ(frame.Create(u"Again", 1, 1), 0);
}

TEST(FrameWndTest, StatusPanesTakeTextsAndTheirUpdateHandlers) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 400, 200), 1);
    CStatusBar& bar = frame.GetStatusBar();
    const UINT ids[] = {ID_SEPARATOR, ID_PANE, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
    ASSERT_EQ(bar.SetIndicators(ids, 4), 1);

    EXPECT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(ID_PANE), 1);
    EXPECT_EQ(bar.CommandToIndex(999), -1);
    EXPECT_EQ(bar.GetPaneText(2), u"CAP");
    EXPECT_EQ(bar.SetPaneText(0, u"Ready"), 1);
    EXPECT_EQ(bar.SetPaneText(4, u"x"), 0);

    frame.UpdateStatusPanes();

    EXPECT_EQ(bar.GetShownText(0), u"Ready");
    EXPECT_EQ(bar.GetShownText(1), u"Log Status : OFF");
    // Offscreen there is no keyboard to ask: indicators stay dark unless the frame says otherwise.
    EXPECT_EQ(bar.IsPaneEnabled(3), 0);
    EXPECT_EQ(bar.GetShownText(3), u"");
    EXPECT_EQ(bar.GetPaneText(3), u"NUM");
}

// The loop runs for 1.3 s with nothing to do but the timer that ends it: the panes are
// brought up to date when it goes idle, and the window is not woken for them again.
TEST(FrameWndTest, StatusPanesUpdateWhenTheLoopGoesIdleNotOnATimer) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 400, 200), 1);
    const UINT ids[] = {ID_SEPARATOR, ID_PANE};
    ASSERT_EQ(frame.GetStatusBar().SetIndicators(ids, 2), 1);
    frame.ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
    frame.paneText = u"Log Status : ON";
    frame.paneUpdates = 0;

    QEventLoop loop;
    QTimer::singleShot(1300, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_EQ(frame.GetStatusBar().GetShownText(1), u"Log Status : ON");
    EXPECT_GE(frame.paneUpdates, 1);
    EXPECT_LE(frame.paneUpdates, 3) << "a pane timer would have run six times";
}

TEST(FrameWndTest, ThePlacementComesBackAsItWasSavedAlsoWhenMaximised) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 650, 800), 1);
    WINDOWPLACEMENT placement{};
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = RECT{40, 30, 40 + 500, 30 + 600};
    ASSERT_EQ(frame.SetWindowPlacement(&placement), 1);
    frame.ShowWindow(SW_SHOW);

    WINDOWPLACEMENT normal{};
    ASSERT_EQ(frame.GetWindowPlacement(&normal), 1);
    frame.ShowWindow(SW_SHOWMAXIMIZED);
    WINDOWPLACEMENT maximised{};
    ASSERT_EQ(frame.GetWindowPlacement(&maximised), 1);

    EXPECT_EQ(normal.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(normal.rcNormalPosition.left, 40);
    EXPECT_EQ(normal.rcNormalPosition.top, 30);
    EXPECT_EQ(normal.rcNormalPosition.right, 540);
    EXPECT_EQ(normal.rcNormalPosition.bottom, 630);
    EXPECT_EQ(maximised.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(maximised.rcNormalPosition.left, 40);
    EXPECT_EQ(maximised.rcNormalPosition.right, 540);

    // Saved and restored in the same measure, the window does not creep.
    TestFrame reopened;
    ASSERT_EQ(reopened.Create(u"", 650, 800), 1);
    normal.showCmd = SW_SHOWNORMAL;
    reopened.SetWindowPlacement(&normal);
    reopened.ShowWindow(SW_SHOW);
    WINDOWPLACEMENT again{};
    reopened.GetWindowPlacement(&again);
    EXPECT_EQ(again.rcNormalPosition.left, 40);
    EXPECT_EQ(again.rcNormalPosition.bottom, 630);
}

TEST(FrameWndTest, MinimisingAsksTheFrameFirst) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 300, 300), 1);
    frame.ShowWindow(SW_SHOW);

    frame.GetWidget()->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(Count(frame.messages, WM_SYSCOMMAND), 1);
    EXPECT_EQ(frame.IsIconic(), 1);

    frame.ShowWindow(SW_RESTORE);
    frame.keepMinimise = 1;
    frame.GetWidget()->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(frame.IsIconic(), 0);
    EXPECT_EQ(frame.IsWindowVisible(), 1);
    SendMessage(frame.GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(frame.IsIconic(), 0);
    EXPECT_EQ(Count(frame.messages, WM_SYSCOMMAND), 3);
    frame.keepMinimise = 0;
    SendMessage(frame.GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(frame.IsIconic(), 1);
}

TEST(FrameWndTest, TheCloseButtonOnlyAsks) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 300, 300), 1);
    frame.ShowWindow(SW_SHOW);

    frame.keepOpen = 1;
    frame.GetWidget()->close();
    EXPECT_EQ(Count(frame.messages, WM_CLOSE), 1);
    EXPECT_EQ(frame.IsWindowVisible(), 1);

    frame.keepOpen = 0;
    frame.GetWidget()->close();
    EXPECT_EQ(Count(frame.messages, WM_CLOSE), 2);
    EXPECT_EQ(frame.IsWindowVisible(), 0);
}

TEST(FrameWndTest, FunctionKeysReachTheFrameOnceAndTheWidgetToo) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 300, 300), 1);
    auto* tree = new QTreeWidget;
    frame.SetView(tree);
    frame.ShowWindow(SW_SHOW);

    QTest::keyClick(tree, Qt::Key_F5);
    QTest::keyClick(tree, Qt::Key_F5);
    QTest::keyClick(tree, Qt::Key_A);

    EXPECT_EQ(frame.keys, (std::vector<WPARAM>{VK_F5, VK_F5}));
}

TEST(FrameWndTest, TheMenuBarShowsTheMenuAfterTheUpdateHandlers) {
    TestFrame frame;
    ASSERT_EQ(frame.Create(u"", 300, 300), 1);
    CMenu menu;
    auto view = std::make_unique<CMenu>();
    view->AppendMenu(MF_STRING, ID_COMMAND, u"&Minimize to Tray");
    view->AppendMenu(MF_STRING, ID_VIEW_STATUS_BAR, u"&Status Bar");
    menu.AppendMenu(MF_POPUP, std::move(view), u"&View");
    frame.SetMenu(&menu);

    QMenuBar* bar = static_cast<QMainWindow*>(frame.GetWidget())->menuBar();
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* shown = bar->actions()[0]->menu();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(bar->actions()[0]->text(), QString("&View"));
    ASSERT_EQ(shown->actions().size(), 2);
    EXPECT_FALSE(shown->actions()[0]->isEnabled());
    EXPECT_TRUE(shown->actions()[1]->isChecked());

    shown->actions()[1]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Count(frame.messages, WM_COMMAND), 1);
    EXPECT_EQ(frame.GetStatusBar().IsVisible(), 0);
}

}  // namespace
