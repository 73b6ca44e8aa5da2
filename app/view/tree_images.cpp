#include "app/view/tree_images.h"

namespace {

// One colour per image index; the shapes are the same, so the colour tells them apart.
constexpr COLORREF IMAGE_COLORS[TREE_IMAGE_COUNT] = {
    RGB(0x40, 0x80, 0x40), RGB(0x20, 0x60, 0xC0), RGB(0x80, 0x80, 0x80), RGB(0x30, 0x90, 0x90),
    RGB(0x60, 0x40, 0xA0), RGB(0x90, 0x70, 0x30), RGB(0xA0, 0x30, 0x30), RGB(0x00, 0x80, 0x00),
    RGB(0xE0, 0x40, 0x40), RGB(0xFF, 0xB0, 0x00), RGB(0x00, 0xB0, 0x40), RGB(0x40, 0x40, 0xE0),
    RGB(0x70, 0x70, 0x30), RGB(0x50, 0x90, 0x20), RGB(0x10, 0x40, 0x90), RGB(0x90, 0x20, 0x90),
    RGB(0x20, 0xA0, 0xD0), RGB(0x00, 0x00, 0xE6), RGB(0xC0, 0x00, 0xC0), RGB(0x40, 0x40, 0xFF),
    RGB(0xE6, 0x00, 0x00), RGB(0xA0, 0xA0, 0x20), RGB(0x60, 0x60, 0x60), RGB(0x30, 0x70, 0x30),
    RGB(0xD3, 0x7C, 0x00), RGB(0xB0, 0x30, 0x60), RGB(0x00, 0x90, 0xB0), RGB(0x00, 0xB0, 0xB0),
    RGB(0x80, 0x30, 0xB0),
};

COLORREF Darker(COLORREF color) {
    return RGB(GetRValue(color) / 2, GetGValue(color) / 2, GetBValue(color) / 2);
}

void FillSquare(CBitmap& strip, int left, int top, int size, COLORREF color) {
    for (int y = top; y < top + size; ++y) {
        for (int x = left; x < left + size; ++x) {
            strip.SetPixel(x, y, color);
        }
    }
}

}  // namespace

CBitmap CreateTreeImageStrip() {
    CBitmap strip(TREE_IMAGE_SIZE * TREE_IMAGE_COUNT, TREE_IMAGE_SIZE);
    strip.Fill(TREE_IMAGE_MASK);
    for (int image = 0; image < TREE_IMAGE_COUNT; ++image) {
        const int left = image * TREE_IMAGE_SIZE;
        const COLORREF color = IMAGE_COLORS[image];
        if (image == SENSOR_IMAGE) {
            FillSquare(strip, left + 6, 6, 4, color);
            continue;
        }
        FillSquare(strip, left + 2, 2, 12, Darker(color));
        FillSquare(strip, left + 3, 3, 10, color);
    }
    return strip;
}
