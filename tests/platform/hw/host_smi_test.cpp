#include <array>
#include <gtest/gtest.h>
#include <string>

#include "platform/hw/host/machine.h"
#include "platform/hw/host/system_management_interrupt.h"
#include "tests/platform/hw/fake_system_tree.h"

namespace {

namespace host = platform::hw::host;

constexpr uint32_t DELL = 0x44454C4C;
constexpr uint32_t DIAG = 0x44494147;
constexpr char HWMON[] = "sys/class/hwmon/hwmon4/";

std::array<uint32_t, 4> Call(host::Machine& pc, uint32_t function, uint32_t argument, bool* answered) {
    std::array<uint32_t, 4> registers{function, argument, 0, 0};
    *answered = pc.TriggerSmi(registers.data());
    return registers;
}

// dell-smm-hwmon, loaded, with two temperatures and one fan (pwm 128: the low level).
void WriteDellSmmHwmon(FakeSystemTree& tree) {
    tree.WriteText("sys/class/hwmon/hwmon2/name", "acpitz\n");
    tree.WriteText(std::string(HWMON) + "name", "dell_smm\n");
    tree.WriteText(std::string(HWMON) + "temp1_input", "55000\n");
    tree.WriteText(std::string(HWMON) + "temp2_input", "42000\n");
    tree.WriteText(std::string(HWMON) + "fan1_input", "2400\n");
    tree.WriteText(std::string(HWMON) + "pwm1", "128\n");
    tree.WriteText("sys/class/dmi/id/sys_vendor", "Dell Inc.\n");
}

// The kernel's driver owns the firmware's service: the calls are answered from its files and
// no SMI is raised.
TEST(HostSmiTest, WhereDellSmmRunsItsFilesAnswer) {
    FakeSystemTree tree;
    WriteDellSmmHwmon(tree);
    host::Machine pc(tree.Paths());
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    bool answered = false;
    std::array<uint32_t, 4> result = Call(pc, 0xFEA3, 0, &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(result[0], DELL);
    EXPECT_EQ(result[3], DIAG);
    const struct {
        uint32_t function;
        uint32_t argument;
        bool answered;
        uint32_t eax;
    } cases[] = {
        {0x10A3, 0, true, 55},   {0x10A3, 1, true, 42},     {0x10A3, 2, false, 0}, {0x00A3, 0, true, 1},
        {0x02A3, 0, true, 2400}, {0x00A3, 1, false, 0},     {0x02A3, 1, false, 0}, {0x10A3, 9, false, 0},
        {0x0123, 0, false, 0},   {0x01A3, 2 << 8, true, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << test.function << " " << test.argument);
        result = Call(pc, test.function, test.argument, &answered);
        EXPECT_EQ(answered, test.answered);
        if (test.answered) {
            EXPECT_EQ(result[0], test.eax);
        }
    }
    tree.WriteText(std::string(HWMON) + "temp2_input", "2100021000\n");
    Call(pc, 0x10A3, 1, &answered);
    EXPECT_FALSE(answered) << "more degrees than the word holds";
    EXPECT_EQ(tree.ReadBytes(std::string(HWMON) + "pwm1"), std::vector<uint8_t>({'2', '5', '5', '\n'}))
        << "level 2 is full pwm";
    result = Call(pc, 0x00A3, 0, &answered);
    EXPECT_EQ(result[0], 2u);
    Call(pc, 0x01A3, 3 << 8, &answered);
    EXPECT_FALSE(answered) << "no level 3";
    pc.Close();
    Call(pc, 0xFEA3, 0, &answered);
    EXPECT_FALSE(answered) << "closed";
}

// Only the functions the monitor issues pass, with EAX exactly their code: the firmware's
// others (some hand the fans to the caller) are never raised.
TEST(HostSmiTest, OnlyTheMonitorsFunctionsPass) {
    for (uint32_t function : {0xFEA3u, 0xFFA3u, 0x00A3u, 0x01A3u, 0x02A3u, 0x10A3u}) {
        EXPECT_TRUE(host::SystemManagementInterrupt::Serves(function)) << std::hex << function;
    }
    for (uint32_t function : {0x30A3u, 0x34A3u, 0x35A3u, 0x11A3u, 0x123410A3u, 0x10A4u, 0u}) {
        EXPECT_FALSE(host::SystemManagementInterrupt::Serves(function)) << std::hex << function;
    }
}

// Without the kernel's driver the SMI would be raised through the port, which only a Dell's
// firmware may see; on any other machine nothing is raised, also where the maker's name only
// holds the word.
TEST(HostSmiTest, OffADellNothingIsRaised) {
    for (const char* vendor : {"QEMU\n", "Not Dell Inc.\n", "Dellwood Systems\n", "\n", "Dell\xff\n"}) {
        SCOPED_TRACE(vendor);
        FakeSystemTree tree;
        tree.WriteText("sys/class/dmi/id/sys_vendor", vendor);
        host::Machine pc(tree.Paths());
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        bool answered = true;
        const std::array<uint32_t, 4> result = Call(pc, 0xFEA3, 0, &answered);
        EXPECT_FALSE(answered);
        EXPECT_EQ(result[0], 0xFEA3u);
    }
}

// dell-smm-hwmon loaded after the machine opened owns the service from then on: before its
// hwmon files show nothing is raised, and then they answer.
TEST(HostSmiTest, ADriverLoadedLaterOwnsTheService) {
    FakeSystemTree tree;
    tree.WriteText("sys/class/dmi/id/sys_vendor", "Dell Inc.\n");
    host::Machine pc(tree.Paths());
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    tree.WriteText("sys/module/dell_smm_hwmon/uevent", "");
    bool answered = true;
    std::array<uint32_t, 4> result = Call(pc, 0x10A3, 0, &answered);
    EXPECT_FALSE(answered) << "the module is there, its files are not yet";
    EXPECT_EQ(result[0], 0x10A3u);
    WriteDellSmmHwmon(tree);
    result = Call(pc, 0x10A3, 0, &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(result[0], 55u);
}

}  // namespace
