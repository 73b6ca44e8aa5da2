#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/host/applesmc_ports.h"
#include "platform/kernel/clock.h"
#include "sdk/access/apple_smc_register_space.h"
#include "sdk/access/io_space.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/hardware_monitors/chips/apple_smc.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/platform/hw/apple_smc_key_table.h"

// The Apple SMC's answers as the monitor reads them, on four routes. The first byte picks
// the route and, on the first two, the computer model:
// - controller: each command's answer is the next record of the input, a length and as many
//   bytes, whatever key and length were asked for;
// - scripted: the same controller, but every port read first takes the next input byte, as
//   from a controller that answers anything;
// - keys: records of name (4), type (4), length (1) and as many value bytes make the keys
//   of the applesmc driver, served through its port emulation;
// - files: the applesmc driver's key files, split at the first four line ends into the key
//   count, name, type and data length; the data file holds the rest.
// Whatever comes back, the monitor's temperatures stay below the controller's mark of
// absence, its fans within its sensors and their speeds within 14 bits, its names are ended,
// and no answer is longer than asked for.
namespace {

namespace host = platform::hw::host;

enum : int { ROUTE_CONTROLLER, ROUTE_SCRIPTED, ROUTE_KEYS, ROUTE_FILES, ROUTES };
constexpr int MODELS = 5;
constexpr uint16_t SMC_BASE = host::AppleSmcKeyPorts::DATA_PORT;
constexpr size_t KEY_LENGTH = 4;
constexpr size_t FILE_LINES = 4;

std::vector<host::stAppleSmcKey> ParseKeys(const uint8_t* data, size_t size) {
    std::vector<host::stAppleSmcKey> keys;
    size_t at = 0;
    while (size - at >= 2 * KEY_LENGTH + 1) {
        host::stAppleSmcKey key;
        key.name.assign(reinterpret_cast<const char*>(data + at), KEY_LENGTH);
        key.type.assign(reinterpret_cast<const char*>(data + at + KEY_LENGTH), KEY_LENGTH);
        at += 2 * KEY_LENGTH + 1;
        const size_t length = std::min<size_t>(data[at - 1], size - at);
        key.data.assign(data + at, data + at + length);
        at += length;
        keys.push_back(std::move(key));
    }
    return keys;
}

// The driver's port emulation as the SMC's I/O space.
class EmulatedPorts final : public CPortIOSpace {
public:
    explicit EmulatedPorts(host::AppleSmcKeyPorts& ports) : CPortIOSpace(SMC_BASE, 5), m_ports(ports) {}

    int ReadByte(uint32_t offset, uint8_t* value) override {
        uint32_t read = 0;
        if (!m_ports.Read(static_cast<uint16_t>(SMC_BASE + offset), 1, &read)) {
            return 0;
        }
        *value = static_cast<uint8_t>(read);
        return 1;
    }
    int WriteByte(uint32_t offset, uint8_t value) override {
        return m_ports.Write(static_cast<uint16_t>(SMC_BASE + offset), 1, value) ? 1 : 0;
    }

private:
    host::AppleSmcKeyPorts& m_ports;
};

// A controller that keeps the port protocol and answers each command with the next record
// of the input: a length (0: the key is missing), then as many bytes, as many or as few as
// the host asked for. Scripted, every port read first takes the next input byte as it is,
// whatever the protocol expects. Once the input is used up, keys answer zeros.
class FuzzedController final : public CPortIOSpace {
public:
    FuzzedController(const uint8_t* data, size_t size, bool scripted)
        : CPortIOSpace(SMC_BASE, 5), m_data(data), m_size(size), m_scripted(scripted) {}

    int ReadByte(uint32_t offset, uint8_t* value) override {
        if (m_scripted && m_at < m_size) {
            *value = m_data[m_at++];
        } else if (offset == COMMAND_OFFSET) {
            *value = m_status;
        } else if (m_answer.empty()) {
            *value = 0;
        } else {
            *value = m_answer.front();
            m_answer.pop_front();
            m_status = m_answer.empty() ? DONE : ANSWER_WAITING;
        }
        return 1;
    }
    int WriteByte(uint32_t offset, uint8_t value) override {
        if (offset == COMMAND_OFFSET) {
            m_command = value;
            m_received.clear();
            m_answer.clear();
            m_status = COMMAND_TAKEN;
            return 1;
        }
        m_received.push_back(value);
        m_status = BYTE_TAKEN;
        if (m_received.size() == KEY_LENGTH + 1 && m_command != WRITE_KEY) {
            Answer(m_received[KEY_LENGTH]);
        }
        return 1;
    }

private:
    static constexpr uint32_t COMMAND_OFFSET = 4;
    static constexpr uint8_t WRITE_KEY = 0x11;
    static constexpr uint8_t DONE = 0x00;
    static constexpr uint8_t BYTE_TAKEN = 0x04;
    static constexpr uint8_t ANSWER_WAITING = 0x05;
    static constexpr uint8_t COMMAND_TAKEN = 0x0C;

    void Answer(uint8_t asked) {
        if (m_scripted || m_at == m_size) {
            m_answer.assign(asked, 0);
        } else {
            ++m_at;
            const size_t length = std::min<size_t>(m_data[m_at - 1], m_size - m_at);
            m_answer.assign(m_data + m_at, m_data + m_at + length);
            m_at += length;
        }
        m_status = m_answer.empty() ? DONE : ANSWER_WAITING;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    const bool m_scripted;
    uint8_t m_command = 0;
    uint8_t m_status = DONE;
    std::vector<uint8_t> m_received;
    std::deque<uint8_t> m_answer;
};

template <size_t N>
void CheckEnded(const char (&text)[N]) {
    Check(std::memchr(text, '\0', N) != nullptr);
}

void CheckSensors(const Apple_SMC_HardwareMonitor& monitor, int classCode, float lowest, float highest,
                  int most) {
    CTList<CSensor>* sensors = monitor.GetSensorList(classCode);
    if (sensors == nullptr) {
        return;
    }
    Check(sensors->GetCount() <= most);
    for (int index = 0; index < sensors->GetCount(); ++index) {
        const CSensor* sensor = monitor.GetSensor(classCode, index);
        CheckEnded(sensor->name);
        const bool unread = sensor->value == -1.0f || sensor->value == SENSOR_UNSET_MAX;
        Check(unread || (sensor->value >= lowest && sensor->value <= highest));
    }
}

void RunMonitor(Apple_SMC_RegisterSpace& space, int model) {
    Apple_SMC_HardwareMonitor monitor(model);
    monitor.registerSpace = &space;
    monitor.CreateSensors();
    monitor.Update();
    monitor.Update();
    CheckSensors(monitor, SENSOR_CLASS_TEMPERATURE, 0, 111, Apple_SMC_HardwareMonitor::MAX_TEMPERATURES);
    CheckSensors(monitor, SENSOR_CLASS_FAN, 0, 0x3FFF, Apple_SMC_HardwareMonitor::MAX_FANS);
    CheckSensors(monitor, SENSOR_CLASS_POSITION, -32768, 32767, 3);
}

// The key operations the monitor does not use, with a guard past the caller's buffers.
void RunKeyOperations(Apple_SMC_RegisterSpace& space, const std::string& name) {
    char key[5 + 1] = {};
    key[5] = 0x5A;
    if (space.GetKeyByIndex(0, key) != 0) {
        CheckEnded(key);
    }
    Check(key[5] == 0x5A);
    char info[6 + 1] = {};
    info[6] = 0x5A;
    if (space.GetKeyInfo(name.c_str(), info) != 0) {
        Check(info[5] == '\0');
    }
    Check(info[6] == 0x5A);
    uint8_t value[Apple_SMC_RegisterSpace::MAX_KEY_LENGTH + 1];
    std::memset(value, 0x5A, sizeof value);
    space.ReadKey(name.c_str(), value, Apple_SMC_RegisterSpace::MAX_KEY_LENGTH);
    Check(value[Apple_SMC_RegisterSpace::MAX_KEY_LENGTH] == 0x5A);
}

void RunControllerRoute(const uint8_t* data, size_t size, int model, bool scripted) {
    FuzzedController io(data, size, scripted);
    Apple_SMC_RegisterSpace space(&io);
    RunMonitor(space, model);
    RunKeyOperations(space, "TC0D");
}

// A key the driver lacks waits out the whole status poll, so the monitor reads the model with
// the fewest keys.
void RunKeyRoute(const uint8_t* data, size_t size) {
    std::vector<host::stAppleSmcKey> keys = ParseKeys(data, size);
    const std::string first = keys.empty() ? std::string("TC0D") : keys.front().name;
    host::AppleSmcKeyPorts ports(std::make_unique<AppleSmcKeyTable>(std::move(keys)));
    ports.Open();
    EmulatedPorts io(ports);
    Apple_SMC_RegisterSpace space(&io);
    RunMonitor(space, APPLE_SMC_MAC_MINI);
    RunKeyOperations(space, first);
}

// The key files show one key at every index, so every lookup ends on it or nowhere.
void RunFileRoute(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* files[FILE_LINES] = {"key_count", "key_at_index_name", "key_at_index_type",
                                     "key_at_index_data_length"};
    size_t at = 0;
    RemoveFuzzFiles("applesmc");
    for (const char* file : files) {
        const size_t end = std::min(text.find('\n', at), text.size());
        WriteFuzzFile(std::string("applesmc/") + file, text.substr(at, end - at) + "\n");
        at = std::min(end + 1, text.size());
    }
    WriteFuzzFile("applesmc/key_at_index_data", text.substr(at));
    auto keyFiles = std::make_unique<host::ApplesmcKeyFiles>(FuzzFolder() + "/applesmc");
    host::stAppleSmcKey key;
    if (keyFiles->Entry(0, &key)) {
        Check(key.data.size() == text.size() - at);
    }
    host::AppleSmcKeyPorts ports(std::move(keyFiles));
    ports.Open();
    EmulatedPorts io(ports);
    Apple_SMC_RegisterSpace space(&io);
    RunMonitor(space, APPLE_SMC_MAC_MINI);
    RunKeyOperations(space, key.name.size() >= KEY_LENGTH ? key.name : std::string("TC0D"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The space sleeps after each read: on this clock the sleeps take no time.
    static platform::VirtualClock clock;
    platform::UseClock(&clock);
    if (size == 0) {
        return 0;
    }
    const int route = data[0] % ROUTES;
    const int model = data[0] / ROUTES % MODELS;
    if (route == ROUTE_CONTROLLER || route == ROUTE_SCRIPTED) {
        RunControllerRoute(data + 1, size - 1, model, route == ROUTE_SCRIPTED);
    } else if (route == ROUTE_KEYS) {
        RunKeyRoute(data + 1, size - 1);
    } else {
        RunFileRoute(data + 1, size - 1);
    }
    ORVIKSDK::DeleteInstance();
    return 0;
}
