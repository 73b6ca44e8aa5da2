/*
 * Plays a machine to code that reads a CMonitor, from plain lists that a test fills and edits.
 * AddDevice and AddSensor build the lists; the overrides read them afresh on each call, so a
 * change shows at the next query. Counting and lookup both skip sensors that are not valid, so
 * they agree on the indexes of a class.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "app/monitor/monitor.h"
#include "sdk/core/sensor.h"

struct stScriptedSensor {
    // The class the monitor lists it under; its id names a class too, normally the same.
    int slotClass;
    int id;
    std::string name;
    std::string unit;
    float value;
    float min = SENSOR_UNSET_MIN;
    float max = SENSOR_UNSET_MAX;
    bool valid = true;
    // GetSensor finds it.
    bool answers = true;
    int raw = -1;
};

struct stScriptedDevice {
    std::string name;
    int type;
    bool named = true;
    std::deque<stScriptedSensor> sensors;
};

// A machine the test describes and changes between ticks: devices in order, each with its
// sensors; a sensor counts, and takes an index in its class, only while valid.
class ScriptedMonitor : public CMonitor {
public:
    ScriptedMonitor(int type, const char* name, uint32_t address = 0) : CMonitor(type, name) {
        ipv4Address = address;
    }

    stScriptedDevice& AddDevice(const std::string& name, int type) {
        devices.push_back({name, type, true, {}});
        // A deque keeps references to its elements when it grows at the end, so the returned
        // device stays usable after later adds.
        return devices.back();
    }
    stScriptedSensor& AddSensor(int device, int classCode, const std::string& name, float value,
                                float min = SENSOR_UNSET_MIN, float max = SENSOR_UNSET_MAX,
                                const std::string& unit = "") {
        std::deque<stScriptedSensor>& sensors = devices[device].sensors;
        int index = 0;
        for (const stScriptedSensor& sensor : sensors) {
            index += sensor.slotClass == classCode ? 1 : 0;
        }
        // The index also counts sensors that are not valid, so ids stay apart when one drops out.
        // The class code needs clear low bits: 0x1000 with two sensors before gives 0x1002.
        sensors.push_back({classCode, classCode | index, name, unit, value, min, max});
        return sensors.back();
    }

    int GetDeviceCount() override { return static_cast<int>(devices.size()); }
    int GetDeviceType(int device) override { return Has(device) ? devices[device].type : -1; }
    int GetDeviceName(int device, char* out) override {
        if (!Has(device) || !devices[device].named) {
            return 0;
        }
        std::strcpy(out, devices[device].name.c_str());
        return 1;
    }
    int GetSensorCount(int device, int classCode) override {
        if (device == -1) {
            int count = 0;
            for (int each = 0; each < GetDeviceCount(); ++each) {
                count += GetSensorCount(each, classCode);
            }
            return count;
        }
        int count = 0;
        for (const stScriptedSensor& sensor : Has(device) ? devices[device].sensors : NO_SENSORS) {
            count += sensor.valid && (classCode == -1 || sensor.slotClass == classCode) ? 1 : 0;
        }
        return count;
    }
    int GetSensor(int device, int index, int classCode, int* id, char** name, char** unit, int* raw,
                  float* value, float* min, float* max) override {
        ++sensorQueries;
        for (stScriptedSensor& sensor : Has(device) ? devices[device].sensors : NO_SENSORS) {
            // index-- runs just for valid sensors of the class. With index 1 and three sensors,
            // the second not valid, the first lowers it to 0, the second is skipped and the third
            // matches.
            if (!sensor.valid || sensor.slotClass != classCode || index-- != 0) {
                continue;
            }
            // The sensor still holds its index, so the search ends here, outputs untouched,
            // instead of moving on to the next one.
            if (!sensor.answers) {
                return 0;
            }
            *id = sensor.id;
            *name = sensor.name.data();
            *unit = sensor.unit.data();
            *raw = sensor.raw;
            *value = sensor.value;
            *min = sensor.min;
            *max = sensor.max;
            return 1;
        }
        return 0;
    }

    std::deque<stScriptedDevice> devices;
    int sensorQueries = 0;

private:
    bool Has(int device) const { return device >= 0 && device < static_cast<int>(devices.size()); }

    // An lvalue of the same type as a device's list, so the conditionals in the loops bind to a
    // list without copying it. It has to stay empty.
    static inline std::deque<stScriptedSensor> NO_SENSORS;
};
