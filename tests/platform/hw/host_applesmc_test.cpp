#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/host/applesmc_ports.h"
#include "platform/hw/host/machine.h"
#include "tests/platform/hw/apple_smc_key_table.h"
#include "tests/platform/hw/fake_system_tree.h"
#include "tests/platform/hw/processor_zero.h"

namespace {

namespace host = platform::hw::host;

// The handshake of the SDK's SMC space: command, four argument bytes and the length, each
// acknowledged, then the answer while the status says a byte waits.
bool Transfer(host::AppleSmcKeyPorts& ports, uint8_t command, const std::string& argument, uint8_t length,
              std::vector<uint8_t>* answer) {
    uint32_t status = 0;
    if (!ports.Write(0x304, 1, command) || !ports.Read(0x304, 1, &status) || status != 0x0C) {
        return false;
    }
    for (char byte : argument) {
        if (!ports.Write(0x300, 1, static_cast<uint8_t>(byte)) || !ports.Read(0x304, 1, &status) ||
            status != 0x04) {
            return false;
        }
    }
    if (!ports.Write(0x300, 1, length)) {
        return false;
    }
    answer->clear();
    for (uint8_t i = 0; i < length; ++i) {
        uint32_t value = 0;
        if (!ports.Read(0x304, 1, &status) || status != 0x05 || !ports.Read(0x300, 1, &value)) {
            return false;
        }
        answer->push_back(static_cast<uint8_t>(value));
    }
    return ports.Read(0x304, 1, &status) && status == 0x00;
}

// Where applesmc owns the SMC, its keys answer the read, key-by-index and key-information
// commands; a key is found by halving the range of indexes, and writes are refused.
TEST(HostAppleSmcTest, TheDriversKeysAnswerTheControllersCommands) {
    auto table = std::make_unique<AppleSmcKeyTable>(std::vector<host::stAppleSmcKey>{
        {"F0Ac", "fpe2", {0x1A, 0x2C}},
        {"F0ID", "{fds", std::vector<uint8_t>(16, 0x41)},
        {"FNum", "ui8", {0x02}},
        {"MO_X", "sp78", {0xFF, 0x38}},
        {"TC0D", "sp78", {0x3A, 0x40}},
        {"TC0P", "sp78", {0x34, 0x00}},
        {"Th0H", "sp78", {0x2D, 0x00}},
    });
    AppleSmcKeyTable* keys = table.get();
    host::AppleSmcKeyPorts ports(std::move(table));
    EXPECT_FALSE(ports.Decodes(0x300)) << "before Open";
    ports.Open();
    ASSERT_TRUE(ports.Decodes(0x300));
    ASSERT_TRUE(ports.Decodes(0x304));
    EXPECT_FALSE(ports.Decodes(0x301));
    std::vector<uint8_t> answer;
    const std::pair<const char*, std::vector<uint8_t>> reads[] = {
        {"TC0D", {0x3A, 0x40}}, {"F0Ac", {0x1A, 0x2C}}, {"FNum", {0x02}},
        {"MO_X", {0xFF, 0x38}}, {"Th0H", {0x2D, 0x00}},
    };
    for (const auto& [key, expected] : reads) {
        SCOPED_TRACE(key);
        keys->lookups = 0;
        ASSERT_TRUE(Transfer(ports, 0x10, key, static_cast<uint8_t>(expected.size()), &answer));
        EXPECT_EQ(answer, expected);
        EXPECT_LE(keys->lookups, 3) << "seven keys take at most three halvings";
    }
    ASSERT_TRUE(Transfer(ports, 0x10, "F0ID", 16, &answer));
    EXPECT_EQ(answer.size(), 16u);
    EXPECT_FALSE(Transfer(ports, 0x10, "TC1D", 2, &answer)) << "a key the controller lacks";
    EXPECT_FALSE(Transfer(ports, 0x10, "FNum", 2, &answer)) << "more bytes than the key holds";
    ASSERT_TRUE(Transfer(ports, 0x13, "FNum", 5, &answer));
    EXPECT_EQ(answer, (std::vector<uint8_t>{1, 'u', 'i', '8', ' '}));
    ASSERT_TRUE(Transfer(ports, 0x12, std::string("\0\0\0\x02", 4), 4, &answer));
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "FNum");
    EXPECT_FALSE(Transfer(ports, 0x12, std::string("\0\0\x01\x02", 4), 4, &answer)) << "no key 0x102";
    keys->entryShift = 1;
    EXPECT_FALSE(Transfer(ports, 0x10, "TC0D", 2, &answer)) << "another key was selected meanwhile";
    EXPECT_FALSE(Transfer(ports, 0x13, "TC0D", 5, &answer));
    keys->entryShift = 0;
    EXPECT_FALSE(ports.Write(0x304, 1, 0x11)) << "keys are not written through the driver";
    uint32_t status = 0;
    ASSERT_TRUE(ports.Read(0x304, 1, &status));
    EXPECT_EQ(status & 0x0F, 0x08u);
    EXPECT_FALSE(ports.Write(0x300, 1, 'M'));
    EXPECT_FALSE(ports.Read(0x304, 2, &status));
}

// applesmc's files for the one key of a controller: whatever index is selected, the files
// show that key.
TEST(HostAppleSmcTest, TheKeyFilesGiveTheSelectedKey) {
    FakeSystemTree tree;
    const std::string device = "sys/devices/platform/applesmc.768/";
    tree.WriteText(device + "key_count", "1\n");
    tree.WriteText(device + "key_at_index", "0\n");
    tree.WriteText(device + "key_at_index_name", "TC0D\n");
    tree.WriteText(device + "key_at_index_type", "sp78\n");
    tree.WriteText(device + "key_at_index_data_length", "2\n");
    tree.WriteBytes(device + "key_at_index_data", {0x3A, 0x40});
    host::ApplesmcKeyFiles files(tree.PathOf(device));
    long count = 0;
    ASSERT_TRUE(files.Count(&count));
    EXPECT_EQ(count, 1);
    host::stAppleSmcKey key;
    ASSERT_TRUE(files.Entry(0, &key));
    EXPECT_EQ(key.name, "TC0D");
    EXPECT_EQ(key.type, "sp78");
    EXPECT_EQ(key.data, (std::vector<uint8_t>{0x3A, 0x40}));
    EXPECT_EQ(tree.ReadBytes(device + "key_at_index"), (std::vector<uint8_t>{'0', '\n'}))
        << "the index selected";
    tree.WriteText(device + "key_at_index_data_length", "3\n");
    EXPECT_FALSE(files.Entry(0, &key)) << "data shorter than its length";

    // The machine serves the SMC's ports from the files, past the driver's claim.
    tree.WriteText(device + "key_at_index_data_length", "2\n");
    tree.WriteText("proc/ioports",
                   "0000-0cf7 : PCI Bus 0000:00\n"
                   "  0300-031f : APP0001:00\n"
                   "    0300-031f : applesmc\n");
    host::Machine pc(tree.Paths());
    OnProcessorZero([&] {
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        uint32_t status = 0;
        ASSERT_TRUE(pc.WritePort(0x304, 1, 0x10));
        ASSERT_TRUE(pc.ReadPort(0x304, 1, &status));
        EXPECT_EQ(status, 0x0Cu);
        for (char byte : std::string("TC0D")) {
            ASSERT_TRUE(pc.WritePort(0x300, 1, static_cast<uint8_t>(byte)));
        }
        ASSERT_TRUE(pc.WritePort(0x300, 1, 2));
        uint32_t value = 0;
        ASSERT_TRUE(pc.ReadPort(0x300, 1, &value));
        EXPECT_EQ(value, 0x3Au);
    });
}

}  // namespace
