#include "sdk/core/timer.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "sdk/access/io_space.h"
#include "sdk/core/orviksdk.h"

namespace {

// Answers a script of readings, one per read, and notes each read in a shared log; once the
// script runs out it repeats its last reading, advancing the virtual clock as time would.
class ScriptedTimer : public CTimer {
public:
    ScriptedTimer(std::string name, std::vector<std::string>* log, double hz, std::deque<double> script)
        : CTimer(TIMER_KIND_TSC), name(std::move(name)), log(log), script(std::move(script)) {
        frequency = hz;
    }
    double ReadCounter() override {
        log->push_back(name);
        if (script.size() > 1) {
            lastReading = script.front();
            script.pop_front();
        } else {
            lastReading = script.front();
            clock->Advance(1000000);
        }
        return lastReading;
    }

    std::string name;
    std::vector<std::string>* log;
    std::deque<double> script;
    platform::VirtualClock* clock = nullptr;
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseClock(&clock);
        ORVIKSDK::DeleteInstance();
    }
    void TearDown() override {
        ORVIKSDK::DeleteInstance();
        platform::UseClock(nullptr);
    }

    ScriptedTimer Scripted(std::string name, double hz, std::deque<double> script) {
        ScriptedTimer timer(std::move(name), &log, hz, std::move(script));
        timer.clock = &clock;
        return timer;
    }

    platform::VirtualClock clock;
    std::vector<std::string> log;
};

TEST_F(TimerTest, MeasureReadsInOrderAndSpinsForFiveReferenceMilliseconds) {
    ScriptedTimer reference = Scripted("ref", 1000.0, {100, 100, 102, 105, 105});
    ScriptedTimer measured = Scripted("tsc", -1.0, {0, 50});
    EXPECT_DOUBLE_EQ(measured.MeasureFrequency(&reference, 1, 0), 10000.0);
    EXPECT_DOUBLE_EQ(measured.frequency, 10000.0);
    EXPECT_EQ(log, (std::vector<std::string>{"ref", "tsc", "ref", "ref", "ref", "tsc", "ref"}));
}

TEST_F(TimerTest, MeasureCases) {
    struct Case {
        const char* what;
        double referenceHz;
        double referenceWrap;
        std::deque<double> reference;
        std::deque<double> measured;
        int rounds;
        double expected;
    };
    const std::vector<Case> cases = {
        {"two rounds span ten counts", 1000.0, 0.0, {100, 100, 109, 110, 110}, {0, 100}, 2, 10000.0},
        {"reference wrap corrected", 1000.0, 16.0, {14, 14, 3, 3}, {0, 5}, 0, 1000.0},
        {"failing first reference", 1000.0, 0.0, {-1.0}, {0, 5}, 0, -1.0},
        {"reference of zero", 1000.0, 0.0, {0.0}, {0, 5}, 0, -1.0},
        {"unknown reference frequency", -1.0, 0.0, {100}, {0, 5}, 0, -1.0},
        {"reference failing while spinning", 1000.0, 0.0, {100, 100, 101, -1.0}, {0, 5}, 0, -1.0},
        {"reference stopped", 1000.0, 0.0, {100, 100, 101}, {0, 5}, 0, -1.0},
        {"failing measured timer", 1000.0, 0.0, {100, 100, 105, 105}, {-1.0, 5}, 0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTimer reference = Scripted("ref", c.referenceHz, c.reference);
        reference.wrapPeriod = c.referenceWrap;
        ScriptedTimer measured = Scripted("tsc", -1.0, c.measured);
        measured.frequency = 42.0;
        EXPECT_DOUBLE_EQ(measured.MeasureFrequency(&reference, 1, c.rounds), c.expected);
        EXPECT_DOUBLE_EQ(measured.frequency, c.expected < 0 ? 42.0 : c.expected);
    }
}

TEST_F(TimerTest, NegativeRoundsSleepInsteadOfSpinning) {
    ScriptedTimer reference = Scripted("ref", 1000.0, {100, 100, 200, 200});
    ScriptedTimer measured = Scripted("tsc", -1.0, {0, 1000, 1000});
    uint64_t before = clock.NowNanoseconds();
    EXPECT_DOUBLE_EQ(measured.MeasureFrequency(&reference, 0, -1), 10000.0);
    EXPECT_EQ(clock.NowNanoseconds() - before, 100000000u);
    EXPECT_DOUBLE_EQ(measured.frequency, -1.0) << "not stored";
    EXPECT_EQ(log, (std::vector<std::string>{"ref", "tsc", "ref", "tsc", "ref"}));
}

// The system timer as a busy-wait sees it: each poll takes a millisecond of virtual time.
class TickingSystemTimer : public CWin32SystemTimer {
public:
    explicit TickingSystemTimer(platform::VirtualClock* clock) : clock(clock) {}
    double ReadCounter() override {
        ++reads;
        double reading = CWin32SystemTimer::ReadCounter();
        clock->Advance(1000000);
        return reading;
    }
    platform::VirtualClock* clock;
    int reads = 0;
};

TEST(TimerClockTest, PerformanceTimerAgainstSystemTimerIsExactAcrossTheMillisecondWrap) {
    for (uint64_t startMs : {uint64_t{1000}, (uint64_t{1} << 32) - 3}) {
        SCOPED_TRACE(startMs);
        platform::VirtualClock clock(startMs * 1000000);
        platform::UseClock(&clock);
        TickingSystemTimer system(&clock);
        CWin32PerformanceTimer performance;
        EXPECT_DOUBLE_EQ(performance.frequency, 10000000.0);
        EXPECT_DOUBLE_EQ(performance.MeasureFrequency(&system, 1, 0), 10000000.0);
        EXPECT_EQ(system.reads, 8) << "check, start, five polls to 5 ms, end";
        platform::UseClock(nullptr);
    }
}

// A reference that always reads the same count, without time passing.
class StoppedTimer : public CTimer {
public:
    StoppedTimer() : CTimer(TIMER_KIND_SYSTEM) { frequency = 1000.0; }
    double ReadCounter() override { return lastReading = 100.0; }
};

TEST_F(TimerTest, StoppedReferenceOnAStandingClockEndsTheWait) {
    StoppedTimer reference;
    ScriptedTimer measured = Scripted("tsc", -1.0, {0, 5, 5});
    EXPECT_DOUBLE_EQ(measured.MeasureFrequency(&reference, 1, 0), -1.0);
    EXPECT_DOUBLE_EQ(measured.frequency, -1.0);
}

TEST_F(TimerTest, NullReferenceFails) {
    CWin32SystemTimer timer;
    EXPECT_DOUBLE_EQ(timer.MeasureFrequency(nullptr, 1, 0), -1.0);
    EXPECT_DOUBLE_EQ(timer.frequency, 1000.0);
}

// A port window at the timer's base that answers scripted dwords.
class ScriptedPort : public CPortIOSpace {
public:
    explicit ScriptedPort(uint32_t port) : CPortIOSpace(port, 4) {}
    int ReadDword(uint32_t offset, uint32_t* value) override {
        offsets.push_back(offset);
        if (dwords.empty()) {
            return 0;
        }
        *value = dwords.front();
        dwords.pop_front();
        return 1;
    }
    std::deque<uint32_t> dwords;
    std::vector<uint32_t> offsets;
};

TEST_F(TimerTest, AcpiTimerExtendsItsTwentyFourBits) {
    struct Case {
        const char* what;
        double lastExtended;
        uint32_t dword;
        double expected;
    };
    const Case cases[] = {
        {"first reading", -1.0, 0xFFFFF0, 16777200.0},
        {"upper byte masked", -1.0, 0xAB000010, 16.0},
        {"wrap", 16777200.0, 0x10, 16777232.0},
        {"no wrap", 100.0, 0x200, 512.0},
        {"first reading of zero leaves no wrap base", 0.0, 0x5, 5.0},
        {"several wraps", 3 * 16777216.0 + 100, 50, 4 * 16777216.0 + 50},
        {"one wrap past an extended reading", 16777216.0 + 100, 50, 2 * 16777216.0 + 50},
    };
    auto* port = new ScriptedPort(0x808);
    ORVIKSDK::GetInstance()->ioSpaces->AddTail(port);
    CACPITimer timer(0x808);
    EXPECT_EQ(timer.ioSpace, port);
    EXPECT_EQ(ORVIKSDK::GetInstance()->ioSpaces->GetCount(), 1);
    EXPECT_DOUBLE_EQ(timer.frequency, 3579545.0);
    EXPECT_DOUBLE_EQ(timer.wrapPeriod, 16777216.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timer.lastExtendedReading = c.lastExtended;
        port->dwords = {c.dword};
        EXPECT_DOUBLE_EQ(timer.ReadCounter(), c.expected);
        EXPECT_DOUBLE_EQ(timer.lastReading, c.expected);
        EXPECT_DOUBLE_EQ(timer.lastExtendedReading, c.expected);
    }
    EXPECT_EQ(port->offsets, std::vector<uint32_t>(std::size(cases), 0));

    port->dwords.clear();
    EXPECT_DOUBLE_EQ(timer.ReadCounter(), -1.0);
    EXPECT_DOUBLE_EQ(timer.lastReading, -1.0);
    EXPECT_DOUBLE_EQ(timer.lastExtendedReading, cases[std::size(cases) - 1].expected);
}

TEST_F(TimerTest, AcpiTimerAddsItsOwnPortWindowWhenNoneMatches) {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    sdk->ioSpaces->AddTail(new CMemoryIOSpace(0, 0x408, 4));
    CACPITimer timer(0x408);
    ASSERT_EQ(sdk->ioSpaces->GetCount(), 2);
    EXPECT_EQ(sdk->FindIOSpace(0, 0x408, IOSPACE_PORT), timer.ioSpace);
    EXPECT_EQ(timer.ioSpace->GetSize(), 4u);
    EXPECT_DOUBLE_EQ(timer.ReadCounter(), -1.0) << "no driver";
}

}  // namespace
