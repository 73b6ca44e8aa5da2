#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/remote/remote_frame.h"
#include "sdk/core/sensor.h"

namespace {

constexpr int DEVICES = 10;
constexpr int CLASSES_PER_DEVICE = 4;
constexpr int SENSORS_PER_CLASS = 25;
constexpr int CLASSES[CLASSES_PER_DEVICE] = {SENSOR_CLASS_VOLTAGE, SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_FAN,
                                             SENSOR_CLASS_CLOCK};

// 1000 sensors behind queries that cost next to nothing, so the frame's own work is measured.
class ThousandSensorMachine : public CMonitor {
public:
    ThousandSensorMachine() : CMonitor(MONITOR_TYPE_LOCAL, "BENCH-PC") {
        ipv4Address = 0x1401A8C0;
        for (int index = 0; index < SENSORS_PER_CLASS; ++index) {
            m_names.push_back("Sensor " + std::to_string(index));
        }
    }

    int GetDeviceCount() override { return DEVICES; }
    int GetDeviceType(int) override { return 0x400; }
    int GetDeviceName(int device, char* out) override {
        std::snprintf(out, MONITOR_DEVICE_NAME_SIZE, "Device board %d", device);
        return 1;
    }
    int GetSensorCount(int, int classCode) override {
        return std::count(std::begin(CLASSES), std::end(CLASSES), classCode) != 0 ? SENSORS_PER_CLASS : 0;
    }
    int GetSensor(int, int index, int classCode, int* id, char** name, char** unit, int* raw, float* value,
                  float* min, float* max) override {
        *id = classCode | index;
        *name = m_names[index].data();
        *unit = m_unit;
        *raw = index;
        *value = 40.0f + index;
        *min = 30.0f;
        *max = 70.0f;
        return 1;
    }

private:
    std::vector<std::string> m_names;
    char m_unit[4] = "V";
};

void PackThousandSensors(benchmark::State& state) {
    ThousandSensorMachine machine;
    std::vector<uint8_t> buffer(REMOTE_FRAME_BUFFER_SIZE, 0);
    int32_t length = 0;
    for (auto _ : state) {
        std::fill_n(buffer.begin(), length, 0);
        length = BuildMonitorFrame(machine, buffer.data());
        SealRemoteFrame(buffer.data(), length, 0x5A);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(PackThousandSensors);

// Opening checks every record; the reading then goes through each sensor as the tree does.
void ParseThousandSensors(benchmark::State& state) {
    ThousandSensorMachine machine;
    std::vector<uint8_t> sealed(REMOTE_FRAME_BUFFER_SIZE, 0);
    sealed.resize(BuildMonitorFrame(machine, sealed.data()));
    SealRemoteFrame(sealed.data(), static_cast<int32_t>(sealed.size()), 0x5A);
    std::vector<uint8_t> frame(sealed.size());
    for (auto _ : state) {
        std::memcpy(frame.data(), sealed.data(), sealed.size());
        if (OpenRemoteFrame(frame.data(), frame.size()) != RemoteFrameFault::None) {
            state.SkipWithError("frame refused");
            break;
        }
        const CRemotePayloadReader reader(frame.data() + REMOTE_FRAME_HEADER_SIZE);
        float sum = 0.0f;
        for (int device = 0; device < reader.DeviceCount(); ++device) {
            for (int classCode : CLASSES) {
                const int count = reader.SensorCount(device, classCode);
                for (int index = 0; index < count; ++index) {
                    stRemoteSensor sensor{};
                    reader.GetSensor(device, index, classCode, sensor);
                    sum += sensor.value;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sealed.size()));
}
BENCHMARK(ParseThousandSensors);

}  // namespace
