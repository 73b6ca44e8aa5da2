#include "platform/kernel/clock.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t MILLISECOND = 1000000;

class VirtualClockTest : public testing::Test {
protected:
    void UseVirtualClock(uint64_t startNanoseconds) {
        m_clock = std::make_unique<platform::VirtualClock>(startNanoseconds);
        platform::UseClock(m_clock.get());
    }
    void TearDown() override { platform::UseClock(nullptr); }

    std::unique_ptr<platform::VirtualClock> m_clock;
};

TEST_F(VirtualClockTest, SleepAdvancesExactly) {
    UseVirtualClock(7 * MILLISECOND);
    LARGE_INTEGER frequency;
    LARGE_INTEGER before;
    LARGE_INTEGER after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const DWORD start = timeGetTime();
    Sleep(250);
    m_clock->Advance(MILLISECOND / 2);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(timeGetTime(), 257u) << "a half millisecond does not make another tick";
    EXPECT_EQ(frequency.QuadPart, 10000000);
    EXPECT_EQ(before.QuadPart, 70000);
    EXPECT_EQ(after.QuadPart - before.QuadPart, frequency.QuadPart * 2505 / 10000);
    EXPECT_EQ(m_clock->NowNanoseconds(), 257 * MILLISECOND + MILLISECOND / 2);
}

TEST_F(VirtualClockTest, TimeGetTimeWrapsAt32Bits) {
    UseVirtualClock((uint64_t{1} << 32) * MILLISECOND - 5 * MILLISECOND);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFBu);
    Sleep(4);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    Sleep(1);
    EXPECT_EQ(timeGetTime(), 0u);
    Sleep(10);
    EXPECT_EQ(timeGetTime(), 10u);
}

TEST_F(VirtualClockTest, SleepsOfManyThreadsAllCount) {
    UseVirtualClock(0);
    constexpr int THREADS = 8;
    constexpr int SLEEPS = 1000;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        threads.emplace_back([] {
            for (int sleep = 0; sleep < SLEEPS; ++sleep) {
                Sleep(1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(timeGetTime(), static_cast<DWORD>(THREADS * SLEEPS));
}

TEST(HostClockTest, IsTheDefaultAndSleepsInRealTime) {
    platform::HostClock host;
    EXPECT_NE(dynamic_cast<platform::HostClock*>(&platform::CurrentClock()), nullptr);
    const uint64_t before = host.NowNanoseconds();
    Sleep(2);
    EXPECT_GE(host.NowNanoseconds() - before, 2 * MILLISECOND);
}

TEST(ClockTest, RefusesNullRecords) {
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

}  // namespace
