#include "app/shell/keyboard_lcd.h"

#include <QImage>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/devices/lcd_daemon.h"
#include "platform/devices/lcd_picture.h"
#include "platform/ui/memory_dc.h"

namespace {

// A manager that fails at one named step and records every call.
class CFailingLcdManager : public ILcdManager {
public:
    explicit CFailingLcdManager(std::string failing) : m_failing(std::move(failing)) {}

    DWORD Init() override { return Answer("init"); }
    DWORD DeInit() override { return Answer("deinit"); }
    DWORD Connect(stLcdConnectContext& context) override {
        const DWORD result = Answer("connect");
        context.connection = result == ERROR_SUCCESS ? 7 : LCD_INVALID_CONNECTION;
        return result;
    }
    DWORD Disconnect(int connection) override { return Answer("disconnect " + std::to_string(connection)); }
    DWORD Enumerate(int connection, int index, stLcdDeviceDescription&) override {
        return Answer("enumerate " + std::to_string(connection) + " " + std::to_string(index));
    }
    DWORD Open(stLcdOpenContext& context) override {
        const DWORD result = Answer("open " + std::to_string(context.connection));
        context.device = result == ERROR_SUCCESS ? 3 : LCD_INVALID_DEVICE;
        return result;
    }
    DWORD Close(int device) override { return Answer("close " + std::to_string(device)); }
    DWORD UpdateBitmap(int device, const stLcdBitmap160x43x1&, uint32_t) override {
        return Answer("update " + std::to_string(device));
    }

    std::vector<std::string> calls;

private:
    DWORD Answer(const std::string& call) {
        calls.push_back(call);
        return call.rfind(m_failing, 0) == 0 ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
    }

    std::string m_failing;
};

void DrawPage(IKeyboardLcd& lcd, const std::vector<std::u16string>& texts) {
    lcd.Clear();
    int x = 0;
    int y = 10;
    for (const std::u16string& text : texts) {
        lcd.DrawText(x, y, TA_BASELINE, nullptr, text.c_str());
        x = 80 - x;
        if (x == 0) {
            y += 10;
        }
    }
    lcd.Update();
}

const std::vector<std::u16string> EIGHT_TEMPERATURES = {
    u"CPU: 45 °C", u"Core 0: 47 °C", u"Core 1: 46 °C", u"Board: 31 °C",
    u"GPU: 52 °C", u"SSD: 38 °C",    u"DIMM 0: 35 °C", u"Water: 29 °C",
};

TEST(KeyboardLcdTest, APageOfEightTemperaturesLightsOnlyTheirTwoColumnsOfFourLines) {
    CLcdPicture picture;
    CKeyboardLcd lcd(picture);
    ASSERT_TRUE(lcd.Open());
    EXPECT_EQ(picture.GetApplicationName(), u"Orvik Calvanex");
    DrawPage(lcd, EIGHT_TEMPERATURES);
    ASSERT_EQ(picture.GetUpdateCount(), 1);
    EXPECT_EQ(picture.GetLastPriority(), 0x80000080u);

    // Each of the eight texts lights pixels in its column above its baseline (10, 20, 30, 40),
    // and the pixels are only lit or dark.
    int lit[2][4] = {};
    for (int y = 0; y < LCD_BMP_HEIGHT; ++y) {
        for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
            const uint8_t pixel = picture.GetPixel(x, y);
            ASSERT_TRUE(pixel == 0 || pixel == LCD_PIXEL_LIT);
            if (pixel != 0 && y % 10 != 0 && y / 10 < 4) {
                ++lit[x < 80 ? 0 : 1][y / 10];
            }
        }
    }
    for (int column = 0; column < 2; ++column) {
        for (int line = 0; line < 4; ++line) {
            EXPECT_GT(lit[column][line], 20) << "column " << column << ", line " << line;
        }
    }

    EXPECT_TRUE(picture.Save(CALVANEX_TEST_OUTPUT_DIR "/lcd_page.pbm"));
    EXPECT_FALSE(picture.Save("/dev/full")) << "a full disk";
    QImage shown(LCD_BMP_WIDTH, LCD_BMP_HEIGHT, QImage::Format_Grayscale8);
    for (int y = 0; y < LCD_BMP_HEIGHT; ++y) {
        for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
            shown.scanLine(y)[x] = picture.GetPixel(x, y);
        }
    }
    EXPECT_TRUE(
        shown.scaled(4 * LCD_BMP_WIDTH, 4 * LCD_BMP_HEIGHT).save(CALVANEX_TEST_OUTPUT_DIR "/lcd_page.png"));

    DrawPage(lcd, {});
    EXPECT_EQ(picture.GetUpdateCount(), 2);
    for (int y = 0; y < LCD_BMP_HEIGHT; ++y) {
        for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
            ASSERT_EQ(picture.GetPixel(x, y), 0) << "a cleared page is black";
        }
    }
    lcd.Close();
    EXPECT_FALSE(picture.IsOpen());
    EXPECT_FALSE(picture.IsConnected());
    EXPECT_FALSE(picture.IsInitialised());
}

// Each failing step leaves the device closed and the page operations silent; closing undoes
// what was reached, the connection also when its device never opened.
TEST(KeyboardLcdTest, OpenStopsAtTheFailingStepAndCloseUndoesWhatItReached) {
    struct stCase {
        const char* failing;
        std::vector<std::string> opened;
        std::vector<std::string> closed;
    };
    const stCase cases[] = {
        {"init", {"init"}, {}},
        {"connect", {"init", "connect"}, {"deinit"}},
        {"enumerate", {"init", "connect", "enumerate 7 0"}, {"disconnect 7", "deinit"}},
        {"open", {"init", "connect", "enumerate 7 0", "open 7"}, {"disconnect 7", "deinit"}},
        {"none", {"init", "connect", "enumerate 7 0", "open 7"}, {"close 3", "disconnect 7", "deinit"}},
    };
    for (const stCase& test : cases) {
        SCOPED_TRACE(test.failing);
        CFailingLcdManager manager(test.failing);
        CKeyboardLcd lcd(manager);
        EXPECT_EQ(lcd.Open(), std::string(test.failing) == "none");
        EXPECT_EQ(manager.calls, test.opened);
        manager.calls.clear();
        DrawPage(lcd, {u"CPU: 45 °C"});
        const bool sent = !manager.calls.empty();
        EXPECT_EQ(sent, std::string(test.failing) == "none");
        manager.calls.clear();
        lcd.Close();
        EXPECT_EQ(manager.calls, test.closed);
        manager.calls.clear();
        lcd.Close();
        EXPECT_TRUE(manager.calls.empty()) << "a second close has nothing left";
    }
}

TEST(KeyboardLcdTest, WithoutTheKeyboardsLibraryNothingOpensAndNothingIsDrawn) {
    CLcdDaemonManager manager("libcalvanex-no-such-lcd-client.so.1");
    CKeyboardLcd lcd(manager);
    EXPECT_FALSE(lcd.Open());
    EXPECT_FALSE(lcd.IsOpen());
    DrawPage(lcd, EIGHT_TEMPERATURES);
    lcd.Close();
}

TEST(KeyboardLcdTest, TextsOnlyReachThePageBetweenClearAndUpdate) {
    CLcdPicture picture;
    CKeyboardLcd lcd(picture);
    ASSERT_TRUE(lcd.Open());
    lcd.DrawText(0, 10, TA_BASELINE, nullptr, u"before the page");
    lcd.Update();
    for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
        for (int y = 0; y < LCD_BMP_HEIGHT; ++y) {
            ASSERT_EQ(picture.GetPixel(x, y), 0);
        }
    }
}

}  // namespace
