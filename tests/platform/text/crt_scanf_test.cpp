#include "platform/text/crt_scanf.h"

#include <cmath>
#include <gtest/gtest.h>

#include "tests/decimal_comma_locale.h"

namespace {

struct stIntegerCase {
    const char16_t* text;
    int stored;
    int value;
};

TEST(CrtScanfTest, SignedNumbersFitInt) {
    const stIntegerCase cases[] = {
        {u"KEY=5", 1, 5},
        {u"KEY= \t-7", 1, -7},
        {u"KEY=+12junk", 1, 12},
        {u"KEY=2147483647", 1, 2147483647},
        {u"KEY=-2147483648", 1, -2147483647 - 1},
        {u"KEY=2147483648", 0, 99},
        {u"KEY=99999999999999999999", 0, 99},
        {u"KEY=x", 0, 99},
        {u"KEY=-", 0, 99},
        {u"OTHER=1", 0, 99},
        {u"KEY=", -1, 99},
        {u"KEY", -1, 99},
        {u"", -1, 99},
    };
    for (const stIntegerCase& c : cases) {
        int value = 99;
        EXPECT_EQ(platform::ScanWide(c.text, u"KEY=%d", &value), c.stored) << testing::PrintToString(c.text);
        EXPECT_EQ(value, c.value) << testing::PrintToString(c.text);
    }
}

TEST(CrtScanfTest, UnsignedAndHexadecimalNumbers) {
    unsigned a = 0;
    unsigned b = 0;
    EXPECT_EQ(platform::ScanWide(u"FFFFFFFF 0x1a", u"%X %x", &a, &b), 2);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, 0x1Au);
    EXPECT_EQ(platform::ScanWide(u"100000000", u"%X", &a), 0);
    EXPECT_EQ(platform::ScanWide(u"-1 4294967295", u"%u %u", &a, &b), 2);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, 0xFFFFFFFFu);
    EXPECT_EQ(platform::ScanWide(u"4294967296", u"%u", &a), 0);
}

TEST(CrtScanfTest, LiteralsSpacesAndPartialMatches) {
    int v[4] = {};
    EXPECT_EQ(platform::ScanWide(u"VERSION=1.2.3.4", u"VERSION=%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]), 4);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(platform::ScanWide(u"VERSION=5.6.7", u"VERSION=%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]), 3);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(platform::ScanWide(u"HDITEM1=87", u"HDITEM%d=%d", &v[0], &v[1]), 2);
    EXPECT_EQ(v[1], 87);
    EXPECT_EQ(platform::ScanWide(u"A=1   2\t3", u"A=%d %d %d", &v[0], &v[1], &v[2]), 3);
    EXPECT_EQ(platform::ScanWide(u"A=12", u"A=%d %d", &v[0], &v[1]), 1);
    EXPECT_EQ(platform::ScanWide(u"100%", u"%d%%", &v[0]), 1);
    EXPECT_EQ(platform::ScanWide(u"5", u"%d%", &v[0]), 1);
    EXPECT_EQ(platform::ScanWide(u"text", u"%s", &v[0]), 0);
}

struct stRealCase {
    const char16_t* text;
    int stored;
    float value;
};

TEST(CrtScanfTest, RealNumbers) {
    const stRealCase cases[] = {
        {u"95.5", 1, 95.5f},   {u" -1.5e2x", 1, -150.0f}, {u"+3", 1, 3.0f},    {u"2E-1", 1, 0.2f},
        {u"7.", 1, 7.0f},      {u".25", 1, 0.25f},        {u"95,5", 1, 95.0f}, {u"1e", 1, 1.0f},
        {u"1e999", 0, -1.0f},  {u"--1", 0, -1.0f},        {u"+-1", 0, -1.0f},  {u"x", 0, -1.0f},
        {u"inf", 1, INFINITY},
    };
    for (const stRealCase& c : cases) {
        float value = -1.0f;
        EXPECT_EQ(platform::ScanWide(c.text, u"%f", &value), c.stored) << testing::PrintToString(c.text);
        EXPECT_FLOAT_EQ(value, c.value) << testing::PrintToString(c.text);
    }
    float value = 0;
    EXPECT_EQ(platform::ScanWide(u"nan", u"%f", &value), 1);
    EXPECT_TRUE(std::isnan(value));
    double wide = 0;
    EXPECT_EQ(platform::ScanWide(u"CPU_0=0.1", u"CPU_0=%lf", &wide), 1);
    EXPECT_DOUBLE_EQ(wide, 0.1);
}

TEST(CrtScanfTest, NumbersIgnoreTheProcessLocale) {
    DecimalCommaLocale german;
    int processor = 0;
    float tjMax = 0;
    EXPECT_EQ(platform::ScanWide(u"CPU_1_TJMAX=101.5", u"CPU_%d_TJMAX=%f", &processor, &tjMax), 2);
    EXPECT_EQ(processor, 1);
    EXPECT_FLOAT_EQ(tjMax, 101.5f);
    if (!german.Active()) {
        GTEST_SKIP() << "no German locale could be built to prove it against";
    }
}

}  // namespace
