#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/acpi_interface.h"
#include "sdk/hardware_monitors/chips/acpi_thermal_zones.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"

int CHardwareMonitorInterface::DetectACPIMonitors() {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    auto* acpi = static_cast<CACPIInterface*>(sdk->FindInterface(INTERFACE_TYPE_ACPI));
    if (acpi == nullptr) {
        return 1;
    }
    auto* monitor = new CACPIHardwareMonitor(acpi);
    if (sdk->mainboard != nullptr) {
        monitor->SetOwningDevice(sdk->mainboard);
    }
    if (monitor->CreateSensors() != 0) {
        monitors->AddTail(monitor);
    } else {
        delete monitor;
    }
    return 1;
}
