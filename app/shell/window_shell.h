#pragma once

#include "app/shell/app_window.h"
#include "app/shell/dialog_select_ip.h"
#include "app/shell/keyboard_lcd.h"
#include "app/shell/wait_dialog.h"
#include "platform/devices/lcd_daemon.h"
#include "platform/ui/list_dialog.h"
#include "platform/ui/progress_window.h"

class CCalvanexApp;

// The program's window with the dialogs of its start-up and the keyboard LCD, handed to the application for
// as long as they live. Made once the window system runs.
class CWindowShell {
public:
    explicit CWindowShell(CCalvanexApp& app);
    ~CWindowShell();
    CWindowShell(const CWindowShell&) = delete;
    CWindowShell& operator=(const CWindowShell&) = delete;

private:
    CCalvanexApp& m_app;
    CMainWindow m_window;
    CListDialog m_list;
    CDialogSelectIP m_selectIP{m_list};
    CProgressWindow m_progress;
    CWaitDialog m_wait;
    CLcdDaemonManager m_lcdManager;
    CKeyboardLcd m_lcd{m_lcdManager};
};
