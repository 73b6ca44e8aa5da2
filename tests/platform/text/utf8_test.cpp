#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, RoundTripsEveryPlane) {
    const std::u16string text = u"a\u00E9\u20AC\U0001F600/\u00B0";
    const std::string bytes = platform::Utf8FromUtf16(text);
    EXPECT_EQ(bytes, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80/\xC2\xB0");
    EXPECT_EQ(platform::Utf16FromUtf8(bytes), text);
}

TEST(Utf8Test, BrokenInputBecomesReplacementCharacters) {
    EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
    struct {
        const char* bytes;
        const char16_t* text;
    } const cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xE2\x82", u"\uFFFD\uFFFD"},            // cut short
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\x80z", u"\uFFFDz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf16FromUtf8(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
