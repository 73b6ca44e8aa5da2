#include "platform/kernel/local_time.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

TEST(LocalTimeTest, TheCalendarFieldsOfTheTimeZone) {
    const std::time_t before = std::time(nullptr);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::time_t after = std::time(nullptr);
    std::tm expected{};
    localtime_r(&before, &expected);
    // A second may have turned between the two readings; the minute stays unless it turned too.
    if (before == after) {
        EXPECT_EQ(now.wYear, expected.tm_year + 1900);
        EXPECT_EQ(now.wMonth, expected.tm_mon + 1);
        EXPECT_EQ(now.wDay, expected.tm_mday);
        EXPECT_EQ(now.wDayOfWeek, expected.tm_wday);
        EXPECT_EQ(now.wHour, expected.tm_hour);
        EXPECT_EQ(now.wMinute, expected.tm_min);
        EXPECT_EQ(now.wSecond, expected.tm_sec);
    }
    EXPECT_LT(now.wMilliseconds, 1000);
    GetLocalTime(nullptr);
}

}  // namespace
