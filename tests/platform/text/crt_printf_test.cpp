#include "platform/text/crt_printf.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Narrow(const char* format, ...) {
    char text[32];
    va_list args;
    va_start(args, format);
    platform::FormatV(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::u16string Wide(size_t size, const char16_t* format, ...) {
    char16_t text[128];
    va_list args;
    va_start(args, format);
    platform::FormatWideV(text, size, format, args);
    va_end(args);
    return text;
}

TEST(CrtPrintfTest, WideConversionsFollowWindows) {
    EXPECT_EQ(Wide(128, u"%s|%ls|%ws|%S|%hs", u"a", u"b", u"c", "d", "e"), u"a|b|c|d|e");
    EXPECT_EQ(Wide(128, u"%c%C%hc%lc", u'\u00B0', 'x', 'y', u'z'), u"\u00B0xyz");
    EXPECT_EQ(Wide(128, u"[%5s][%-4s][%.2s]", u"ab", u"c", u"xyz"), u"[   ab][c   ][xy]");
    EXPECT_EQ(Wide(128, u"%d %u %x %X %08X %5.1f %%", -5, 7u, 255u, 255u, 0xBEEFu, 2.25),
              u"-5 7 ff FF 0000BEEF   2.2 %");
    EXPECT_EQ(Wide(128, u"%I64d %lld %I64X %hd %hhu", -1LL, 123456789012LL, 0x1122334455ULL, 70000, 300),
              u"-1 123456789012 1122334455 4464 44");
    EXPECT_EQ(Wide(128, u"%*d|%-*d|%.*f", 4, 1, 3, 2, 1, 3.14159), u"   1|2  |3.1");
    EXPECT_EQ(Wide(128, u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(CrtPrintfTest, WideOutputIsCutAndTerminated) {
    EXPECT_EQ(Wide(6, u"%s-%d", u"Voltage", 12), u"Volta");
    EXPECT_EQ(Wide(1, u"abc"), u"");
    EXPECT_EQ(Wide(128, u"end%"), u"end");
}

TEST(CrtPrintfTest, NarrowIsCutAndReportsWhatItWrote) {
    EXPECT_EQ(Narrow("%s %.3f", "pi", 3.14159), "pi 3.142");
    EXPECT_EQ(Narrow("%s", std::string(40, 'x').c_str()), std::string(31, 'x'));
    EXPECT_EQ(Narrow("%d", 123456), "123456");
}

}  // namespace
