/*
 * Turns a monitor's devices and sensors into one flat byte frame for a peer, and checks and reads
 * such frames on the receiving side. A sender calls BuildMonitorFrame on a zeroed buffer and then
 * SealRemoteFrame with the returned length. A receiver passes the complete frame to
 * OpenRemoteFrame, which removes the XOR and hands over to CheckRemotePayload; only after that may
 * CRemotePayloadReader follow the counts and offsets. Both directions share the offset constants
 * and record helpers below, so a layout change reaches writer, checker and reader together.
 */
#include "app/remote/remote_frame.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/monitor/monitor.h"
#include "sdk/core/sensor.h"

// The position in this table is the slot number inside a device record, so reordering it changes
// what peers read. SLOT_BY_CLASS_NUMBER holds the reverse mapping and has to change with it.
const int REMOTE_SLOT_CLASSES[REMOTE_CLASS_SLOT_COUNT] = {
    SENSOR_CLASS_VOLTAGE,     SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_FAN,       SENSOR_CLASS_FAN_PWM,
    SENSOR_CLASS_CURRENT,     SENSOR_CLASS_POWER,       SENSOR_CLASS_PUMP_PWM,  SENSOR_CLASS_WATER_LEVEL,
    SENSOR_CLASS_POSITION,    SENSOR_CLASS_CASE_OPEN,   SENSOR_CLASS_LEVEL,     SENSOR_CLASS_CAPACITY,
    SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_CLOCK,       SENSOR_CLASS_BANDWIDTH, SENSOR_CLASS_PERFORMANCE,
};

// Record order is independent of slot order: SENSOR_CLASS_PUMP_PWM is written fifth but sits in
// slot 6. Every entry needs a slot and may appear only once, because BuildMonitorFrame uses the
// result of RemoteClassSlot unchecked and a repeated class would overwrite its own slot.
const int REMOTE_WRITE_ORDER[REMOTE_CLASS_SLOT_COUNT] = {
    SENSOR_CLASS_VOLTAGE,     SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_FAN,       SENSOR_CLASS_FAN_PWM,
    SENSOR_CLASS_PUMP_PWM,    SENSOR_CLASS_CURRENT,     SENSOR_CLASS_CAPACITY,  SENSOR_CLASS_POWER,
    SENSOR_CLASS_WATER_LEVEL, SENSOR_CLASS_POSITION,    SENSOR_CLASS_CASE_OPEN, SENSOR_CLASS_LEVEL,
    SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_CLOCK,       SENSOR_CLASS_BANDWIDTH, SENSOR_CLASS_PERFORMANCE,
};

namespace {

// Slots by class code / 0x1000, the lookup of every remote sensor query; -1: not carried.
constexpr int CLASS_NUMBER_SHIFT = 12;
constexpr int CLASS_NUMBER_LOW_BITS = 0xFFF;
// Class code 0x6000 has number 6 and so lands in slot 3, while 0xD000 has number 13 and is not
// carried.
constexpr int SLOT_BY_CLASS_NUMBER[] = {-1, 0, 1, 2, 4, 5, 3, 6, 7, 8, 11, 9, 10, -1, 12, 13, 14, 15};

constexpr uint32_t OLDER_FRAME_MAGICS[] = {0x434C4E00, 0x434C4F00, 0x434C5000, 0x434C5100, 0x434C5200};

// Payload offsets of the header fields, and record offsets of the device and sensor fields.
constexpr int VERSION_OFFSET = 0;
// The name takes 64 bytes from 4 to 67, then come the address at 68 and the device count at 72,
// which ends the payload header at 76 bytes.
constexpr int MACHINE_NAME_OFFSET = 4;
constexpr int IPV4_OFFSET = 68;
constexpr int DEVICE_COUNT_OFFSET = 72;
constexpr int DEVICE_TYPE_OFFSET = 64;
// The name and type end at byte 68; the four bytes up to 72 are not written and stay zero. Sixteen
// slots of 8 bytes then fill the record to exactly 200.
constexpr int CLASS_SLOTS_OFFSET = 72;
constexpr int CLASS_SLOT_SIZE = 8;
constexpr int SENSOR_UNIT_OFFSET = 32;
constexpr int SENSOR_ID_OFFSET = 48;
constexpr int SENSOR_RAW_OFFSET = 52;
constexpr int SENSOR_VALUE_OFFSET = 56;
constexpr int SENSOR_MIN_OFFSET = 60;
constexpr int SENSOR_MAX_OFFSET = 64;

// 24 bits can express nearly 16 MiB, so the mask alone does not bound a length; OpenRemoteFrame
// compares it with the buffer size as well.
constexpr uint32_t FRAME_LENGTH_MASK = 0xFFFFFF;
constexpr int FRAME_KEY_SHIFT = 24;
// 76 + 120 = 196 bytes, the smallest payload; with the 8-byte header that is the 204-byte empty
// frame.
constexpr int EMPTY_PAYLOAD_SIZE = REMOTE_PAYLOAD_HEADER_SIZE + REMOTE_SENSOR_AREA_GAP;
constexpr char STAND_IN_MACHINE_NAME[] = "Local Monitor";

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of the address. The casts come before the shifts because a byte promoted to int could
// overflow into the sign bit at << 24.
uint32_t GetWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

int GetInt(const uint8_t* at) {
    return static_cast<int>(GetWord(at));
}

float GetFloat(const uint8_t* at) {
    const uint32_t bits = GetWord(at);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutWord(uint8_t* at, uint32_t word) {
    at[0] = static_cast<uint8_t>(word);
    at[1] = static_cast<uint8_t>(word >> 8);
    at[2] = static_cast<uint8_t>(word >> 16);
    at[3] = static_cast<uint8_t>(word >> 24);
}

void PutInt(uint8_t* at, int value) {
    PutWord(at, static_cast<uint32_t>(value));
}

void PutFloat(uint8_t* at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutWord(at, bits);
}

// Takes an unsigned byte on purpose: Windows-1252 characters from 0x80 up pass, whereas as signed
// chars they would be negative and count as below 0x20.
bool IsControlByte(uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Into a zero-filled field: at most size - 1 bytes, so the terminator stays. A control byte,
// which every receiver refuses, goes as '?'.
void PutText(uint8_t* field, int size, const char* text) {
    if (text == nullptr) {
        return;
    }
    // A 40-character text for a 32-byte field is cut to 31 bytes, and byte 31 keeps the zero from
    // the buffer.
    const size_t length = strnlen(text, static_cast<size_t>(size - 1));
    for (size_t at = 0; at < length; ++at) {
        const auto byte = static_cast<uint8_t>(text[at]);
        field[at] = IsControlByte(byte) ? '?' : byte;
    }
}

// Bytes 8 to length - 1; eight at a time, since a frame of a thousand sensors is 70 KB.
void XorPayload(uint8_t* frame, uint32_t length, uint8_t key) {
    // The multiplication repeats the key in all eight bytes, so 0x5A becomes 0x5A5A5A5A5A5A5A5A
    // and byte order does not matter. Running the function again with the same key restores the
    // payload.
    const uint64_t wide = 0x0101010101010101ULL * key;
    uint32_t at = REMOTE_FRAME_HEADER_SIZE;
    for (; at + sizeof wide <= length; at += sizeof wide) {
        uint64_t chunk;
        std::memcpy(&chunk, frame + at, sizeof chunk);
        chunk ^= wide;
        std::memcpy(frame + at, &chunk, sizeof chunk);
    }
    // The rest below eight bytes: a 204-byte frame takes 24 chunks up to offset 200 and the last
    // four bytes here.
    for (; at < length; ++at) {
        frame[at] ^= key;
    }
}

// A template so that the writer gets a mutable pointer and the checker and reader a const one from
// the same arithmetic. The device index is not checked here; callers bound it first.
template <typename Byte>
Byte* DeviceRecord(Byte* payload, int device) {
    return payload + REMOTE_PAYLOAD_HEADER_SIZE + REMOTE_DEVICE_RECORD_SIZE * device;
}

template <typename Byte>
Byte* ClassSlot(Byte* payload, int device, int slot) {
    return DeviceRecord(payload, device) + CLASS_SLOTS_OFFSET + CLASS_SLOT_SIZE * slot;
}

// Relative to the payload, not the frame, and including the zero gap: two devices give 196 + 400 =
// 596.
int SensorAreaOffset(int deviceCount) {
    return EMPTY_PAYLOAD_SIZE + REMOTE_DEVICE_RECORD_SIZE * deviceCount;
}

// A text field of a peer: terminated inside the field, without line breaks or other control
// bytes that would end a settings line or a CSV row.
bool IsTerminatedPlainText(const uint8_t* field, int size) {
    for (int at = 0; at < size; ++at) {
        const uint8_t byte = field[at];
        if (byte == 0) {
            return true;
        }
        if (IsControlByte(byte)) {
            return false;
        }
    }
    // No zero byte within the field, so string functions would run on into the next one. An empty
    // text has already been accepted above, and bytes after the terminator are not looked at.
    return false;
}

// The machine name also names a log folder and may be the host to reconnect to.
bool IsPlainMachineName(const uint8_t* field) {
    // Has to come first, since strpbrk and strcmp below rely on the terminator.
    if (!IsTerminatedPlainText(field, REMOTE_MACHINE_NAME_SIZE)) {
        return false;
    }
    const char* name = reinterpret_cast<const char*>(field);
    return name[0] != '\0' && std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// A name that is too long, or that a receiver would refuse, goes as the stand-in name.
void PutMachineName(uint8_t* field, const char* name) {
    // At most 63 characters, which leaves a zero byte of the field as terminator. Unlike PutText,
    // nothing is shortened or replaced character by character, as the name identifies the machine.
    const bool fits = strnlen(name, REMOTE_MACHINE_NAME_SIZE) < REMOTE_MACHINE_NAME_SIZE;
    if (fits) {
        std::memcpy(field, name, std::strlen(name));
    }
    if (!fits || !IsPlainMachineName(field)) {
        // Clears the refused name first; otherwise the tail of a longer one would remain behind
        // the 13 characters copied next.
        std::memset(field, 0, REMOTE_MACHINE_NAME_SIZE);
        std::memcpy(field, STAND_IN_MACHINE_NAME, sizeof STAND_IN_MACHINE_NAME - 1);
    }
}

// Refuses NaN and infinities as well as magnitudes beyond the limit. The comparison is inclusive,
// so SENSOR_UNSET_MIN itself still passes.
bool IsCarriedValue(float value) {
    return std::isfinite(value) && std::fabs(value) <= SENSOR_UNSET_MIN;
}

RemoteFrameFault CheckSensorRecord(const uint8_t* record) {
    if (!IsTerminatedPlainText(record, REMOTE_SENSOR_NAME_SIZE) ||
        !IsTerminatedPlainText(record + SENSOR_UNIT_OFFSET, REMOTE_UNIT_SIZE)) {
        return RemoteFrameFault::BadSensorText;
    }
    if (!IsCarriedValue(GetFloat(record + SENSOR_VALUE_OFFSET)) ||
        !IsCarriedValue(GetFloat(record + SENSOR_MIN_OFFSET)) ||
        !IsCarriedValue(GetFloat(record + SENSOR_MAX_OFFSET))) {
        return RemoteFrameFault::BadSensorValue;
    }
    return RemoteFrameFault::None;
}

}  // namespace

int RemoteClassSlot(int classCode) {
    const int number = classCode >> CLASS_NUMBER_SHIFT;
    // The low twelve bits must be zero, so 0x6001 is refused rather than taken for 0x6000. The
    // range test keeps negative codes and numbers from 18 up out of the table.
    if ((classCode & CLASS_NUMBER_LOW_BITS) != 0 || number < 0 ||
        number >= static_cast<int>(std::size(SLOT_BY_CLASS_NUMBER))) {
        return -1;
    }
    return SLOT_BY_CLASS_NUMBER[number];
}

uint32_t RemoteFrameMagic(const uint8_t* header) {
    return GetWord(header);
}

uint32_t RemoteFrameLength(const uint8_t* header) {
    return GetWord(header + 4) & FRAME_LENGTH_MASK;
}

bool IsOlderRemoteFrameMagic(uint32_t magic) {
    for (uint32_t older : OLDER_FRAME_MAGICS) {
        if (magic == older) {
            return true;
        }
    }
    return false;
}

int32_t BuildMonitorFrame(CMonitor& monitor, uint8_t* buffer) {
    PutWord(buffer, REMOTE_FRAME_MAGIC);
    uint8_t* payload = buffer + REMOTE_FRAME_HEADER_SIZE;
    PutWord(payload + VERSION_OFFSET, REMOTE_PROTOCOL_VERSION);
    PutMachineName(payload + MACHINE_NAME_OFFSET, monitor.name);
    PutWord(payload + IPV4_OFFSET, monitor.ipv4Address);

    // The counts are taken once, so that the device count, the slots and the records agree.
    std::array<std::array<int, REMOTE_CLASS_SLOT_COUNT>, REMOTE_MAX_DEVICES> counts;
    const int offered = monitor.GetDeviceCount();
    int devices = 0;
    int sensors = 0;
    // Stops at the first device that does not fit instead of trying smaller ones after it, so a
    // device has the same index in the frame as in the monitor.
    while (devices < offered && devices < REMOTE_MAX_DEVICES) {
        int deviceSensors = 0;
        for (int order = 0; order < REMOTE_CLASS_SLOT_COUNT; ++order) {
            const int count = monitor.GetSensorCount(devices, REMOTE_WRITE_ORDER[order]);
            // Rows are indexed by write order, not by slot, and the second pass has to read them
            // the same way. Only rows of accepted devices are read later.
            counts[devices][order] = count > 0 ? count : 0;
            deviceSensors += counts[devices][order];
        }
        // The frame's size if this device were accepted, in 64 bits because the sensor count has
        // not been bounded yet. Two devices with five sensors in total give 8 + 596 + 340 = 944
        // bytes.
        const long long length =
            REMOTE_FRAME_HEADER_SIZE + SensorAreaOffset(devices + 1) +
            static_cast<long long>(REMOTE_SENSOR_RECORD_SIZE) * (sensors + deviceSensors);
        if (sensors + deviceSensors > REMOTE_MAX_SENSORS || length > REMOTE_FRAME_BUFFER_SIZE) {
            break;
        }
        sensors += deviceSensors;
        ++devices;
    }
    PutInt(payload + DEVICE_COUNT_OFFSET, devices);

    for (int device = 0; device < devices; ++device) {
        uint8_t* record = DeviceRecord(payload, device);
        char name[MONITOR_DEVICE_NAME_SIZE] = {};
        // A device without a name, or with one of 64 characters or more, is named by its index,
        // such as "Device 0", rather than cut short.
        if (monitor.GetDeviceName(device, name) == 0 ||
            strnlen(name, sizeof name) >= REMOTE_DEVICE_NAME_SIZE) {
            std::snprintf(name, sizeof name, "Device %d", device);
        }
        PutText(record, REMOTE_DEVICE_NAME_SIZE, name);
        PutInt(record + DEVICE_TYPE_OFFSET, monitor.GetDeviceType(device));
    }

    // From here length is also the write position, counted from the start of the frame. For one
    // device it starts at 404.
    int32_t length = REMOTE_FRAME_HEADER_SIZE + SensorAreaOffset(devices);
    for (int device = 0; device < devices; ++device) {
        for (int order = 0; order < REMOTE_CLASS_SLOT_COUNT; ++order) {
            const int classCode = REMOTE_WRITE_ORDER[order];
            const int count = counts[device][order];
            // The slot keeps its zero count and zero offset; CheckRemotePayload ignores the offset
            // of an empty slot.
            if (count == 0) {
                continue;
            }
            uint8_t* slot = ClassSlot(payload, device, RemoteClassSlot(classCode));
            PutInt(slot, count);
            // Offsets are relative to the payload, hence the header is taken off. With one device
            // holding three voltages and two temperatures, the voltage slot gets 396 and the
            // temperature slot 396 + 3 * 68 = 600; the frame ends at 744.
            PutInt(slot + 4, length - REMOTE_FRAME_HEADER_SIZE);
            for (int index = 0; index < count; ++index, length += REMOTE_SENSOR_RECORD_SIZE) {
                int id = 0;
                char* name = nullptr;
                char* unit = nullptr;
                int raw = 0;
                float value = 0.0f;
                float min = 0.0f;
                float max = 0.0f;
                if (monitor.GetSensor(device, index, classCode, &id, &name, &unit, &raw, &value, &min,
                                      &max) == 0) {
                    // The count is already in the slot, so the record stays in place, all zero,
                    // and the loop header still advances length. Empty texts and zero values pass
                    // the receiver's checks.
                    continue;
                }
                uint8_t* sensor = buffer + length;
                PutText(sensor, REMOTE_SENSOR_NAME_SIZE, name);
                PutText(sensor + SENSOR_UNIT_OFFSET, REMOTE_UNIT_SIZE, unit);
                PutInt(sensor + SENSOR_ID_OFFSET, id);
                PutInt(sensor + SENSOR_RAW_OFFSET, raw);
                PutFloat(sensor + SENSOR_VALUE_OFFSET, value);
                PutFloat(sensor + SENSOR_MIN_OFFSET, min);
                PutFloat(sensor + SENSOR_MAX_OFFSET, max);
            }
        }
    }
    return length;
}

// Call once, after the payload is complete: a second call with the same key would uncover it
// again. Key 0x5A and length 944 give the word 0x5A0003B0.
void SealRemoteFrame(uint8_t* frame, int32_t length, uint8_t key) {
    PutWord(frame + 4, static_cast<uint32_t>(key) << FRAME_KEY_SHIFT |
                           (static_cast<uint32_t>(length) & FRAME_LENGTH_MASK));
    XorPayload(frame, static_cast<uint32_t>(length), key);
}

const char* RemoteFrameFaultText(RemoteFrameFault fault) {
    // Without a default case, compilers can warn when a new fault has no text. The length text
    // spells out its limits, so it has to follow REMOTE_EMPTY_FRAME_SIZE and
    // REMOTE_FRAME_BUFFER_SIZE.
    switch (fault) {
        case RemoteFrameFault::None:
            return "frame accepted";
        case RemoteFrameFault::ShortHeader:
            return "frame shorter than its header";
        case RemoteFrameFault::WrongMagic:
            return "frame does not start with the frame magic";
        case RemoteFrameFault::LengthOutOfRange:
            return "frame length outside 204 bytes to 1 MiB";
        case RemoteFrameFault::LengthMismatch:
            return "frame length differs from the bytes received";
        case RemoteFrameFault::WrongVersion:
            return "protocol version does not match";
        case RemoteFrameFault::BadMachineName:
            return "machine name unterminated, empty or with path or control characters";
        case RemoteFrameFault::DeviceCountOutOfRange:
            return "device count negative, too large or beyond the frame";
        case RemoteFrameFault::BadDeviceName:
            return "device name unterminated or with control characters";
        case RemoteFrameFault::SlotOutOfRange:
            return "sensor class count or offset outside the sensor records";
        case RemoteFrameFault::TooManySensors:
            return "more sensors than a peer may send";
        case RemoteFrameFault::BadSensorText:
            return "sensor name or unit unterminated or with control characters";
        case RemoteFrameFault::BadSensorValue:
            return "sensor value, minimum or maximum not a finite reading";
    }
    return "unknown fault";
}

RemoteFrameFault OpenRemoteFrame(uint8_t* frame, size_t received) {
    if (received < REMOTE_FRAME_HEADER_SIZE) {
        return RemoteFrameFault::ShortHeader;
    }
    if (RemoteFrameMagic(frame) != REMOTE_FRAME_MAGIC) {
        return RemoteFrameFault::WrongMagic;
    }
    const uint32_t length = RemoteFrameLength(frame);
    if (length < REMOTE_EMPTY_FRAME_SIZE || length > REMOTE_FRAME_BUFFER_SIZE) {
        return RemoteFrameFault::LengthOutOfRange;
    }
    // The XOR below runs to the declared length, so that must not exceed the bytes really
    // received; surplus bytes are refused too.
    if (length != received) {
        return RemoteFrameFault::LengthMismatch;
    }
    // Byte 7 of the header, the top byte of the little-endian length word.
    const uint8_t key = frame[4 + FRAME_KEY_SHIFT / 8];
    // Up to here a fault leaves the frame untouched. Afterwards the payload stays in the clear
    // even when the check fails, so the same buffer must not be opened twice.
    XorPayload(frame, length, key);
    return CheckRemotePayload(frame + REMOTE_FRAME_HEADER_SIZE, length - REMOTE_FRAME_HEADER_SIZE);
}

RemoteFrameFault CheckRemotePayload(const uint8_t* payload, size_t length) {
    // Guarantees that the fixed header fields read below lie inside the payload.
    if (length < EMPTY_PAYLOAD_SIZE || length > REMOTE_FRAME_BUFFER_SIZE - REMOTE_FRAME_HEADER_SIZE) {
        return RemoteFrameFault::LengthOutOfRange;
    }
    // Checked ahead of the version, so that a caller told WrongVersion can already rely on the
    // name.
    if (!IsPlainMachineName(payload + MACHINE_NAME_OFFSET)) {
        return RemoteFrameFault::BadMachineName;
    }
    if (GetWord(payload + VERSION_OFFSET) != REMOTE_PROTOCOL_VERSION) {
        return RemoteFrameFault::WrongVersion;
    }
    const int devices = GetInt(payload + DEVICE_COUNT_OFFSET);
    // The bounds on the count come before SensorAreaOffset, which would overflow on a huge one. A
    // 596-byte payload has room for two device records, not three.
    if (devices < 0 || devices > REMOTE_MAX_DEVICES ||
        static_cast<size_t>(SensorAreaOffset(devices)) > length) {
        return RemoteFrameFault::DeviceCountOutOfRange;
    }
    const long long area = SensorAreaOffset(devices);
    int sensors = 0;
    for (int device = 0; device < devices; ++device) {
        const uint8_t* record = DeviceRecord(payload, device);
        if (!IsTerminatedPlainText(record, REMOTE_DEVICE_NAME_SIZE)) {
            return RemoteFrameFault::BadDeviceName;
        }
        for (int slot = 0; slot < REMOTE_CLASS_SLOT_COUNT; ++slot) {
            const uint8_t* entry = ClassSlot(payload, device, slot);
            // Widened to 64 bits, since an int count times 68 could overflow and slip past the end
            // test below.
            const long long count = GetInt(entry);
            const long long first = GetInt(entry + 4);
            if (count < 0) {
                return RemoteFrameFault::SlotOutOfRange;
            }
            if (count == 0) {
                continue;
            }
            // Records must start after the gap, on a 68-byte step, and end within the payload.
            // With one device the area starts at 396: offset 600 is three records in, 610 is
            // refused, and in a 736-byte payload offset 600 takes two records but not three.
            if (first < area || (first - area) % REMOTE_SENSOR_RECORD_SIZE != 0 ||
                first + REMOTE_SENSOR_RECORD_SIZE * count > static_cast<long long>(length)) {
                return RemoteFrameFault::SlotOutOfRange;
            }
            // The total runs over all devices and slots, and slots that point at the same records
            // count each time, so this also bounds the work of the loop below.
            if (sensors + count > REMOTE_MAX_SENSORS) {
                return RemoteFrameFault::TooManySensors;
            }
            sensors += static_cast<int>(count);
            for (long long index = 0; index < count; ++index) {
                const RemoteFrameFault fault =
                    CheckSensorRecord(payload + first + REMOTE_SENSOR_RECORD_SIZE * index);
                if (fault != RemoteFrameFault::None) {
                    return fault;
                }
            }
        }
    }
    return RemoteFrameFault::None;
}

const char* CRemotePayloadReader::MachineName() const {
    return reinterpret_cast<const char*>(m_payload + MACHINE_NAME_OFFSET);
}

uint32_t CRemotePayloadReader::Ipv4Address() const {
    return GetWord(m_payload + IPV4_OFFSET);
}

int CRemotePayloadReader::DeviceCount() const {
    return GetInt(m_payload + DEVICE_COUNT_OFFSET);
}

// The pointer leads into the payload, so it is valid only as long as that buffer is.
const char* CRemotePayloadReader::DeviceName(int device) const {
    if (device < 0 || device >= DeviceCount()) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(DeviceRecord(m_payload, device));
}

int CRemotePayloadReader::DeviceType(int device) const {
    if (device < 0 || device >= DeviceCount()) {
        return -1;
    }
    return GetInt(DeviceRecord(m_payload, device) + DEVICE_TYPE_OFFSET);
}

int CRemotePayloadReader::SensorCount(int device, int classCode) const {
    const int slot = RemoteClassSlot(classCode);
    if (slot < 0 || device < 0 || device >= DeviceCount()) {
        return 0;
    }
    return GetInt(ClassSlot(m_payload, device, slot));
}

bool CRemotePayloadReader::GetSensor(int device, int index, int classCode, stRemoteSensor& out) const {
    // SensorCount answers 0 for an unknown device or class, so this one test covers all three
    // arguments and the slot below is never -1. When it fails, out is left unchanged.
    if (index < 0 || index >= SensorCount(device, classCode)) {
        return false;
    }
    const uint8_t* slot = ClassSlot(m_payload, device, RemoteClassSlot(classCode));
    // The slot's offset counts from the payload start, so index 2 behind offset 396 is read at
    // 532. CheckRemotePayload has made sure the whole record lies inside.
    const uint8_t* record = m_payload + GetInt(slot + 4) + REMOTE_SENSOR_RECORD_SIZE * index;
    out.name = reinterpret_cast<const char*>(record);
    out.unit = reinterpret_cast<const char*>(record + SENSOR_UNIT_OFFSET);
    out.id = GetInt(record + SENSOR_ID_OFFSET);
    out.raw = GetInt(record + SENSOR_RAW_OFFSET);
    out.value = GetFloat(record + SENSOR_VALUE_OFFSET);
    out.min = GetFloat(record + SENSOR_MIN_OFFSET);
    out.max = GetFloat(record + SENSOR_MAX_OFFSET);
    return true;
}
