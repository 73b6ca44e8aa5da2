#pragma once

#include <string>

#include "platform/ui/types.h"

class QFont;

constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_BOLD = 700;
constexpr int DEFAULT_QUALITY = 0;
constexpr int NONANTIALIASED_QUALITY = 3;

// A logical font as GDI describes one. A face the desktop lacks falls back to a sans-serif
// face, as Windows substitutes fonts. Used on the GUI thread.
class CFont {
public:
    // height above 0 is the cell height (ascent + descent) in pixels, below 0 the character
    // height, 0 the desktop's default size; weight 100..900, 0 for FW_NORMAL; an empty face
    // is the desktop's sans-serif face. Always 1.
    int CreateFont(int height, int weight, int underline, int quality, const char16_t* face);

    // The text's width and the font's cell height, in pixels.
    SIZE GetTextExtent(const char16_t* text) const;

private:
    friend QFont ToQFont(const CFont& font);

    int m_height = 0;
    int m_weight = FW_NORMAL;
    int m_underline = 0;
    int m_quality = DEFAULT_QUALITY;
    std::u16string m_face;
};
