#pragma once

#include <string>

#include "platform/ui/types.h"

// The state of one command's menu item or status pane, handed to the owner's update handler
// before the item or pane shows.
class CCmdUI {
public:
    CCmdUI(UINT id, int enabled) : m_id(id), m_enabled(enabled) {}

    UINT GetID() const { return m_id; }
    void Enable(int on = 1) { m_enabled = on != 0 ? 1 : 0; }
    void SetCheck(int check = 1) { m_checked = check != 0 ? 1 : 0; }
    void SetText(const char16_t* text) {
        m_text = text != nullptr ? text : u"";
        m_textSet = true;
    }

    int IsEnabled() const { return m_enabled; }
    int IsChecked() const { return m_checked > 0 ? 1 : 0; }
    bool IsTextSet() const { return m_textSet; }
    const std::u16string& GetText() const { return m_text; }
    // Only what a handler set changes the item; its check mark stays unless SetCheck ran.
    bool IsCheckSet() const { return m_checked >= 0; }

private:
    UINT m_id;
    int m_enabled;
    int m_checked = -1;
    std::u16string m_text;
    bool m_textSet = false;
};

// A window that has command update handlers: the layer asks it about every command item of a
// menu before the menu opens, and about its status panes.
class ICommandUpdater {
public:
    virtual void OnUpdateCmdUI(CCmdUI* cmdUI) = 0;

protected:
    ~ICommandUpdater() = default;
};
