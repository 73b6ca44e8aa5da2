#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/driver/kernel_driver.h"
#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/machine.h"
#include "platform/hw/sim/machine.h"

// The counter-rate request (MSR ticks per second) against a rate known beforehand: exact rates
// of the simulated machine, and on this machine the time-stamp counter measured across a
// 15 ms window, as the driver measured it before its window became short.
namespace {

namespace host = platform::hw::host;
namespace sim = platform::hw::sim;

constexpr uint32_t MEASURE_MSR_CLOCK = 0x9C402608;
constexpr uint32_t TIME_STAMP_COUNTER_MSR = 0x10;
constexpr double PRECISION = 0.001;

bool MeasureRate(platform::driver::KernelDriver& driver, uint32_t msr, int64_t* perSecond) {
    uint32_t reply[2] = {};
    uint32_t returned = 0;
    if (driver.Ioctl(MEASURE_MSR_CLOCK, &msr, sizeof(msr), reply, sizeof(reply), &returned) != 0) {
        return false;
    }
    std::memcpy(perSecond, reply, sizeof(*perSecond));
    return true;
}

struct stSimulatedCase {
    const char* why;
    uint64_t hz;
    uint64_t stepPerClockRead;
    // Virtual time that each read of the counter takes; the first read of the window's end
    // may take longer, as when the thread is preempted there.
    uint64_t readNanoseconds;
    uint64_t firstEndReadNanoseconds;
    // How long the request may keep the caller's locks, in virtual time.
    uint64_t heldAtMostNanoseconds;
};

const stSimulatedCase SIMULATED_CASES[] = {
    {"a round rate", 2500000000, 0, 0, 0, 1050000},
    {"this machine's rate", 2445422000, 0, 0, 0, 1050000},
    {"readings 3 us apart: a 6 ms window", 2445422000, 1000, 0, 0, 6050000},
    {"a bus-rate counter", 100000000, 1000, 0, 0, 6050000},
    {"a counter read that takes 5 us: a 10 ms window", 2445422000, 0, 5000, 5000, 10050000},
    {"a read preempted for 3 ms is read again", 2445422000, 100, 200, 3000000, 4050000},
};

TEST(CounterRateTest, SimulatedRatesComeOutAsBeforeInAShortWindow) {
    for (const stSimulatedCase& c : SIMULATED_CASES) {
        SCOPED_TRACE(c.why);
        sim::Machine pc;
        platform::driver::KernelDriver driver(pc);
        sim::Machine& machine = pc;
        uint64_t reads = 0;
        pc.ProcessorAt(0).SetMsrModel(
            0xC1,
            [&, c] {
                const uint64_t count = sim::TicksAt(machine.Time().NowNanoseconds(), c.hz);
                machine.Time().Advance(++reads == 2 ? c.firstEndReadNanoseconds : c.readNanoseconds);
                return count;
            },
            nullptr);
        pc.Time().Advance(12345678);
        pc.Time().StepOnEveryRead(c.stepPerClockRead);

        const uint64_t start = pc.Time().NowNanoseconds();
        int64_t perSecond = 0;
        ASSERT_TRUE(MeasureRate(driver, 0xC1, &perSecond));
        const uint64_t held = pc.Time().NowNanoseconds() - start;
        pc.Time().StepOnEveryRead(0);

        EXPECT_NEAR(static_cast<double>(perSecond), static_cast<double>(c.hz), c.hz * PRECISION);
        if (c.readNanoseconds == 0) {
            EXPECT_NEAR(static_cast<double>(perSecond), static_cast<double>(c.hz), c.hz * 1e-5)
                << "exact to the counter's tick where reads take no time";
        }
        EXPECT_LE(held, c.heldAtMostNanoseconds);
    }
}

TEST(CounterRateTest, AFailedReadIsNoRate) {
    sim::Machine pc;
    platform::driver::KernelDriver driver(pc);
    int reads = 0;
    pc.ProcessorAt(0).SetMsrModel(
        0xC1, [&] { return uint64_t{1000} * ++reads; }, nullptr);
    int64_t perSecond = 0;
    EXPECT_TRUE(MeasureRate(driver, 0xC1, &perSecond));
    pc.InjectMsrFault(0xC1, {});
    EXPECT_FALSE(MeasureRate(driver, 0xC1, &perSecond));
}

// The time-stamp counter across 15 ms of the clock, read once on each side of each counter
// read: the measurement the driver made before.
double FifteenMillisecondRate(platform::hw::Hardware& machine) {
    platform::Clock& clock = machine.MachineClock();
    const uint64_t start = clock.NowNanoseconds();
    const uint64_t first = machine.ReadTimeStampCounter();
    clock.SleepNanoseconds(15000000);
    const uint64_t end = clock.NowNanoseconds();
    const uint64_t last = machine.ReadTimeStampCounter();
    return static_cast<double>(last - first) * 1e9 / static_cast<double>(end - start);
}

TEST(CounterRateTest, ThisMachinesTimeStampCounterComesOutAsBefore) {
    if (!host::HasCapability("/proc", host::CAP_SYS_RAWIO_BIT)) {
        GTEST_SKIP() << "needs CAP_SYS_RAWIO (root) to open the machine";
    }
    host::Machine pc;
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    platform::driver::KernelDriver driver(pc);
    std::vector<double> before;
    for (int run = 0; run < 5; ++run) {
        before.push_back(FifteenMillisecondRate(pc));
    }
    std::sort(before.begin(), before.end());
    const double reference = before[before.size() / 2];
    for (int run = 0; run < 10; ++run) {
        int64_t perSecond = 0;
        ASSERT_TRUE(MeasureRate(driver, TIME_STAMP_COUNTER_MSR, &perSecond));
        EXPECT_NEAR(static_cast<double>(perSecond), reference, reference * PRECISION) << "run " << run;
    }
    pc.Close();
}

}  // namespace
