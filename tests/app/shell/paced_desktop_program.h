#pragma once

#include <QApplication>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/app_window.h"
#include "app/shell/calvanex_app.h"
#include "app/shell/main_frame.h"
#include "app/view/calvanex_view.h"
#include "app/view/tree_builder.h"
#include "platform/hw/sim/super_io.h"
#include "tests/app/monitor/simulated_desktop.h"
#include "tests/app/monitor/simulated_it8728.h"
#include "tests/platform/ui/fake_tray_shell.h"

// The whole program on the simulated desktop with an IT8728 on its board, its time paced by its
// own refresh: every tick moves the clock on by the refresh period, lets the worker and the
// processor threads run their pass once, delivers the window system's events and runs the
// view's timer once. The view's own timer, which runs in real time, is stopped, so that the
// tree refreshes once per tick and no more. The settings live in the data folder given.
class PacedDesktopProgram {
public:
    static constexpr uint64_t TICK_NANOSECONDS = uint64_t{TREE_TICK_MS} * 1000000;

    explicit PacedDesktopProgram(const std::string& dataFolder) {
        const char* previous = std::getenv("XDG_DATA_HOME");
        m_hadDataHome = previous != nullptr;
        m_previousDataHome = m_hadDataHome ? previous : "";
        setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
        desktop.SetUp();
        chip = &AttachIt8728(desktop.pc.Ports());
        shell.keepsRequests = 0;
        InstallTrayShell(&shell);
        app.UseMainWindow(&window);
    }
    ~PacedDesktopProgram() {
        desktop.pc.Time().StopPacing();
        app.ExitInstance();
        app.UseMainWindow(nullptr);
        InstallTrayShell(nullptr);
        desktop.TearDown();
        if (m_hadDataHome) {
            setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    PacedDesktopProgram(const PacedDesktopProgram&) = delete;
    PacedDesktopProgram& operator=(const PacedDesktopProgram&) = delete;

    // The start-up on the free clock, as in every desktop test; then the pacing, once the tree
    // shows the machine and the program's loops wait in their periods' sleeps.
    bool Start() {
        if (app.InitInstance() != TRUE) {
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FindItemStartingWith(u"System Memory\t") == nullptr &&
               std::chrono::steady_clock::now() < end) {
            Pump();
            SendMessage(View().GetSafeHwnd(), WM_TIMER, TREE_TIMER_ID, 0);
        }
        StopTheViewsTimer();
        desktop.pc.Time().StartPacing(TICK_NANOSECONDS);
        size_t sleepers = 0;
        int steady = 0;
        while (steady < 10 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const size_t count = desktop.pc.Time().LongSleepers();
            steady = count == sleepers && count > 0 ? steady + 1 : 0;
            sleepers = count;
        }
        return FindItemStartingWith(u"System Memory\t") != nullptr && sleepers > 0;
    }
    // One refresh period; false when a thread the tick woke did not settle in time.
    bool Tick() {
        const bool settled = desktop.pc.Time().Tick(TICK_NANOSECONDS);
        tickTime = desktop.pc.Time().NowNanoseconds();
        Pump();
        SendMessage(View().GetSafeHwnd(), WM_TIMER, TREE_TIMER_ID, 0);
        return settled;
    }
    // The window system's events (sockets, posted messages) without time passing.
    static void Pump() {
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    // The view starts its timer again whenever it builds itself anew.
    void StopTheViewsTimer() { View().KillTimer(TREE_TIMER_ID); }

    CMainFrame& Frame() const { return *window.GetFrame(); }
    CCalvanexView& View() const { return *window.GetView(); }
    CTreeCtrl& Tree() const { return View().GetTreeCtrl(); }
    QTreeWidget* TreeWidget() const { return qobject_cast<QTreeWidget*>(Tree().GetWidget()); }
    CRemoteLink& Link() const { return *window.GetRemoteLink(); }
    LRESULT Command(UINT id) const { return SendMessage(Frame().GetSafeHwnd(), WM_COMMAND, id, 0); }

    std::vector<std::u16string> Lines() const {
        std::vector<std::u16string> lines;
        Collect(Tree().GetRootItem(), [&lines](const std::u16string& line, HTREEITEM) {
            lines.push_back(line);
            return false;
        });
        return lines;
    }
    HTREEITEM FindItemStartingWith(std::u16string_view start) const {
        return Collect(Tree().GetRootItem(),
                       [start](const std::u16string& line, HTREEITEM) { return line.starts_with(start); });
    }

    SimulatedDesktop desktop;
    // The clock's time at the last tick.
    uint64_t tickTime = 0;
    platform::hw::sim::SuperIoChip* chip = nullptr;
    FakeTrayShell shell;
    CCalvanexApp app;
    CMainWindow window;

private:
    // Walks the lines, parents before children, until found says so; that line's item.
    template <typename Found>
    HTREEITEM Collect(HTREEITEM first, Found found) const {
        for (HTREEITEM item = first; item != nullptr; item = Tree().GetNextSiblingItem(item)) {
            if (found(Tree().GetItemText(item), item)) {
                return item;
            }
            if (HTREEITEM inner = Collect(Tree().GetChildItem(item), found)) {
                return inner;
            }
        }
        return nullptr;
    }

    std::string m_previousDataHome;
    bool m_hadDataHome = false;
};
