#include "platform/kernel/memory_status.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

class MemoryStatusTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::UseMeminfoFile("");
        std::remove(m_path.c_str());
    }
    void Meminfo(const std::string& text) {
        std::ofstream(m_path) << text;
        platform::UseMeminfoFile(m_path);
    }
    static MEMORYSTATUS Status() {
        MEMORYSTATUS status;
        GlobalMemoryStatus(&status);
        return status;
    }

private:
    std::string m_path = testing::TempDir() + "meminfo_" + std::to_string(getpid());
};

TEST_F(MemoryStatusTest, LoadIsTheShareNotAvailable) {
    Meminfo(
        "MemTotal:       16000000 kB\n"
        "MemFree:         1000000 kB\n"
        "MemAvailable:    4000000 kB\n"
        "Buffers:          200000 kB\n"
        "SwapTotal:       2000000 kB\n"
        "SwapFree:        1500000 kB\n");
    const MEMORYSTATUS status = Status();
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_EQ(status.dwMemoryLoad, 75u);
    EXPECT_EQ(status.dwTotalPhys, 16000000ull * 1024);
    EXPECT_EQ(status.dwAvailPhys, 4000000ull * 1024);
    EXPECT_EQ(status.dwTotalPageFile, 18000000ull * 1024);
    EXPECT_EQ(status.dwAvailPageFile, 5500000ull * 1024);
}

TEST_F(MemoryStatusTest, AnUnreadableOrIncompleteFileGivesZeros) {
    for (const char* text : {"", "MemFree: 100 kB\n", "MemTotal: garbage\n"}) {
        Meminfo(text);
        const MEMORYSTATUS status = Status();
        EXPECT_EQ(status.dwMemoryLoad, 0u) << text;
        EXPECT_EQ(status.dwTotalPhys, 0u) << text;
    }
    platform::UseMeminfoFile("/nonexistent/meminfo");
    EXPECT_EQ(Status().dwTotalPhys, 0u);
}

TEST_F(MemoryStatusTest, MoreAvailableThanTotalIsNoNegativeLoad) {
    Meminfo("MemTotal: 1000 kB\nMemAvailable: 2000 kB\n");
    EXPECT_EQ(Status().dwMemoryLoad, 0u);
}

// No part of the status claims more free than there is, and no count wraps when it is
// turned into bytes: a line with a count beyond any machine is passed over.
TEST_F(MemoryStatusTest, ADamagedFileGivesAStatusMemoryCouldBeIn) {
    const struct {
        const char* text;
        uint64_t totalKb;
        uint64_t availableKb;
        uint64_t pageFileKb;
        uint64_t availablePageFileKb;
    } cases[] = {
        {"MemTotal: 8 kB\nMemAvailable: 2 kB\nSwapTotal: 0 kB\nSwapFree: 500 kB\n", 8, 2, 8, 2},
        {"MemTotal: 18446744073709551615 kB\nMemTotal: 1000 kB\nMemAvailable: 500 kB\n", 1000, 500, 1000,
         500},
        {"MemTotal: 1000 kB\nMemAvailable: 500 kB\nSwapTotal: 18014398509481984 kB\nSwapFree: 1 kB\n", 1000,
         500, 1000, 500},
    };
    for (const auto& c : cases) {
        Meminfo(c.text);
        const MEMORYSTATUS status = Status();
        EXPECT_EQ(status.dwTotalPhys, c.totalKb * 1024) << c.text;
        EXPECT_EQ(status.dwAvailPhys, c.availableKb * 1024) << c.text;
        EXPECT_EQ(status.dwTotalPageFile, c.pageFileKb * 1024) << c.text;
        EXPECT_EQ(status.dwAvailPageFile, c.availablePageFileKb * 1024) << c.text;
        EXPECT_LE(status.dwMemoryLoad, 100u) << c.text;
    }
}

// Lines are found across however many reads the file takes; one too long to be the kernel's
// is passed over without losing the lines around it.
TEST_F(MemoryStatusTest, ALongFileIsReadToItsEnd) {
    std::string filler;
    for (int i = 0; filler.size() < 20000; ++i) {
        filler += "Filler" + std::to_string(i) + ":   " + std::to_string(i) + " kB\n";
    }
    const struct {
        const char* name;
        std::string text;
        uint64_t totalKb;
        uint64_t availableKb;
    } cases[] = {
        {"keys after many lines", filler + "MemTotal: 1000 kB\nMemAvailable: 250 kB\n", 1000, 250},
        {"keys around an overlong line",
         "MemTotal: 1000 kB\nJunk: " + std::string(10000, 'x') + " 5\nMemAvailable: 300 kB", 1000, 300},
    };
    for (const auto& c : cases) {
        Meminfo(c.text);
        const MEMORYSTATUS status = Status();
        EXPECT_EQ(status.dwTotalPhys, c.totalKb * 1024) << c.name;
        EXPECT_EQ(status.dwAvailPhys, c.availableKb * 1024) << c.name;
    }
}

TEST_F(MemoryStatusTest, ThisMachineAgreesWithTheKernelsPageCount) {
    const MEMORYSTATUS status = Status();
    const double pages =
        static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    EXPECT_NEAR(static_cast<double>(status.dwTotalPhys), pages, pages * 0.01);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
}

}  // namespace
