#include <cstdint>
#include <cstring>

#include "platform/devices/device_io.h"
#include "platform/kernel/kernel_object.h"
#include "sdk/access/apple_smc_register_space.h"
#include "sdk/access/io_space.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/chips/apple_smc.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"

namespace {

constexpr uint32_t SMC_PORT = 0x300;

bool HalDriverOpens() {
    HANDLE device = CreateFileA(Apple_SMC_RegisterSpace_HAL::DEVICE_PATH, GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(device);
    return true;
}

// Through Apple's driver where it runs, which then owns the controller; else the ports.
CRegisterSpace* SmcSpace() {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    if (HalDriverOpens()) {
        CRegisterSpace* space =
            sdk->FindRegisterSpace(REGSPACE_NO_BASE, REGSPACE_NO_BASE, REGSPACE_APPLE_SMC);
        if (space == nullptr) {
            space = new Apple_SMC_RegisterSpace_HAL;
            sdk->registerSpaces->AddTail(space);
        }
        return space;
    }
    CRegisterSpace* space = sdk->FindRegisterSpace(0, SMC_PORT, REGSPACE_APPLE_SMC);
    if (space == nullptr) {
        auto* ports = new CPortIOSpace(SMC_PORT, IOSPACE_SIZE_UNKNOWN);
        space = new Apple_SMC_RegisterSpace(ports);
        sdk->registerSpaces->AddTail(space);
        sdk->ioSpaces->AddTail(ports);
    }
    return space;
}

}  // namespace

int CHardwareMonitorInterface::DetectAppleSMC() {
    const CDMI_System* system = FindSystemInformation();
    if (system == nullptr || system->manufacturer[0] == '\0' ||
        std::strstr(system->manufacturer, "Apple") == nullptr || system->product[0] == '\0') {
        return 1;
    }
    const int model = Apple_SMC_HardwareMonitor::ModelOfProduct(system->product);
    if (model < 0) {
        return 1;
    }
    auto* monitor = new Apple_SMC_HardwareMonitor(model);
    monitor->registerSpace = SmcSpace();
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    if (mainboard != nullptr) {
        monitor->SetOwningDevice(mainboard);
    }
    monitors->AddTail(monitor);
    return 1;
}
