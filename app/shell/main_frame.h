#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/frame_wnd.h"

class CApplicationServices;
class CCalvanexView;

constexpr char16_t MAIN_WINDOW_TITLE[] = u"Orvik Calvanex";
constexpr int MAIN_WINDOW_WIDTH = 650;
constexpr int MAIN_WINDOW_HEIGHT = 800;
constexpr UINT ID_STATUS_BAR = 0xE801;
// Status panes by position.
constexpr int STATUS_PANE_TEXT = 0;
constexpr int STATUS_PANE_LOG = 1;
constexpr int STATUS_PANE_CONNECTIONS = 2;
// The most characters formatted into a pane's text.
constexpr int STATUS_PANE_TEXT_LENGTH = 31;

// The program's main window: the view, the menu bar and the status bar with the status
// text, the recording state, the connection count and the key indicators. It receives every
// private message of the program and passes it on to the view or the application, keeps its
// placement in the settings file, hides in the notification area on request and toggles
// recording with F5.
class CMainFrame : public CFrameWnd {
public:
    explicit CMainFrame(CApplicationServices& services);
    ~CMainFrame() override;

    // Makes the window, 650 x 800 or the saved rectangle; 0 on failure.
    int CreateMainWindow();
    // The view the frame shows and forwards to; null for none.
    void SetActiveView(CCalvanexView* view);
    CCalvanexView* GetActiveView() const { return m_view; }

    // 1 when the window went to the notification area.
    int OnMinimizeToTray();
    void OnRestore();
    void OnExit();
    void OnRestart();
    // Writes the settings file, the window placement included, then closes the window.
    void OnClose();
    void OnSocketEvent(uintptr_t socket, LPARAM lParam);

    void OnUpdateCmdUI(CCmdUI* cmdUI) override;

protected:
    // The size, the default folders and the saved placement.
    int PreCreateWindow(stCreateStruct& cs) override;
    int OnCreate() override;
    int PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The program's folder when the application has none yet, and the logs folder under it
    // (under the data folder where the program's is not writable); the settings file may
    // name another logs folder later.
    void FillDefaultFolders();
    int OnCommand(UINT id);
    void SetLogPane(int recording);

    CApplicationServices& m_services;
    CCalvanexView* m_view = nullptr;
    std::unique_ptr<CMenu> m_menu;
};
