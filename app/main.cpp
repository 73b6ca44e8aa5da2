#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/shell/app_window.h"
#include "app/shell/calvanex_app.h"
#include "app/shell/console_shell.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "platform/ui/window_application.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void RequestStop(int) {
    g_stopRequested = 1;
}

void CatchStopSignals() {
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
}

// The window, until it is closed or the program is told to stop; 1 when it does not start.
int RunWindow(int argc, char** argv, CCalvanexApp& app) {
    CWindowApplication windows(argc, argv);
    CatchStopSignals();
    CMainWindow window;
    app.UseMainWindow(&window);
    int result = 1;
    if (app.InitInstance()) {
        result = windows.Run(g_stopRequested);
        app.ExitInstance();
    }
    app.UseMainWindow(nullptr);
    return result;
}

// Without a display: the scan's progress and the monitors it found as text, then the refresh
// until the program is told to stop; 1 when it does not start.
int RunConsole(CCalvanexApp& app) {
    CatchStopSignals();
    CConsoleShell console(stdout);
    app.UseMainWindow(&console);
    app.UseWaitDialog(&console);
    if (!app.InitInstance()) {
        return 1;
    }
    while (g_stopRequested == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return app.ExitInstance();
}

}  // namespace

int main(int argc, char** argv) {
    platform::hw::host::Machine host;
    platform::Platform machine(host);
    CCalvanexApp app;
    return HasDisplay() ? RunWindow(argc, argv, app) : RunConsole(app);
}
