#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/types.h"

class CFont;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
// Every other pixel; cosmetic pens of width 1 only.
constexpr int PS_ALTERNATE = 8;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr uint32_t BI_RGB = 0;

// The header of a device-independent bitmap, as Windows lays it out (40 bytes).
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    // Positive: the rows run bottom-up.
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// A 24-bit DIB section with bottom-up rows, selected into a memory device context, and the
// GDI drawing the graphs use: solid fills, pens (solid, dashed, alternate pixels), lines,
// polylines, rectangle outlines, text with an alignment, an opaque background and an
// escapement, and a clipping rectangle. Coordinates run top down from the picture's top left
// corner; drawing outside it changes nothing. Its bits start black. GUI thread only.
class CMemoryDC {
public:
    // A negative size counts as 0.
    CMemoryDC(int width, int height);
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    // 24 bits, BI_RGB, biSizeImage the rows' bytes, resolutions and colour counts 0.
    const BITMAPINFOHEADER& GetInfoHeader() const;
    // The DIB's bits: biSizeImage bytes, rows bottom-up, blue, green and red per pixel, each row
    // padded with zeros to a multiple of 4 bytes. Valid until the next drawing call.
    const uint8_t* GetBits();
    // CLR_INVALID outside the picture.
    COLORREF GetPixel(int x, int y) const;

    void FillSolidRect(const RECT& rect, COLORREF color);
    // The pen of the lines, polylines and outlines that follow.
    void SelectPen(int style, int width, COLORREF color);
    void MoveTo(int x, int y);
    // From the current position to (x, y), which becomes the current position.
    void LineTo(int x, int y);
    void Polyline(const POINT* points, int count);
    // The outline of (left, top) to (right, bottom) in the current pen, nothing filled: the
    // right and bottom edges lie on right - 1 and bottom - 1.
    void FrameRectangle(int left, int top, int right, int bottom);

    // escapement: the text's angle in tenths of a degree, counter-clockwise.
    void SelectFont(const CFont& font, int escapement);
    void SetTextColor(COLORREF color);
    // The colour of the box behind each text.
    void SetBkColor(COLORREF color);
    // TA_LEFT, TA_RIGHT or TA_CENTER with TA_TOP, TA_BOTTOM or TA_BASELINE: which point of the
    // text lies at the position it is drawn at.
    void SetTextAlign(UINT align);
    void TextOut(int x, int y, const char16_t* text);

    // Null: no clipping.
    void SelectClipRect(const RECT* rect);

private:
    struct stSurface;
    std::unique_ptr<stSurface> m_surface;
};
