#include "platform/ui/memory_dc.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/ui/font.h"

namespace {

constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF BLACK = 0x000000;

// The smallest rectangle around every pixel that is not white.
RECT InkBox(const CMemoryDC& dc) {
    RECT box{dc.GetWidth(), dc.GetHeight(), -1, -1};
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x) {
            if (dc.GetPixel(x, y) != WHITE) {
                box = {std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                       std::max<int>(box.bottom, y + 1)};
            }
        }
    }
    return box;
}

TEST(MemoryDCTest, BitsRunBottomUpInBlueGreenRedWithPaddedRows) {
    CMemoryDC dc(3, 2);
    const BITMAPINFOHEADER& info = dc.GetInfoHeader();
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 3);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biCompression, BI_RGB);
    EXPECT_EQ(info.biSizeImage, 24u);
    EXPECT_EQ(dc.GetPixel(0, 0), BLACK);

    dc.FillSolidRect(RECT{0, 0, 3, 1}, RGB(0x11, 0x22, 0x33));
    dc.FillSolidRect(RECT{0, 1, 3, 2}, RGB(0x44, 0x55, 0x66));
    dc.FillSolidRect(RECT{2, 1, 3, 2}, RGB(0x77, 0x88, 0x99));
    const uint8_t* bits = dc.GetBits();
    const std::string bytes(reinterpret_cast<const char*>(bits), info.biSizeImage);
    // The bottom row first.
    EXPECT_EQ(bytes, std::string("\x66\x55\x44\x66\x55\x44\x99\x88\x77\0\0\0"
                                 "\x33\x22\x11\x33\x22\x11\x33\x22\x11\0\0\0",
                                 24));
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(0x77, 0x88, 0x99));
    EXPECT_EQ(dc.GetPixel(3, 0), CLR_INVALID);
}

TEST(MemoryDCTest, PensOutlinesAndClipping) {
    CMemoryDC dc(40, 20);
    dc.FillSolidRect(RECT{0, 0, 40, 20}, WHITE);
    dc.SelectPen(PS_SOLID, 1, BLACK);
    dc.FrameRectangle(2, 2, 12, 8);
    EXPECT_EQ(dc.GetPixel(2, 2), BLACK);
    EXPECT_EQ(dc.GetPixel(11, 7), BLACK);
    EXPECT_EQ(dc.GetPixel(12, 7), WHITE);
    EXPECT_EQ(dc.GetPixel(6, 5), WHITE);

    dc.SelectPen(PS_ALTERNATE, 1, 0x808080);
    dc.MoveTo(0, 12);
    dc.LineTo(39, 12);
    int grey = 0;
    for (int x = 0; x < 38; ++x) {
        grey += dc.GetPixel(x, 12) == 0x808080 ? 1 : 0;
        EXPECT_NE(dc.GetPixel(x, 12) == 0x808080, dc.GetPixel(x + 1, 12) == 0x808080) << x;
    }
    EXPECT_EQ(grey, 19);

    const RECT clip{20, 0, 30, 20};
    dc.SelectClipRect(&clip);
    dc.SelectPen(PS_SOLID, 1, 0xFF0000);
    const POINT line[] = {{0, 16}, {39, 16}};
    dc.Polyline(line, 2);
    EXPECT_EQ(dc.GetPixel(19, 16), WHITE);
    EXPECT_EQ(dc.GetPixel(20, 16), 0xFF0000u);
    EXPECT_EQ(dc.GetPixel(29, 16), 0xFF0000u);
    EXPECT_EQ(dc.GetPixel(30, 16), WHITE);
    dc.SelectClipRect(nullptr);
    dc.Polyline(line, 2);
    EXPECT_EQ(dc.GetPixel(5, 16), 0xFF0000u);
}

// The text's alignment names the point of the text that lies at the position; its box is filled
// with the background colour.
TEST(MemoryDCTest, TextSitsWhereItsAlignmentSays) {
    CFont font;
    font.CreateFont(14, FW_NORMAL, 0, NONANTIALIASED_QUALITY, u"Arial");
    const SIZE extent = font.GetTextExtent(u"8888");
    struct {
        UINT align;
        int escapement;
        const char* what;
    } cases[] = {
        {TA_LEFT | TA_TOP, 0, "left, top"},
        {TA_RIGHT | TA_BASELINE, 0, "right, baseline"},
        {TA_CENTER | TA_BOTTOM, 0, "centre, bottom"},
        {TA_CENTER | TA_BASELINE, 900, "upright, centred"},
    };
    for (const auto& c : cases) {
        CMemoryDC dc(120, 120);
        dc.FillSolidRect(RECT{0, 0, 120, 120}, WHITE);
        dc.SelectFont(font, c.escapement);
        dc.SetBkColor(0x00FF00);
        dc.SetTextColor(BLACK);
        dc.SetTextAlign(c.align);
        dc.TextOut(60, 60, u"8888");
        const RECT box = InkBox(dc);
        if (c.escapement == 0) {
            EXPECT_EQ(box.right - box.left, extent.cx) << c.what;
            EXPECT_EQ(box.bottom - box.top, extent.cy) << c.what;
        } else {
            EXPECT_EQ(box.bottom - box.top, extent.cx) << c.what;
            EXPECT_EQ(box.right - box.left, extent.cy) << c.what;
        }
        switch (c.align) {
            case TA_LEFT | TA_TOP:
                EXPECT_EQ(box.left, 60) << c.what;
                EXPECT_EQ(box.top, 60) << c.what;
                break;
            case TA_RIGHT | TA_BASELINE:
                EXPECT_EQ(box.right, 60) << c.what;
                EXPECT_LT(box.top, 60) << c.what;
                EXPECT_GT(box.bottom, 60) << c.what;
                break;
            case TA_CENTER | TA_BOTTOM:
                EXPECT_NEAR((box.left + box.right) / 2, 60, 1) << c.what;
                EXPECT_EQ(box.bottom, 60) << c.what;
                break;
            default:
                // Read from the bottom up: the baseline is a column right of the position.
                EXPECT_NEAR((box.top + box.bottom) / 2, 60, 1) << c.what;
                EXPECT_LT(box.left, 60) << c.what;
                break;
        }
        EXPECT_EQ(dc.GetPixel(box.left, box.top), 0x00FF00u) << c.what;
    }
}

TEST(MemoryDCTest, AnEmptyPictureDrawsNothing) {
    CMemoryDC dc(-5, 10);
    EXPECT_EQ(dc.GetWidth(), 0);
    EXPECT_EQ(dc.GetInfoHeader().biSizeImage, 0u);
    dc.FillSolidRect(RECT{0, 0, 5, 5}, WHITE);
    dc.TextOut(0, 0, u"x");
    const POINT line[] = {{0, 0}, {4, 4}};
    dc.Polyline(line, 2);
    EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
}

}  // namespace
