#pragma once

#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

// The sensor of a chip input, made on the input's first valid reading: named after the
// pattern and its index, registered and labelled at once, so that the reading it then gets
// already has its label row.
template <typename Sensor>
Sensor* ChipSensor(CHardwareMonitor* monitor, Sensor*& slot, int index, const char* namePattern) {
    if (slot == nullptr) {
        slot = new Sensor(index);
        FormatToBuffer(slot->name, sizeof slot->name, namePattern, index);
        monitor->AddSensor(slot);
        monitor->ApplyLabelTables();
    }
    return slot;
}
