#pragma once

#include <cstddef>
#include <cstdint>

class CMonitor;

// A remote-monitoring frame: an 8-byte header in the clear (magic, then a word of the total
// length in bits 0-23 and a key byte in bits 24-31), and a payload XORed with the key byte.
// The payload holds the sender's name and address, one record per device with a count and an
// offset per carried sensor class, and the sensor records. All integers are little-endian;
// texts are Windows-1252, NUL-terminated and zero-padded to their fields.

constexpr uint32_t REMOTE_FRAME_MAGIC = 0x434C5300;
constexpr uint32_t REMOTE_PROTOCOL_VERSION = 0x68328232;

constexpr int REMOTE_FRAME_HEADER_SIZE = 8;
constexpr int REMOTE_PAYLOAD_HEADER_SIZE = 76;
constexpr int REMOTE_DEVICE_RECORD_SIZE = 200;
// Zero bytes between the device records and the sensor records.
constexpr int REMOTE_SENSOR_AREA_GAP = 120;
constexpr int REMOTE_SENSOR_RECORD_SIZE = 68;
constexpr int REMOTE_CLASS_SLOT_COUNT = 16;
constexpr int REMOTE_MACHINE_NAME_SIZE = 64;
constexpr int REMOTE_DEVICE_NAME_SIZE = 64;
constexpr int REMOTE_SENSOR_NAME_SIZE = 32;
constexpr int REMOTE_UNIT_SIZE = 16;
// The frame of a machine without devices.
constexpr int REMOTE_EMPTY_FRAME_SIZE =
    REMOTE_FRAME_HEADER_SIZE + REMOTE_PAYLOAD_HEADER_SIZE + REMOTE_SENSOR_AREA_GAP;
// The sender builds in a zero-filled buffer of this size; a receiver refuses longer frames.
constexpr int REMOTE_FRAME_BUFFER_SIZE = 0x100000;
// What one peer may make the receiver hold and show; the sender keeps to the same bounds.
constexpr int REMOTE_MAX_DEVICES = 256;
constexpr int REMOTE_MAX_SENSORS = 4096;

// The classes in the order of the slots of a device record (counters are never carried).
extern const int REMOTE_SLOT_CLASSES[REMOTE_CLASS_SLOT_COUNT];
// The order in which the sender writes each device's sensor records.
extern const int REMOTE_WRITE_ORDER[REMOTE_CLASS_SLOT_COUNT];

// The slot of a sensor class, -1 for a class that frames do not carry.
int RemoteClassSlot(int classCode);
// The magic, and the total length from the length word, of a frame's header bytes.
uint32_t RemoteFrameMagic(const uint8_t* header);
uint32_t RemoteFrameLength(const uint8_t* header);
// Magics of earlier protocols: a connection that starts a frame with one is closed.
bool IsOlderRemoteFrameMagic(uint32_t magic);

// Writes the frame of monitor (magic, a zero length word, the payload in the clear) into a
// zero-filled buffer of REMOTE_FRAME_BUFFER_SIZE bytes and returns its length. Only whole
// devices go in, as many as the buffer and the bounds above take. Texts go in a form every
// receiver takes: control bytes as '?', and a machine name that is too long or that a
// receiver refuses as "Local Monitor".
int32_t BuildMonitorFrame(CMonitor& monitor, uint8_t* buffer);
// Sets the length word with the key and obscures the payload.
void SealRemoteFrame(uint8_t* frame, int32_t length, uint8_t key);

// Why a received frame is dropped.
enum class RemoteFrameFault {
    None,
    ShortHeader,
    WrongMagic,
    LengthOutOfRange,
    LengthMismatch,
    WrongVersion,
    BadMachineName,
    DeviceCountOutOfRange,
    BadDeviceName,
    SlotOutOfRange,
    TooManySensors,
    BadSensorText,
    BadSensorValue,
};
const char* RemoteFrameFaultText(RemoteFrameFault fault);

// Checks a complete frame of received bytes and, when its header holds, removes the XOR in
// place. Fault None: the payload (frame + REMOTE_FRAME_HEADER_SIZE, length - header) passes
// CheckRemotePayload. WrongVersion leaves the payload readable as far as the machine name.
RemoteFrameFault OpenRemoteFrame(uint8_t* frame, size_t received);
// Every count, offset, text and value a reader of the payload goes through, against the
// payload's length and the bounds above.
RemoteFrameFault CheckRemotePayload(const uint8_t* payload, size_t length);

struct stRemoteSensor {
    // Into the payload, NUL-terminated within their fields.
    const char* name;
    const char* unit;
    int id;
    int raw;
    float value;
    float min;
    float max;
};

// Lookups in a payload that passed CheckRemotePayload; device and index out of range answer
// nothing.
class CRemotePayloadReader {
public:
    explicit CRemotePayloadReader(const uint8_t* payload) : m_payload(payload) {}

    const char* MachineName() const;
    uint32_t Ipv4Address() const;
    int DeviceCount() const;
    // Null for no such device.
    const char* DeviceName(int device) const;
    int DeviceType(int device) const;
    // 0 for a class without a slot.
    int SensorCount(int device, int classCode) const;
    bool GetSensor(int device, int index, int classCode, stRemoteSensor& out) const;

private:
    const uint8_t* m_payload;
};
