#pragma once

#include <memory>

#include "platform/ui/menu.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/window.h"

class CFrameWidget;
class QWidget;

// Asks the frame to show or hide its status bar.
constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// The size, position and title a frame is made with; PreCreateWindow may change them.
// x and y of CW_USEDEFAULT leave the position to the desktop.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

struct stCreateStruct {
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int cx = 0;
    int cy = 0;
    std::u16string title;
};

// A main window: a menu bar, one view in the middle and a status bar. It receives its menu
// commands as WM_COMMAND, the minimise button as WM_SYSCOMMAND (SC_MINIMIZE), the close
// button as WM_CLOSE and every key press of its widgets first in PreTranslateMessage. Its
// update handlers (OnUpdateCmdUI) run before a menu opens and for the status panes when idle.
// GUI thread only.
class CFrameWnd : public CWnd, public ICommandUpdater {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Runs PreCreateWindow, makes the window (hidden), then runs OnCreate; 0 when either refuses.
    int Create(const char16_t* title, int width, int height);
    // The Qt window; null before Create.
    QWidget* GetWidget() const;
    // The widget shown in the middle; the frame's window becomes its parent.
    void SetView(QWidget* view);
    // One top-level menu per submenu of menu; commands go to this window. The menu must
    // outlive the frame's use of it.
    void SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return m_menu; }
    CStatusBar& GetStatusBar() { return m_statusBar; }

    // SW_HIDE, SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_MINIMIZE, SW_SHOWMINIMIZED,
    // SW_SHOWMAXIMIZED; 1 when the window was visible before.
    int ShowWindow(int command);
    int IsWindowVisible() const;
    int IsIconic() const;
    // The show state and the rectangle the window has when neither minimised nor maximised
    // (the window's area without the desktop's frame, right and bottom outside). 0 before Create.
    int GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    int SetWindowPlacement(const WINDOWPLACEMENT* placement);
    void SetWindowText(const char16_t* title);
    // Lets the window close for good; the desktop's close button only asks (WM_CLOSE).
    void DestroyWindow();
    // The update handlers of the status panes, as the idle loop runs them.
    void UpdateStatusPanes();

    // The key indicators show while their key is on, as far as the window system tells
    // (GetKeyState); a derived frame may decide otherwise.
    void OnUpdateCmdUI(CCmdUI* cmdUI) override;

protected:
    virtual int PreCreateWindow(stCreateStruct& cs);
    // The window exists (hidden); -1 makes Create fail.
    virtual int OnCreate() { return 0; }
    // A message the window received, before it goes anywhere; the key goes on whatever the
    // answer unless it is 1. WM_KEYDOWN carries the virtual key.
    virtual int PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_CLOSE destroys the window; WM_SYSCOMMAND SC_MINIMIZE minimises it;
    // ID_VIEW_STATUS_BAR shows or hides the status bar.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CFrameWidget;

    CFrameWidget* m_widget = nullptr;
    CMenu* m_menu = nullptr;
    CStatusBar m_statusBar;
};
