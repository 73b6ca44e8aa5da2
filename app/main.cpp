#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/shell/calvanex_app.h"
#include "app/shell/console_shell.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void RequestStop(int) {
    g_stopRequested = 1;
}

}  // namespace

// Until the window exists, the program runs without one: it prints the scan's progress and
// the monitors it found, then refreshes them until it is told to stop.
int main() {
    platform::hw::host::Machine host;
    platform::Platform machine(host);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    CConsoleShell console(stdout);
    CCalvanexApp app;
    app.UseMainWindow(&console);
    app.UseWaitDialog(&console);
    if (!app.InitInstance()) {
        return 0;
    }
    while (g_stopRequested == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return app.ExitInstance();
}
