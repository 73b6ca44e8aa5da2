#include "app/shell/window_shell.h"

#include "app/shell/calvanex_app.h"

CWindowShell::CWindowShell(CCalvanexApp& app) : m_app(app), m_wait(m_progress, app.programVersion) {
    m_app.UseMainWindow(&m_window);
    m_app.UseAddressDialog(&m_selectIP);
    m_app.UseWaitDialog(&m_wait);
    m_app.UseKeyboardLcd(&m_lcd);
}

CWindowShell::~CWindowShell() {
    m_app.UseKeyboardLcd(nullptr);
    m_app.UseWaitDialog(nullptr);
    m_app.UseAddressDialog(nullptr);
    m_app.UseMainWindow(nullptr);
}
