#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "platform/hw/sim/port_bus.h"
#include "platform/hw/sim/super_io.h"

namespace {

namespace sim = platform::hw::sim;

class SimSuperIoTest : public ::testing::Test {
protected:
    void Keys(const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) {
            bus.Write(0x2E, 1, byte);
        }
    }
    uint8_t Register(uint8_t registerIndex) {
        bus.Write(0x2E, 1, registerIndex);
        return static_cast<uint8_t>(bus.Read(0x2F, 1));
    }

    sim::PortBus bus;
};

TEST_F(SimSuperIoTest, RegistersOpenOnlyAfterTheWholeKey) {
    const struct {
        std::vector<uint8_t> written;
        bool open;
    } cases[] = {
        {{0x87, 0x01, 0x55, 0x55}, true},       {{0x87, 0x01, 0x55}, false},
        {{0x87, 0x87, 0x01, 0x55, 0x55}, true}, {{0x87, 0x01, 0x55, 0xAA}, false},
        {{0x87, 0x02, 0x55, 0x55}, false},
    };
    for (const auto& keyCase : cases) {
        sim::PortBus fresh;
        sim::SuperIoChip& chip =
            sim::SuperIoChip::Attach(fresh, 0x2E, sim::SUPERIO_KEYS_ITE_2E).SetId16(0x8721);
        for (uint8_t byte : keyCase.written) {
            fresh.Write(0x2E, 1, byte);
        }
        EXPECT_EQ(chip.InConfiguration(), keyCase.open) << keyCase.written.size();
        fresh.Write(0x2E, 1, 0x20);
        EXPECT_EQ(fresh.Read(0x2F, 1), keyCase.open ? 0x87u : 0xFFu);
    }
}

TEST_F(SimSuperIoTest, ExitsByKeyOrByTheControlBit) {
    sim::SuperIoChip& winbond = sim::SuperIoChip::Attach(bus, 0x2E, sim::SUPERIO_KEYS_WINBOND).SetId8(0xA0);
    Keys({0x87, 0x87});
    EXPECT_EQ(Register(0x20), 0xA0);
    Keys({0xAA});
    EXPECT_FALSE(winbond.InConfiguration());
    EXPECT_EQ(Register(0x20), 0xFF);

    sim::PortBus iteBus;
    sim::SuperIoChip& ite =
        sim::SuperIoChip::Attach(iteBus, 0x2E, sim::SUPERIO_KEYS_ITE_2E).StartInConfiguration();
    iteBus.Write(0x2E, 1, 0xAA);
    EXPECT_TRUE(ite.InConfiguration()) << "0xAA is an index to this chip";
    iteBus.Write(0x2E, 1, 0x02);
    iteBus.Write(0x2F, 1, 0x02);
    EXPECT_FALSE(ite.InConfiguration());
}

TEST_F(SimSuperIoTest, DevicesHaveTheirOwnRegistersAboveTheGlobalOnes) {
    sim::SuperIoChip& chip = sim::SuperIoChip::Attach(bus, 0x2E, sim::SUPERIO_KEYS_NS)
                                 .SetGlobal(0x27, 0x05)
                                 .SetDeviceBase(0x09, 0x600)
                                 .SetDeviceBase(0x0D, 0x620, false);
    bus.Write(0x2E, 1, 0x07);
    bus.Write(0x2F, 1, 0x0D);
    EXPECT_EQ(Register(0x60), 0x06);
    EXPECT_EQ(Register(0x61), 0x20);
    EXPECT_EQ(Register(0x30), 0x00);
    EXPECT_EQ(Register(0x27), 0x05) << "global registers whatever the device";
    bus.Write(0x2E, 1, 0x07);
    bus.Write(0x2F, 1, 0x09);
    EXPECT_EQ(Register(0x30), 0x01);
    EXPECT_EQ(chip.SelectedDevice(), 0x09);
}

TEST_F(SimSuperIoTest, MonitorWindowReachesTheBankedFileAndEveryAccessIsLogged) {
    sim::SuperIoChip& chip =
        sim::SuperIoChip::Attach(bus, 0x2E, sim::SUPERIO_KEYS_WINBOND).AddMonitorWindow(0x0B, 0x290);
    chip.monitor.SetVendorWord(0x4F, 0x5CA3);
    chip.monitor.banks[1][0x50] = 0x33;
    bool held = true;
    chip.log.SetLockWitness([&] { return held; });
    bus.Write(0x295, 1, 0x4F);
    EXPECT_EQ(bus.Read(0x296, 1), 0x5Cu);
    bus.Write(0x295, 1, 0x4E);
    bus.Write(0x296, 1, 0x01);
    held = false;
    bus.Write(0x295, 1, 0x4F);
    EXPECT_EQ(bus.Read(0x296, 1), 0xA3u);
    bus.Write(0x295, 1, 0x50);
    EXPECT_EQ(bus.Read(0x296, 1), 0x33u);
    ASSERT_EQ(chip.log.entries.size(), 8u);
    EXPECT_EQ(chip.log.entries[0], (sim::stChipAccess{0x295, true, 0x4F, true}));
    EXPECT_EQ(chip.log.entries[1], (sim::stChipAccess{0x296, false, 0x5C, true}));
    EXPECT_EQ(chip.log.entries[5], (sim::stChipAccess{0x296, false, 0xA3, false}));
    EXPECT_EQ(chip.DeviceRegister(0x0B, 0x60), 0x02);
    EXPECT_EQ(chip.DeviceRegister(0x0B, 0x30), 0x01);
}

}  // namespace
