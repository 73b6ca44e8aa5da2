#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/hw/host/acpi_namespace.h"
#include "tests/platform/hw/fake_system_tree.h"

// The namespace the kernel shows, over a sysfs tree the test builds as the kernel lays it
// out for an emulated PC with one thermal zone.
namespace {

using platform::hw::AcpiNodeTable;
using platform::hw::stAcpiArgument;

class HostAcpiNamespaceTest : public ::testing::Test {
protected:
    void Device(const std::string& name, const std::string& path, const std::string& hid,
                const std::string& uid, const std::string& status) {
        const std::string folder = "sys/bus/acpi/devices/" + name + "/";
        tree.WriteText(folder + "path", path + "\n");
        for (const auto& [file, value] : {std::pair{"hid", hid}, {"uid", uid}, {"status", status}}) {
            if (!value.empty()) {
                tree.WriteText(folder + file, value + "\n");
            }
        }
    }
    void SetUp() override {
        Device("LNXSYSTM:00", "\\", "LNXSYSTM", "", "");
        Device("LNXSYBUS:00", "\\_SB_", "LNXSYBUS", "", "");
        Device("PNP0A08:00", "\\_SB_.PCI0", "PNP0A08", "0", "15");
        Device("device:00", "\\_SB_.PCI0.S00_", "", "", "");
        Device("LNXTHERM:00", "\\_TZ_.TZ01", "LNXTHERM", "", "");
        Device("BROKEN:00", "\\_SB_.TOOLONG", "BROKEN", "", "");
        tree.WriteText("sys/class/thermal/thermal_zone0/type", "acpitz\n");
        tree.WriteText("sys/class/thermal/thermal_zone0/temp", "30000\n");
        tree.WriteText("sys/class/thermal/thermal_zone0/device/path", "\\_TZ_.TZ01\n");
        tree.WriteText("sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n");
        tree.WriteText("sys/class/thermal/thermal_zone1/temp", "45000\n");
        platform::hw::host::BuildAcpiNamespace(tree.Paths().sysfs, &table);
    }
    std::vector<stAcpiArgument> Evaluate(const std::string& path, bool* done) {
        std::vector<stAcpiArgument> results;
        *done = table.Evaluate(table.Find(path), &results);
        return results;
    }
    std::vector<std::string> Children(const std::string& path) {
        std::vector<std::string> names;
        for (uint64_t node = table.FirstChild(table.Find(path)); node != 0; node = table.NextSibling(node)) {
            const uint32_t name = table.Name(node);
            names.emplace_back(reinterpret_cast<const char*>(&name), 4);
        }
        return names;
    }

    FakeSystemTree tree;
    AcpiNodeTable table;
};

TEST_F(HostAcpiNamespaceTest, DevicesStandAtTheirPathsWithTheValuesTheKernelGives) {
    EXPECT_EQ(Children("\\"), (std::vector<std::string>{"_SB_", "_TZ_"}));
    EXPECT_EQ(Children("\\_SB_"), (std::vector<std::string>{"_HID", "PCI0"}));
    EXPECT_EQ(Children("\\_SB_.PCI0"), (std::vector<std::string>{"_HID", "_UID", "_STA", "S00_"}));
    bool done = false;
    EXPECT_EQ(Evaluate("\\_SB_.PCI0._HID", &done)[0].data,
              (std::vector<uint8_t>{'P', 'N', 'P', '0', 'A', '0', '8', 0}));
    EXPECT_TRUE(done);
    std::vector<stAcpiArgument> status = Evaluate("\\_SB_.PCI0._STA", &done);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].type, 0);
    EXPECT_EQ(status[0].data, (std::vector<uint8_t>{15, 0, 0, 0}));
    EXPECT_EQ(table.Find("\\_SB_.TOOL"), 0u) << "a path the kernel would not print is left out";
}

TEST_F(HostAcpiNamespaceTest, ZoneTemperatureIsReadAgainAtEveryEvaluation) {
    EXPECT_EQ(Children("\\_TZ_.TZ01"), (std::vector<std::string>{"_HID", "_TMP"}));
    bool done = false;
    EXPECT_EQ(Evaluate("\\_TZ_.TZ01._TMP", &done)[0].data, (std::vector<uint8_t>{0xD8, 0x0B, 0, 0}));  // 3032
    EXPECT_TRUE(done);
    tree.WriteText("sys/class/thermal/thermal_zone0/temp", "45600\n");
    EXPECT_EQ(Evaluate("\\_TZ_.TZ01._TMP", &done)[0].data, (std::vector<uint8_t>{0x74, 0x0C, 0, 0}));  // 3188
    std::filesystem::remove_all(tree.PathOf("sys/class/thermal/thermal_zone0"));
    Evaluate("\\_TZ_.TZ01._TMP", &done);
    EXPECT_FALSE(done) << "a zone that went gives nothing";
}

TEST_F(HostAcpiNamespaceTest, OtherNodesCannotBeEvaluated) {
    bool done = true;
    Evaluate("\\_SB_.PCI0.S00_", &done);
    EXPECT_FALSE(done);
    Evaluate("\\_TZ_", &done);
    EXPECT_FALSE(done);
}

}  // namespace
