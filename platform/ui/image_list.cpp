#include "platform/ui/image_list.h"

int CImageList::Create(const CBitmap& strip, int cx, COLORREF mask) {
    if (cx <= 0 || strip.GetWidth() < cx) {
        return 0;
    }
    m_strip = strip;
    m_width = cx;
    m_count = strip.GetWidth() / cx;
    m_mask = mask;
    return 1;
}

COLORREF CImageList::GetPixel(int image, int x, int y) const {
    if (image < 0 || image >= m_count || x < 0 || x >= m_width) {
        return CLR_INVALID;
    }
    COLORREF color = m_strip.GetPixel(image * m_width + x, y);
    return color == m_mask ? CLR_INVALID : color;
}
