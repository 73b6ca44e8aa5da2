/*
 * Checks that a monitor filled from a serialized payload answers queries as the monitor that built
 * the payload does. A ScriptedMonitor gets devices and sensors, PayloadOf turns it into bytes
 * without the frame header, and StorePayload hands those bytes to a CRemoteMonitor. Snapshot
 * renders either monitor as text, so one string comparison covers names, counts and sensor values.
 * Sensor queries need a stored payload and a non-null connection, while the device count needs
 * only the payload. Further cases cover control calls, closing, replacing one payload with a
 * shorter one, and refused payloads that must leave the stored state as it was.
 */
#include "app/remote/remote_monitor.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "sdk/core/sensor.h"
#include "tests/app/scripted_monitor.h"

namespace {

// 10.0.0.7 as a socket address holds it.
constexpr uint32_t PEER_ADDRESS = 0x0700000A;

// The monitor never reaches into its connection; any distinct address stands for one.
int g_connectionStandIn;
// Only null or non-null matters here: with a null connection GetSensor answers 0 even when a
// payload is stored.
CSocket* const CONNECTION = reinterpret_cast<CSocket*>(&g_connectionStandIn);

// The buffer starts at the largest frame size because the length is known only after
// BuildMonitorFrame returns it; resize then drops the unused tail. StorePayload takes the bytes
// after the header, so the header is skipped. The built frame must be at least
// REMOTE_FRAME_HEADER_SIZE long, or the iterator range would be invalid.
std::vector<uint8_t> PayloadOf(CMonitor& sender) {
    std::vector<uint8_t> frame(REMOTE_FRAME_BUFFER_SIZE, 0);
    frame.resize(BuildMonitorFrame(sender, frame.data()));
    return {frame.begin() + REMOTE_FRAME_HEADER_SIZE, frame.end()};
}

// A board with voltages and temperatures, and a drive with one temperature.
void AddDesktop(ScriptedMonitor& sender) {
    // The first argument of AddSensor is the device's position in the order of the AddDevice
    // calls, so each device is added before its sensors. The totals, three sensors here and one on
    // the drive, are relied on by the count checks in AnswersAsTheSenderDoes.
    sender.AddDevice("Mainboard", 0x400);
    sender.AddSensor(0, SENSOR_CLASS_VOLTAGE, "CPU VCORE", 1.2f, 1.1f, 1.3f, "V");
    sender.AddSensor(0, SENSOR_CLASS_VOLTAGE, "+12V", 12.1f, 12.0f, 12.2f, "V");
    sender.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "System", 31.0f, 29.0f, 33.0f, "C");
    sender.AddDevice("Drive (S123)", 0x10);
    // Sets a raw reading on this one sensor, so that the comparison covers a raw value chosen by
    // the test as well as the floats.
    sender.AddSensor(1, SENSOR_CLASS_TEMPERATURE, "Assembly", 38.0f, 35.0f, 40.0f, "C").raw = 38;
}

std::vector<uint8_t> DesktopPayload() {
    ScriptedMonitor sender(MONITOR_TYPE_LOCAL, "PEER", PEER_ADDRESS);
    AddDesktop(sender);
    return PayloadOf(sender);
}

// The -7 and null defaults are markers: a field that still holds its marker after a call was not
// written by GetSensor.
struct stAnswer {
    int ok;
    int id = -7;
    char* name = nullptr;
    char* unit = nullptr;
    int raw = -7;
    float value = -7.0f;
    float min = -7.0f;
    float max = -7.0f;
};

stAnswer Ask(CMonitor& monitor, int device, int index, int classCode) {
    stAnswer answer{};
    answer.ok = monitor.GetSensor(device, index, classCode, &answer.id, &answer.name, &answer.unit,
                                  &answer.raw, &answer.value, &answer.min, &answer.max);
    return answer;
}

// Every answer a tree builder asks for, as text, to compare two machines.
std::string Snapshot(CMonitor& monitor) {
    std::string out = std::to_string(monitor.GetDeviceCount()) + " devices, " +
                      std::to_string(monitor.GetSensorCount(-1, -1)) + " sensors\n";
    // Runs from -1 to the device count inclusive, so one invalid index at each end is asked too.
    // With two devices the indexes are -1, 0, 1 and 2, and both monitors must refuse the outer
    // ones alike.
    for (int device = -1; device <= monitor.GetDeviceCount(); ++device) {
        // The placeholder shows up in the text when GetDeviceName leaves the buffer alone.
        char name[MONITOR_DEVICE_NAME_SIZE] = "(none)";
        const int named = monitor.GetDeviceName(device, name);
        out += std::to_string(device) + " " + std::to_string(named) + " " + name + " type " +
               std::to_string(monitor.GetDeviceType(device)) + "\n";
        for (int classCode : REMOTE_WRITE_ORDER) {
            const int count = monitor.GetSensorCount(device, classCode);
            // Asks one index past the last sensor to record the refusal as well: two voltages give
            // indexes 0, 1 and 2. Device -1 is skipped because as a count argument it means all
            // devices, which names no single sensor.
            for (int index = 0; index < count + 1 && device >= 0; ++index) {
                const stAnswer a = Ask(monitor, device, index, classCode);
                out += "  " + std::to_string(classCode) + "/" + std::to_string(index) + " " +
                       std::to_string(a.ok);
                // Name and unit are still null after a refused query, and building a string from a
                // null pointer is undefined, so they are read only on success.
                if (a.ok != 0) {
                    out += " " + std::string(a.name) + " [" + a.unit + "] " + std::to_string(a.id) + " " +
                           std::to_string(a.raw) + " " + std::to_string(a.value) + " " +
                           std::to_string(a.min) + " " + std::to_string(a.max);
                }
                out += "\n";
            }
        }
    }
    return out;
}

TEST(RemoteMonitorTest, WithoutPayloadItShowsNoDevice) {
    CRemoteMonitor monitor("PEER", PEER_ADDRESS, CONNECTION);
    EXPECT_EQ(monitor.GetType(), MONITOR_TYPE_REMOTE);
    EXPECT_STREQ(monitor.name, "PEER");
    EXPECT_EQ(monitor.ipv4Address, PEER_ADDRESS);
    EXPECT_EQ(monitor.Init(), 0);
    EXPECT_EQ(monitor.GetDeviceCount(), 0);
    EXPECT_EQ(monitor.GetDeviceType(0), -1);
    // A refused name query must leave the caller's buffer as it was, which the text set here makes
    // visible.
    char name[MONITOR_DEVICE_NAME_SIZE] = "untouched";
    EXPECT_EQ(monitor.GetDeviceName(0, name), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(monitor.GetSensorCount(-1, -1), 0);
    const stAnswer answer = Ask(monitor, 0, 0, SENSOR_CLASS_VOLTAGE);
    EXPECT_EQ(answer.ok, 0);
    EXPECT_EQ(answer.id, -7);
    EXPECT_EQ(answer.name, nullptr);
}

TEST(RemoteMonitorTest, AnswersAsTheSenderDoes) {
    ScriptedMonitor sender(MONITOR_TYPE_LOCAL, "PEER", PEER_ADDRESS);
    AddDesktop(sender);
    CRemoteMonitor monitor("PEER", PEER_ADDRESS, CONNECTION);
    const std::vector<uint8_t> payload = PayloadOf(sender);
    ASSERT_EQ(monitor.StorePayload(payload.data(), payload.size()), RemoteFrameFault::None);
    EXPECT_EQ(Snapshot(monitor), Snapshot(sender));
    // In a count, -1 stands for all devices or all classes: three sensors on the board plus one on
    // the drive make 4, and one temperature on each makes 2.
    EXPECT_EQ(monitor.GetSensorCount(-1, -1), 4);
    EXPECT_EQ(monitor.GetSensorCount(-1, SENSOR_CLASS_TEMPERATURE), 2);
    EXPECT_EQ(monitor.GetSensorCount(0, -1), 3);
    EXPECT_EQ(monitor.GetSensorCount(2, -1), 0);
    EXPECT_EQ(monitor.GetSensorCount(0, SENSOR_CLASS_COUNTER), 0);
    // The class wildcard works for counting only; a query for a single sensor needs a real class.
    EXPECT_EQ(Ask(monitor, 0, 0, -1).ok, 0);
}

TEST(RemoteMonitorTest, FanControlAndMinMaxStayWithThePeer) {
    ScriptedMonitor sender(MONITOR_TYPE_LOCAL, "PEER", PEER_ADDRESS);
    sender.AddDevice("Mainboard", 0x400);
    sender.AddSensor(0, SENSOR_CLASS_FAN_PWM, "CPU Fan", 40.0f, 30.0f, 60.0f, "%");
    CRemoteMonitor monitor("PEER", PEER_ADDRESS, CONNECTION);
    const std::vector<uint8_t> payload = PayloadOf(sender);
    ASSERT_EQ(monitor.StorePayload(payload.data(), payload.size()), RemoteFrameFault::None);
    // The marker must survive GetControlMode, which reports failure without writing its output.
    int mode = -7;
    EXPECT_EQ(monitor.SetControlValue(0, 0, SENSOR_CLASS_FAN_PWM, 80.0f), 0);
    EXPECT_EQ(monitor.GetControlMode(0, 0, SENSOR_CLASS_FAN_PWM, &mode), 0);
    EXPECT_EQ(mode, -7);
    EXPECT_EQ(monitor.SetControlMode(0, 0, SENSOR_CLASS_FAN_PWM, 2), 0);
    // Neither call may touch the stored range. A reset that restarted from the current value would
    // turn both limits into 40, not the 30 and 60 that were sent.
    monitor.ResetMinMax();
    monitor.Refresh();
    const stAnswer answer = Ask(monitor, 0, 0, SENSOR_CLASS_FAN_PWM);
    EXPECT_EQ(answer.min, 30.0f);
    EXPECT_EQ(answer.max, 60.0f);
}

TEST(RemoteMonitorTest, DisconnectedOrClosedItGivesNoSensor) {
    const std::vector<uint8_t> payload = DesktopPayload();
    // Storing works without a connection and the two devices are counted, yet sensor queries are
    // refused.
    CRemoteMonitor monitor("PEER", PEER_ADDRESS, nullptr);
    ASSERT_EQ(monitor.StorePayload(payload.data(), payload.size()), RemoteFrameFault::None);
    EXPECT_EQ(monitor.GetDeviceCount(), 2);
    EXPECT_EQ(Ask(monitor, 0, 0, SENSOR_CLASS_VOLTAGE).ok, 0);

    // Setting the connection is enough to make the stored sensors readable; the payload is not
    // stored again.
    monitor.connection = CONNECTION;
    EXPECT_EQ(Ask(monitor, 0, 0, SENSOR_CLASS_VOLTAGE).ok, 1);
    monitor.Close();
    EXPECT_EQ(monitor.GetDeviceCount(), 0);
    EXPECT_EQ(monitor.GetSensorCount(-1, -1), 0);
    EXPECT_EQ(Ask(monitor, 0, 0, SENSOR_CLASS_VOLTAGE).ok, 0);
}

TEST(RemoteMonitorTest, ShorterPayloadReplacesALongerOne) {
    ScriptedMonitor big(MONITOR_TYPE_LOCAL, "PEER", PEER_ADDRESS);
    for (int device = 0; device < 20; ++device) {
        big.AddDevice("Disk " + std::to_string(device), 0x10);
        // The value climbs from 30 to 49 with the device index, so records that were swapped or
        // shifted would change the snapshot.
        big.AddSensor(device, SENSOR_CLASS_TEMPERATURE, "Assembly", 30.0f + device, 20.0f, 50.0f, "C");
    }
    ScriptedMonitor small(MONITOR_TYPE_LOCAL, "PEER", PEER_ADDRESS);
    AddDesktop(small);
    CRemoteMonitor monitor("PEER", PEER_ADDRESS, CONNECTION);
    const std::vector<uint8_t> first = PayloadOf(big);
    // Guards the test's own premise: the first payload has to exceed the initial storage size, or
    // growing would go untested.
    ASSERT_GT(first.size(), static_cast<size_t>(REMOTE_PAYLOAD_INITIAL_SIZE));
    ASSERT_EQ(monitor.StorePayload(first.data(), first.size()), RemoteFrameFault::None);
    EXPECT_EQ(Snapshot(monitor), Snapshot(big));
    const std::vector<uint8_t> second = PayloadOf(small);
    ASSERT_EQ(monitor.StorePayload(second.data(), second.size()), RemoteFrameFault::None);
    // Equality with the small sender also shows that none of the twenty earlier disks is left
    // behind.
    EXPECT_EQ(Snapshot(monitor), Snapshot(small));
}

TEST(RemoteMonitorTest, RefusedPayloadChangesNothing) {
    const std::vector<uint8_t> good = DesktopPayload();
    CRemoteMonitor monitor("PEER", PEER_ADDRESS, CONNECTION);
    ASSERT_EQ(monitor.StorePayload(good.data(), good.size()), RemoteFrameFault::None);
    const std::string before = Snapshot(monitor);

    // Each case overwrites bytes of a good payload from offset at, then passes length as the size.
    // An empty bytes list leaves the content intact, so only the shortened length is wrong. The
    // device count sits at offset 72, so a cut at 70 ends before it, and writing 9 there claims
    // more devices than the two present. The first device name starts at 76, and 64 letters leave
    // it no terminator.
    struct stCase {
        const char* why;
        size_t length;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const std::vector<stCase> cases = {
        {"cut inside the header", 70, 0, {}},
        {"cut inside the records", good.size() - 1, 0, {}},
        {"wrong version", good.size(), 0, {0x31}},
        {"device count past the payload", good.size(), 72, {0x09}},
        {"path syntax in the machine name", good.size(), 4, {'.', '.', '/', 'x', 0}},
        {"unterminated device name", good.size(), 76, std::vector<uint8_t>(64, 'D')},
    };
    for (const stCase& each : cases) {
        std::vector<uint8_t> payload = good;
        std::copy(each.bytes.begin(), each.bytes.end(), payload.begin() + each.at);
        // Any fault will do, as the cases pin down the refusal and not its kind.
        EXPECT_NE(monitor.StorePayload(payload.data(), each.length), RemoteFrameFault::None) << each.why;
        EXPECT_EQ(Snapshot(monitor), before) << each.why;
    }
}

}  // namespace
