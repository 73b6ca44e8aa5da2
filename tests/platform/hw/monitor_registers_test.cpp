#include "platform/hw/sim/monitor_registers.h"

#include <gtest/gtest.h>

namespace {

namespace sim = platform::hw::sim;

// A counter that moves on at every latching read: a reader in the chip's order gets the two
// bytes of one count, a reader in the other order mixes two.
TEST(BankedRegisterFileTest, LatchedCountersKeepTheirBytesTogether) {
    const struct {
        bool firstIsHigh;
        uint8_t first;
        uint8_t second;
    } orders[] = {{true, 0xC0, 0xC1}, {false, 0x0D, 0x18}};
    for (const auto& order : orders) {
        sim::BankedRegisterFile file;
        file.select = 0x04;
        file.AddLatchedCounter({4, order.first, order.second, order.firstIsHigh, 0x01FF, 1});
        const uint8_t first = file.Read(order.first);
        const uint8_t second = file.Read(order.second);
        const int count = order.firstIsHigh ? first << 8 | second : second << 8 | first;
        EXPECT_EQ(count, 0x01FF);
        EXPECT_EQ(file.Count(0), 0x0200);
        EXPECT_EQ(file.Read(order.second), second) << "the latch holds until the next first read";
        file.select = 0x00;
        EXPECT_EQ(file.Read(order.first), 0) << "other banks keep their plain registers";
    }
}

TEST(BankedRegisterFileTest, BankFieldAndBlocksWithoutBanks) {
    sim::BankedRegisterFile file;
    file.SetBankField(0x06, 0xE0, 5);
    file.Write(0x06, 0x45);
    EXPECT_EQ(file.Bank(), 2);
    file.Write(0x20, 0x99);
    EXPECT_EQ(file.banks[2][0x20], 0x99);
    file.Write(0x4E, 0x12);
    EXPECT_EQ(file.banks[2][0x4E], 0x12) << "0x4E is a plain register here";
    EXPECT_EQ(file.Read(0x06), 0x45);

    sim::BankedRegisterFile flat;
    flat.RemoveBankSelect();
    flat.Write(0x4E, 0x03);
    EXPECT_EQ(flat.Bank(), 0);
    EXPECT_EQ(flat.banks[0][0x4E], 0x03);
}

TEST(BankedRegisterFileTest, ModelledRegistersAndLoadedRows) {
    sim::BankedRegisterFile file;
    file.Load(0, {{0x11, 0x22}, {0x33}});
    EXPECT_EQ(file.banks[0][0x01], 0x22);
    EXPECT_EQ(file.banks[0][0x10], 0x33);
    file.SetReadModel(0, 0x0D,
                      [&file] { return static_cast<uint8_t>(file.banks[0][0x0B] < 4 ? 0xFF : 0x54); });
    file.select = 0x80;
    EXPECT_EQ(file.Read(0x0D), 0xFF);
    file.Write(0x0B, 4);
    EXPECT_EQ(file.Read(0x0D), 0x54);
}

}  // namespace
