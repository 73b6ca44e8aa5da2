#include "sdk/core/text_utils.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "tests/decimal_comma_locale.h"

namespace {

TEST(RoundToIntTest, HalvesGoTowardsPlusInfinity) {
    struct Case {
        float x;
        int expected;
    };
    for (Case c : {Case{0.5f, 1},
                   {1.5f, 2},
                   {2.5f, 3},
                   {-0.5f, 0},
                   {-1.5f, -1},
                   {-2.5f, -2},
                   {-2.6f, -3},
                   {2.4999f, 2},
                   {0.0f, 0},
                   {-0.4f, 0},
                   {-0.6f, -1},
                   {1e9f, 1000000000}}) {
        EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
    }
}

TEST(RoundToIntTest, OutOfRangeAndNotANumberAreNegative) {
    for (float x : {NAN, INFINITY, -INFINITY, 3e9f, -3e9f}) {
        EXPECT_EQ(RoundToInt(x), INT_MIN >> 1) << x;
    }
}

TEST(TruncateToIntTest, TruncatesTowardZeroAndMarksOverflow) {
    EXPECT_EQ(TruncateToInt(-2.2), -2);
    EXPECT_EQ(TruncateToInt(113.9), 113);
    EXPECT_EQ(TruncateToInt(2147483647.5), INT_MAX);
    EXPECT_EQ(TruncateToInt(-2147483648.9), INT_MIN);
    EXPECT_EQ(TruncateToInt(2147483648.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(NAN), INT_MIN);
}

TEST(RoundUpToPowerOfTwoTest, EdgeValues) {
    struct Case {
        int n;
        int expected;
    };
    for (Case c : {Case{0, 0},
                   {1, 1},
                   {2, 2},
                   {3, 4},
                   {5, 8},
                   {65, 128},
                   {1 << 30, 1 << 30},
                   {(1 << 30) + 1, INT_MIN},
                   {-5, 0}}) {
        EXPECT_EQ(RoundUpToPowerOfTwo(c.n), c.expected) << c.n;
    }
}

TEST(IsValueSetTest, OnlyMinusOneIsUnset) {
    EXPECT_EQ(IsValueSet(-1), 0);
    EXPECT_EQ(IsValueSet(0), 1);
    EXPECT_EQ(IsValueSet(-2), 1);
}

TEST(FormatToBufferTest, ArgumentsAreNeverFormats) {
    char text[64];
    EXPECT_EQ(FormatToBuffer(text, sizeof text, "%s", "100% %s %n"), 10);
    EXPECT_STREQ(text, "100% %s %n");
}

TEST(FormatToBufferTest, CutsAtTheStagingBufferAndTheDestination) {
    std::string longName(400, 'x');
    char wide[512];
    EXPECT_EQ(FormatToBuffer(wide, sizeof wide, "%s", longName.c_str()), 255);
    EXPECT_EQ(std::string(wide), std::string(255, 'x'));

    char narrow[8] = {};
    EXPECT_EQ(FormatToBuffer(narrow, sizeof narrow, "%d-%d", 1234, 5678), 7);
    EXPECT_STREQ(narrow, "1234-56");
}

TEST(FormatToBufferTest, AppendStaysInsideTheDestination) {
    char text[12] = "Fan";
    EXPECT_EQ(AppendFormatToBuffer(text, sizeof text, " %d RPM", 1234), 8);
    EXPECT_STREQ(text, "Fan 1234 RP");
    EXPECT_EQ(AppendFormatToBuffer(text, sizeof text, "more"), 0);
    EXPECT_STREQ(text, "Fan 1234 RP");
}

TEST(FormatToBufferTest, NumbersIgnoreTheProcessLocale) {
    DecimalCommaLocale german;
    char text[32];
    FormatToBuffer(text, sizeof text, "%.2f", 1.234);
    EXPECT_STREQ(text, "1.23");
    if (!german.Active()) {
        GTEST_SKIP() << "no German locale could be built to prove it against";
    }
}

TEST(FormatToBufferWTest, WideFormatsTakeWideStrings) {
    char16_t text[64];
    EXPECT_EQ(FormatToBufferW(text, 64, u"%s: %d%%", u"Fan", 42), 8);
    EXPECT_EQ(std::u16string(text), u"Fan: 42%");
    FormatToBufferW(text, 5, u"%s", u"Temperature");
    EXPECT_EQ(std::u16string(text), u"Temp");
}

TEST(BstrToAnsiTest, ConvertsTheWholeCountedString) {
    const char16_t source[] = {u'A', 0, u'\u00B0', u'\u20AC', u'\u4E2D'};
    BSTR text = SysAllocStringLen(source, 5);
    char converted[16];
    std::fill(std::begin(converted), std::end(converted), 'z');
    BstrToAnsi(text, converted, sizeof converted);
    EXPECT_EQ(std::string(converted, 6), std::string("A\0\xB0\x80?\0", 6));

    char small[3];
    BstrToAnsi(text, small, sizeof small);
    EXPECT_EQ(std::string(small, 3), std::string("A\0\0", 3));
    SysFreeString(text);

    char untouched[4] = "abc";
    BstrToAnsi(nullptr, untouched, sizeof untouched);
    EXPECT_STREQ(untouched, "abc");
}

}  // namespace
