#include "sdk/bus/smbus_controller_status.h"

#include <gtest/gtest.h>
#include <memory>

#include "platform/hw/sim/physical_memory.h"
#include "sdk/bus/pci_device.h"
#include "tests/sdk/bus/pci_sim_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint64_t ROOT_COMPLEX = 0xFED1C000;

// The function-disable dword of a root-complex block.
class FunctionDisable final : public sim::MemoryDevice {
public:
    uint64_t Read(uint64_t offset, unsigned) override { return offset == 0x3418 ? value : 0; }
    void Write(uint64_t offset, unsigned, uint64_t written) override {
        if (offset == 0x3418) {
            value = static_cast<uint32_t>(written);
        }
    }
    uint32_t value = 0;
};

class ControllerStatusTest : public PciSimTest {
protected:
    CPCIDevice* Bridge(uint16_t id, uint32_t offset, uint32_t value) {
        pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x29C0);
        pc.AddPciFunction(0, 0x1F, 0).SetId(0x8086, id).SetDword(offset, value).SetWriteMask(offset, ~0u);
        Scan();
        return Device(0, 0x1F, 0);
    }
    uint32_t Config(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(pc.ReadPciConfig({0, 0x1F, 0}, offset, &value, 4));
        return value;
    }
};

TEST_F(ControllerStatusTest, AHidingBitIsClearedAndSetAgain) {
    CPCIDevice* bridge = Bridge(0x2440, 0xF0, 0x00080010);
    ASSERT_NE(bridge, nullptr);
    Intel_82801_SMBusControllerStatus status(bridge);
    EXPECT_EQ(status.Query(), 1);
    EXPECT_EQ(status.savedState, 1);
    EXPECT_EQ(status.Enable(), 1);
    EXPECT_EQ(Config(0xF0), 0x00000010u);
    EXPECT_EQ(status.Restore(), 1);
    EXPECT_EQ(Config(0xF0), 0x00080010u);
}

TEST_F(ControllerStatusTest, AVisibleFunctionAndAnUnreadableBridgeAreLeftAlone) {
    CPCIDevice* bridge = Bridge(0x2440, 0xF0, 0x00000010);
    SiS_96x_SMBusControllerStatus visible(bridge);
    Intel_82801_SMBusControllerStatus ich(bridge);
    ich.Query();
    EXPECT_EQ(ich.savedState, 0);
    EXPECT_TRUE(Traced([&] {
                    ich.Enable();
                    ich.Restore();
                }).empty());
    pc.InjectPciFault({0, 0x1F, 0}, {.count = 1});
    visible.Query();
    EXPECT_EQ(visible.Enable(), 1);
    EXPECT_EQ(visible.Restore(), 1);
    EXPECT_EQ(Config(0x74), 0u) << "a failed read is never written back";
}

// ICH6 and later: the function-disable dword behind the root-complex base, which Query turns
// on where firmware left it off, and Restore puts both back.
TEST_F(ControllerStatusTest, TheRootComplexBitIsUncoveredAndCoveredAgain) {
    FunctionDisable& block = pc.Memory().Add<FunctionDisable>(ROOT_COMPLEX, 0x4000);
    block.value = 0x00000008;
    CPCIDevice* bridge = Bridge(0x2918, 0xF0, ROOT_COMPLEX);
    Intel_82801FB_SMBusControllerStatus status(bridge);
    EXPECT_EQ(status.savedState, 0);
    EXPECT_EQ(status.Query(), 1);
    EXPECT_EQ(Config(0xF0), ROOT_COMPLEX | 1);
    EXPECT_EQ(status.disabled, 1);
    EXPECT_EQ(status.Enable(), 1);
    EXPECT_EQ(block.value, 0u);
    EXPECT_EQ(status.Restore(), 1);
    EXPECT_EQ(block.value, 0x8u);
    EXPECT_EQ(Config(0xF0), ROOT_COMPLEX);

    Intel_LPC_ThermalControllerStatus thermal(bridge);
    thermal.Query();
    EXPECT_EQ(thermal.disabled, 0);
    EXPECT_TRUE(Traced([&] { thermal.Enable(); }).size() < 8u) << "nothing to uncover";
}

TEST_F(ControllerStatusTest, ARootComplexWithoutBaseOrDriverIsNotTouched) {
    CPCIDevice* bridge = Bridge(0x27B8, 0xF0, 0);
    Intel_82801FB_SMBusControllerStatus status(bridge);
    EXPECT_EQ(status.Query(), 1);
    EXPECT_EQ(status.disabled, 1);
    EXPECT_EQ(Config(0xF0), 0u) << "no base: the block stays off";
    EXPECT_EQ(status.Enable(), 1);
    sdk->SetDriver(nullptr);
    EXPECT_EQ(status.Query(), 0);
    EXPECT_EQ(status.Enable(), 0);
    EXPECT_EQ(status.Restore(), 0);
    sdk->SetDriver(&driver);
}

}  // namespace
