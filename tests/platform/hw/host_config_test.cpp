#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/driver/kernel_driver.h"
#include "platform/hw/host/machine.h"
#include "tests/platform/hw/fake_system_tree.h"

namespace {

namespace host = platform::hw::host;

constexpr char SMBUS[] = "sys/bus/pci/devices/0000:00:1f.3/config";
constexpr char NETWORK[] = "sys/bus/pci/devices/0000:00:03.0/config";
constexpr char BRIDGE[] = "sys/bus/pci/devices/0000:00:00.0/config";

// A configuration space whose every byte holds its offset's low byte, under the id.
std::vector<uint8_t> Space(uint16_t vendor, uint16_t device, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    bytes[0] = static_cast<uint8_t>(vendor);
    bytes[1] = static_cast<uint8_t>(vendor >> 8);
    bytes[2] = static_cast<uint8_t>(device);
    bytes[3] = static_cast<uint8_t>(device >> 8);
    return bytes;
}

// A PCI Express SMBus controller at 00:1f.3 and a conventional function at 00:03.0.
class HostConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.WriteBytes(SMBUS, Space(0x8086, 0xA323, 4096));
        tree.WriteBytes(NETWORK, Space(0x1AF4, 0x1041, 256));
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    }

    uint32_t PortIn(uint16_t port, unsigned width) {
        uint32_t value = 0x5A5A5A5A;
        EXPECT_TRUE(pc.ReadPort(port, width, &value)) << std::hex << port;
        return value;
    }

    FakeSystemTree tree;
    host::Machine pc{tree.Paths()};
};

struct stPortWrite {
    uint16_t port;
    unsigned width;
    uint32_t value;
};

struct stMechanismCase {
    const char* name;
    std::vector<stPortWrite> setup;
    uint16_t port;
    unsigned width;
    uint32_t expected;
};

TEST_F(HostConfigTest, MechanismsAreServedFromSysfs) {
    const stMechanismCase cases[] = {
        {"#1 dword", {{0xCF8, 4, 0x8000FB00}}, 0xCFC, 4, 0xA3238086},
        {"#1 word at the data dword's high half", {{0xCF8, 4, 0x8000FB00}}, 0xCFE, 2, 0xA323},
        {"#1 byte", {{0xCF8, 4, 0x8000FB40}}, 0xCFD, 1, 0x41},
        {"#1 offset bits 11-8 in address bits 27-24", {{0xCF8, 4, 0x8100FBF0}}, 0xCFC, 4, 0xF3F2F1F0},
        {"#1 register bits 1-0 are not address bits", {{0xCF8, 4, 0x8000FB42}}, 0xCFC, 1, 0x40},
        {"#1 disabled", {{0xCF8, 4, 0x0000FB00}}, 0xCFC, 4, 0xFFFFFFFF},
        {"#1 absent function", {{0xCF8, 4, 0x80000800}}, 0xCFC, 4, 0xFFFFFFFF},
        {"#1 past a conventional function's 256 bytes", {{0xCF8, 4, 0x81001800}}, 0xCFC, 4, 0xFFFFFFFF},
        {"#1 a dword that leaves the data dword", {{0xCF8, 4, 0x8000FB00}}, 0xCFD, 4, 0xFFFFFFFF},
        {"#1 address register reads back", {{0xCF8, 4, 0x8000FB00}}, 0xCF8, 4, 0x8000FB00},
        {"#2 device 3, function 0", {{0xCF8, 1, 0xF0}, {0xCFA, 1, 0}}, 0xC300, 4, 0x10411AF4},
        {"#2 register 0x40", {{0xCF8, 1, 0xF0}, {0xCFA, 1, 0}}, 0xC340, 2, 0x4140},
        {"#2 bus without functions", {{0xCF8, 1, 0xF0}, {0xCFA, 1, 1}}, 0xC300, 4, 0xFFFFFFFF},
        {"reset control 0xCF9 is not the hardware's", {}, 0xCF9, 1, 0xFF},
    };
    for (const stMechanismCase& test : cases) {
        host::Machine fresh(tree.Paths());
        ASSERT_EQ(fresh.Open(), ERROR_SUCCESS);
        for (const stPortWrite& write : test.setup) {
            ASSERT_TRUE(fresh.WritePort(write.port, write.width, write.value)) << test.name;
        }
        uint32_t value = 0x5A5A5A5A;
        EXPECT_TRUE(fresh.ReadPort(test.port, test.width, &value)) << test.name;
        EXPECT_EQ(value, test.expected) << test.name;
    }
}

TEST_F(HostConfigTest, MechanismTwoClosesItsWindowWithTheKey) {
    ASSERT_TRUE(pc.WritePort(0xCF8, 1, 0xF0));
    EXPECT_EQ(PortIn(0xC300, 4), 0x10411AF4u);
    ASSERT_TRUE(pc.WritePort(0xCF8, 1, 0));
    uint32_t value = 0x5A5A5A5A;
    EXPECT_FALSE(pc.ReadPort(0xC300, 4, &value)) << "an ordinary port again, which a driver holds";
    EXPECT_EQ(value, 0x5A5A5A5Au);
}

TEST_F(HostConfigTest, MechanismWritesReachTheFunctionsFile) {
    ASSERT_TRUE(pc.WritePort(0xCF8, 4, 0x8000FB60));
    ASSERT_TRUE(pc.WritePort(0xCFE, 2, 0xBEEF));
    EXPECT_EQ(tree.ReadAt(SMBUS, 0x60, 4), (std::vector<uint8_t>{0x60, 0x61, 0xEF, 0xBE}));

    ASSERT_TRUE(pc.WritePort(0xCF8, 1, 0xF0));
    ASSERT_TRUE(pc.WritePort(0xC344, 4, 0x01020304));
    EXPECT_EQ(tree.ReadAt(NETWORK, 0x44, 4), (std::vector<uint8_t>{4, 3, 2, 1}));

    ASSERT_TRUE(pc.WritePort(0xCF8, 4, 0x80000800));
    EXPECT_TRUE(pc.WritePort(0xCFC, 4, 0)) << "an absent function drops the write";
    EXPECT_TRUE(pc.WritePort(0xCF9, 1, 0x06)) << "the reset request goes nowhere";
}

TEST_F(HostConfigTest, AbsentFunctionsAndBytesPastASpaceReadAllOnes) {
    std::vector<uint8_t> bytes(32, 0);
    ASSERT_TRUE(pc.ReadPciConfig({0, 5, 0}, 0, bytes.data(), 32));
    EXPECT_EQ(bytes, std::vector<uint8_t>(32, 0xFF));

    ASSERT_TRUE(pc.ReadPciConfig({0, 3, 0}, 0xF0, bytes.data(), 32));
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i], i < 16 ? 0xF0 + i : 0xFF) << "offset 0x" << std::hex << 0xF0 + i;
    }
    EXPECT_FALSE(pc.ReadPciConfig({0, 3, 0}, 0xFFC, bytes.data(), 8)) << "past the 4 KB";
}

// The functions are those the folder listed when the machine was last opened: one that
// appears later is found by the next scan.
TEST_F(HostConfigTest, FunctionsAreListedOnceForEachOpening) {
    uint32_t id = 0;
    ASSERT_TRUE(pc.ReadPciConfig({0, 3, 0}, 0, &id, 4));
    EXPECT_EQ(id, 0x10411AF4u);
    tree.WriteBytes("sys/bus/pci/devices/0000:00:05.0/config", Space(0x8086, 0x3333, 256));
    ASSERT_TRUE(pc.ReadPciConfig({0, 5, 0}, 0, &id, 4));
    EXPECT_EQ(id, 0xFFFFFFFFu) << "not there when the scan listed the functions";

    pc.Close();
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    ASSERT_TRUE(pc.ReadPciConfig({0, 5, 0}, 0, &id, 4));
    EXPECT_EQ(id, 0x33338086u);
    ASSERT_TRUE(pc.ReadPciConfig({0, 0x1F, 3}, 0, &id, 4));
    EXPECT_EQ(id, 0xA3238086u);
}

// A driver request for no bytes may carry no buffer at all.
TEST_F(HostConfigTest, AnEmptyReadNeedsNoBuffer) {
    for (const platform::hw::stPciAddress function :
         {platform::hw::stPciAddress{0, 0x1F, 3}, {0, 3, 0}, {0, 5, 0}}) {
        EXPECT_TRUE(pc.ReadPciConfig(function, 0x100, nullptr, 0));
        EXPECT_TRUE(pc.ReadPciConfig(function, 0x1000, nullptr, 0)) << "at the end of the space";
    }
    EXPECT_FALSE(pc.ReadPciConfig({0, 3, 0}, 0x1001, nullptr, 0)) << "past it";
}

TEST_F(HostConfigTest, TheDriverReportsTheFullSizeForAnAbsentFunction) {
    platform::driver::KernelDriver driver(pc);
    uint8_t buffer[16] = {};
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    const uint32_t in[7] = {
        0, 5, 0, 0, sizeof(buffer), static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address)};
    uint32_t reply = 0;
    uint32_t returned = 0;
    ASSERT_EQ(driver.Ioctl(0x9C402700, in, sizeof(in), &reply, sizeof(reply), &returned), 0);
    EXPECT_EQ(reply, sizeof(buffer));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(HostConfigTest, ConfigurationWritesReachTheFileAndStopAtTheSpace) {
    const uint8_t value[4] = {0xDE, 0xC0, 0xAD, 0x0B};
    ASSERT_TRUE(pc.WritePciConfig({0, 0x1F, 3}, 0x100, value, 4));
    EXPECT_EQ(tree.ReadAt(SMBUS, 0x100, 4), std::vector<uint8_t>(value, value + 4));
    EXPECT_TRUE(pc.WritePciConfig({0, 3, 0}, 0x100, value, 4)) << "past a conventional space: dropped";
    EXPECT_EQ(tree.ReadBytes(NETWORK).size(), 256u);
    EXPECT_TRUE(pc.WritePciConfig({0, 7, 0}, 0, value, 4)) << "absent";
}

// The mailbox's command register is left to the kernel; its data register and the rest of the
// bridge stay writable, as does 0xD0 of another vendor's bridge.
TEST(HostSidebandTest, AnIntelHostBridgesSidebandCommandIsNotWritten) {
    const uint8_t value[4] = {0x00, 0xD8, 0x04, 0x10};
    for (const uint16_t vendor : {uint16_t{0x8086}, uint16_t{0x1022}}) {
        FakeSystemTree tree;
        const std::vector<uint8_t> space = Space(vendor, 0x0F00, 256);
        tree.WriteBytes(BRIDGE, space);
        host::Machine pc{tree.Paths()};
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        const bool intel = vendor == 0x8086;
        for (uint32_t offset : {0xCEu, 0xD0u, 0xD3u}) {
            EXPECT_EQ(pc.WritePciConfig({0, 0, 0}, offset, value, 4), !intel) << std::hex << offset;
        }
        if (intel) {
            EXPECT_EQ(tree.ReadAt(BRIDGE, 0xCC, 12),
                      std::vector<uint8_t>(space.begin() + 0xCC, space.begin() + 0xD8));
        }
        EXPECT_TRUE(pc.WritePciConfig({0, 0, 0}, 0xD4, value, 4));
        EXPECT_TRUE(pc.WritePciConfig({0, 0, 0}, 0xCA, value, 2));
        EXPECT_EQ(tree.ReadAt(BRIDGE, 0xD4, 4), std::vector<uint8_t>(value, value + 4));
    }
}

TEST_F(HostConfigTest, ANonRawIoProcessCannotOpen) {
    struct stCase {
        const char* status;
        bool opens;
    };
    const stCase cases[] = {
        {"Name:\ttest\nCapEff:\t000001ffffffffff\n", true},
        {"Name:\ttest\nCapEff:\t0000000000020000\n", true},
        {"CapEff:\t0000000000020000\n", true},
        {"Name:\ttest\nCapEff:\t000001fffffdffff\n", false},
        {"Name:\ttest\nCapInh:\t0000000000020000\n", false},
        {"", false},
    };
    for (const stCase& test : cases) {
        tree.WriteText("proc/self/status", test.status);
        host::Machine fresh(tree.Paths());
        EXPECT_EQ(fresh.Open(), test.opens ? ERROR_SUCCESS : ERROR_ACCESS_DENIED) << test.status;
        uint32_t value = 0x5A;
        EXPECT_EQ(fresh.ReadPciConfig({0, 0x1F, 3}, 0, &value, 4), test.opens) << test.status;
        if (!test.opens) {
            EXPECT_FALSE(fresh.WritePort(0xCF8, 4, 0x8000FB00));
            EXPECT_EQ(value, 0x5Au);
        }
    }
}

}  // namespace
