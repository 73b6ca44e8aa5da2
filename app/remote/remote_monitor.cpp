#include "app/remote/remote_monitor.h"

#include <algorithm>
#include <cstring>

CRemoteMonitor::CRemoteMonitor(const char* machineName, uint32_t ipv4, CSocket* connection)
    : CMonitor(MONITOR_TYPE_REMOTE, machineName),
      connection(connection),
      m_payload(REMOTE_PAYLOAD_INITIAL_SIZE, 0xFF) {
    ipv4Address = ipv4;
}

void CRemoteMonitor::Close() {
    std::fill_n(m_payload.begin(), REMOTE_PAYLOAD_INITIAL_SIZE, 0xFF);
}

int CRemoteMonitor::GetDeviceCount() {
    return HasPayload() ? Reader().DeviceCount() : 0;
}

int CRemoteMonitor::GetDeviceType(int device) {
    return HasPayload() ? Reader().DeviceType(device) : -1;
}

int CRemoteMonitor::GetDeviceName(int device, char* out) {
    const char* name = HasPayload() ? Reader().DeviceName(device) : nullptr;
    if (name == nullptr) {
        return 0;
    }
    std::strcpy(out, name);
    return 1;
}

int CRemoteMonitor::GetSensorCount(int device, int classCode) {
    if (!HasPayload()) {
        return 0;
    }
    const CRemotePayloadReader reader = Reader();
    const int first = device == -1 ? 0 : device;
    const int last = device == -1 ? reader.DeviceCount() : device + 1;
    int count = 0;
    for (int each = first; each < last; ++each) {
        if (classCode != -1) {
            count += reader.SensorCount(each, classCode);
            continue;
        }
        for (int slotClass : REMOTE_SLOT_CLASSES) {
            count += reader.SensorCount(each, slotClass);
        }
    }
    return count;
}

int CRemoteMonitor::GetSensor(int device, int index, int classCode, int* id, char** name, char** unit,
                              int* raw, float* value, float* min, float* max) {
    stRemoteSensor sensor{};
    if (!HasPayload() || connection == nullptr || !Reader().GetSensor(device, index, classCode, sensor)) {
        return 0;
    }
    // The texts lie in this monitor's own buffer; callers only read them.
    *name = const_cast<char*>(sensor.name);
    *unit = const_cast<char*>(sensor.unit);
    *id = sensor.id;
    *raw = sensor.raw;
    *value = sensor.value;
    *min = sensor.min;
    *max = sensor.max;
    return 1;
}

RemoteFrameFault CRemoteMonitor::StorePayload(const uint8_t* payload, size_t length) {
    const RemoteFrameFault fault = CheckRemotePayload(payload, length);
    if (fault != RemoteFrameFault::None) {
        return fault;
    }
    if (m_payload.size() < length) {
        m_payload.resize(length);
    }
    std::memcpy(m_payload.data(), payload, length);
    return RemoteFrameFault::None;
}
