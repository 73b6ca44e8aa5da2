#include "app/shell/main_frame.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/shell/command_ids.h"
#include "app/shell/window_messages.h"
#include "platform/text/utf8.h"
#include "tests/app/view/window_fixture.h"

namespace {

// The whole window: frame, view and the application's stand-in, on a fake notification area.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override {
        InstallTrayShell(&shell);
        local.sensors = {{0, SENSOR_CLASS_FAN_PWM, 1}};
        services.monitors = {&local};
        ASSERT_EQ(frame.CreateMainWindow(), 1);
        AfxSetMainWnd(frame.GetSafeHwnd());
        view.OnInitialUpdate();
        frame.SetActiveView(&view);
    }
    void TearDown() override {
        view.ResetView();
        frame.SetActiveView(nullptr);
        AfxSetMainWnd(nullptr);
        InstallTrayShell(nullptr);
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessage(frame.GetSafeHwnd(), message, wParam, lParam);
    }

    CTreeItem* AddFanRow() {
        auto* row = new CTreeItem2(u"Fan PWM", 0, 0, 1, SENSOR_CLASS_FAN_PWM | 1);
        row->treeItem = view.GetTreeCtrl().InsertItem(u"Fan PWM\t45 %", 0);
        view.GetBuilder().rowLists = new CTList<CMonitorTreeItemList>;
        auto* list = new CMonitorTreeItemList(0);
        list->rows->AddTail(row);
        view.GetBuilder().rowLists->AddTail(list);
        return row;
    }

    std::u16string Pane(int index) { return frame.GetStatusBar().GetShownText(index); }

    FakeTrayShell shell;
    TempFolder folder;
    CTestSettings settings{folder};
    CTestServices services{&settings};
    CScriptedMonitor local{MONITOR_TYPE_LOCAL};
    CMainFrame frame{services};
    CCalvanexView view{services};
};

TEST_F(MainFrameTest, TheWindowOpensAtItsFirstSizeWithSixPanes) {
    EXPECT_EQ(frame.GetWidget()->windowTitle(), QString("Orvik Calvanex"));
    EXPECT_EQ(frame.GetWidget()->size(), QSize(650, 800));
    CStatusBar& bar = frame.GetStatusBar();
    ASSERT_EQ(bar.GetCount(), 6);
    EXPECT_EQ(bar.CommandToIndex(ID_LOG_STATUS_PANE), 1);
    EXPECT_EQ(bar.CommandToIndex(ID_CONNECTIONS_PANE), 2);
    EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_CAPS), 3);
    EXPECT_EQ(bar.GetPaneText(1), u"Log Status : OFF");
    EXPECT_EQ(bar.GetPaneText(2), u"0 connection   ");
}

TEST_F(MainFrameTest, PanesFollowTheStatusTextRecordingAndConnections) {
    struct stCase {
        int connections;
        const char16_t* text;
    };
    for (stCase test : {stCase{0, u"0 connection"}, {1, u"1 connection"}, {2, u"2 connections"}}) {
        services.connections = test.connections;
        frame.UpdateStatusPanes();
        EXPECT_EQ(Pane(2), test.text);
    }
    services.SetStatusText(u"Connection closed");
    services.SetRecording(1);
    frame.UpdateStatusPanes();

    EXPECT_EQ(Pane(0), u"Connection closed");
    EXPECT_EQ(Pane(1), u"Log Status : ON");
    EXPECT_EQ(Pane(3), u"CAP");
    EXPECT_EQ(Pane(4), u"");
}

TEST_F(MainFrameTest, EveryPrivateMessageReachesItsHandlerAndAnswersZero) {
    CTreeItem* fan = AddFanRow();
    fan->pwmValue = 50;
    auto item = reinterpret_cast<WPARAM>(fan->treeItem);
    POINT point{5, 6};
    const char16_t label[] = u"Rear";
    PopupMenuRunner previous = SetPopupMenuRunner([](CMenu&, POINT) { return 0u; });

    EXPECT_EQ(Send(UWM_STEP_PWM, item, 1), 0);
    EXPECT_EQ(fan->pwmValue, 51.0f);
    EXPECT_EQ(Send(UWM_STEP_PWM, item, static_cast<LPARAM>(-2)), 0);
    EXPECT_EQ(fan->pwmValue, 49.0f);
    EXPECT_EQ(Send(UWM_APPLY_PWM, item), 0);
    ASSERT_EQ(local.calls.size(), 2u);
    EXPECT_EQ(local.calls[0].value, 49.0f);
    EXPECT_EQ(Send(UWM_SELECTION_CHANGED, item), 0);
    EXPECT_EQ(std::u16string(services.GetStatusText()), u"Right-click to change PWM value");
    EXPECT_EQ(Send(UWM_END_LABEL_EDIT, item, reinterpret_cast<LPARAM>(label)), 0);
    EXPECT_EQ(std::u16string(fan->name), u"Rear");
    EXPECT_EQ(Send(UWM_ITEM_CONTEXT_MENU, item, reinterpret_cast<LPARAM>(&point)), 0);
    EXPECT_EQ(view.selectedRow, fan);
    EXPECT_EQ(Send(UWM_ITEM_CONTEXT_MENU, item, 0), 0);
    EXPECT_EQ(Send(UWM_SET_COLUMN_WIDTH, 2, 140), 0);
    EXPECT_EQ(view.GetColumnWidth(2), 140);
    EXPECT_EQ(Send(UWM_RUN_CUSTOM_LOG), 0);
    EXPECT_EQ(services.Count("RunExternalApplication"), 1);
    EXPECT_EQ(Send(UWM_START_RECORDING), 0);
    EXPECT_EQ(services.IsRecording(), 1);
    EXPECT_EQ(frame.GetStatusBar().GetPaneText(1), u"Log Status : ON");
    EXPECT_EQ(Send(UWM_STOP_RECORDING), 0);
    EXPECT_EQ(services.IsRecording(), 0);
    EXPECT_EQ(frame.GetStatusBar().GetPaneText(1), u"Log Status : OFF");
    services.monitorList.AddTail(&local);
    EXPECT_EQ(Send(UWM_MONITOR_REMOVED, reinterpret_cast<WPARAM>(&local)), 0);
    EXPECT_EQ(view.FindRowList(0), nullptr);
    EXPECT_EQ(services.monitorList.GetCount(), 1);
    EXPECT_EQ(Send(UWM_INIT_DONE), 0);
    EXPECT_NE(view.GetBuilder().monitorRows, nullptr);
    EXPECT_NE(view.FindTrayIcon(APPLICATION_ICON_ID), nullptr);
    EXPECT_EQ(Send(UWM_WAIT_CLOSE), 0);
    EXPECT_EQ(Send(UWM_WAIT_PROGRESS, 50), 0);
    SetPopupMenuRunner(previous);

    EXPECT_EQ(UWM_BEGIN_LABEL_EDIT, 2526u);
    EXPECT_EQ(UWM_WAIT_PROGRESS, 2541u);
    EXPECT_EQ(UWM_INIT_DONE, 0xC291u);
    EXPECT_EQ(UWM_MONITOR_REMOVED, 0xC262u);
    EXPECT_EQ(UWM_SOCKET_EVENT, 0xC28Fu);
}

TEST_F(MainFrameTest, F2OpensTheLabelEditorOnSensorRows) {
    CTreeItem* fan = AddFanRow();
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));

    EXPECT_EQ(Send(UWM_BEGIN_LABEL_EDIT, reinterpret_cast<WPARAM>(fan->treeItem)), 0);
    QApplication::processEvents();

    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString("Fan PWM"));
}

TEST_F(MainFrameTest, SocketEventsSetTheStatusText) {
    struct stCase {
        int event;
        int error;
        uint32_t peer;
        const char16_t* status;
        const char* call;
    };
    const stCase cases[] = {
        {FD_ACCEPT, 0, 0x0501A8C0, u"Connection from 192.168.1.5 accepted", nullptr},
        {FD_ACCEPT, 0, 0, u"Failed to connect", nullptr},
        {FD_CONNECT, 0, 0, u"Connection succeeded", "AddConnection 9"},
        {FD_CONNECT, 10061, 0, u"Connection failed", nullptr},
        {FD_CLOSE, 0, 0, u"Connection closed", "CloseConnection 9"},
        {FD_READ, 0, 0, u"unchanged", "OnSocketRead 9"},
        {64, 0, 0, u"unchanged", nullptr},
    };
    for (const stCase& test : cases) {
        services.SetStatusText(u"unchanged");
        services.calls.clear();
        services.acceptedPeer = test.peer;

        EXPECT_EQ(Send(UWM_SOCKET_EVENT, 9, MAKELPARAM(test.event, test.error)), 0);

        EXPECT_EQ(std::u16string(services.GetStatusText()), test.status) << test.event;
        EXPECT_EQ(services.calls.size(), test.call != nullptr ? 1u : 0u) << test.event;
        if (test.call != nullptr && !services.calls.empty()) {
            EXPECT_EQ(services.calls[0], test.call);
        }
    }
}

TEST_F(MainFrameTest, MinimisingGoesToTheTrayOnlyWithMintray) {
    view.BuildView();
    frame.ShowWindow(SW_SHOW);

    settings.minTray = 0;
    Send(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_EQ(frame.IsIconic(), 1);
    EXPECT_EQ(shell.CountRequests(NIM_ADD), 0);

    frame.ShowWindow(SW_RESTORE);
    settings.minTray = 1;
    frame.GetWidget()->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(frame.IsWindowVisible(), 0);
    EXPECT_EQ(frame.IsIconic(), 0);
    EXPECT_EQ(shell.shown.size(), 1u);

    // A double click on the application icon brings the window back and the icon away.
    Send(UWM_TRAY_NOTIFY, static_cast<WPARAM>(APPLICATION_ICON_ID), WM_LBUTTONDBLCLK);
    EXPECT_EQ(frame.IsWindowVisible(), 1);
    EXPECT_TRUE(shell.shown.empty());

    // Where the notification area refuses the icon, the window minimises as without MINTRAY.
    shell.available = 0;
    Send(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_EQ(frame.IsIconic(), 1);
    EXPECT_EQ(frame.IsWindowVisible(), 1);
}

TEST_F(MainFrameTest, WithoutApplicationIconOrNotificationAreaTheWindowStays) {
    view.BuildView();
    frame.ShowWindow(SW_SHOW);

    shell.available = 0;
    Send(WM_COMMAND, ID_MINIMIZE_TO_TRAY);
    EXPECT_EQ(frame.IsWindowVisible(), 1);

    shell.available = 1;
    Send(WM_COMMAND, ID_REMOVE_ALL_TRAY_ICONS);
    int adds = shell.CountRequests(NIM_ADD);
    Send(WM_COMMAND, ID_MINIMIZE_TO_TRAY);
    EXPECT_EQ(frame.IsWindowVisible(), 1);
    EXPECT_EQ(shell.CountRequests(NIM_ADD), adds);
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(MainFrameTest, RestoreAndExitFromTheIconMenu) {
    view.BuildView();
    frame.ShowWindow(SW_SHOW);
    Send(UWM_MINIMIZE_TO_TRAY);
    ASSERT_EQ(frame.IsWindowVisible(), 0);

    Send(WM_COMMAND, ID_TRAY_RESTORE);
    EXPECT_EQ(frame.IsWindowVisible(), 1);
    EXPECT_TRUE(shell.shown.empty());

    Send(WM_COMMAND, ID_TRAY_EXIT);
    EXPECT_EQ(frame.IsWindowVisible(), 1);
    QApplication::processEvents();
    EXPECT_EQ(frame.IsWindowVisible(), 0);
}

// The icon's menu is all there is of a window in the notification area: its Exit ends the
// program although no visible window closes.
TEST_F(MainFrameTest, ExitFromTheIconMenuEndsTheProgramWhileTheWindowIsHidden) {
    view.BuildView();
    frame.ShowWindow(SW_SHOW);
    Send(UWM_MINIMIZE_TO_TRAY);
    ASSERT_EQ(frame.IsWindowVisible(), 0);
    bool gaveUp = false;
    QTimer::singleShot(0, [this] { Send(WM_COMMAND, ID_TRAY_EXIT); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&gaveUp] {
        gaveUp = true;
        QApplication::quit();
    });
    giveUp.start(30000);

    QApplication::exec();

    EXPECT_FALSE(gaveUp) << "the event loop ran on";
    std::vector<std::u16string> lines = LinesOf(TextOfUtf16File(folder.ReadBytes("clvxw.ini")));
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"HDITEM0=200"), lines.end())
        << "the settings were written";
}

// Remove All is offered by a value's icon while the window is in the notification area too;
// the window comes back, as nothing else could bring it.
TEST_F(MainFrameTest, RemovingAllIconsBringsAHiddenWindowBack) {
    view.BuildView();
    frame.ShowWindow(SW_SHOW);
    Send(UWM_MINIMIZE_TO_TRAY);
    ASSERT_EQ(frame.IsWindowVisible(), 0);

    Send(WM_COMMAND, ID_REMOVE_ALL_TRAY_ICONS);

    EXPECT_EQ(frame.IsWindowVisible(), 1);
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(MainFrameTest, RestartStopsEmptiesAndScansAgain) {
    AddFanRow();

    Send(WM_COMMAND, ID_RESTART);

    EXPECT_EQ(view.GetBuilder().rowLists, nullptr);
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"ShutdownMonitoring", "InitMonitoring", "StartUpdateThread"}));
}

TEST_F(MainFrameTest, F5OnADutyRowTogglesRecordingAndStepsTheDuty) {
    CTreeItem* fan = AddFanRow();
    fan->pwmValue = 40;
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));
    view.GetTreeCtrl().SelectItem(fan->treeItem);
    QWidget* tree = view.GetTreeCtrl().GetWidget();

    QTest::keyClick(tree, Qt::Key_F5);
    EXPECT_EQ(services.IsRecording(), 1);
    EXPECT_EQ(fan->pwmValue, 41.0f);

    QTest::keyClick(tree, Qt::Key_F5);
    EXPECT_EQ(services.IsRecording(), 0);
    EXPECT_EQ(fan->pwmValue, 42.0f);
}

TEST_F(MainFrameTest, ClosingWritesThePlacementThatTheNextWindowOpensAt) {
    WINDOWPLACEMENT placement{};
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = RECT{60, 40, 60 + 500, 40 + 700};
    frame.SetWindowPlacement(&placement);
    frame.ShowWindow(SW_SHOW);
    frame.ShowWindow(SW_SHOWMAXIMIZED);

    Send(WM_CLOSE);

    EXPECT_EQ(frame.IsWindowVisible(), 0);
    std::vector<std::u16string> lines = LinesOf(TextOfUtf16File(folder.ReadBytes("clvxw.ini")));
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"MAINWINDOW=0 3 60 560 40 740"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"HDITEM0=200"), lines.end());

    CMainFrame reopened(services);
    ASSERT_EQ(reopened.CreateMainWindow(), 1);
    EXPECT_EQ(reopened.GetWidget()->geometry(), QRect(60, 40, 500, 700));
}

// The window fills the program folder from the program's own file, and the default logs
// folder under it, or under the data folder where the program's folder cannot be written.
TEST_F(MainFrameTest, TheWindowFillsTheProgramFolderAndTheDefaultLogsFolder) {
    const std::u16string program = platform::Utf16FromUtf8(
        std::filesystem::canonical(std::filesystem::path(CALVANEX_TEST_OUTPUT_DIR)).string());
    EXPECT_EQ(std::u16string(services.programFolder), program) << "where the test program lives";
    EXPECT_EQ(std::u16string(settings.logsFolder), program + u"/logs");

    const std::u16string missing = u"/nonexistent/calvanex";
    missing.copy(services.programFolder, missing.size());
    services.programFolder[missing.size()] = 0;
    CMainFrame another(services);
    ASSERT_EQ(another.CreateMainWindow(), 1);
    EXPECT_EQ(std::u16string(services.programFolder), missing) << "a folder the application has stays";
    EXPECT_EQ(std::u16string(settings.logsFolder), std::u16string(settings.dataFolder) + u"/logs");
}

TEST_F(MainFrameTest, TheMenuBarRoutesCommandsToTheViewFirst) {
    QMenuBar* bar = static_cast<QMainWindow*>(frame.GetWidget())->menuBar();
    QStringList titles;
    for (QAction* action : bar->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, QStringList({"&File", "&View", "&Network", "&Tools", "&Help"}));

    Send(WM_COMMAND, ID_CLEAR_MIN_MAX);
    Send(WM_COMMAND, ID_RECORDING);
    Send(WM_COMMAND, ID_FILE_SAVE_AS);
    Send(WM_COMMAND, ID_SAVE_SMBUS_DATA);

    EXPECT_EQ(services.Count("ResetAllMinMax"), 1);
    EXPECT_EQ(services.Count("SaveMonitoringData"), 1) << "Save Monitoring Data";
    EXPECT_EQ(services.Count("SaveSMBusData"), 1) << "Save SMBus Data";
    EXPECT_EQ(services.IsRecording(), 1);
    CCmdUI statusBar(ID_VIEW_STATUS_BAR, 1);
    frame.OnUpdateCmdUI(&statusBar);
    EXPECT_EQ(statusBar.IsChecked(), 1);
}

// A picture of the window for people to look at: menus, header, rows and status bar.
TEST_F(MainFrameTest, APictureOfTheWindow) {
    HTREEITEM machine = view.GetTreeCtrl().InsertItem(u"WORKSTATION (10.0.0.5)", 1);
    HTREEITEM board = view.GetTreeCtrl().InsertItem(u"Mainboard", 23, machine);
    HTREEITEM temperatures = view.GetTreeCtrl().InsertItem(u"Temperatures", 10, board);
    HTREEITEM fans = view.GetTreeCtrl().InsertItem(u"Fans PWM", 18, board);
    view.GetBuilder().rowLists = new CTList<CMonitorTreeItemList>;
    auto* list = new CMonitorTreeItemList(0);
    view.GetBuilder().rowLists->AddTail(list);
    struct stLine {
        const char16_t* text;
        HTREEITEM parent;
        uint32_t flags;
    };
    const stLine lines[] = {
        {u"CPU Core\t45.0 \u00B0C\t38.0 \u00B0C\t61.0 \u00B0C", temperatures, 0},
        {u"Motherboard\t36.0 \u00B0C\t35.0 \u00B0C\t37.0 \u00B0C", temperatures, ROW_FLAG_SHADED},
        {u"Chipset\t51.0 \u00B0C\t50.0 \u00B0C\t53.0 \u00B0C", temperatures, 0},
        {u"Fan PWM\t45 %", fans, 0},
        {u"Pump PWM\t60 %", fans, ROW_FLAG_SHADED},
    };
    HTREEITEM selected = nullptr;
    for (const stLine& line : lines) {
        auto* row = new CTreeItem2(line.text, 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
        row->flags = line.flags;
        row->treeItem = view.GetTreeCtrl().InsertItem(line.text, 0, line.parent);
        list->rows->AddTail(row);
        selected = selected == nullptr ? row->treeItem : selected;
    }
    view.GetTreeCtrl().SelectItem(selected);
    for (HTREEITEM item : {machine, board, temperatures, fans}) {
        view.GetTreeCtrl().Expand(item, TVE_EXPAND);
    }
    services.SetStatusText(u"Right-click to change PWM value");
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));
    frame.UpdateStatusPanes();
    QApplication::processEvents();

    QImage picture = frame.GetWidget()->grab().toImage();
    std::string path = std::string(CALVANEX_TEST_OUTPUT_DIR) + "/main_window.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    EXPECT_EQ(picture.width(), 650);
    EXPECT_EQ(picture.height(), 800);
}

}  // namespace
