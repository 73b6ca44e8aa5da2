#pragma once

#include <string>

#include "platform/ui/types.h"

class QPainter;

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;

// The desktop's colour for a COLOR_ index; black for an unknown one.
COLORREF GetSysColor(int index);

constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_FOCUS = 0x0010;

// Drawing into a window while it paints, in its client coordinates and its font. Text is
// one line, vertically centred, clipped to its rectangle.
class CDC {
public:
    explicit CDC(QPainter* painter) : m_painter(painter) {}

    void FillSolidRect(const RECT& rect, COLORREF color);
    // One line, on the left and centred from top to bottom. With DT_CALCRECT only measures:
    // rect's right and bottom become the text's extent. DT_END_ELLIPSIS ends a text too long
    // for the rectangle with "...".
    void DrawText(const std::u16string& text, RECT* rect, UINT format);
    void DrawFocusRect(const RECT& rect);
    SIZE GetTextExtent(const std::u16string& text) const;
    void SetTextColor(COLORREF color) { m_textColor = color; }

private:
    QPainter* m_painter;
    COLORREF m_textColor = 0;
};
