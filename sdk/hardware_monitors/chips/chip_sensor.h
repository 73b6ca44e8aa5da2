#pragma once

#include "sdk/core/sensor.h"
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

// A fan input's count: a stopped fan shows 0 on the sensor it has; the first count above 0
// makes the sensor, with the divisor the count is read with.
inline void FeedFanSensor(CHardwareMonitor* monitor, CFanSensor*& slot, int channel, int count, bool stopped,
                          int divisor) {
    if (stopped) {
        if (slot != nullptr) {
            slot->raw = 0;
        }
        return;
    }
    if (slot == nullptr && count > 0) {
        ChipSensor(monitor, slot, channel, "FANIN%d")->divisor = divisor;
    }
    if (slot != nullptr) {
        slot->raw = count;
    }
}
