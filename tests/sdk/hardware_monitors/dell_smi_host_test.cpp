#include <cstring>
#include <gtest/gtest.h>
#include <iostream>

#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/system_files.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/chips/dell_smi.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "tests/sdk/hardware_monitors/host_sdk_fixture.h"

namespace {

namespace host = platform::hw::host;

class Interface : public CHardwareMonitorInterface {
public:
    Interface() : CHardwareMonitorInterface(-1, -1, 0) {}
    using CHardwareMonitorInterface::DetectLaptops;
};

// On an emulated PC whose SMBIOS names a Dell notebook: without dell-smm-hwmon the signature
// call is raised as an SMI through port 0xB2 on processor 0, where the emulated PC's firmware
// knows no Dell function and leaves the registers as they were. The call fails, detection
// makes no monitor, and the machine runs on.
TEST(DellSmiHostTest, AFirmwareWithoutTheServiceGivesNoMonitor) {
    if (!host::HasCapability("/proc", host::CAP_SYS_RAWIO_BIT)) {
        GTEST_SKIP() << "needs CAP_SYS_RAWIO (root)";
    }
    HostSdk machine;
    const auto* baseboard = machine.Find<CDMI_Baseboard>(DMI_TYPE_BASEBOARD);
    if (baseboard == nullptr || std::strstr(baseboard->vendor, "Dell ") == nullptr) {
        GTEST_SKIP() << "not a Dell";
    }
    ASSERT_TRUE(machine.LoadDriver());
    const bool kernelDriver = !host::FindHwmonFolder("/sys/class/hwmon", "dell_smm").empty();
    std::cout << "route: " << (kernelDriver ? "dell-smm-hwmon files" : "SMI port 0xB2 on processor 0")
              << "\n";

    uint32_t registers[4] = {0xFEA3, 0, 0, 0};
    EXPECT_EQ(machine.driver.CallSMI(registers), 0) << "the firmware knows no Dell function";
    EXPECT_EQ(registers[0], 0xFEA3u);
    EXPECT_FALSE(Dell_SMI_HardwareMonitor::FirmwareAnswers());
    Interface monitors;
    EXPECT_EQ(monitors.DetectLaptops(), 1);
    EXPECT_EQ(monitors.monitors->count, 0);
    std::cout << "signature calls done\n";
}

}  // namespace
