#include "platform/text/code_page.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePageTest, Utf16ToCodePage1252) {
    struct Case {
        std::u16string utf16;
        std::string ansi;
    };
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u00B0C",
         "\xB0"
         "C"},
        {u"\u20AC\u2122\u0178", "\x80\x99\x9F"},
        {u"\u0081\u008D", "\x81\x8D"},
        {u"\u0100\u4E2D", "??"},
        {u"\U0001F600", "?"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "?x"},
        {std::u16string(1, char16_t(0xDC00)), "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::AnsiFromUtf16(c.utf16), c.ansi);
    }
}

TEST(CodePageTest, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    std::u16string wide = platform::Utf16FromAnsi(all);
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0xB0 - 1], u'\u00B0');
    EXPECT_EQ(platform::AnsiFromUtf16(wide), all);
}

TEST(CodePageTest, FixedBufferIsCutAndTerminated) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(platform::AnsiFromUtf16(u"\u00B0abc", buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer),
              "\xB0"
              "ab");
    EXPECT_EQ(platform::AnsiFromUtf16(u"abc", buffer, 0), 0);
}

}  // namespace
