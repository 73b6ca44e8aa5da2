#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "app/shell/calvanex_app.h"
#include "app/shell/console_shell.h"
#include "app/shell/window_shell.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "platform/ui/window_application.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
// The stop event: a byte written from the signal handler wakes the thread that waits for it.
int g_stopPipe[2] = {-1, -1};

void RequestStop(int) {
    const int savedError = errno;
    g_stopRequested = 1;
    const char byte = 1;
    (void)!write(g_stopPipe[1], &byte, 1);
    errno = savedError;
}

// False when the stop event cannot be made. A full pipe never holds the handler up.
bool CatchStopSignals() {
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0 || fcntl(g_stopPipe[1], F_SETFL, O_NONBLOCK) != 0) {
        return false;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    return true;
}

void WaitForStop() {
    char byte = 0;
    while (g_stopRequested == 0) {
        (void)!read(g_stopPipe[0], &byte, 1);
    }
}

// The window, until it is closed or the program is told to stop; 1 when it does not start.
int RunWindow(int argc, char** argv, CCalvanexApp& app) {
    CWindowApplication windows(argc, argv);
    if (!CatchStopSignals()) {
        return 1;
    }
    CWindowShell shell(app);
    int result = 1;
    if (app.InitInstance()) {
        result = windows.Run(g_stopPipe[0]);
        app.ExitInstance();
    }
    return result;
}

// Without a display: the scan's progress and the monitors it found as text, then the refresh
// until the program is told to stop; 1 when it does not start.
int RunConsole(CCalvanexApp& app) {
    if (!CatchStopSignals()) {
        return 1;
    }
    CConsoleShell console(stdout);
    app.UseMainWindow(&console);
    app.UseWaitDialog(&console);
    if (!app.InitInstance()) {
        return 1;
    }
    WaitForStop();
    return app.ExitInstance();
}

}  // namespace

int main(int argc, char** argv) {
    platform::hw::host::Machine host;
    platform::Platform machine(host);
    CCalvanexApp app;
    return HasDisplay() ? RunWindow(argc, argv, app) : RunConsole(app);
}
