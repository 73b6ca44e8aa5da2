#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/hardware_monitors/chips/asus_ec.h"
#include "sdk/hardware_monitors/chips/asus_wmi.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"

int CHardwareMonitorInterface::DetectAsusWMI() {
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    auto* monitor = new Asus_WMI_HardwareMonitor;
    if (!monitor->Connect()) {
        monitor->CHardwareMonitor::Close();
        delete monitor;
        return 0;
    }
    const uint32_t version = monitor->GetVersion();
    monitor->Disconnect();
    if (version < 2) {
        delete monitor;
        return 0;
    }
    monitors->AddTail(monitor);
    if (mainboard != nullptr) {
        monitor->SetOwningDevice(mainboard);
    }
    return 1;
}

// The monitor is kept even without sensors: an input may give its first valid reading later.
int CHardwareMonitorInterface::DetectAsusEC() {
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    if (mainboard == nullptr ||
        Asus_EC_HardwareMonitor::FindBoard(mainboard->boardKey, mainboard->boardSum) == nullptr) {
        return 0;
    }
    auto* monitor = new Asus_EC_HardwareMonitor;
    monitor->boardId = mainboard->boardKey;
    monitor->SetOwningDevice(mainboard);
    if (monitor->CreateSensors() != 0) {
        monitors->AddTail(monitor);
    } else {
        delete monitor;
    }
    return 0;
}
