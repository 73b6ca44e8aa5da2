#include "app/shell/app_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/monitor/local_monitor.h"
#include "app/shell/calvanex_app.h"
#include "app/shell/command_ids.h"
#include "app/shell/keyboard_lcd.h"
#include "app/shell/main_frame.h"
#include "app/shell/window_messages.h"
#include "app/view/calvanex_view.h"
#include "platform/devices/lcd_picture.h"
#include "platform/kernel/computer_name.h"
#include "platform/text/utf8.h"
#include "sdk/cpu/cpu_interface.h"
#include "tests/app/monitor/simulated_desktop.h"
#include "tests/app/monitor/simulated_it8728.h"
#include "tests/platform/ui/fake_tray_shell.h"
#include "tests/platform/ui/popup_spy.h"
#include "tests/platform/ui/when_shown.h"
#include "tests/sdk/mutex_holder.h"
#include "tests/temp_folder.h"

namespace {

// On the simulated machine every sleep ends at once, so the worker takes the application
// mutex again as soon as it lets it go; a tick that only tried it would rarely win. The test
// holds the mutex across each tick instead, and the tick's own try then always succeeds. A
// line that waits for the worker's refresh is looked for this long.
constexpr std::chrono::seconds LONGEST_WAIT{60};
constexpr DWORD TICK_MUTEX_WAIT_MS = 1000;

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

HTREEITEM FindItem(const CTreeCtrl& tree, HTREEITEM first, std::u16string_view start) {
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item).starts_with(start)) {
            return item;
        }
        if (HTREEITEM found = FindItem(tree, tree.GetChildItem(item), start)) {
            return found;
        }
    }
    return nullptr;
}

void ExpandFrom(CTreeCtrl& tree, HTREEITEM first) {
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        tree.Expand(item, TVE_EXPAND);
        ExpandFrom(tree, tree.GetChildItem(item));
    }
}

// One copy of the program: the application object with the main frame and its view as its
// window.
struct stProgram {
    stProgram() { app.UseMainWindow(&window); }
    ~stProgram() {
        app.ExitInstance();
        app.UseMainWindow(nullptr);
    }
    stProgram(const stProgram&) = delete;
    stProgram& operator=(const stProgram&) = delete;

    CMainFrame& Frame() const { return *window.GetFrame(); }
    CCalvanexView& View() const { return *window.GetView(); }
    CTreeCtrl& Tree() const { return View().GetTreeCtrl(); }
    QTreeWidget* TreeWidget() const { return qobject_cast<QTreeWidget*>(Tree().GetWidget()); }
    LRESULT Command(UINT id) const { return SendMessage(Frame().GetSafeHwnd(), WM_COMMAND, id, 0); }

    std::vector<std::u16string> TreeLines() const {
        std::vector<std::u16string> lines;
        CollectLines(Tree(), Tree().GetRootItem(), lines);
        return lines;
    }
    // Delivers the posted end of the scan, then runs the tree timer until a line starts with
    // the text (or the ticks run out) and answers the tree's lines.
    std::vector<std::u16string> TickUntilALineStartsWith(std::u16string_view start) const {
        QApplication::processEvents();
        std::vector<std::u16string> lines;
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        while (!HasLineStartingWith(lines, start) && std::chrono::steady_clock::now() < end) {
            Tick();
            lines = TreeLines();
        }
        return lines;
    }
    void Tick() const {
        CAppMutex* mutex = app.GetApplicationMutex();
        if (mutex != nullptr && mutex->Wait(TICK_MUTEX_WAIT_MS) == APP_MUTEX_ACQUIRED) {
            SendMessage(View().GetSafeHwnd(), WM_TIMER, TREE_TIMER_ID, 0);
            mutex->Release();
        }
    }
    bool ShowsALineStartingWith(std::u16string_view start) const {
        return HasLineStartingWith(TickUntilALineStartsWith(start), start);
    }
    std::vector<std::u16string> TickUntilTheMachineShows() const {
        return TickUntilALineStartsWith(u"System Memory\t");
    }
    HTREEITEM FindItemStartingWith(std::u16string_view start) const {
        return FindItem(Tree(), Tree().GetRootItem(), start);
    }
    void ExpandAll() const { ExpandFrom(Tree(), Tree().GetRootItem()); }
    // The simulated clock ends every wait at once, so the processor pollers would hold the
    // SDK lock nearly all the time and a fan command would find it busy; they stop, under
    // the application mutex the worker refreshes under.
    void StopProcessorPollers() {
        CAppMutex* mutex = app.GetApplicationMutex();
        ASSERT_NE(mutex, nullptr);
        ASSERT_EQ(mutex->Wait(INFINITE), APP_MUTEX_ACQUIRED);
        CLocalMonitor* local = app.GetLocalMonitor();
        if (local != nullptr && local->GetCPUInterface() != nullptr) {
            local->GetCPUInterface()->Close();
        }
        mutex->Release();
        ASSERT_NE(local, nullptr);
    }
    QImage Picture() const {
        QWidget* widget = Frame().GetWidget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        QApplication::processEvents();
        return widget->grab().toImage();
    }

    CCalvanexApp app;
    CMainWindow window;
};

// The whole program on a simulated desktop, the settings in a data folder of the test's.
class AppWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(desktop.SetUp());
        InstallTrayShell(&shell);
        const char* previous = std::getenv("XDG_DATA_HOME");
        m_hadDataHome = previous != nullptr;
        m_previousDataHome = m_hadDataHome ? previous : "";
        setenv("XDG_DATA_HOME", m_dataHome.Path().c_str(), 1);
        program = std::make_unique<stProgram>();
    }
    void TearDown() override {
        program.reset();
        if (m_hadDataHome) {
            setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        InstallTrayShell(nullptr);
        desktop.TearDown();
    }

    // Closes the window as a user does, which writes the settings, and ends the program.
    void CloseAndEnd() {
        SendMessage(program->Frame().GetSafeHwnd(), WM_CLOSE, 0, 0);
        QApplication::processEvents();
        program.reset();
    }
    static void SavePicture(const QImage& picture, const char* name) {
        std::string path = std::string(CALVANEX_TEST_OUTPUT_DIR) + "/" + name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path))) << path;
    }

    SimulatedDesktop desktop;
    FakeTrayShell shell;
    std::unique_ptr<stProgram> program;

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
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    CMainFrame* frame = program->window.GetFrame();
    CCalvanexView* view = program->window.GetView();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(frame->IsWindowVisible(), 1);

    // The end of the scan arrives as a posted message: the view builds itself on this thread.
    const std::vector<std::u16string> lines = program->TickUntilTheMachineShows();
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
}

TEST_F(AppWindowTest, ASecondCopySaysSoInAMessageBoxAndMakesNoWindow) {
    MutexHolder running(APPLICATION_MUTEX_NAME, false);
    ASSERT_TRUE(running.locked);
    bool shown = false;
    WhenShown<QMessageBox>([&shown](QMessageBox& box) {
        shown = true;
        EXPECT_EQ(box.windowTitle(), "Calvanex");
        EXPECT_EQ(box.text(), "Calvanex is already running.");
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(program->app.InitInstance(), FALSE);
    EXPECT_TRUE(shown);
    EXPECT_EQ(program->window.GetFrame(), nullptr);
}

TEST_F(AppWindowTest, RestartEmptiesTheTreeScansAgainAndBuildsItAnew) {
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    ASSERT_TRUE(HasLineStartingWith(program->TickUntilTheMachineShows(), u"System Memory\t75 %"));

    program->Command(ID_RESTART);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_NE(program->app.GetMonitorList(), nullptr);
    EXPECT_EQ(program->Tree().GetRootItem(), nullptr) << "before the new scan's end arrives";

    const std::vector<std::u16string> lines = program->TickUntilTheMachineShows();
    EXPECT_TRUE(HasLineStartingWith(lines, u"Orvik Test Boards TB-Z1"));
    EXPECT_TRUE(HasLineStartingWith(lines, u"System Memory\t75 %"));
    EXPECT_EQ(program->View().GetBuilder().monitorRows->GetCount(), 1);
}

// A label typed in the tree's editor, a value put in the tray and the window's place are
// written when the window closes and come back in the next copy of the program.
TEST_F(AppWindowTest, LabelsTrayIconsAndPlacementComeBackInTheNextCopy) {
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    program->TickUntilTheMachineShows();
    HTREEITEM memory = program->FindItemStartingWith(u"System Memory\t");
    ASSERT_NE(memory, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program->Frame().GetWidget()));
    program->Tree().SelectItem(memory);

    QTest::keyClick(program->TreeWidget(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString("System Memory"));
    editor->clear();
    QTest::keyClicks(editor, "Memory in use");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(
        HasLineStartingWith(program->TickUntilALineStartsWith(u"Memory in use\t"), u"Memory in use\t75 %"));

    program->Command(ID_ADD_SELECTION_TO_TRAY);
    ASSERT_EQ(shell.shown.size(), 1u) << "the application's icon shows only when the window goes to the tray";
    const HWND firstWindow = shell.shown.begin()->first.first;

    WINDOWPLACEMENT placement{};
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = RECT{70, 50, 70 + 520, 50 + 640};
    program->Frame().SetWindowPlacement(&placement);
    CloseAndEnd();
    EXPECT_TRUE(shell.shown.empty()) << "the closed copy took its icon with it";

    program = std::make_unique<stProgram>();
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    EXPECT_EQ(program->Frame().GetWidget()->geometry(), QRect(70, 50, 520, 640));
    const std::vector<std::u16string> lines = program->TickUntilALineStartsWith(u"Memory in use\t");
    EXPECT_TRUE(HasLineStartingWith(lines, u"Memory in use\t75 %"));
    EXPECT_FALSE(HasLineStartingWith(lines, u"System Memory\t"));
    ASSERT_EQ(shell.shown.size(), 1u);
    const FakeTrayShell::stRequest& icon = shell.shown.begin()->second;
    EXPECT_NE(icon.window, firstWindow);
    EXPECT_EQ(icon.window, program->Frame().GetSafeHwnd());
    EXPECT_EQ(icon.tip, u"Orvik Test Boards TB-Z1 Memory in use Utilization");
}

// The duty menu of a fan output, the keypad steps and Space, and Auto, on an IT8728 whose
// first output runs automatically: every choice reaches the chip's registers. Clear Min/Max
// on the way starts the minimum and maximum again from the value.
TEST_F(AppWindowTest, FanControlFromTheTreeReachesTheChip) {
    platform::hw::sim::SuperIoChip& chip = AttachIt8728(desktop.pc.Ports());
    std::array<uint8_t, 256>& registers = chip.monitor.banks[0];
    ASSERT_EQ(registers[0x15] & 0x80, 0x80);
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    program->TickUntilALineStartsWith(u"FANPWM0\t");
    ASSERT_NO_FATAL_FAILURE(program->StopProcessorPollers());
    HTREEITEM duty = program->FindItemStartingWith(u"FANPWM0\t");
    ASSERT_NE(duty, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program->Frame().GetWidget()));
    program->Tree().SelectItem(duty);
    RECT rect{};
    ASSERT_NE(program->Tree().GetItemRect(duty, &rect, 1), 0);
    const QPoint onDuty((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    PopupSpy popups;

    popups.choice = ID_PWM_FIRST + 8;
    QTest::mouseClick(program->TreeWidget()->viewport(), Qt::RightButton, {}, onDuty);
    EXPECT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(registers[0x63], 0x66) << "40 % of 255";
    EXPECT_EQ(registers[0x15] & 0x80, 0) << "manual";

    QTest::keyClick(program->TreeWidget(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(registers[0x63], 0x66) << "a step is applied with Space";
    QTest::keyClick(program->TreeWidget(), Qt::Key_Space);
    EXPECT_EQ(registers[0x63], 0x69) << "41 % of 255";
    QTest::keyClick(program->TreeWidget(), Qt::Key_F4);
    QTest::keyClick(program->TreeWidget(), Qt::Key_F4);
    QTest::keyClick(program->TreeWidget(), Qt::Key_Space);
    EXPECT_EQ(registers[0x63], 0x63) << "39 % of 255";
    // 99 / 255 is 38.8 %; the tree shows whole percents.
    EXPECT_TRUE(program->ShowsALineStartingWith(u"FANPWM0\t38 %"));

    program->Command(ID_CLEAR_MIN_MAX);
    EXPECT_TRUE(program->ShowsALineStartingWith(u"FANPWM0\t38 %\t38 %\t38 %"))
        << "the automatic output's 0 % is no longer the minimum";

    popups.choice = ID_CONTROL_AUTO;
    QTest::mouseClick(program->TreeWidget()->viewport(), Qt::RightButton, {}, onDuty);
    EXPECT_EQ(registers[0x15] & 0x80, 0x80) << "automatic again";
}

// G15 is on by default: the keyboard LCD opened at start-up shows the tree's temperatures on
// every tick and is closed at the end. The Help menu opens the About box.
TEST_F(AppWindowTest, TheTreesTemperaturesReachTheKeyboardLcdAndHelpOpensTheAboutBox) {
    AttachIt8728(desktop.pc.Ports());
    CLcdPicture keyboard;
    CKeyboardLcd lcd(keyboard);
    program->app.UseKeyboardLcd(&lcd);
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    EXPECT_EQ(program->app.g15, 1);
    EXPECT_TRUE(keyboard.IsOpen());
    EXPECT_TRUE(HasLineStartingWith(program->TickUntilALineStartsWith(u"Temperatures"), u"Temperatures"));
    program->Tick();
    EXPECT_GT(keyboard.GetUpdateCount(), 0);
    int firstLine = 0;
    for (int y = 1; y < 10; ++y) {
        for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
            firstLine += keyboard.GetPixel(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(firstLine, 20) << "a temperature on the first line";
    EXPECT_TRUE(keyboard.Save(CALVANEX_TEST_OUTPUT_DIR "/desktop_lcd_page.pbm"));

    bool about = false;
    WhenShown<QDialog>([&about](QDialog& dialog) {
        about = dialog.windowTitle() == "About Orvik Calvanex";
        dialog.accept();
    });
    program->Command(ID_APP_ABOUT);
    EXPECT_TRUE(about);

    program->app.ExitInstance();
    program->app.UseKeyboardLcd(nullptr);
    EXPECT_FALSE(keyboard.IsOpen());
    EXPECT_FALSE(keyboard.IsInitialised());
}

// Both layouts through the View menu, with a Super I/O chip on the board; the choice is
// saved at once. Pictures of both are saved.
TEST_F(AppWindowTest, TheLayoutSwitchShowsTheClassesAndIsSaved) {
    AttachIt8728(desktop.pc.Ports());
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    std::vector<std::u16string> lines = program->TickUntilALineStartsWith(u"FANPWM0\t");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], u"Orvik Test Boards TB-Z1");
    EXPECT_EQ(lines[2], u"Voltages");
    program->ExpandAll();
    SavePicture(program->Picture(), "desktop_by_device.png");

    program->Command(ID_DISPLAY_BY_SENSOR_TYPE);
    EXPECT_EQ(program->app.displayMode, 1);
    lines = program->TickUntilALineStartsWith(u"FANPWM0\t");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], u"Voltages") << "classes under the machine, devices under the classes";
    EXPECT_EQ(lines[2], u"Orvik Test Boards TB-Z1");
    program->ExpandAll();
    SavePicture(program->Picture(), "desktop_by_class.png");

    program.reset();
    program = std::make_unique<stProgram>();
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    EXPECT_EQ(program->app.displayMode, 1) << "saved when it was chosen, not at close";
}

// While recording a layout switch asks first: No changes nothing, Yes shows the other layout
// and the recording goes on.
TEST_F(AppWindowTest, ALayoutSwitchWhileRecordingAsksFirst) {
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    program->TickUntilTheMachineShows();
    program->Command(ID_RECORDING);
    ASSERT_EQ(program->app.recording, 1);

    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        WhenShown<QMessageBox>([&question, answer](QMessageBox& box) {
            question = box.windowTitle() + ": " + box.text();
            box.button(answer)->click();
        });
        program->Command(ID_DISPLAY_BY_SENSOR_TYPE);
        EXPECT_EQ(question,
                  "Calvanex Warning: Calvanex is recording. Changing the display mode will reset the "
                  "recording. Do you want to proceed anyway ?");
        EXPECT_EQ(program->app.displayMode, answer == QMessageBox::Yes ? 1 : 0);
    }
    const std::vector<std::u16string> lines = program->TickUntilTheMachineShows();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], u"Utilizations");
    EXPECT_EQ(program->app.recording, 1);
}

// The files of a stopped recording, below the logs folder of the settings in memory; the lines
// of each, by file name.
std::vector<std::pair<std::string, std::vector<std::string>>> CsvFilesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".csv") {
            std::vector<std::string> lines;
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            files.emplace_back(entry.path().filename().string(), lines);
        }
    }
    return files;
}

TEST_F(AppWindowTest, ARecordingWritesItsFilesAndTheExternalRunRecordsAroundTheProgram) {
    ASSERT_EQ(program->app.InitInstance(), TRUE);
    program->TickUntilTheMachineShows();
    TempFolder logs;
    CopySettingsText(program->app.logsFolder, platform::Utf16FromUtf8(logs.Path()));
    program->app.logOpen = 0;
    program->app.logCsv = 1;
    program->app.logGraph = 0;
    program->app.logGraphMulti = 0;

    program->Command(ID_RECORDING);
    ASSERT_EQ(program->app.recording, 1);
    for (int tick = 0; tick < 4; ++tick) {
        program->Tick();
    }
    program->Command(ID_RECORDING);
    EXPECT_EQ(program->app.recording, 0);

    bool memory = false;
    for (const auto& [name, lines] : CsvFilesBelow(logs.Path())) {
        if (name.ends_with("System Memory Utilization.csv")) {
            memory = true;
            EXPECT_EQ(lines, (std::vector<std::string>{"\"0.5\",\"75.0\",\r", "\"1.0\",\"75.0\",\r",
                                                       "\"1.5\",\"75.0\",\r", "\"2.0\",\"75.0\",\r"}));
        }
    }
    EXPECT_TRUE(memory);

    // The external program runs from its path; while it runs the window is minimised and records.
    TempFolder external;
    external.WriteBytes("run me", "#!/bin/sh\ntouch \"$0.ran\"\nsleep 0.2\n");
    std::filesystem::permissions(external.File("run me"), std::filesystem::perms::owner_all);
    CopySettingsText(program->app.externalApplication, platform::Utf16FromUtf8(external.File("run me")));
    std::filesystem::remove_all(logs.Path());
    SendMessage(program->Frame().GetSafeHwnd(), UWM_RUN_CUSTOM_LOG, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(external.File("run me.ran")));
    EXPECT_EQ(program->app.recording, 0);
    EXPECT_EQ(program->Frame().IsIconic(), 0);
    // The stop wrote the dated folder again.
    EXPECT_TRUE(std::filesystem::exists(logs.Path()));
}

}  // namespace
