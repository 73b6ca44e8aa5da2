#pragma once

#include <cstdint>

class CReportGenerator;

enum : int {
    MONITOR_TYPE_LOCAL = 0,
    MONITOR_TYPE_REMOTE = 1,
};

constexpr int MONITOR_NAME_SIZE = 256;
constexpr int MONITOR_DEVICE_NAME_SIZE = 512;

// One machine of the sensor tree: devices by position, sensors by (device, class, index),
// the index counting only the device's currently valid sensors of the class. A class or
// device of -1 means all. The base is a machine without devices.
class CMonitor {
public:
    CMonitor(int type, const char* name);
    CMonitor(const CMonitor&) = delete;
    CMonitor& operator=(const CMonitor&) = delete;

    virtual int Init() { return 0; }
    virtual void Close() {}
    virtual int GetDeviceCount() { return 0; }
    // The type code without the composite bit; -1 for no such device.
    virtual int GetDeviceType(int) { return -1; }
    virtual int GetDeviceName(int, char*) { return 0; }
    virtual int GetSensorCount(int, int) { return -1; }
    virtual int GetSensor(int, int, int, int*, char**, char**, int*, float*, float*, float*) { return 0; }
    virtual int SetControlValue(int, int, int, float) { return 0; }
    virtual int GetControlMode(int, int, int, int*) { return 0; }
    virtual int SetControlMode(int, int, int, int) { return 0; }
    virtual void Refresh() {}
    virtual void ResetMinMax() {}
    virtual ~CMonitor() = default;
    virtual void Report(CReportGenerator*) {}

    int GetType() const { return type; }

    char name[MONITOR_NAME_SIZE] = {};
    int type;
    // The monitor's key outside it: its position in the application's monitor list.
    int listIndex = 0;
    // First octet in the lowest-addressed byte, as a socket address holds it.
    uint32_t ipv4Address = 0;
};
