#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

#include "platform/hw/host/capabilities.h"
#include "sdk/access/apple_smc_register_space.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/chips/apple_smc.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "tests/sdk/hardware_monitors/host_sdk_fixture.h"

namespace {

namespace host = platform::hw::host;

class Interface : public CHardwareMonitorInterface {
public:
    Interface() : CHardwareMonitorInterface(-1, -1, 0) {}
    using CHardwareMonitorInterface::DetectAppleSMC;
};

std::string Text(const uint8_t* bytes, int length) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// On an emulated Mac (Apple SMBIOS strings and an SMC at 0x300): the SMC is found through the
// SMBIOS and reached through its ports, and its keys read as the emulated controller holds
// them. It serves reads of a few keys only, so the monitor finds none of its sensors. The keys
// go to the output for the scenario to compare with the controller's key it was given.
TEST(AppleSmcHostTest, TheEmulatedSmcIsFoundAndItsKeysRead) {
    if (!host::HasCapability("/proc", host::CAP_SYS_RAWIO_BIT)) {
        GTEST_SKIP() << "needs CAP_SYS_RAWIO (root)";
    }
    HostSdk machine;
    const auto* system = machine.Find<CDMI_System>(DMI_TYPE_SYSTEM);
    if (system == nullptr || std::strstr(system->manufacturer, "Apple") == nullptr) {
        GTEST_SKIP() << "not an Apple computer";
    }
    ASSERT_TRUE(machine.LoadDriver());
    Interface monitors;
    ASSERT_EQ(monitors.DetectAppleSMC(), 1);
    auto* monitor = static_cast<Apple_SMC_HardwareMonitor*>(
        CTListIterator<CHardwareMonitor>(monitors.monitors).GetFirst());
    ASSERT_NE(monitor, nullptr) << system->product;
    ASSERT_NE(monitor->registerSpace, nullptr);
    std::cout << "model: " << monitor->model << "\n";
    std::cout << "route: "
              << (monitor->registerSpace->GetBaseLow() == REGSPACE_NO_BASE ? "HAL driver" : "ports") << " 0x"
              << std::hex << monitor->registerSpace->GetBaseLow() << std::dec << "\n";
    auto* smc = static_cast<Apple_SMC_RegisterSpace*>(monitor->registerSpace);

    uint8_t revision[6] = {};
    const int revisionRead = smc->ReadKey("REV ", revision, sizeof revision);
    for (const platform::hw::stRouteRefusal& refusal :
         revisionRead == 1 ? std::vector<platform::hw::stRouteRefusal>{} : machine.pc.RefusedRoutes()) {
        std::cout << "refused: route " << refusal.route << " reason " << refusal.reason << " "
                  << refusal.owner << " 0x" << std::hex << refusal.first << "-0x" << refusal.last << std::dec
                  << "\n";
    }
    ASSERT_EQ(revisionRead, 1);
    const uint8_t expectedRevision[] = {0x01, 0x13, 0x0F, 0x00, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(revision, expectedRevision, sizeof revision), 0);
    uint8_t osk[32] = {};
    ASSERT_EQ(smc->ReadKey("OSK0", osk, sizeof osk), 1);
    std::cout << "OSK0: " << Text(osk, sizeof osk) << "\n";
    ASSERT_EQ(smc->ReadKey("OSK1", osk, sizeof osk), 1);
    std::cout << "OSK1: " << Text(osk, sizeof osk) << "\n";
    uint8_t flag = 0xAA;
    ASSERT_EQ(smc->ReadKey("NATJ", &flag, 1), 1);
    EXPECT_EQ(flag, 0);

    uint8_t temperature[2] = {0x55, 0x55};
    EXPECT_EQ(smc->ReadKey("TC0D", temperature, 2), 0) << "a key the controller lacks";
    EXPECT_EQ(temperature[0], 0x55);
    EXPECT_EQ(smc->WriteKey("MOCN", revision, 2), 0) << "the emulated controller takes no writes";

    EXPECT_EQ(monitor->CreateSensors(), 1);
    EXPECT_EQ(monitor->Update(), 1);
    EXPECT_EQ(monitor->GetSensorList(-1), nullptr) << "none of the model's keys is there";
    ASSERT_EQ(smc->ReadKey("REV ", revision, sizeof revision), 1) << "the controller is left ready";
    EXPECT_EQ(std::memcmp(revision, expectedRevision, sizeof revision), 0);
    std::cout << "keys read\n";
}

}  // namespace
