#include "sdk/hardware_monitors/hardware_monitor_interface.h"

CHardwareMonitorInterface::CHardwareMonitorInterface(int, int, int flags)
    : CInterface(INTERFACE_TYPE_HARDWARE_MONITOR), flags(flags) {}

int CHardwareMonitorInterface::Init() {
    DetectSuperIO();
    return 1;
}
