#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/remote/remote_frame.h"
#include "app/remote/transaction.h"
#include "sdk/core/sensor.h"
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

}  // namespace

// Any bytes as a received frame, as a connection's stream cut into chunks, and as a payload
// already in the clear.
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

    const std::vector<uint8_t> payload(data, data + size);
    if (CheckRemotePayload(payload.data(), payload.size()) == RemoteFrameFault::None) {
        ReadEverything(payload.data(), payload.size());
    }
    return 0;
}
