#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/remote/remote_frame.h"

class CSocket;

// Size of a fresh monitor's payload buffer; the buffer grows to the longest payload stored.
constexpr int REMOTE_PAYLOAD_INITIAL_SIZE = 3072;

// A peer machine, answering every query from the last payload its frames brought. Without a
// payload (a 0xFF first byte: fresh, or closed when its connection went) it shows no device.
// Fan control, refresh, min/max reset and the report keep the base's answers: the peer owns
// its hardware and its minima and maxima.
class CRemoteMonitor : public CMonitor {
public:
    CRemoteMonitor(const char* machineName, uint32_t ipv4, CSocket* connection);

    int Init() override { return 0; }
    void Close() override;
    int GetDeviceCount() override;
    int GetDeviceType(int device) override;
    int GetDeviceName(int device, char* out) override;
    int GetSensorCount(int device, int classCode) override;
    // Name and unit point into the stored payload, valid until the next one is stored.
    int GetSensor(int device, int index, int classCode, int* id, char** name, char** unit, int* raw,
                  float* value, float* min, float* max) override;

    // Keeps a payload (a frame without its header) that passes every check of a received
    // payload; any other leaves the monitor as it was and gives the reason.
    RemoteFrameFault StorePayload(const uint8_t* payload, size_t length);

    // The connection that feeds it, not owned; null while disconnected.
    CSocket* connection;

private:
    bool HasPayload() const { return m_payload[0] != 0xFF; }
    CRemotePayloadReader Reader() const { return CRemotePayloadReader(m_payload.data()); }

    std::vector<uint8_t> m_payload;
};
