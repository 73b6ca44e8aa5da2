#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/hw/host/io_port_guard.h"
#include "platform/hw/host/lockdown.h"
#include "platform/hw/host/machine.h"
#include "platform/kernel/clock.h"
#include "tests/platform/hw/fake_system_tree.h"

namespace {

namespace host = platform::hw::host;

// As a desktop board lists its ports: a Super I/O monitor with its driver, the EC with its
// driver, the ACPI blocks, one SMBus controller taken by its driver and one without.
constexpr char IOPORTS[] =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0020-0021 : pic1\n"
    "  0060-0060 : keyboard\n"
    "  0062-0062 : PNP0C09:00\n"
    "    0062-0062 : EC data\n"
    "  0066-0066 : PNP0C09:00\n"
    "    0066-0066 : EC cmd\n"
    "  0290-029f : pnp 00:05\n"
    "    0295-0296 : nct6775\n"
    "  0a00-0a0f : pnp 00:06\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  1800-18fe : pnp 00:01\n"
    "    1800-1803 : ACPI PM1a_EVT_BLK\n"
    "    1808-180b : ACPI PM_TMR\n"
    "  efa0-efbf : 0000:00:1f.3\n"
    "    efa0-efbf : i801_smbus\n"
    "  f040-f05f : 0000:00:1f.4\n";

struct stPortCase {
    uint16_t port;
    unsigned width;
    bool write;
    bool allowed;
    const char* why;
};

class HostPortGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.WriteText("proc/ioports", IOPORTS);
        guard.Refresh();
    }

    FakeSystemTree tree;
    platform::VirtualClock clock;
    host::IoPortGuard guard{tree.Paths().procfs, clock};
};

TEST_F(HostPortGuardTest, AllowsTheChipsPortsOutsideEveryDriversClaim) {
    const stPortCase cases[] = {
        {0x002E, 1, true, true, "Super I/O configuration"},
        {0x004F, 1, false, true, "second Super I/O"},
        {0x0290, 1, false, true, "a firmware reservation is no claim"},
        {0x0295, 1, false, false, "nct6775 holds it"},
        {0x0294, 4, false, false, "a dword that reaches into nct6775's range"},
        {0x0A05, 1, true, true, "a monitor window without a driver"},
        {0x0062, 1, false, false, "the EC driver holds it"},
        {0x0060, 1, false, false, "keyboard controller"},
        {0x0080, 1, true, false, "no part of the system uses the POST port"},
        {0x00B2, 1, true, false, "SMI command port"},
        {0x0084, 1, true, false, "the port after an SMI"},
        {0x0022, 1, true, false, "interrupt mode register, not a Cyrix processor's"},
        {0x00E4, 1, false, true, "uGuru"},
        {0x1808, 4, false, true, "the PM timer is read"},
        {0x1808, 4, true, false, "but never written"},
        {0x1800, 2, false, false, "ACPI event block"},
        {0xEFA0, 1, false, false, "i801_smbus holds it"},
        {0xF040, 1, true, true, "an SMBus controller without a driver"},
        {0x03F8, 1, false, false, "serial port, whether claimed or not"},
        {0x01F7, 1, false, false, "IDE status"},
        {0x0CF7, 2, false, false, "reaches into the configuration ports"},
        {0xFFFE, 4, false, false, "past the last port"},
    };
    for (const stPortCase& test : cases) {
        EXPECT_EQ(guard.Allows(test.port, test.width, test.write), test.allowed)
            << std::hex << test.port << " " << test.why;
    }
}

TEST_F(HostPortGuardTest, ReadsTheClaimsAgainOnceTheyAreASecondOld) {
    ASSERT_TRUE(guard.Allows(0xF040, 1, false));

    tree.WriteText("proc/ioports", std::string(IOPORTS) + "    f040-f05f : i801_smbus\n");
    clock.Advance(999000000);
    EXPECT_TRUE(guard.Allows(0xF040, 1, false));
    clock.Advance(1000000);
    EXPECT_FALSE(guard.Allows(0xF040, 1, false)) << "a driver loaded meanwhile";

    std::filesystem::remove(tree.PathOf("proc/ioports"));
    guard.Refresh();
    EXPECT_FALSE(guard.Allows(0x002E, 1, false)) << "no port while the claims are unknown";
}

TEST(HostPortClaimsTest, ParsesClaimsAtEveryDepthAndSkipsWhatIsNoClaim) {
    const std::vector<host::stPortClaim> claims = host::ParsePortClaims(
        "0000-0cf7 : PCI Bus 0000:00\n"
        "  0295-0296 : nct6775\n"
        "garbage line\n"
        "  0300-02ff : backwards\n"
        "  1808-180b : ACPI PM_TMR\n"
        "  e000-e01f : 0000:03:00.0\n"
        "    e000-e01f : r8169\n");
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(claims[0].first, 0x295u);
    EXPECT_EQ(claims[0].last, 0x296u);
    EXPECT_FALSE(claims[0].readable);
    EXPECT_TRUE(claims[1].readable);
    EXPECT_EQ(claims[2].first, 0xE000u);
}

TEST_F(HostPortGuardTest, TheMachineRefusesWithoutTouchingTheHardware) {
    host::Machine pc(tree.Paths());
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    uint32_t value = 0x5A;
    EXPECT_FALSE(pc.ReadPort(0x0295, 1, &value));
    EXPECT_FALSE(pc.WritePort(0x00B2, 1, 0x00));
    EXPECT_FALSE(pc.ReadPort(0xEFA0, 1, &value));
    EXPECT_EQ(value, 0x5Au);
    uint32_t registers[4] = {0xB2, 0, 0, 0};
    EXPECT_FALSE(pc.TriggerSmi(registers));
    EXPECT_EQ(registers[0], 0xB2u);
}

TEST(HostLockdownTest, ReadsTheBracketedLevel) {
    struct stCase {
        const char* file;
        host::LockdownLevel level;
    };
    const stCase cases[] = {
        {"[none] integrity confidentiality\n", host::LOCKDOWN_NONE},
        {"none [integrity] confidentiality\n", host::LOCKDOWN_INTEGRITY},
        {"none integrity [confidentiality]\n", host::LOCKDOWN_CONFIDENTIALITY},
        {"none integrity [stricter]\n", host::LOCKDOWN_INTEGRITY},
        {"unreadable\n", host::LOCKDOWN_INTEGRITY},
        {nullptr, host::LOCKDOWN_NONE},
    };
    for (const stCase& test : cases) {
        FakeSystemTree tree;
        if (test.file != nullptr) {
            tree.WriteText("sys/kernel/security/lockdown", test.file);
        }
        EXPECT_EQ(host::ReadLockdown(tree.Paths().sysfs), test.level) << (test.file ? test.file : "no file");
    }
}

// Integrity lockdown: what it forbids (ports, /dev/mem, MSR and configuration writes) is
// not tried; MSR and configuration reads still work.
TEST(HostLockdownTest, WhatLockdownForbidsIsNotTried) {
    FakeSystemTree tree;
    tree.WriteText("sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
    tree.WriteText("proc/ioports", IOPORTS);
    tree.WriteText("proc/iomem", "00001000-0009fbff : System RAM\n");
    tree.WriteAt("dev/mem", 0x100000, 0x1000, {1, 2, 3, 4});
    tree.WriteAt("sys/bus/pci/devices/0000:00:00.0/config", 256, 0, {0x86, 0x80, 0x57, 0x0D});
    host::Machine pc(tree.Paths());
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    EXPECT_EQ(pc.Lockdown(), host::LOCKDOWN_INTEGRITY);

    uint32_t value = 0x5A;
    EXPECT_FALSE(pc.ReadPort(0x002E, 1, &value)) << "iopl is forbidden";
    EXPECT_EQ(value, 0x5Au);
    uint8_t memory[4] = {};
    EXPECT_FALSE(pc.ReadPhysical(0x1000, memory, sizeof(memory))) << "/dev/mem is not opened";

    uint32_t id = 0;
    EXPECT_TRUE(pc.ReadPciConfig({0, 0, 0}, 0, &id, 4));
    EXPECT_EQ(id, 0x0D578086u);
    ASSERT_TRUE(pc.WritePort(0xCF8, 4, 0x80000000));
    EXPECT_EQ(pc.ReadPort(0xCFC, 4, &value) ? value : 0, 0x0D578086u) << "mechanism #1 reads too";
    const uint32_t written = 0;
    EXPECT_FALSE(pc.WritePciConfig({0, 0, 0}, 0, &written, 4));
    EXPECT_FALSE(pc.WritePort(0xCFC, 4, 0));
    EXPECT_EQ(tree.ReadAt("sys/bus/pci/devices/0000:00:00.0/config", 0, 4),
              (std::vector<uint8_t>{0x86, 0x80, 0x57, 0x0D}));

    pc.Close();
    tree.WriteText("sys/kernel/security/lockdown", "[none] integrity confidentiality\n");
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    EXPECT_TRUE(pc.ReadPhysical(0x1000, memory, sizeof(memory))) << "the same read without lockdown";
    EXPECT_EQ(memory[3], 4);
}

}  // namespace
