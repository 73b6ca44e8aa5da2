#pragma once

#include <string>
#include <vector>

#include "platform/ui/cmd_ui.h"
#include "platform/ui/types.h"

class QLabel;
class QStatusBar;

constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;

// The status bar at the bottom of a frame: panes left to right, each known by its id. Pane 0
// stretches; the others are as wide as their widest text. A pane whose update handler
// disables it shows no text. Made by CFrameWnd, which owns it.
class CStatusBar {
public:
    // One pane per id; a key indicator shows its key's name ("CAP", "NUM", "SCRL"), every
    // other pane starts empty. 0 when the bar has no widget.
    int SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // The pane's position, -1 for an id without pane.
    int CommandToIndex(UINT id) const;
    // 0 for no such pane.
    int SetPaneText(int index, const char16_t* text);
    // The text as set, also while the pane is disabled; empty for no such pane.
    std::u16string GetPaneText(int index) const;
    // 1 when the pane shows its text.
    int IsPaneEnabled(int index) const;
    // The text the pane shows now: its text, or nothing while disabled.
    std::u16string GetShownText(int index) const;
    // Each pane's update handler (by its id), as the frame runs it when idle.
    void UpdatePanes(ICommandUpdater* updater);
    int IsVisible() const;

private:
    friend class CFrameWnd;

    struct stPane {
        UINT id;
        std::u16string text;
        bool enabled;
        QLabel* label;
    };

    void Show(int index);

    QStatusBar* m_bar = nullptr;
    std::vector<stPane> m_panes;
};
