#include "sdk/bus/smbus_multiplexer.h"

#include <gtest/gtest.h>
#include <memory>

#include "platform/hw/sim/gpio_block.h"
#include "platform/hw/sim/super_io.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/hardware_monitors/config_mode.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint16_t GPIO_BASE = 0x0480;

class SMBusMultiplexerTest : public SimSdkTest {
protected:
    void SetUp() override {
        SimSdkTest::SetUp();
        gpio = &sim::GpioBlock::Attach(pc.Ports(), GPIO_BASE);
    }
    uint32_t Level() const {
        return gpio->registers[0x38] | gpio->registers[0x39] << 8 | gpio->registers[0x3A] << 16 |
               static_cast<uint32_t>(gpio->registers[0x3B]) << 24;
    }
    void SetDword(uint8_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            gpio->registers[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    size_t PortWrites(const std::function<void()>& access) {
        size_t writes = 0;
        for (const sim::stAccess& traced : Traced(access)) {
            writes += traced.kind == sim::ACCESS_PORT_WRITE;
        }
        return writes;
    }

    sim::GpioBlock* gpio = nullptr;
    CPortIOSpace ports{GPIO_BASE, 0x40};
};

TEST_F(SMBusMultiplexerTest, AsusGpioBitsSwitchOnlyWhenTheyDiffer) {
    Asus_P5W_SMBusMultiplexer p5w(&ports);
    Asus_P5M2_SMBusMultiplexer p5m2(&ports);
    gpio->registers[0x38] = 0xF1;
    EXPECT_EQ(PortWrites([&] { EXPECT_EQ(p5w.SelectChannelLocked(1), 1); }), 0u);
    EXPECT_EQ(p5w.SelectChannelLocked(0), 1);
    EXPECT_EQ(gpio->registers[0x38], 0xF0);
    EXPECT_EQ(p5m2.SelectChannelLocked(1), 1);
    EXPECT_EQ(gpio->registers[0x38], 0xF4);
    EXPECT_EQ(p5m2.ReadDefaultChannel(), 1);
    EXPECT_EQ(p5w.GetChannelLocked(), 0);
    EXPECT_EQ(p5w.boardId, 0x10438179);
    EXPECT_EQ(p5m2.boardId, 0x10438190);
}

TEST_F(SMBusMultiplexerTest, Ich10BoardsDriveTheirLevelBits) {
    Intel_S5500BC_SMBusMultiplexer server(&ports);
    SetDword(0x38, 0x00120000);
    EXPECT_EQ(server.SelectChannelLocked(0), 1);
    EXPECT_EQ(Level(), 0x00020000u);
    EXPECT_EQ(server.GetChannelLocked(), 0);
    EXPECT_EQ(server.SelectChannelLocked(7), 1);
    EXPECT_EQ(Level(), 0x00100000u);
    EXPECT_EQ(server.GetChannelLocked(), 1);

    EVGA_ICH10R_SMBusMultiplexer evga(&ports);
    SetDword(0x30, 0x00100000);
    SetDword(0x34, 0x00300000);
    SetDword(0x38, 0x00100000);
    EXPECT_EQ(evga.ReadDefaultChannel(), 0) << "pins 01 name no channel";
    EXPECT_EQ(Level(), 0x00300000u);
    EXPECT_EQ(gpio->registers[0x32] & 0x30, 0x30);
    EXPECT_EQ(gpio->registers[0x36] & 0x30, 0x00);
    EXPECT_EQ(evga.SelectChannelLocked(1), 1);
    EXPECT_EQ(Level(), 0x00200000u);
    EXPECT_EQ(evga.GetChannelLocked(), 1);
}

TEST_F(SMBusMultiplexerTest, TheAsb100SwitchesThroughTheSuperIo) {
    CPortIOSpace config(0x2E, IOSPACE_SIZE_UNKNOWN);
    CLPCRegisterSpace space(&config, 0, 1);
    Asus_ASB100_SMBusMultiplexer_Type_2 missing(new Winbond_LPCIO_ConfigMode(&space));
    EXPECT_EQ(missing.SelectChannelLocked(1), 1) << "no chip: nothing to switch";
    EXPECT_EQ(missing.GetChannelLocked(), 0);

    sim::SuperIoChip& chip = sim::SuperIoChip::Attach(pc.Ports(), 0x2E, sim::SUPERIO_KEYS_WINBOND);
    chip.SetDeviceRegister(8, 0xF1, 0x28);
    Asus_ASB100_SMBusMultiplexer_Type_2 asb100(new Winbond_LPCIO_ConfigMode(&space));
    EXPECT_EQ(asb100.SelectChannelLocked(1), 1);
    EXPECT_EQ(chip.DeviceRegister(8, 0xF1), 0x30) << "bit 3 goes with the switch";
    EXPECT_FALSE(chip.InConfiguration());
    EXPECT_EQ(asb100.GetChannelLocked(), 1);
    EXPECT_EQ(asb100.SelectChannelLocked(0), 1);
    EXPECT_EQ(chip.DeviceRegister(8, 0xF1), 0x20);
}

TEST_F(SMBusMultiplexerTest, AFailedSwitchIsReported) {
    Asus_P5W_SMBusMultiplexer p5w(&ports);
    pc.InjectPortFault(GPIO_BASE, GPIO_BASE + 0x3F, {});
    EXPECT_EQ(p5w.SelectChannelLocked(1), 0);
    Asus_P5W_SMBusMultiplexer unwired(nullptr);
    EXPECT_EQ(unwired.SelectChannelLocked(1), 0);
    CMultiplexer plain(0);
    EXPECT_EQ(plain.SelectChannelLocked(0), 0);
    EXPECT_EQ(plain.channelCount, 1);
}

}  // namespace
