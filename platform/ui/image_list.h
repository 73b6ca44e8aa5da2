#pragma once

#include "platform/ui/bitmap.h"

// A row of equal images cut from one bitmap strip; pixels of the mask colour are transparent.
class CImageList {
public:
    // Images of width cx and the strip's height, as many as fit. 0 when none fits.
    int Create(const CBitmap& strip, int cx, COLORREF mask);
    int GetImageCount() const { return m_count; }
    int GetImageWidth() const { return m_width; }
    int GetImageHeight() const { return m_strip.GetHeight(); }
    // CLR_INVALID outside the image or where it is transparent.
    COLORREF GetPixel(int image, int x, int y) const;

private:
    CBitmap m_strip{0, 0};
    int m_width = 0;
    int m_count = 0;
    COLORREF m_mask = CLR_INVALID;
};
