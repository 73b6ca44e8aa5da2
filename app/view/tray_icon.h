#pragma once

#include "platform/ui/bitmap.h"
#include "platform/ui/font.h"
#include "platform/ui/tray_shell.h"
#include "platform/ui/types.h"
#include "platform/ui/window.h"

constexpr int TRAY_ICON_SIZE = 16;
constexpr int TRAY_TIP_LENGTH = 127;
constexpr COLORREF TRAY_DEFAULT_COLOR = 0x008000;

// How an icon of a sensor class looks: the colour of its number and the word that ends its
// tooltip (empty for classes without one).
struct stTrayIconStyle {
    COLORREF color;
    const char16_t* classWord;
};

// The style of a sensor class (the class code, or any sensor id: only its class bits count).
stTrayIconStyle GetTrayIconStyle(int classWord);

// One sensor value in the notification area: a 16x16 black square with the number drawn in
// the icon's colour, and a tooltip. Changes are sent to the shell also while the icon is not
// shown; the shell refuses them then, so a hidden icon can be prepared before Add.
class CTrayIcon {
public:
    CTrayIcon(int id, HWND window, UINT callbackMessage);
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;
    virtual ~CTrayIcon();

    // Draws the value and sends the new image; the shell's answer.
    int SetValue(float value);
    // Draws the value text into a new icon at (x, y), clipped at the icon's edges.
    void RenderIcon(int x, int y);
    int SetIcon(const CIcon& icon);
    void SetColor(COLORREF color);
    // The first 127 characters of the text; never half of a surrogate pair.
    int SetTip(const char16_t* text);
    // 1 at once when already shown.
    int Add();
    // 0 without a request when the icon is not shown.
    int Delete();
    int GetID() const { return m_data.id; }

    int IsShown() const { return m_shown; }
    float GetValue() const { return m_value; }
    const char16_t* GetValueText() const { return m_valueText; }
    COLORREF GetColor() const { return m_textColor; }
    const CIcon& GetIcon() const { return m_data.icon; }
    const char16_t* GetTip() const { return m_data.tip; }

private:
    int m_shown = 0;
    CFont m_font;
    COLORREF m_textColor = TRAY_DEFAULT_COLOR;
    char16_t m_valueText[64] = {};
    float m_value = 0.0f;
    stNotifyIconData m_data;
};
