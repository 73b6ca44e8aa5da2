#pragma once

#include <memory>

#include "platform/ui/types.h"

// A window handle. It names a window by an id that is never given out again, so a handle
// kept after its window has gone reaches nothing.
struct stWindowHandle;
using HWND = stWindowHandle*;

class CMessageReceiver;

// A window as far as messages go: it receives private messages by number and the WM_TIMER
// of its timers through WindowProc. Windows are made, used and destroyed on the GUI thread.
class CWnd {
public:
    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    HWND GetSafeHwnd() const { return m_hwnd; }

    // Starts or restarts timer id: WM_TIMER (wParam id) every elapse milliseconds, at least 10
    // as on Windows. 1 on success, 0 on failure (not on the GUI thread).
    int SetTimer(UINT id, UINT elapse);
    // 1 when the timer existed and is stopped, else 0.
    int KillTimer(UINT id);

protected:
    // The window's messages. Messages it does not handle answer 0.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend class CMessageReceiver;
    friend LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    friend int PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd;
    std::unique_ptr<CMessageReceiver> m_receiver;
};

// Calls the window's WindowProc at once and returns its answer. GUI thread only: a send from
// another thread asserts in debug builds and is refused (0) otherwise, because the GUI thread
// may be waiting for a lock that the sender holds. A handle that names no window gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues the message for the window's GUI thread and returns at once: 1 when queued, 0 when
// the handle names no window. Safe from any thread. A message still queued when its window
// goes is dropped.
int PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The mouse cursor's position on the screen; 1.
int GetCursorPos(POINT* point);

// The busy cursor over every window of the program until the matching EndWaitCursor; the
// calls nest. Nothing without a running GUI, and an end without a beginning changes nothing.
void BeginWaitCursor();
void EndWaitCursor();

// The busy cursor for the object's lifetime.
class CWaitCursor {
public:
    CWaitCursor() { BeginWaitCursor(); }
    ~CWaitCursor() { EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The application's main window, which the controls send their private messages to: null
// until the application names it.
HWND AfxGetMainWnd();
void AfxSetMainWnd(HWND window);
