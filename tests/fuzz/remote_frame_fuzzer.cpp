#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/remote/remote_frame.h"
#include "app/remote/remote_link.h"
#include "app/remote/transaction.h"
#include "sdk/core/sensor.h"
#include "tests/app/remote/quiet_remote_host.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Every lookup a remote machine answers stays inside the payload it was opened from: each text
// ends inside it, and a payload that passed the checks also passes them as a clear payload.
void ReadEverything(const uint8_t* payload, size_t length) {
    const uint8_t* end = payload + length;
    const CRemotePayloadReader reader(payload);
    Check(std::memchr(reader.MachineName(), 0, end - reinterpret_cast<const uint8_t*>(reader.MachineName())));
    Check(reader.DeviceCount() >= 0 && reader.DeviceCount() <= REMOTE_MAX_DEVICES);
    int sensors = 0;
    for (int device = -1; device <= reader.DeviceCount(); ++device) {
        const char* name = reader.DeviceName(device);
        Check((name != nullptr) == (device >= 0 && device < reader.DeviceCount()));
        reader.DeviceType(device);
        for (int classCode : REMOTE_SLOT_CLASSES) {
            const int count = reader.SensorCount(device, classCode);
            Check(count >= 0);
            sensors += count;
            for (int index = 0; index <= count; ++index) {
                stRemoteSensor sensor{};
                Check(reader.GetSensor(device, index, classCode, sensor) == (index < count));
                if (index < count) {
                    Check(std::strlen(sensor.name) < REMOTE_SENSOR_NAME_SIZE);
                    Check(std::strlen(sensor.unit) < REMOTE_UNIT_SIZE);
                    Check(reinterpret_cast<const uint8_t*>(sensor.unit) + REMOTE_UNIT_SIZE <= end);
                }
            }
        }
        Check(reader.SensorCount(device, SENSOR_CLASS_COUNTER) == 0);
    }
    Check(sensors <= REMOTE_MAX_SENSORS);
}

void OpenAndRead(uint8_t* frame, size_t length) {
    if (OpenRemoteFrame(frame, length) == RemoteFrameFault::None) {
        ReadEverything(frame + REMOTE_FRAME_HEADER_SIZE, length - REMOTE_FRAME_HEADER_SIZE);
        Check(CheckRemotePayload(frame + REMOTE_FRAME_HEADER_SIZE, length - REMOTE_FRAME_HEADER_SIZE) ==
              RemoteFrameFault::None);
    }
}

// Every query the tree makes of the machines the stream filed.
void QueryMachines(CTList<CMonitor>& monitors) {
    CTListIterator<CMonitor> iterator(&monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        Check(std::memchr(monitor->name, 0, MONITOR_NAME_SIZE) != nullptr);
        Check(monitor->GetSensorCount(-1, -1) >= 0);
        for (int device = 0; device < monitor->GetDeviceCount(); ++device) {
            char name[MONITOR_DEVICE_NAME_SIZE];
            Check(monitor->GetDeviceName(device, name) == 1);
            monitor->GetDeviceType(device);
            for (int classCode : REMOTE_SLOT_CLASSES) {
                for (int index = 0; index < monitor->GetSensorCount(device, classCode); ++index) {
                    int id = 0;
                    int raw = 0;
                    char* sensorName = nullptr;
                    char* unit = nullptr;
                    float value = 0.0f;
                    float min = 0.0f;
                    float max = 0.0f;
                    Check(monitor->GetSensor(device, index, classCode, &id, &sensorName, &unit, &raw, &value,
                                             &min, &max) == 1);
                    Check(std::strlen(sensorName) < REMOTE_SENSOR_NAME_SIZE);
                }
            }
        }
    }
}

}  // namespace

// Any bytes as a received frame, as a connection's stream cut into chunks (also into a copy's
// remote link, which files the frames with its machines), and as a payload already in the
// clear.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> frame(data, data + size);
    OpenAndRead(frame.data(), frame.size());

    // The first byte chooses the chunk size, so that headers and frames split anywhere.
    if (size > 0) {
        const size_t chunk = data[0] % 64 + 1;
        CTransaction transaction;
        for (size_t at = 1; at < size; at += chunk) {
            const RemoteStreamFault fault =
                transaction.Receive(data + at, std::min(chunk, size - at), [](uint8_t* whole, size_t length) {
                    Check(length >= REMOTE_EMPTY_FRAME_SIZE && length <= REMOTE_FRAME_BUFFER_SIZE);
                    OpenAndRead(whole, length);
                });
            Check(transaction.Capacity() <= REMOTE_FRAME_BUFFER_SIZE);
            if (fault != RemoteStreamFault::None) {
                break;
            }
        }
    }

    if (size > 0) {
        // Handles that name no descriptor: every socket call on them fails harmlessly, and both
        // reach the same peer address (none), as two connections of one peer do. Each gets the
        // stream. With bit 6 of the first byte a machine of the settings file already has that
        // address, so the first frame reconnects it; with bit 7 the first connection is dropped
        // halfway, its machine is taken over by the second, and the rest still arrives on the
        // dropped one.
        constexpr SOCKET CONNECTIONS[] = {0x7FFFFFF0, 0x7FFFFFF1};
        QuietRemoteHost host;
        CRemoteLink link(host, nullptr);
        link.UseLog(nullptr);
        link.CreateConnectionList();
        if ((data[0] & 0x40) != 0) {
            link.AddRemoteMonitor("SAVED", 0);
        }
        for (SOCKET connection : CONNECTIONS) {
            link.AddConnection(connection);
        }
        const size_t chunk = data[0] % 64 + 1;
        const size_t dropAt = (data[0] & 0x80) != 0 ? size / 2 : size;
        for (size_t at = 1; at < size; at += chunk) {
            if (at >= dropAt && link.FindConnection(CONNECTIONS[0]) != nullptr) {
                link.RemoveConnection(CONNECTIONS[0]);
            }
            for (SOCKET connection : CONNECTIONS) {
                link.OnSocketData(connection, data + at, std::min(chunk, size - at));
            }
        }
        Check(host.monitors.GetCount() <= 1);
        QueryMachines(host.monitors);
        for (SOCKET connection : CONNECTIONS) {
            link.RemoveConnection(connection);
        }
        CTListIterator<CMonitor> machines(&host.monitors);
        for (CMonitor* machine = machines.GetFirst(); machine != nullptr; machine = machines.GetNext()) {
            Check(link.HasConnection(machine) == 0);
            Check(machine->GetDeviceCount() == 0);
        }
        link.DeleteConnectionList();
    }

    const std::vector<uint8_t> payload(data, data + size);
    if (CheckRemotePayload(payload.data(), payload.size()) == RemoteFrameFault::None) {
        ReadEverything(payload.data(), payload.size());
    }
    return 0;
}
