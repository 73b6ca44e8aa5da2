/*
 * Checks CTrayIcon against a fake shell that records each request, and reads the drawn pictures
 * pixel by pixel. SetValue turns a number into text, draws it on a 16 by 16 image and sends
 * NIM_MODIFY, while Add and Delete send NIM_ADD and NIM_DELETE and keep track of whether the icon
 * is shown. Tip and picture are kept by the icon even when the shell refuses them, so a later Add
 * can deliver both. A colour set with SetColor takes effect at the next drawing, which fixes the
 * order of calls: colour first, then value.
 */
#include "app/view/tray_icon.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "app/shell/window_messages.h"
#include "platform/ui/qt_convert.h"
#include "sdk/core/sensor.h"
#include "tests/app/view/tray_test_fixture.h"

namespace {

// The background of each drawn icon. The tests count lit pixels as those that differ from it.
constexpr COLORREF BLACK = RGB(0, 0, 0);

class TrayIconTest : public TrayTest {
protected:
    // Counts exact matches, so pixels blended at the edges of a digit do not count as the text
    // colour. The loops cover the full square, which lets a test get the lit pixels as 256 minus
    // the black ones.
    int CountPixels(const CIcon& icon, COLORREF color) {
        int count = 0;
        for (int y = 0; y < TRAY_ICON_SIZE; ++y) {
            for (int x = 0; x < TRAY_ICON_SIZE; ++x) {
                count += icon.GetImage().GetPixel(x, y) == color ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(TrayIconTest, ANewIconIsHiddenGreenAndBlank) {
    CTrayIcon icon(4, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    EXPECT_EQ(icon.GetID(), 4);
    EXPECT_EQ(icon.IsShown(), 0);
    EXPECT_EQ(icon.GetColor(), 0x008000u);
    EXPECT_EQ(icon.GetIcon().IsNull(), 1);
    EXPECT_EQ(std::u16string(icon.GetValueText()), u"");
    EXPECT_EQ(std::u16string(icon.GetTip()), u"");
    // Constructing an icon sends nothing to the shell. The first request comes from a later call.
    EXPECT_TRUE(shell.requests.empty());
}

TEST_F(TrayIconTest, TheValueIsAnIntegerWhenItIsOneElseOneDecimal) {
    // The value is tested before rounding: 45.27 is not whole and becomes 45.3, while 45 has no
    // decimal. 3e9 is whole but above 2147483647, the largest 32-bit int, so it takes the decimal
    // form instead of being converted to an int.
    struct {
        float value;
        std::u16string text;
    } cases[] = {
        {45.0f, u"45"}, {45.27f, u"45.3"},       {-3.0f, u"-3"},  {1.234f, u"1.2"},
        {0.0f, u"0"},   {-0.5f, u"-0.5"},        {2.38f, u"2.4"}, {113.0f, u"113"},
        {65.0f, u"65"}, {3e9f, u"3000000000.0"},  // integral but beyond int: no "%d"
    };
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    for (const auto& c : cases) {
        icon.SetValue(c.value);
        EXPECT_EQ(std::u16string(icon.GetValueText()), c.text) << c.value;
        EXPECT_EQ(icon.GetValue(), c.value);
    }
}

TEST_F(TrayIconTest, AddIsSentOnceAndDeleteOnlyForAShownIcon) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    EXPECT_EQ(icon.Delete(), 0);
    EXPECT_TRUE(shell.requests.empty()) << "an icon never shown sends nothing";

    EXPECT_EQ(icon.Add(), 1);
    // The second call reports success because the icon is already shown, without sending another
    // request.
    EXPECT_EQ(icon.Add(), 1);
    EXPECT_EQ(shell.CountRequests(NIM_ADD), 1);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].window, frame.GetSafeHwnd());
    EXPECT_EQ(shell.requests[0].id, 0);
    // Written as a number, so a change to the value of UWM_TRAY_NOTIFY makes the test fail.
    EXPECT_EQ(shell.requests[0].callbackMessage, 2532u);

    EXPECT_EQ(icon.Delete(), 1);
    EXPECT_EQ(icon.IsShown(), 0);
    EXPECT_EQ(icon.Delete(), 0);
    EXPECT_EQ(shell.CountRequests(NIM_DELETE), 1);
}

TEST_F(TrayIconTest, ARefusedAddLeavesTheIconHiddenUntilALaterAdd) {
    CTrayIcon icon(-1, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    // Makes the fake shell turn requests down. A refused NIM_ADD is still recorded, which is why
    // two are counted after the second attempt. The icon must not remember the failed one as
    // shown, or the later Add would send nothing.
    shell.available = 0;
    EXPECT_EQ(icon.Add(), 0);
    EXPECT_EQ(icon.IsShown(), 0);

    shell.available = 1;
    EXPECT_EQ(icon.Add(), 1);
    EXPECT_EQ(shell.CountRequests(NIM_ADD), 2);
    EXPECT_EQ(shell.shown.count({frame.GetSafeHwnd(), -1}), 1u);
    icon.Delete();
}

TEST_F(TrayIconTest, AHiddenIconIsPreparedAndShownWithWhatItWasGiven) {
    CTrayIcon icon(2, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    // Returns the shell's answer, not whether the text was stored: the request goes out and is
    // refused, but the tip is kept for Add. SetValue behaves the same way, which makes two
    // NIM_MODIFY requests.
    EXPECT_EQ(icon.SetTip(u"Mainboard CPU Temperature"), 0) << "the shell refuses changes to a hidden icon";
    EXPECT_EQ(icon.SetValue(45.0f), 0);
    EXPECT_EQ(shell.CountRequests(NIM_MODIFY), 2);

    ASSERT_EQ(icon.Add(), 1);
    // A reference into the recorded requests, read in full before the next call on the icon adds
    // another one.
    const FakeTrayShell::stRequest& added = shell.requests.back();
    EXPECT_EQ(added.message, NIM_ADD);
    EXPECT_EQ(added.tip, u"Mainboard CPU Temperature");
    EXPECT_EQ(added.icon.IsNull(), 0);

    EXPECT_EQ(icon.SetValue(46.5f), 1);
    EXPECT_EQ(shell.requests.back().message, NIM_MODIFY);
    EXPECT_EQ(shell.requests.back().result, 1);
    icon.Delete();
}

TEST_F(TrayIconTest, TheTipKeepsAtMost127CharactersAndNoHalfCharacter) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    // The limit counts UTF-16 units, and a character outside the basic plane takes two of them.
    std::u16string longTip(200, u't');
    icon.SetTip(longTip.c_str());
    EXPECT_EQ(std::u16string(icon.GetTip()), longTip.substr(0, 127));

    // The pair fills units 127 and 128, so a plain cut at 127 would keep its first half. That half
    // is dropped too, leaving 126 units.
    std::u16string split = std::u16string(126, u't') + u"\U0001F321" + u"t";
    icon.SetTip(split.c_str());
    EXPECT_EQ(std::u16string(icon.GetTip()), std::u16string(126, u't'));

    // One unit earlier the pair ends exactly at 127 and stays whole. The t after it is cut.
    std::u16string whole = std::u16string(125, u't') + u"\U0001F321" + u"t";
    icon.SetTip(whole.c_str());
    EXPECT_EQ(std::u16string(icon.GetTip()), whole.substr(0, 127));

    // A null tip is accepted and clears the text.
    icon.SetTip(nullptr);
    EXPECT_EQ(std::u16string(icon.GetTip()), u"");
}

TEST_F(TrayIconTest, EachClassHasItsColourAndWord) {
    // COLORREF holds blue in the high byte and red in the low one, so 0x00D8FF is red 255, green
    // 216, blue 0. Classes with an empty word get the default green. The last row sets other bits
    // beside the fan class and must give the same style as the plain class code.
    struct {
        int classCode;
        COLORREF color;
        std::u16string word;
    } cases[] = {
        {SENSOR_CLASS_VOLTAGE, 0x008000, u" Voltage"},
        {SENSOR_CLASS_TEMPERATURE, 0x21FF00, u" Temperature"},
        {SENSOR_CLASS_FAN, 0x00D8FF, u" Fan"},
        {SENSOR_CLASS_CURRENT, 0xF0F0F0, u" Current"},
        {SENSOR_CLASS_POWER, 0x4040FF, u" Power"},
        {SENSOR_CLASS_FAN_PWM, 0xC000C0, u" Fan PWM"},
        {SENSOR_CLASS_PUMP_PWM, 0xE60000, u" Pump PWM"},
        {SENSOR_CLASS_WATER_LEVEL, 0xFF4040, u" Water Level"},
        {SENSOR_CLASS_POSITION, 0x0000E6, u" Position"},
        {SENSOR_CLASS_UTILIZATION, 0x00FFB6, u" Utilization"},
        {SENSOR_CLASS_CLOCK, 0xFF7CD3, u" Clock Speed"},
        {SENSOR_CLASS_BANDWIDTH, 0xFFFF00, u" Bandwidth"},
        {SENSOR_CLASS_PERFORMANCE, 0x5050FF, u" Performance"},
        {SENSOR_CLASS_CAPACITY, 0x008000, u""},
        {SENSOR_CLASS_CASE_OPEN, 0x008000, u""},
        {SENSOR_CLASS_LEVEL, 0x008000, u""},
        {SENSOR_CLASS_COUNTER, 0x008000, u""},
        {SENSOR_CLASS_FAN | 3 << 22 | 7, 0x00D8FF, u" Fan"},
    };
    for (const auto& c : cases) {
        stTrayIconStyle style = GetTrayIconStyle(c.classCode);
        EXPECT_EQ(style.color, c.color) << std::hex << c.classCode;
        EXPECT_EQ(std::u16string(style.classWord), c.word) << std::hex << c.classCode;
    }
}

TEST_F(TrayIconTest, TheNumberIsDrawnInTheClassColourOnABlackSquare) {
    struct {
        COLORREF color;
        COLORREF rgbSeen;  // the same colour, written red first, to catch swapped channels
    } cases[] = {
        {0x21FF00, RGB(0x00, 0xFF, 0x21)},
        {0x00D8FF, RGB(0xFF, 0xD8, 0x00)},
        {0x008000, RGB(0x00, 0x80, 0x00)},
    };
    for (const auto& c : cases) {
        CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
        icon.SetColor(c.color);
        icon.SetValue(88.0f);
        const CBitmap& image = icon.GetIcon().GetImage();
        ASSERT_EQ(image.GetWidth(), 16);
        ASSERT_EQ(image.GetHeight(), 16);
        // Checks the table itself: both columns must name one colour, or a swap of red and blue in
        // the expected values would go unnoticed.
        EXPECT_EQ(c.color, c.rgbSeen);
        // Asks for more than a few pixels in the full text colour, since smoothing may blend the
        // rest with black.
        EXPECT_GT(CountPixels(icon.GetIcon(), c.color), 8) << std::hex << c.color;
        EXPECT_EQ(image.GetPixel(15, 15), BLACK);
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(image.GetPixel(x, 0), BLACK) << "the text starts one line down, column " << x;
        }
        int lit = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                COLORREF pixel = image.GetPixel(x, y);
                lit += pixel != BLACK ? 1 : 0;
                // A blend of the text colour with black cannot exceed the text colour in any
                // channel. A higher value would mean another colour was drawn or the channels were
                // mixed up.
                EXPECT_TRUE(pixel == BLACK || (GetRValue(pixel) <= GetRValue(c.color) &&
                                               GetGValue(pixel) <= GetGValue(c.color) &&
                                               GetBValue(pixel) <= GetBValue(c.color)))
                    << "only the text colour, over black, at " << x << "," << y;
            }
        }
        // At least half of the square must stay black, which rules out a picture filled with the
        // text colour.
        EXPECT_LT(lit, 16 * 16 / 2);
    }
}

TEST_F(TrayIconTest, EveryValueGetsANewPictureAndTheColourCountsFromTheNextDrawing) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    icon.SetValue(1.0f);
    // Kept as an object of its own, so this picture can still be counted after the next value is
    // drawn. Two wide digits must light more pixels than a single narrow one.
    CIcon one = icon.GetIcon();
    icon.SetValue(88.0f);
    CIcon eightyEight = icon.GetIcon();
    int litOne = 16 * 16 - CountPixels(one, BLACK);
    int litEightyEight = 16 * 16 - CountPixels(eightyEight, BLACK);
    EXPECT_GT(litOne, 0);
    EXPECT_GT(litEightyEight, litOne);

    icon.SetColor(0x4040FF);
    EXPECT_EQ(CountPixels(icon.GetIcon(), 0x4040FF), 0) << "the picture changes only when drawn";
    // The same value again still causes a new drawing. Skipping equal values would leave the old
    // colour in place.
    icon.SetValue(88.0f);
    EXPECT_GT(CountPixels(icon.GetIcon(), 0x4040FF), 0);
    EXPECT_EQ(CountPixels(icon.GetIcon(), TRAY_DEFAULT_COLOR), 0);
}

TEST_F(TrayIconTest, TheTextIsDrawnFromTheTopLeftCornerOfItsCellAtTheGivenPoint) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    icon.SetValue(45.0f);
    CBitmap atValue = icon.GetIcon().GetImage();
    int leftmost = 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            leftmost = atValue.GetPixel(x, y) != BLACK ? std::min(leftmost, x) : leftmost;
        }
    }
    // Allows two blank columns, as a digit may have a little space before its first stroke.
    EXPECT_LE(leftmost, 2) << "the number starts at the left edge";

    // SetValue draws at (0, 1), so this picture should be the first one moved 5 pixels right and 3
    // down. The loops stop where the moved pixel would leave the square, because text past the
    // edge is cut off.
    icon.RenderIcon(5, 4);
    const CBitmap& shifted = icon.GetIcon().GetImage();
    for (int y = 0; y + 3 < 16; ++y) {
        for (int x = 0; x + 5 < 16; ++x) {
            ASSERT_EQ(shifted.GetPixel(x + 5, y + 3), atValue.GetPixel(x, y)) << x << "," << y;
        }
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Columns left of 5 and rows above 4 lie before the drawing point. Lit pixels there
            // would be remains of the earlier drawing or text placed around the point instead of
            // from it.
            if (x < 5 || y < 4) {
                EXPECT_EQ(shifted.GetPixel(x, y), BLACK) << x << "," << y;
            }
        }
    }
}

TEST_F(TrayIconTest, TextWiderThanTheIconIsClipped) {
    CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    // Seven characters do not fit in 16 pixels. The text is kept whole while the picture keeps its
    // size, and at least part of the number must be visible.
    icon.SetValue(12345.6f);
    EXPECT_EQ(std::u16string(icon.GetValueText()), u"12345.6");
    EXPECT_EQ(icon.GetIcon().GetImage().GetWidth(), 16);
    EXPECT_EQ(icon.GetIcon().GetImage().GetHeight(), 16);
    EXPECT_GT(16 * 16 - CountPixels(icon.GetIcon(), BLACK), 0);
}

TEST_F(TrayIconTest, SetIconSendsTheGivenPicture) {
    CTrayIcon icon(-1, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
    CBitmap picture(16, 16);
    picture.Fill(RGB(10, 20, 30));
    icon.Add();
    // The icon is already added, so the shell accepts the change. One pixel of the fill colour is
    // enough to tell the given picture from a drawn number.
    EXPECT_EQ(icon.SetIcon(CIcon(picture)), 1);
    EXPECT_EQ(shell.requests.back().message, NIM_MODIFY);
    EXPECT_EQ(shell.requests.back().icon.GetImage().GetPixel(3, 3), RGB(10, 20, 30));
    icon.Delete();
}

TEST_F(TrayIconTest, SavesAPictureOfIconsOfEachClass) {
    // Produces an image for a person to look at. The test itself checks just that the file could
    // be written.
    struct {
        int classCode;
        float value;
    } icons[] = {{SENSOR_CLASS_TEMPERATURE, 45.0f}, {SENSOR_CLASS_FAN, 2.4f},
                 {SENSOR_CLASS_VOLTAGE, 1.2f},      {SENSOR_CLASS_POWER, 65.0f},
                 {SENSOR_CLASS_CLOCK, 4.2f},        {SENSOR_CLASS_UTILIZATION, 100.0f}};
    constexpr int SCALE = 8;
    // Six icons side by side, each enlarged from 16 to 128 pixels, give a strip of 768 by 128.
    QImage strip(static_cast<int>(std::size(icons)) * 16 * SCALE, 16 * SCALE, QImage::Format_RGB32);
    QPainter painter(&strip);
    int x = 0;
    for (const auto& entry : icons) {
        CTrayIcon icon(0, frame.GetSafeHwnd(), UWM_TRAY_NOTIFY);
        // Set before the value, because SetValue does the drawing.
        icon.SetColor(GetTrayIconStyle(entry.classCode).color);
        icon.SetValue(entry.value);
        painter.drawImage(QRect(x, 0, 16 * SCALE, 16 * SCALE), ToQImage(icon.GetIcon().GetImage()));
        x += 16 * SCALE;
    }
    // Finishes the painting before the image is saved and before the strip is destroyed.
    painter.end();
    // The directory has to exist already, since QImage::save does not create it.
    EXPECT_TRUE(strip.save(CALVANEX_TEST_OUTPUT_DIR "/tray_icons.png"));
}

}  // namespace
