#include "sdk/hardware_monitors/chips/thinkpad_ec.h"

#include <algorithm>
#include <iterator>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/embedded_controller.h"

namespace {

constexpr int THINKPAD_CHIP_ID = 0x10140043;
constexpr DWORD MUTEX_WAIT_MS = 1000;

constexpr int THINKPAD_BOARDS[] = {0x33190,  0x40E315, 0x40EB95, 0x410695, 0x4380CF, 0x43E787, 0x441E51,
                                   0x4486C7, 0x44B487, 0x44D127, 0x451516, 0x458318, 0x45C672, 0x462407,
                                   0x46D0CF, 0x47A935, 0x482E91, 0x4840CF, 0x4A0067};

// Two runs of temperature registers: channels 0-7, then 8-11.
constexpr struct {
    int firstChannel;
    int lastChannel;
    uint8_t firstRegister;
} TEMPERATURE_RUNS[] = {{0, 7, 0x78}, {8, 11, 0xC0}};

constexpr uint8_t FAN_LOW = 0x84;
constexpr uint8_t FAN_HIGH = 0x85;
// Bytes the controller holds for a sensor that is not fitted.
constexpr uint8_t NO_SENSOR[] = {0x00, 0x80, 0xFF};

constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;

constexpr stSensorLabelEntry Row(const char* name, int role, int channel) {
    return {name, LabelSensorId(TEMPERATURE, role, channel), TEMP_FORMAT_7BIT_OFFSET};
}

constexpr stSensorLabelEntry TEMPERATURE_LABELS[] = {
    Row("CPU", SENSOR_ROLE_CPU_TEMPERATURE, 0),
    Row("APS", 0, 1),
    Row("PCM", 0, 2),
    Row("GPU", 0, 3),
    Row("BAT", 0, 4),
    Row("X7D", 0, 5),
    Row("BAT", 0, 6),
    Row("X7F", 0, 7),
    Row("BUS", 0, 8),
    Row("PCI", 0, 9),
    Row("PWR", 0, 10),
    Row("XC3", 0, 11),
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry FAN_LABELS[] = {
    {"FANIN0", LabelSensorId(SENSOR_CLASS_FAN, 0, 0), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

uint8_t TemperatureRegister(int channel) {
    for (const auto& run : TEMPERATURE_RUNS) {
        if (channel >= run.firstChannel && channel <= run.lastChannel) {
            return static_cast<uint8_t>(run.firstRegister + channel - run.firstChannel);
        }
    }
    return 0;
}

}  // namespace

Thinkpad_T43_HardwareMonitor::Thinkpad_T43_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, THINKPAD_CHIP_ID),
      m_portMutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_EC)),
      m_mutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_THINKPAD_EC)) {
    FormatToBuffer(name, sizeof name, "%s", "Thinkpad Hardware Monitor");
    temperatureTable = TEMPERATURE_LABELS;
    fanTable = FAN_LABELS;
}

bool Thinkpad_T43_HardwareMonitor::IsThinkpad(int boardKey) {
    return std::find(std::begin(THINKPAD_BOARDS), std::end(THINKPAD_BOARDS), boardKey) !=
           std::end(THINKPAD_BOARDS);
}

// The ports' own mutex, which the other users of the controller's ports take, and then the
// ThinkPad controller's, which other ThinkPad tools take.
bool Thinkpad_T43_HardwareMonitor::Lock() {
    if (m_portMutex == nullptr || m_mutex == nullptr ||
        WaitForSingleObject(m_portMutex, MUTEX_WAIT_MS) != WAIT_OBJECT_0) {
        return false;
    }
    if (WaitForSingleObject(m_mutex, MUTEX_WAIT_MS) != WAIT_OBJECT_0) {
        ReleaseMutex(m_portMutex);
        return false;
    }
    return true;
}

void Thinkpad_T43_HardwareMonitor::Unlock() {
    ReleaseMutex(m_mutex);
    ReleaseMutex(m_portMutex);
}

bool Thinkpad_T43_HardwareMonitor::ReadFan(int* rpm) {
    uint8_t low = 0;
    uint8_t high = 0;
    if (!CEmbeddedController::ECReadByteStable(FAN_LOW, &low) ||
        !CEmbeddedController::ECReadByteStable(FAN_HIGH, &high) || (low == 0xFF && high == 0xFF)) {
        return false;
    }
    *rpm = high * 256 + low;
    return true;
}

bool Thinkpad_T43_HardwareMonitor::ReadTemperature(int channel, uint8_t* raw) {
    uint8_t value = 0;
    if (!CEmbeddedController::ECReadByteStable(TemperatureRegister(channel), &value) ||
        std::find(std::begin(NO_SENSOR), std::end(NO_SENSOR), value) != std::end(NO_SENSOR)) {
        return false;
    }
    *raw = value;
    return true;
}

// Each run of temperature registers ends at the first that gives no temperature.
int Thinkpad_T43_HardwareMonitor::CreateSensors() {
    if (m_sensorsMade != 0) {
        return 1;
    }
    if (!Lock()) {
        return 0;
    }
    bool made = false;
    int rpm = 0;
    if (ReadFan(&rpm)) {
        m_fan = new CFanSensor(0);
        FormatToBuffer(m_fan->name, sizeof m_fan->name, "%s", "FANIN0");
        AddSensor(m_fan);
        made = true;
    }
    for (const auto& run : TEMPERATURE_RUNS) {
        for (int channel = run.firstChannel; channel <= run.lastChannel; ++channel) {
            uint8_t raw = 0;
            if (!ReadTemperature(channel, &raw)) {
                break;
            }
            m_temperatures[channel] = new CTemperatureSensor(channel);
            FormatToBuffer(m_temperatures[channel]->name, sizeof m_temperatures[channel]->name, "TMPIN%d",
                           channel);
            AddSensor(m_temperatures[channel]);
            made = true;
        }
    }
    if (made) {
        ApplyLabelTables();
    }
    m_sensorsMade = 1;
    Unlock();
    return made ? 1 : 0;
}

// A read that fails or holds no temperature keeps the input of the last pass.
int Thinkpad_T43_HardwareMonitor::Update() {
    if (!Lock()) {
        return 0;
    }
    int rpm = 0;
    if (m_fan != nullptr && ReadFan(&rpm)) {
        m_fan->raw = rpm;
    }
    for (int channel = 0; channel < TEMPERATURES; ++channel) {
        uint8_t raw = 0;
        if (m_temperatures[channel] != nullptr && ReadTemperature(channel, &raw)) {
            m_temperatures[channel]->raw = raw;
        }
    }
    ComputeValues();
    Unlock();
    return 1;
}
