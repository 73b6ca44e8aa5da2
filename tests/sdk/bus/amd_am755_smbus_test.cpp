#include "sdk/bus/amd_am755_smbus.h"

#include <gtest/gtest.h>

#include "platform/hw/sim/amd756_smbus.h"
#include "tests/sdk/bus/smbus_sim_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint16_t BASE = 0xC0E0;
constexpr uint8_t SPD = 0x50;

class Amd756SMBusTest : public SMBusSimTest {
protected:
    sim::Amd756SMBusController& Controller(uint16_t base) {
        sim::Amd756SMBusController& controller = sim::Amd756SMBusController::Attach(pc.Ports(), base);
        controller.segment.AddSpd(SPD, NumberedImage(256));
        return controller;
    }
};

// Each fault fails its read and leaves the value unset; the host is free again, and the next
// read reaches the module.
TEST_F(Amd756SMBusTest, FaultsFailOneReadAndLeaveTheHostFree) {
    struct stCase {
        const char* why;
        sim::SMBusHostFault fault;
        int aborts;
    };
    const stCase cases[] = {
        {"the module does not acknowledge", sim::SMBUS_FAULT_NAK, 0},
        {"a second master wins the bus", sim::SMBUS_FAULT_COLLISION, 0},
        {"the cycle hangs until aborted", sim::SMBUS_FAULT_BUSY, 1},
    };
    uint16_t base = BASE;
    for (const stCase& c : cases) {
        SCOPED_TRACE(c.why);
        base += 0x20;
        sim::Amd756SMBusController& controller = Controller(base);
        auto& space = MakeSpace<AMD_AM755_SMBusRegisterSpace>(base);
        controller.InjectFault(c.fault);
        uint8_t value = 0xA5;
        EXPECT_EQ(space.ReadByte(SPD, 0x21, &value), 0);
        EXPECT_EQ(value, 0xA5);
        EXPECT_EQ(controller.Aborts(), c.aborts);
        EXPECT_EQ(controller.Status() & sim::Amd756SMBusController::STATUS_HOST_BUSY, 0);
        EXPECT_EQ(space.ReadByte(SPD, 0x21, &value), 1);
        EXPECT_EQ(value, NumberedImage(256)[0x21]);
    }
}

TEST_F(Amd756SMBusTest, OnlyByteReadsOfTheByteRange) {
    Controller(BASE);
    auto& space = MakeSpace<AMD_AM755_SMBusRegisterSpace>(BASE);
    EXPECT_EQ(space.pollCount, 200);
    uint8_t value = 0x11;
    EXPECT_TRUE(Traced([&] { EXPECT_EQ(space.ReadByte(SPD, 256, &value), 0); }).empty());
    EXPECT_EQ(space.WriteByte(SPD, 0, 1), 0);
    uint8_t low = 0;
    uint8_t high = 0;
    EXPECT_EQ(space.ReadWord(SPD, 0, &low, &high), 0);
    std::vector<uint8_t> run(16);
    EXPECT_EQ(space.ReadBytes(SPD, 0x10, run.data(), 16), 16);
    EXPECT_EQ(run[15], NumberedImage(256)[0x1F]);
    EXPECT_EQ(space.ReadByte(0x51, 0, &value), 0) << "nothing at 0x51";
    EXPECT_EQ(value, 0x11);
}

}  // namespace
