#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/host/machine.h"
#include "tests/platform/hw/fake_system_tree.h"
#include "tests/platform/hw/processor_zero.h"

namespace {

namespace hw = platform::hw;
namespace host = platform::hw::host;

constexpr char EC_IO[] = "sys/kernel/debug/ec/ec0/io";

// A machine whose kernel EC driver claimed 0x62 and 0x66, as on every ACPI PC.
void WriteEcMachine(FakeSystemTree& tree) {
    tree.WriteText("proc/ioports",
                   "0000-0cf7 : PCI Bus 0000:00\n"
                   "  0062-0062 : PNP0C09:00\n"
                   "    0062-0062 : EC data\n"
                   "  0066-0066 : PNP0C09:00\n"
                   "    0066-0066 : EC cmd\n");
}

// The handshake of a read and of a write, as the SDK's controller protocol drives it.
bool ReadController(host::Machine& pc, uint8_t registerIndex, uint32_t* value) {
    uint32_t status = 0xFF;
    return pc.ReadPort(0x66, 1, &status) && status == 0 && pc.WritePort(0x66, 1, 0x80) &&
           pc.WritePort(0x62, 1, registerIndex) && pc.ReadPort(0x66, 1, &status) && status == 0x01 &&
           pc.ReadPort(0x62, 1, value) && pc.ReadPort(0x66, 1, &status) && status == 0;
}

bool WriteController(host::Machine& pc, uint8_t registerIndex, uint8_t value) {
    return pc.WritePort(0x66, 1, 0x81) && pc.WritePort(0x62, 1, registerIndex) &&
           pc.WritePort(0x62, 1, value);
}

TEST(HostEmbeddedControllerTest, CommandsOnTheClaimedPortsAreServedFromEcSys) {
    FakeSystemTree tree;
    WriteEcMachine(tree);
    std::vector<uint8_t> registers(256, 0);
    registers[0x90] = 0x9C;
    registers[0xFF] = 0x02;
    tree.WriteBytes(EC_IO, registers);
    host::Machine pc(tree.Paths());
    OnProcessorZero([&] {
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        uint32_t value = 0;
        EXPECT_TRUE(ReadController(pc, 0x90, &value));
        EXPECT_EQ(value, 0x9Cu);
        EXPECT_TRUE(WriteController(pc, 0xFF, 0x00));
        EXPECT_EQ(tree.ReadBytes(EC_IO)[0xFF], 0x00);
        EXPECT_TRUE(ReadController(pc, 0xFF, &value));
        EXPECT_EQ(value, 0x00u);
        EXPECT_FALSE(pc.WritePort(0x66, 1, 0x84)) << "only read and write are served";
        EXPECT_FALSE(pc.WritePort(0x62, 1, 0x90)) << "a data byte without command";
        EXPECT_FALSE(pc.ReadPort(0x66, 2, &value));
    });
}

// Without ec_sys, thinkpad_acpi's hwmon files answer the registers they are read from: the
// temperature bytes of 0x78-0x7F and 0xC0-0xC7 and the fan's RPM at 0x84/0x85. A sensor the
// driver has no reading for gives the controller's own 0x80; other registers get no answer.
TEST(HostEmbeddedControllerTest, OnAThinkpadWithoutEcSysThinkpadAcpisFilesAnswer) {
    FakeSystemTree tree;
    WriteEcMachine(tree);
    tree.WriteText("sys/class/hwmon/hwmon0/name", "acpitz\n");
    tree.WriteText("sys/class/hwmon/hwmon3/name", "thinkpad\n");
    tree.WriteText("sys/class/hwmon/hwmon3/temp1_input", "52000\n");
    tree.WriteText("sys/class/hwmon/hwmon3/temp3_input", "-78000\n");
    tree.WriteText("sys/class/hwmon/hwmon3/temp9_input", "40000\n");
    tree.WriteText("sys/class/hwmon/hwmon3/fan1_input", "3600\n");
    host::Machine pc(tree.Paths());
    OnProcessorZero([&] {
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        const struct {
            uint8_t registerIndex;
            bool answered;
            uint32_t value;
        } cases[] = {
            {0x78, true, 52},   {0x79, true, 0x80}, {0x7A, true, 0xB2}, {0xC0, true, 40}, {0xC7, true, 0x80},
            {0x84, true, 0x10}, {0x85, true, 0x0E}, {0x80, false, 0},   {0xC8, false, 0}, {0xFF, false, 0},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << int{test.registerIndex});
            uint32_t value = 0;
            EXPECT_EQ(ReadController(pc, test.registerIndex, &value), test.answered);
            if (test.answered) {
                EXPECT_EQ(value, test.value);
            }
        }
        EXPECT_FALSE(WriteController(pc, 0x84, 0x00)) << "nothing is written through the driver's files";
    });
}

// Without ec_sys the ports stay with the kernel's driver: the guard refuses them and says so.
TEST(HostEmbeddedControllerTest, WithoutEcSysTheDriversPortsAreLeftAlone) {
    FakeSystemTree tree;
    WriteEcMachine(tree);
    host::Machine pc(tree.Paths());
    OnProcessorZero([&] {
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        uint32_t value = 0;
        EXPECT_FALSE(pc.ReadPort(0x66, 1, &value));
        EXPECT_FALSE(pc.WritePort(0x66, 1, 0x80));
        const std::vector<hw::stRouteRefusal> refused = pc.RefusedRoutes();
        ASSERT_FALSE(refused.empty());
        EXPECT_EQ(refused.back().reason, hw::REFUSAL_CLAIMED);
        EXPECT_EQ(refused.back().first, 0x66u);
    });
}

}  // namespace
