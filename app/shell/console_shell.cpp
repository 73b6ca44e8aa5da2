#include "app/shell/console_shell.h"

#include <string>

#include "app/monitor/monitor.h"
#include "app/shell/calvanex_app.h"
#include "platform/text/code_page.h"
#include "platform/text/utf8.h"

namespace {

// The SDK's names are in the ANSI code page; a terminal reads UTF-8.
std::string Terminal(const char* ansi) {
    return platform::Utf8FromUtf16(platform::Utf16FromAnsi(ansi));
}

}  // namespace

int CConsoleShell::Create(CCalvanexApp& app) {
    m_app = &app;
    return 1;
}

void CConsoleShell::ReportStartFailure(const char16_t* text) {
    std::fprintf(m_errors, "%s\n", platform::Utf8FromUtf16(text).c_str());
    std::fflush(m_errors);
}

void CConsoleShell::SetProgress(int percent, const char* text) {
    if (text != nullptr) {
        std::fprintf(m_out, "[%3d%%] %s\n", percent, text);
        std::fflush(m_out);
    }
}

void CConsoleShell::Close() {
    SetProgress(100, "Ready");
}

void CConsoleShell::OnInitDone() {
    m_listDue = true;
}

void CConsoleShell::OnRefreshed() {
    if (m_listDue.exchange(false)) {
        PrintMonitors(m_app->GetMonitorList());
    }
}

void CConsoleShell::PrintMonitors(const CTList<CMonitor>* monitors) {
    CTListIterator<CMonitor> iterator(monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        const uint32_t ip = monitor->ipv4Address;
        std::fprintf(m_out, "%s (%u.%u.%u.%u)\n", Terminal(monitor->name).c_str(), ip & 0xFF,
                     (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, ip >> 24);
        const int devices = monitor->GetDeviceCount();
        for (int device = 0; device < devices; ++device) {
            char name[MONITOR_DEVICE_NAME_SIZE] = {};
            monitor->GetDeviceName(device, name);
            std::fprintf(m_out, "  %s: %d sensors\n", Terminal(name).c_str(),
                         monitor->GetSensorCount(device, -1));
        }
    }
    std::fflush(m_out);
}
