#include "app/remote/remote_frame.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "sdk/core/sensor.h"
#include "tests/app/scripted_monitor.h"

namespace {

// 192.168.1.20 as a socket address holds it.
constexpr uint32_t PEER_ADDRESS = 0x1401A8C0;
constexpr uint8_t KEY = 0xA5;

// Frame bytes written from the layout, field by field.
class FrameBytes {
public:
    FrameBytes& Word(uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
        return *this;
    }
    FrameBytes& Float(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Word(bits);
    }
    FrameBytes& Text(const std::string& text, size_t field) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), field - text.size(), 0);
        return *this;
    }
    FrameBytes& Zeros(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    FrameBytes& Sensor(const std::string& name, const std::string& unit, int id, int raw, float value,
                       float min, float max) {
        return Text(name, 32).Text(unit, 16).Word(id).Word(raw).Float(value).Float(min).Float(max);
    }

    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Build(CMonitor& monitor) {
    std::vector<uint8_t> buffer(REMOTE_FRAME_BUFFER_SIZE, 0);
    buffer.resize(BuildMonitorFrame(monitor, buffer.data()));
    return buffer;
}

std::vector<uint8_t> Sealed(CMonitor& monitor) {
    std::vector<uint8_t> frame = Build(monitor);
    SealRemoteFrame(frame.data(), static_cast<int32_t>(frame.size()), KEY);
    return frame;
}

// One device with sensors of three classes whose write order differs from their slot order.
void AddChip(ScriptedMonitor& machine) {
    machine.AddDevice("IT8728F", 0x400);
    machine.AddSensor(0, SENSOR_CLASS_CURRENT, "Iout", 3.5f, 3.0f, 4.0f, "A").raw = 7;
    machine.AddSensor(0, SENSOR_CLASS_PUMP_PWM, "Pump", 50.0f, 40.0f, 60.0f, "%").raw = 128;
    machine.AddSensor(0, SENSOR_CLASS_VOLTAGE, "Vcore", 1.25f, 1.2f, 1.3f, "V").raw = 100;
}

TEST(RemoteFrameTest, MachineWithoutDevicesIsTheEmptyFrame) {
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    FrameBytes clear;
    clear.Word(0x434C5300).Word(0).Word(0x68328232).Text("HOST", 64).Word(PEER_ADDRESS).Word(0).Zeros(120);
    ASSERT_EQ(clear.bytes.size(), 204u);
    EXPECT_EQ(Build(machine), clear.bytes);

    std::vector<uint8_t> sealed = clear.bytes;
    sealed[4] = 204;
    sealed[7] = KEY;
    for (size_t at = 8; at < sealed.size(); ++at) {
        sealed[at] ^= KEY;
    }
    EXPECT_EQ(Sealed(machine), sealed);
    const std::vector<uint8_t> onWire = {0x00, 0x53, 0x4C, 0x43,       0xCC,
                                         0x00, 0x00, 0xA5, 0x32 ^ KEY, 0x82 ^ KEY};
    EXPECT_TRUE(std::equal(onWire.begin(), onWire.end(), sealed.begin()));
}

TEST(RemoteFrameTest, RecordsFollowTheWriteOrderAndSlotsPointAtThem) {
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    AddChip(machine);
    // Write order voltage, pump PWM, current; slots 0, 6 and 4; records from payload offset 396.
    FrameBytes clear;
    clear.Word(0x434C5300).Word(0).Word(0x68328232).Text("HOST", 64).Word(PEER_ADDRESS).Word(1);
    clear.Text("IT8728F", 64).Word(0x400).Word(0);
    for (int slot = 0; slot < 16; ++slot) {
        const uint32_t offsets[16] = {396, 0, 0, 0, 532, 0, 464};
        clear.Word(offsets[slot] != 0 ? 1 : 0).Word(offsets[slot]);
    }
    clear.Zeros(120);
    clear.Sensor("Vcore", "V", SENSOR_CLASS_VOLTAGE, 100, 1.25f, 1.2f, 1.3f);
    clear.Sensor("Pump", "%", SENSOR_CLASS_PUMP_PWM, 128, 50.0f, 40.0f, 60.0f);
    clear.Sensor("Iout", "A", SENSOR_CLASS_CURRENT, 7, 3.5f, 3.0f, 4.0f);
    EXPECT_EQ(Build(machine), clear.bytes);
    EXPECT_EQ(clear.bytes.size(), 8u + 396u + 3u * 68u);
}

TEST(RemoteFrameTest, ReceivedFrameAnswersWhatTheSenderHeld) {
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    machine.AddDevice("Drive", 0x10);
    machine.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "Temp %d %s", 41.0f, 30.0f, 45.0f, "%");
    machine.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "Lost", 1.0f, 1.0f, 1.0f, "C").answers = false;
    machine.AddSensor(0, SENSOR_CLASS_VOLTAGE, "Standby", 5.0f).valid = false;
    machine
        .AddSensor(0, SENSOR_CLASS_CLOCK, std::string(40, 'c'), 800.0f, SENSOR_UNSET_MIN, SENSOR_UNSET_MAX,
                   std::string(20, 'u'))
        .raw = 5;
    machine.AddSensor(0, SENSOR_CLASS_COUNTER, "Hours", 100.0f, 100.0f, 100.0f, "h");
    machine.AddDevice(std::string(64, 'n'), 4);
    machine.AddDevice("Unnamed", 2).named = false;

    std::vector<uint8_t> frame = Sealed(machine);
    ASSERT_EQ(OpenRemoteFrame(frame.data(), frame.size()), RemoteFrameFault::None);
    const CRemotePayloadReader reader(frame.data() + REMOTE_FRAME_HEADER_SIZE);

    EXPECT_STREQ(reader.MachineName(), "HOST");
    EXPECT_EQ(reader.Ipv4Address(), PEER_ADDRESS);
    ASSERT_EQ(reader.DeviceCount(), 3);
    EXPECT_STREQ(reader.DeviceName(0), "Drive");
    EXPECT_STREQ(reader.DeviceName(1), "Device 1");
    EXPECT_STREQ(reader.DeviceName(2), "Device 2");
    EXPECT_EQ(reader.DeviceName(3), nullptr);
    EXPECT_EQ(reader.DeviceType(1), 4);
    EXPECT_EQ(reader.DeviceType(3), -1);

    ASSERT_EQ(reader.SensorCount(0, SENSOR_CLASS_TEMPERATURE), 2);
    stRemoteSensor sensor{};
    ASSERT_TRUE(reader.GetSensor(0, 0, SENSOR_CLASS_TEMPERATURE, sensor));
    EXPECT_STREQ(sensor.name, "Temp %d %s");
    EXPECT_STREQ(sensor.unit, "%");
    EXPECT_EQ(sensor.id, 0x2000);
    EXPECT_EQ(sensor.raw, -1);
    EXPECT_EQ(sensor.value, 41.0f);
    EXPECT_EQ(sensor.min, 30.0f);
    EXPECT_EQ(sensor.max, 45.0f);

    // A failed query still takes its record, zero-filled; the next class stays reachable.
    ASSERT_TRUE(reader.GetSensor(0, 1, SENSOR_CLASS_TEMPERATURE, sensor));
    EXPECT_STREQ(sensor.name, "");
    EXPECT_EQ(sensor.id, 0);
    EXPECT_EQ(sensor.value, 0.0f);
    ASSERT_TRUE(reader.GetSensor(0, 0, SENSOR_CLASS_CLOCK, sensor));
    EXPECT_EQ(std::string(sensor.name), std::string(31, 'c'));
    EXPECT_EQ(std::string(sensor.unit), std::string(15, 'u'));
    EXPECT_EQ(sensor.min, SENSOR_UNSET_MIN);
    EXPECT_EQ(sensor.max, SENSOR_UNSET_MAX);

    EXPECT_EQ(reader.SensorCount(0, SENSOR_CLASS_VOLTAGE), 0);
    EXPECT_EQ(reader.SensorCount(0, SENSOR_CLASS_COUNTER), 0);
    EXPECT_FALSE(reader.GetSensor(0, 0, SENSOR_CLASS_COUNTER, sensor));
    EXPECT_FALSE(reader.GetSensor(0, 2, SENSOR_CLASS_TEMPERATURE, sensor));
    EXPECT_FALSE(reader.GetSensor(0, -1, SENSOR_CLASS_TEMPERATURE, sensor));
    EXPECT_EQ(reader.SensorCount(1, SENSOR_CLASS_TEMPERATURE), 0);
    EXPECT_EQ(frame.size(), 8u + 196u + 3u * 200u + 3u * 68u);
}

std::vector<uint8_t> ReadSeed(const char* name) {
    std::ifstream file(std::string(CALVANEX_REMOTE_SEEDS) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The fuzz seeds are written by a separate codec from the layout alone (frame_codec.py).
TEST(RemoteFrameTest, FramesAgreeWithAnIndependentCodec) {
    ScriptedMonitor empty(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    std::vector<uint8_t> frame = Build(empty);
    SealRemoteFrame(frame.data(), static_cast<int32_t>(frame.size()), 0x5A);
    EXPECT_EQ(frame, ReadSeed("empty_frame"));

    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    machine.AddDevice("IT8728F", 0x400);
    machine.AddSensor(0, SENSOR_CLASS_VOLTAGE, "Vcore", 1.25f, 0.25f, 2.25f, "V");
    machine.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.0f, 44.0f, 46.0f,
                      "\xB0"
                      "C");
    machine.AddSensor(0, SENSOR_CLASS_FAN_PWM, "CPU Fan", 40.0f, 39.0f, 41.0f, "%");
    machine.AddDevice("Drive", 0x10);
    machine.AddSensor(1, SENSOR_CLASS_TEMPERATURE, "Assembly", 38.0f, 37.0f, 39.0f,
                      "\xB0"
                      "C");
    frame = Build(machine);
    const std::vector<uint8_t> clear(frame.begin() + REMOTE_FRAME_HEADER_SIZE, frame.end());
    EXPECT_EQ(clear, ReadSeed("two_devices_clear_payload"));
    SealRemoteFrame(frame.data(), static_cast<int32_t>(frame.size()), 0xA5);
    EXPECT_EQ(frame, ReadSeed("two_devices"));
}

// A machine name no receiver takes (too long, empty, a path, a control byte) goes as
// "Local Monitor"; a name of 63 bytes and Windows-1252 letters go as they are.
TEST(RemoteFrameTest, MachineNamesAReceiverRefusesAreSentAsLocalMonitor) {
    const struct {
        std::string name;
        const char* sent;
    } cases[] = {
        {std::string(64, 'm'), "Local Monitor"},
        {"", "Local Monitor"},
        {"..", "Local Monitor"},
        {".", "Local Monitor"},
        {"rack/7", "Local Monitor"},
        {"rack\\7", "Local Monitor"},
        {"desk\tpc", "Local Monitor"},
        {std::string(63, 'm'), nullptr},
        {"B\xDCRO-PC", nullptr},
        {"...", nullptr},
    };
    for (const auto& each : cases) {
        ScriptedMonitor machine(MONITOR_TYPE_LOCAL, each.name.c_str(), PEER_ADDRESS);
        std::vector<uint8_t> frame = Sealed(machine);
        ASSERT_EQ(OpenRemoteFrame(frame.data(), frame.size()), RemoteFrameFault::None) << each.name;
        EXPECT_EQ(CRemotePayloadReader(frame.data() + REMOTE_FRAME_HEADER_SIZE).MachineName(),
                  std::string(each.sent != nullptr ? each.sent : each.name.c_str()))
            << each.name;
    }
}

// Hardware texts may hold control bytes (an EDID name's line feed, a drive's odd serial): they
// go as '?', so that receivers keep taking the machine's frames.
TEST(RemoteFrameTest, ControlBytesInTextsAreSentAsQuestionMarks) {
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    machine.AddDevice("DELL U2412M\n", 0x40000);
    machine.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "Core\t0\x7F", 40.0f, 39.0f, 41.0f, "\x1B[0m");
    std::vector<uint8_t> frame = Sealed(machine);
    ASSERT_EQ(OpenRemoteFrame(frame.data(), frame.size()), RemoteFrameFault::None);
    const CRemotePayloadReader reader(frame.data() + REMOTE_FRAME_HEADER_SIZE);
    EXPECT_STREQ(reader.DeviceName(0), "DELL U2412M?");
    stRemoteSensor sensor{};
    ASSERT_TRUE(reader.GetSensor(0, 0, SENSOR_CLASS_TEMPERATURE, sensor));
    EXPECT_STREQ(sensor.name, "Core?0?");
    EXPECT_STREQ(sensor.unit, "?[0m");
    EXPECT_EQ(sensor.value, 40.0f);
}

TEST(RemoteFrameTest, SenderKeepsToWholeDevicesWithinTheBounds) {
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    for (int device = 0; device < 5; ++device) {
        machine.AddDevice("Board", 0x400);
        for (int index = 0; index < 1000; ++index) {
            machine.AddSensor(device, SENSOR_CLASS_VOLTAGE, "V", 1.0f, 1.0f, 1.0f, "V");
        }
    }
    std::vector<uint8_t> frame = Sealed(machine);
    ASSERT_EQ(OpenRemoteFrame(frame.data(), frame.size()), RemoteFrameFault::None);
    const CRemotePayloadReader reader(frame.data() + REMOTE_FRAME_HEADER_SIZE);
    EXPECT_EQ(reader.DeviceCount(), REMOTE_MAX_SENSORS / 1000);
    EXPECT_EQ(frame.size(), 204u + 200u * 4u + 68u * 4000u);

    ScriptedMonitor crowded(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    for (int device = 0; device < REMOTE_MAX_DEVICES + 10; ++device) {
        crowded.AddDevice("Disk", 0x10);
    }
    frame = Sealed(crowded);
    ASSERT_EQ(OpenRemoteFrame(frame.data(), frame.size()), RemoteFrameFault::None);
    EXPECT_EQ(CRemotePayloadReader(frame.data() + REMOTE_FRAME_HEADER_SIZE).DeviceCount(),
              REMOTE_MAX_DEVICES);
}

TEST(RemoteFrameTest, EveryCarriedClassHasItsSlot) {
    for (int slot = 0; slot < REMOTE_CLASS_SLOT_COUNT; ++slot) {
        EXPECT_EQ(RemoteClassSlot(REMOTE_SLOT_CLASSES[slot]), slot);
        EXPECT_NE(RemoteClassSlot(REMOTE_WRITE_ORDER[slot]), -1);
    }
    for (int classCode :
         {static_cast<int>(SENSOR_CLASS_COUNTER), -1, 0, 0x1001, 0x12000, 0x7FFFF000, -0x1000}) {
        EXPECT_EQ(RemoteClassSlot(classCode), -1) << std::hex << classCode;
    }
}

TEST(RemoteFrameTest, OlderMagicsAreKnown) {
    for (uint32_t magic : {0x434C4E00u, 0x434C4F00u, 0x434C5000u, 0x434C5100u, 0x434C5200u}) {
        EXPECT_TRUE(IsOlderRemoteFrameMagic(magic)) << std::hex << magic;
    }
    EXPECT_FALSE(IsOlderRemoteFrameMagic(REMOTE_FRAME_MAGIC));
    EXPECT_FALSE(IsOlderRemoteFrameMagic(0x434C5400));
}

void PutWord(std::vector<uint8_t>& frame, size_t at, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        frame[at + shift / 8] = static_cast<uint8_t>(word >> shift);
    }
}

// Frame offsets of the fields the cases change, for the chip machine's frame.
constexpr size_t NAME_AT = 8 + 4;
constexpr size_t DEVICE_COUNT_AT = 8 + 72;
constexpr size_t DEVICE_NAME_AT = 8 + 76;
constexpr size_t VOLTAGE_SLOT_AT = DEVICE_NAME_AT + 72;
constexpr size_t FIRST_RECORD_AT = 8 + 396;

void PutText(std::vector<uint8_t>& frame, size_t at, const std::string& text, size_t field) {
    std::fill(frame.begin() + at, frame.begin() + at + field, 0);
    std::copy(text.begin(), text.end(), frame.begin() + at);
}

void PutFloat(std::vector<uint8_t>& frame, size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutWord(frame, at, bits);
}

struct stMalformedFrame {
    const char* why;
    // Changes the frame before it is sealed (the payload in the clear) ...
    std::function<void(std::vector<uint8_t>&)> clear;
    // ... or the sealed bytes as they arrive.
    std::function<void(std::vector<uint8_t>&)> received;
    RemoteFrameFault fault;
};

TEST(RemoteFrameTest, MalformedFramesAreDroppedWithTheirReason) {
    using F = RemoteFrameFault;
    using Bytes = std::vector<uint8_t>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<stMalformedFrame> cases = {
        {"header cut short", nullptr, [](Bytes& f) { f.resize(7); }, F::ShortHeader},
        {"older magic", nullptr, [](Bytes& f) { PutWord(f, 0, 0x434C5200); }, F::WrongMagic},
        {"no magic", nullptr, [](Bytes& f) { PutWord(f, 0, 0x12345678); }, F::WrongMagic},
        {"length below an empty frame", nullptr,
         [](Bytes& f) {
             f.resize(203);
             PutWord(f, 4, 203);
         },
         F::LengthOutOfRange},
        {"length of zero", nullptr, [](Bytes& f) { PutWord(f, 4, 0xA5000000); }, F::LengthOutOfRange},
        {"length over 1 MiB", nullptr, [](Bytes& f) { PutWord(f, 4, 0xA5100001); }, F::LengthOutOfRange},
        {"length of 16 MiB", nullptr, [](Bytes& f) { PutWord(f, 4, 0xA5FFFFFF); }, F::LengthOutOfRange},
        {"length past the bytes received", nullptr, [](Bytes& f) { f.pop_back(); }, F::LengthMismatch},
        {"bytes past the length", nullptr, [](Bytes& f) { f.push_back(0); }, F::LengthMismatch},
        {"wrong version", [](Bytes& f) { PutWord(f, 8, 0x68328231); }, nullptr, F::WrongVersion},
        {"unterminated machine name", [](Bytes& f) { std::fill_n(f.begin() + NAME_AT, 64, 'A'); }, nullptr,
         F::BadMachineName},
        {"empty machine name", [](Bytes& f) { PutText(f, NAME_AT, "", 64); }, nullptr, F::BadMachineName},
        {"parent folder as machine name", [](Bytes& f) { PutText(f, NAME_AT, "..", 64); }, nullptr,
         F::BadMachineName},
        {"path in machine name", [](Bytes& f) { PutText(f, NAME_AT, "../../etc", 64); }, nullptr,
         F::BadMachineName},
        {"folder in machine name", [](Bytes& f) { PutText(f, NAME_AT, "logs\\x", 64); }, nullptr,
         F::BadMachineName},
        {"settings line in machine name", [](Bytes& f) { PutText(f, NAME_AT, "H\r\nLOGSPATH=\"/\"", 64); },
         nullptr, F::BadMachineName},
        {"negative device count", [](Bytes& f) { PutWord(f, DEVICE_COUNT_AT, 0xFFFFFFFF); }, nullptr,
         F::DeviceCountOutOfRange},
        {"device records over the sensor records", [](Bytes& f) { PutWord(f, DEVICE_COUNT_AT, 2); }, nullptr,
         F::SlotOutOfRange},
        {"devices past the frame", [](Bytes& f) { PutWord(f, DEVICE_COUNT_AT, 3); }, nullptr,
         F::DeviceCountOutOfRange},
        {"devices over the bound", [](Bytes& f) { PutWord(f, DEVICE_COUNT_AT, 0x7FFFFFFF); }, nullptr,
         F::DeviceCountOutOfRange},
        {"unterminated device name", [](Bytes& f) { std::fill_n(f.begin() + DEVICE_NAME_AT, 64, 'D'); },
         nullptr, F::BadDeviceName},
        {"line break in device name", [](Bytes& f) { PutText(f, DEVICE_NAME_AT, "a\nb", 64); }, nullptr,
         F::BadDeviceName},
        {"negative class count", [](Bytes& f) { PutWord(f, VOLTAGE_SLOT_AT, 0xFFFFFFFF); }, nullptr,
         F::SlotOutOfRange},
        {"class offset into the devices", [](Bytes& f) { PutWord(f, VOLTAGE_SLOT_AT + 4, 76); }, nullptr,
         F::SlotOutOfRange},
        {"class offset between records", [](Bytes& f) { PutWord(f, VOLTAGE_SLOT_AT + 4, 397); }, nullptr,
         F::SlotOutOfRange},
        {"class records past the frame", [](Bytes& f) { PutWord(f, VOLTAGE_SLOT_AT, 4); }, nullptr,
         F::SlotOutOfRange},
        {"class offset that wraps", [](Bytes& f) { PutWord(f, VOLTAGE_SLOT_AT + 4, 0x7FFFFFF0); }, nullptr,
         F::SlotOutOfRange},
        {"class count that wraps",
         [](Bytes& f) {
             PutWord(f, VOLTAGE_SLOT_AT, 0x7FFFFFFF);
             PutWord(f, VOLTAGE_SLOT_AT + 4, 396);
         },
         nullptr, F::SlotOutOfRange},
        {"unterminated sensor name", [](Bytes& f) { std::fill_n(f.begin() + FIRST_RECORD_AT, 32, 'S'); },
         nullptr, F::BadSensorText},
        {"unterminated unit", [](Bytes& f) { std::fill_n(f.begin() + FIRST_RECORD_AT + 32, 16, 'U'); },
         nullptr, F::BadSensorText},
        {"not-a-number value", [&](Bytes& f) { PutFloat(f, FIRST_RECORD_AT + 56, nan); }, nullptr,
         F::BadSensorValue},
        {"infinite maximum", [&](Bytes& f) { PutFloat(f, FIRST_RECORD_AT + 64, inf); }, nullptr,
         F::BadSensorValue},
        {"minimum past the unset mark", [](Bytes& f) { PutFloat(f, FIRST_RECORD_AT + 60, -1e36f); }, nullptr,
         F::BadSensorValue},
    };
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    AddChip(machine);
    const Bytes good = Build(machine);
    for (const stMalformedFrame& each : cases) {
        Bytes frame = good;
        if (each.clear) {
            each.clear(frame);
        }
        SealRemoteFrame(frame.data(), static_cast<int32_t>(frame.size()), KEY);
        if (each.received) {
            each.received(frame);
        }
        EXPECT_EQ(OpenRemoteFrame(frame.data(), frame.size()), each.fault) << each.why;
        EXPECT_STRNE(RemoteFrameFaultText(each.fault), RemoteFrameFaultText(F::None)) << each.why;
    }
}

TEST(RemoteFrameTest, OverlappingClassesCannotMultiplyTheSensors) {
    ScriptedMonitor machine(MONITOR_TYPE_LOCAL, "HOST", PEER_ADDRESS);
    machine.AddDevice("Board", 0x400);
    for (int index = 0; index < 300; ++index) {
        machine.AddSensor(0, SENSOR_CLASS_VOLTAGE, "V", 1.0f, 1.0f, 1.0f, "V");
    }
    std::vector<uint8_t> frame = Build(machine);
    for (int slot = 0; slot < REMOTE_CLASS_SLOT_COUNT; ++slot) {
        PutWord(frame, VOLTAGE_SLOT_AT + 8 * slot, 300);
        PutWord(frame, VOLTAGE_SLOT_AT + 8 * slot + 4, 396);
    }
    SealRemoteFrame(frame.data(), static_cast<int32_t>(frame.size()), KEY);
    EXPECT_EQ(OpenRemoteFrame(frame.data(), frame.size()), RemoteFrameFault::TooManySensors);
}

}  // namespace
