#include <cstdint>
#include <gtest/gtest.h>
#include <iostream>

#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"
#include "sdk/access/register_space.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_header.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/bus/smbus_interface.h"
#include "sdk/bus/smbus_register_space.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "tests/sdk/access/km_driver_fixture.h"

namespace {

namespace host = platform::hw::host;

constexpr int QEMU_SUBSYSTEM_VENDOR = 0x1AF4;

// The SMBus function of an emulated PC: ICH9 on q35, PIIX4 on pc.
bool IsEmulatedSMBusFunction(CPCIDevice* function) {
    const uint16_t vendor = function->commonHeader->vendorId;
    const uint16_t device = function->commonHeader->deviceId;
    return vendor == 0x8086 && (device == 0x2930 || device == 0x7113) &&
           function->GetSubsystemVendorID() == QEMU_SUBSYSTEM_VENDOR;
}

// This machine's SMBus as the interface finds it through the host backend: the controller,
// the route its requests take, the devices at the fixed addresses and their register dump,
// which go to the output for the emulated-PC scenario to compare with what it wrote into the
// EEPROMs. Only on an emulated
// PC, where the SMBus is known; reading only.
TEST(SMBusHostTest, TheEmulatedPcsEepromsReachTheDump) {
    if (!host::HasCapability("/proc", host::CAP_SYS_RAWIO_BIT)) {
        GTEST_SKIP() << "needs CAP_SYS_RAWIO (root)";
    }
    host::Machine pc;
    platform::Platform platform(pc);
    CKMDriver driver;
    NameImageResources(driver);
    int result = -1;
    ASSERT_EQ(driver.Load("C:\\Temp", &result, 1), 1) << "error " << result;
    ASSERT_EQ(driver.Lock(&result, 2000), 1) << "error " << result;
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    sdk->SetDriver(&driver);
    ASSERT_EQ(sdk->CreatePCIInterface(), 1);
    sdk->pciInterface->SetBusCount(256);
    sdk->pciInterface->ScanDevices();
    bool emulated = false;
    CTListIterator<CDevice> devices(sdk->GetDeviceList());
    for (CDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext()) {
        emulated |=
            device->GetType() == DEVICE_TYPE_PCI && IsEmulatedSMBusFunction(static_cast<CPCIDevice*>(device));
    }
    if (emulated) {
        ASSERT_EQ(sdk->CreateSMBusInterface(-1, -1), 1);
        CTList<CRegisterSpace> controllers;
        ASSERT_EQ(sdk->GetRegisterSpacesOfClass(REGSPACE_SMBUS, &controllers), 1);
        const auto* controller = static_cast<CSMBusRegisterSpace*>(controllers.head->element);
        std::cout << "route: " << (controller->kernelAdapter ? "kernel adapter" : "registers") << "\n";
        sdk->smbusInterface->ScanFixedAddresses();
        CReportGenerator_Buffer report;
        sdk->smbusInterface->WriteDump(&report);
        std::cout << report.text;
        int modules = 0;
        CTListIterator<CDevice> found(sdk->GetDeviceList());
        for (CDevice* device = found.GetFirst(); device != nullptr; device = found.GetNext()) {
            modules += device->GetType() == DEVICE_TYPE_SMBUS;
        }
        EXPECT_EQ(modules, 8) << "the eight EEPROMs at 0x50-0x57";
        sdk->smbusInterface->Close();
    }
    ORVIKSDK::DeleteInstance();
    driver.Unlock();
    driver.Unload(1, 1, 1);
    if (!emulated) {
        GTEST_SKIP() << "not an emulated PC";
    }
}

}  // namespace
