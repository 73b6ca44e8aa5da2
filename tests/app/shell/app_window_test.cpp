#include "app/shell/app_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/shell/calvanex_app.h"
#include "app/shell/command_ids.h"
#include "app/shell/main_frame.h"
#include "app/view/calvanex_view.h"
#include "platform/computer_name.h"
#include "platform/utf8.h"
#include "tests/app/monitor/simulated_desktop.h"
#include "tests/platform/ui/fake_tray_shell.h"
#include "tests/temp_folder.h"

namespace {

// The worker's refresh may hold the application mutex through a tick; a tick then changes
// nothing and the next one tries again.
constexpr int MOST_TICKS = 200;

// Every line of the tree, parents before children.
void CollectLines(const CTreeCtrl& tree, HTREEITEM first, std::vector<std::u16string>& lines) {
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        lines.push_back(tree.GetItemText(item));
        CollectLines(tree, tree.GetChildItem(item), lines);
    }
}

bool HasLineStartingWith(const std::vector<std::u16string>& lines, std::u16string_view start) {
    for (const std::u16string& line : lines) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

// The whole program on a simulated desktop: the application object with the main frame and
// its view as its window, the settings in a data folder of the test's.
class AppWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(desktop.SetUp());
        InstallTrayShell(&shell);
        const char* previous = std::getenv("XDG_DATA_HOME");
        m_hadDataHome = previous != nullptr;
        m_previousDataHome = m_hadDataHome ? previous : "";
        setenv("XDG_DATA_HOME", m_dataHome.Path().c_str(), 1);
        app.UseMainWindow(&window);
    }
    void TearDown() override {
        app.ExitInstance();
        app.UseMainWindow(nullptr);
        if (m_hadDataHome) {
            setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        InstallTrayShell(nullptr);
        desktop.TearDown();
    }

    // Delivers the posted end of the scan, then runs the tree timer until the memory's row
    // shows (or the ticks run out) and answers the tree's lines.
    std::vector<std::u16string> TickUntilTheMachineShows() {
        QApplication::processEvents();
        std::vector<std::u16string> lines;
        for (int tick = 0; tick < MOST_TICKS && !HasLineStartingWith(lines, u"System Memory\t"); ++tick) {
            SendMessage(window.GetView()->GetSafeHwnd(), WM_TIMER, TREE_TIMER_ID, 0);
            lines = TreeLines();
        }
        return lines;
    }
    std::vector<std::u16string> TreeLines() {
        std::vector<std::u16string> lines;
        const CTreeCtrl& tree = window.GetView()->GetTreeCtrl();
        CollectLines(tree, tree.GetRootItem(), lines);
        return lines;
    }

    SimulatedDesktop desktop;
    FakeTrayShell shell;
    CCalvanexApp app;
    CMainWindow window;

private:
    TempFolder m_dataHome;
    std::string m_previousDataHome;
    bool m_hadDataHome = false;
};

// The window's status line and the document's failure texts are one text, the application's.
TEST(AppServicesTest, TheStatusTextIsTheApplicationsOwn) {
    CCalvanexApp app;
    CAppServices services(app);
    services.SetStatusText(u"Scanning");
    EXPECT_EQ(std::u16string(app.statusText), u"Scanning");
    app.statusText[0] = u'T';
    EXPECT_EQ(std::u16string(services.GetStatusText()), u"Tcanning");
    const std::u16string longText(300, u'x');
    services.SetStatusText(longText.c_str());
    EXPECT_EQ(std::u16string(app.statusText).size(), static_cast<size_t>(STATUS_TEXT_LENGTH));
}

TEST_F(AppWindowTest, TheStartUpOpensTheWindowAndTheTreeTimerShowsTheMachine) {
    ASSERT_EQ(app.InitInstance(), TRUE);
    CMainFrame* frame = window.GetFrame();
    CCalvanexView* view = window.GetView();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(frame->IsWindowVisible(), 1);

    // The end of the scan arrives as a posted message: the view builds itself on this thread.
    const std::vector<std::u16string> lines = TickUntilTheMachineShows();
    EXPECT_NE(view->FindTrayIcon(APPLICATION_ICON_ID), nullptr);

    ASSERT_FALSE(lines.empty());
    char name[64] = {};
    DWORD size = sizeof(name);
    ASSERT_EQ(GetComputerNameA(name, &size), TRUE);
    EXPECT_TRUE(lines[0].starts_with(platform::Utf16FromUtf8(name))) << platform::Utf8FromUtf16(lines[0]);
    EXPECT_TRUE(HasLineStartingWith(lines, u"Orvik Test Boards TB-Z1"));
    EXPECT_TRUE(HasLineStartingWith(lines, u"Utilizations"));
    EXPECT_TRUE(HasLineStartingWith(lines, u"System Memory\t75 %"));
    ASSERT_NE(view->GetBuilder().monitorRows, nullptr);
    EXPECT_EQ(view->GetBuilder().monitorRows->GetCount(), 1);

    for (HTREEITEM item = view->GetTreeCtrl().GetRootItem(); item != nullptr;
         item = view->GetTreeCtrl().GetChildItem(item)) {
        view->GetTreeCtrl().Expand(item, TVE_EXPAND);
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->GetWidget()));
    QApplication::processEvents();
    QImage picture = frame->GetWidget()->grab().toImage();
    std::string path = std::string(CALVANEX_TEST_OUTPUT_DIR) + "/desktop_window.png";
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
}

TEST_F(AppWindowTest, RestartEmptiesTheTreeScansAgainAndBuildsItAnew) {
    ASSERT_EQ(app.InitInstance(), TRUE);
    ASSERT_TRUE(HasLineStartingWith(TickUntilTheMachineShows(), u"System Memory\t75 %"));

    SendMessage(window.GetFrame()->GetSafeHwnd(), WM_COMMAND, ID_RESTART, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_NE(app.GetMonitorList(), nullptr);
    EXPECT_EQ(window.GetView()->GetTreeCtrl().GetRootItem(), nullptr) << "before the new scan's end arrives";

    const std::vector<std::u16string> lines = TickUntilTheMachineShows();
    EXPECT_TRUE(HasLineStartingWith(lines, u"Orvik Test Boards TB-Z1"));
    EXPECT_TRUE(HasLineStartingWith(lines, u"System Memory\t75 %"));
    EXPECT_EQ(window.GetView()->GetBuilder().monitorRows->GetCount(), 1);
}

}  // namespace
