#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/chips/asus_eeepc.h"
#include "sdk/hardware_monitors/chips/dell_smi.h"
#include "sdk/hardware_monitors/chips/thinkpad_ec.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"

namespace {

// The ThinkPad's controller by its board key alone; kept only when an input answered.
CHardwareMonitor* DetectThinkpad() {
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    if (mainboard == nullptr || !Thinkpad_T43_HardwareMonitor::IsThinkpad(mainboard->boardKey)) {
        return nullptr;
    }
    auto* monitor = new Thinkpad_T43_HardwareMonitor;
    monitor->SetOwningDevice(mainboard);
    if (monitor->CreateSensors() == 0) {
        delete monitor;
        return nullptr;
    }
    return monitor;
}

// Dell functions are issued only where the machine is known to be a Dell and the firmware
// signs its answer.
CHardwareMonitor* DetectDell() {
    const CDMI_Baseboard* baseboard = FindBaseboardInformation();
    const CDMI_System* system = FindSystemInformation();
    if (baseboard == nullptr ||
        !Dell_SMI_HardwareMonitor::IsDellMachine(baseboard->vendor, GetBoardKey(),
                                                 system != nullptr ? system->product : nullptr) ||
        ORVIKSDK::GetInstance()->GetDriver() == nullptr || !Dell_SMI_HardwareMonitor::FirmwareAnswers()) {
        return nullptr;
    }
    auto* monitor = new Dell_SMI_HardwareMonitor;
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    if (mainboard != nullptr) {
        monitor->SetOwningDevice(mainboard);
    }
    return monitor;
}

// The eeePC's controller, by its baseboard maker and board key.
CHardwareMonitor* DetectEeePC() {
    const CDMI_Baseboard* baseboard = FindBaseboardInformation();
    if (baseboard == nullptr || !Asus_eeePC_HardwareMonitor::IsEeePC(baseboard->vendor, GetBoardKey())) {
        return nullptr;
    }
    auto* monitor = new Asus_eeePC_HardwareMonitor;
    monitor->SetOwningDevice(ORVIKSDK::GetInstance()->mainboard);
    return monitor;
}

}  // namespace

int CHardwareMonitorInterface::DetectLaptops() {
    for (CHardwareMonitor* (*detect)() : {DetectThinkpad, DetectDell, DetectEeePC}) {
        if (CHardwareMonitor* monitor = detect()) {
            monitors->AddTail(monitor);
        }
    }
    return 1;
}
