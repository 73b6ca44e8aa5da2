#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

#include "platform/hw/host/io_port_guard.h"
#include "platform/hw/host/lockdown.h"
#include "platform/hw/host/machine.h"
#include "platform/kernel/clock.h"
#include "tests/platform/hw/fake_system_tree.h"
#include "tests/platform/hw/processor_zero.h"

namespace {

namespace host = platform::hw::host;
namespace hw = platform::hw;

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

// An ACPI device's own entry claims its range only while a driver is bound to the device:
// the SMC's node without applesmc leaves it free, a node whose physical device has a driver
// or that sysfs does not show keeps it.
TEST(HostPortGuardAcpiTest, AnAcpiDeviceWithoutDriverIsNoClaim) {
    FakeSystemTree tree;
    tree.WriteText("proc/ioports",
                   "0000-0cf7 : PCI Bus 0000:00\n"
                   "  0300-031f : APP0001:00\n"
                   "  0380-038f : ABCD0001:00\n"
                   "  03a0-03af : ABCD0002:01\n"
                   "  03c0-03c3 : XYZ0001:00\n");
    tree.WriteText("sys/bus/acpi/devices/APP0001:00/hid", "APP0001\n");
    tree.WriteText("sys/bus/acpi/devices/ABCD0001:00/physical_node/driver/bind", "");
    tree.WriteText("sys/bus/acpi/devices/ABCD0002:01/driver/bind", "");
    platform::VirtualClock clock;
    host::IoPortGuard guard{tree.Paths().procfs, clock, tree.Paths().sysfs};
    guard.Refresh();
    EXPECT_TRUE(guard.Allows(0x0304, 1, true)) << "no driver bound";
    EXPECT_FALSE(guard.Allows(0x0381, 1, false)) << "its physical device has a driver";
    EXPECT_FALSE(guard.Allows(0x03A0, 1, false)) << "an ACPI driver holds it";
    EXPECT_FALSE(guard.Allows(0x03C0, 1, false)) << "not in sysfs";
    host::IoPortGuard withoutSysfs{tree.Paths().procfs, clock};
    withoutSysfs.Refresh();
    EXPECT_FALSE(withoutSysfs.Allows(0x0304, 1, true)) << "unknown binding";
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

// The listing a reader without CAP_SYS_ADMIN gets: every address zero.
constexpr char HIDDEN_IOPORTS[] =
    "0000-0000 : PCI Bus 0000:00\n"
    "  0000-0000 : dma1\n"
    "  0000-0000 : pnp 00:05\n"
    "    0000-0000 : nct6775\n"
    "0000-0000 : PCI conf1\n"
    "0000-0000 : PCI Bus 0000:00\n"
    "  0000-0000 : 0000:00:1f.3\n"
    "    0000-0000 : i801_smbus\n";

TEST_F(HostPortGuardTest, AListingWithoutAddressesAllowsNoPort) {
    for (const char* listing : {HIDDEN_IOPORTS, ""}) {
        tree.WriteText("proc/ioports", listing);
        guard.Refresh();
        EXPECT_FALSE(guard.ClaimsKnown()) << listing;
        EXPECT_FALSE(guard.Allows(0x002E, 1, false)) << listing;
        EXPECT_FALSE(guard.Allows(0x0295, 1, false)) << "nct6775 is there, where is unknown";
        EXPECT_FALSE(guard.Allows(0xEFA0, 1, true)) << listing;
    }
}

TEST(HostResourceListingTest, ShowsAddressesUnlessEveryAddressIsZero) {
    struct stCase {
        const char* listing;
        bool shows;
    };
    const stCase cases[] = {
        {IOPORTS, true},
        {HIDDEN_IOPORTS, false},
        {"00000000-00000000 : Reserved\n00000000-00000000 : System RAM\n", false},
        {"00000000-00000fff : Reserved\n", true},
        {"  0000-0000 : dma1\n  0295-0296 : nct6775\n", true},
        {"", false},
        {"garbage 1234\n", false},
        {"1234\n", false},
    };
    for (const stCase& test : cases) {
        EXPECT_EQ(host::ShowsAddresses(test.listing), test.shows) << test.listing;
    }
}

TEST_F(HostPortGuardTest, TheMachineReportsTheClaimsThatRefusedItsAccesses) {
    host::Machine pc(tree.Paths());
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_FALSE(pc.ReadPort(0x0295, 1, &value));
    EXPECT_FALSE(pc.ReadPort(0x0296, 1, &value));
    EXPECT_FALSE(pc.WritePort(0xEFA0, 1, 0));
    EXPECT_FALSE(pc.ReadPort(0x0080, 1, &value)) << "refused by the ports list, not by a claim";
    std::vector<hw::stRouteRefusal> claims;
    for (const hw::stRouteRefusal& refusal : pc.RefusedRoutes()) {
        if (refusal.reason == hw::REFUSAL_CLAIMED) {
            claims.push_back(refusal);
        }
    }
    EXPECT_EQ(claims, (std::vector<hw::stRouteRefusal>{
                          {hw::ROUTE_PORTS, hw::REFUSAL_CLAIMED, "nct6775", 0x295, 0x296},
                          {hw::ROUTE_PORTS, hw::REFUSAL_CLAIMED, "i801_smbus", 0xEFA0, 0xEFBF},
                      }));
    pc.Close();
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    for (const hw::stRouteRefusal& refusal : pc.RefusedRoutes()) {
        EXPECT_NE(refusal.reason, hw::REFUSAL_CLAIMED) << "forgotten at the next Open";
    }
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

// Everything the host needs, on processor zero: a machine whose every route opens.
void WriteOpenMachine(FakeSystemTree& tree) {
    tree.WriteText("proc/ioports", IOPORTS);
    tree.WriteText("proc/iomem", "00001000-0009fbff : System RAM\n");
    tree.WriteAt("dev/mem", 0x100000, 0x1000, {1, 2, 3, 4});
    tree.WriteAt("dev/cpu/0/msr", 0x1000, 0x10, {1});
}

TEST(HostRouteReportTest, SaysWhichRouteDidNotOpenAndWhy) {
    using Refusals = std::vector<hw::stRouteRefusal>;
    {
        FakeSystemTree tree;
        WriteOpenMachine(tree);
        host::Machine pc(tree.Paths());
        OnProcessorZero([&] { ASSERT_EQ(pc.Open(), ERROR_SUCCESS); });
        EXPECT_EQ(pc.RefusedRoutes(), Refusals{}) << "every route open";
    }
    {
        FakeSystemTree tree;
        WriteOpenMachine(tree);
        tree.WriteText("proc/self/status", "Name:\ttest\nCapEff:\t000001fffffdffff\n");
        host::Machine pc(tree.Paths());
        EXPECT_EQ(pc.Open(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(pc.RefusedRoutes(), (Refusals{
                                          {hw::ROUTE_PORTS, hw::REFUSAL_NOT_PRIVILEGED, "", 0, 0},
                                          {hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_NOT_PRIVILEGED, "", 0, 0},
                                          {hw::ROUTE_PCI_CONFIG, hw::REFUSAL_NOT_PRIVILEGED, "", 0, 0},
                                          {hw::ROUTE_MSR, hw::REFUSAL_NOT_PRIVILEGED, "", 0, 0},
                                      }));
    }
    {
        FakeSystemTree tree;
        WriteOpenMachine(tree);
        std::filesystem::remove(tree.PathOf("dev/mem"));
        std::filesystem::remove_all(tree.PathOf("dev/cpu"));
        tree.WriteText("proc/ioports", HIDDEN_IOPORTS);
        host::Machine pc(tree.Paths());
        OnProcessorZero([&] { ASSERT_EQ(pc.Open(), ERROR_SUCCESS); });
        EXPECT_EQ(pc.RefusedRoutes(), (Refusals{
                                          {hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_NO_DEVICE, "", 0, 0},
                                          {hw::ROUTE_PORTS, hw::REFUSAL_ADDRESSES_HIDDEN, "", 0, 0},
                                          {hw::ROUTE_MSR, hw::REFUSAL_NO_DEVICE, "", 0, 0},
                                      }));
    }
    {
        FakeSystemTree tree;
        WriteOpenMachine(tree);
        tree.WriteText("sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
        host::Machine pc(tree.Paths());
        OnProcessorZero([&] { ASSERT_EQ(pc.Open(), ERROR_SUCCESS); });
        EXPECT_EQ(pc.RefusedRoutes(), (Refusals{
                                          {hw::ROUTE_PORTS, hw::REFUSAL_LOCKDOWN, "", 0, 0},
                                          {hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_LOCKDOWN, "", 0, 0},
                                          {hw::ROUTE_PCI_CONFIG_WRITES, hw::REFUSAL_LOCKDOWN, "", 0, 0},
                                          {hw::ROUTE_MSR_WRITES, hw::REFUSAL_LOCKDOWN, "", 0, 0},
                                      }));
    }
}

// Makes the kernel answer iopl with EPERM on the calling thread, as lockdown does to a
// holder of CAP_SYS_RAWIO; false when the filter cannot be installed.
bool RefuseIoplAsLockdown() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_iopl, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST(HostLockdownTest, AKernelRefusalIsLockdownWhateverTheFileSays) {
    for (const char* file : {static_cast<const char*>(nullptr), "[none] integrity confidentiality\n"}) {
        FakeSystemTree tree;
        WriteOpenMachine(tree);
        if (file != nullptr) {
            tree.WriteText("sys/kernel/security/lockdown", file);
        }
        host::Machine pc(tree.Paths());
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        ASSERT_EQ(pc.Lockdown(), host::LOCKDOWN_NONE);
        bool filtered = false;
        std::thread([&] {
            filtered = RefuseIoplAsLockdown();
            uint32_t value = 0x5A;
            if (filtered) {
                EXPECT_FALSE(pc.ReadPort(0x002E, 1, &value));
                EXPECT_EQ(value, 0x5Au);
            }
        }).join();
        if (!filtered) {
            GTEST_SKIP() << "this kernel takes no system-call filter";
        }
        EXPECT_EQ(pc.Lockdown(), host::LOCKDOWN_INTEGRITY) << (file ? file : "no file");
        const std::vector<hw::stRouteRefusal> refusals = pc.RefusedRoutes();
        EXPECT_NE(std::find(refusals.begin(), refusals.end(),
                            hw::stRouteRefusal{hw::ROUTE_PORTS, hw::REFUSAL_LOCKDOWN, "", 0, 0}),
                  refusals.end())
            << (file ? file : "no file");
    }
}

}  // namespace
