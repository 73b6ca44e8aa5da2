#include "platform/power/thermal_zones.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "tests/platform/hw/fake_system_tree.h"

// The kernel's thermal zones over a sysfs tree the test builds.
namespace {

using platform::stThermalZone;

class ThermalZonesTest : public ::testing::Test {
protected:
    void Zone(const std::string& name, const std::string& type, const std::string& temp,
              const std::string& acpiPath) {
        const std::string folder = "sys/class/thermal/" + name + "/";
        tree.WriteText(folder + "type", type + "\n");
        if (!temp.empty()) {
            tree.WriteText(folder + "temp", temp);
        }
        if (!acpiPath.empty()) {
            tree.WriteText(folder + "device/path", acpiPath + "\n");
        }
    }

    FakeSystemTree tree;
    platform::ThermalZones zones{tree.Paths().sysfs};
};

TEST_F(ThermalZonesTest, ListsZonesByNumberWithTheirAcpiPaths) {
    Zone("thermal_zone10", "acpitz", "27800\n", "\\_TZ_.TZ10");
    Zone("thermal_zone2", "x86_pkg_temp", "45000\n", "");
    Zone("thermal_zone0", "acpitz", "30000\n", "\\_TZ_.TZ01");
    tree.WriteText("sys/class/thermal/cooling_device0/type", "Processor\n");
    tree.WriteText("sys/class/thermal/thermal_zoneX/type", "acpitz\n");
    EXPECT_EQ(zones.List(), (std::vector<stThermalZone>{{"thermal_zone0", "acpitz", "\\_TZ_.TZ01"},
                                                        {"thermal_zone2", "x86_pkg_temp", ""},
                                                        {"thermal_zone10", "acpitz", "\\_TZ_.TZ10"}}));
}

TEST_F(ThermalZonesTest, TemperaturesThatCannotBeReadAreNone) {
    Zone("thermal_zone0", "acpitz", "30000\n", "\\_TZ_.TZ01");
    Zone("thermal_zone1", "acpitz", "", "\\_TZ_.TZ02");
    Zone("thermal_zone2", "acpitz", "hot\n", "\\_TZ_.TZ03");
    Zone("thermal_zone3", "acpitz", "-5500\n", "\\_TZ_.TZ04");
    long long value = 7;
    EXPECT_TRUE(zones.ReadTemperature("thermal_zone0", &value));
    EXPECT_EQ(value, 30000);
    EXPECT_TRUE(zones.ReadTemperature("thermal_zone3", &value));
    EXPECT_EQ(value, -5500);
    value = 7;
    for (const char* zone :
         {"thermal_zone1", "thermal_zone2", "thermal_zone9", "../thermal_zone0", "thermal_zone"}) {
        EXPECT_FALSE(zones.ReadTemperature(zone, &value)) << zone;
    }
    EXPECT_EQ(value, 7);
    std::filesystem::remove_all(tree.PathOf("sys/class/thermal/thermal_zone0"));
    EXPECT_FALSE(zones.ReadTemperature("thermal_zone0", &value)) << "a zone that went";
    EXPECT_EQ(zones.List().size(), 3u);
}

TEST_F(ThermalZonesTest, NoThermalClassListsNothing) {
    EXPECT_TRUE(zones.List().empty());
}

}  // namespace
