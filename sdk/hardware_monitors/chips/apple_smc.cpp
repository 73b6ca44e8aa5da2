#include "sdk/hardware_monitors/chips/apple_smc.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/access/apple_smc_register_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr int APPLE_SMC_CHIP_ID = 0x106BA001;
constexpr DWORD SMC_MUTEX_WAIT_MS = 1000;

// The controller's mark of a sensor it does not have.
constexpr uint8_t ABSENT_TEMPERATURE = 112;

constexpr const char* FAN_COUNT_KEY = "FNum";
constexpr const char* MOTION_CONTROL_KEY = "MOCN";
constexpr uint8_t MOTION_ON[] = {0xE0, 0x00};
constexpr DWORD MOTION_START_MS = 100;
constexpr const char* MOTION_KEYS[] = {"MO_X", "MO_Y", "MO_Z"};
constexpr const char* MOTION_NAMES[] = {"X", "Y", "Z"};
// Fan f's keys: the fan's digit replaces the second character.
constexpr char FAN_SPEED_KEY[] = "F0Ac";
constexpr char FAN_NAME_KEY[] = "F0ID";
constexpr int FAN_NAME_KEY_LENGTH = 16;
constexpr int FAN_NAME_OFFSET = 4;
constexpr int FAN_NAME_LENGTH = 12;
// Speeds count quarter revolutions per minute.
constexpr int FAN_SPEED_SHIFT = 2;

constexpr const char* MACBOOK_KEYS[] = {"TB0T", "TC0D", "TC0P", "TM0P", "TN0P",
                                        "TN1P", "Th0H", "Th0S", "Th1H", "Ts0P"};
constexpr const char* MACBOOK_PRO_KEYS[] = {"TA0P", "TB0T", "TC0D", "TC0P", "TG0H", "TG0P",
                                            "TG0T", "Th0H", "Th1H", "Tm0P", "Ts0P", "Ts1P"};
constexpr const char* MAC_MINI_KEYS[] = {"TC0D", "TC0P"};
constexpr const char* MAC_PRO_KEYS[] = {
    "TA0P", "TCAG", "TCAH", "TCBG", "TCBH", "TC0C", "TC0D", "TC0P", "TC1C", "TC1D", "TC2C", "TC2D",
    "TC3C", "TC3D", "THTG", "TH0P", "TH1P", "TH2P", "TH3P", "TMAP", "TMAS", "TMBS", "TM0P", "TM0S",
    "TM1P", "TM1S", "TM2P", "TM2S", "TM3S", "TM8P", "TM8S", "TM9P", "TM9S", "TN0H", "TS0C"};
constexpr const char* IMAC_KEYS[] = {"TA0P", "TC0D", "TC0H", "TC0P", "TG0D", "TG0H", "TG0P",
                                     "TH0P", "TL0P", "TO0P", "TW0P", "Tm0P", "Tp0P"};

constexpr std::span<const char* const> TEMPERATURE_KEYS[] = {MACBOOK_KEYS, MACBOOK_PRO_KEYS, MAC_MINI_KEYS,
                                                             MAC_PRO_KEYS, IMAC_KEYS};

// Products by the first text they contain; "MacBookPro" must come before "MacBook".
constexpr struct {
    const char* text;
    int model;
} PRODUCT_MODELS[] = {
    {"MacBookPro", APPLE_SMC_MACBOOK_PRO}, {"MacBook", APPLE_SMC_MACBOOK}, {"Macmini", APPLE_SMC_MAC_MINI},
    {"MacPro2", APPLE_SMC_MAC_PRO},        {"iMac8", APPLE_SMC_IMAC},
};

constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;

constexpr stSensorLabelEntry Row(const char* name, int role, int channel) {
    return {name, LabelSensorId(TEMPERATURE, role, channel), TEMP_FORMAT_7BIT_OFFSET};
}

constexpr stSensorLabelEntry MACBOOK_PRO_TEMPERATURES[] = {
    Row("Ambient", 0, 0),
    Row("Mainboard", 0, 1),
    Row("CPU Diode", SENSOR_ROLE_CPU_TEMPERATURE, 2),
    Row("CPU", 0, 3),
    Row("GPU Heatsink", 0, 4),
    Row("GPU", 0, 5),
    Row("GPU Diode", 0, 6),
    Row("Heatsink #0", 0, 7),
    Row("Heatsink #1", 0, 8),
    Row("Northbridge", 0, 9),
    Row("Slot #0", 0, 10),
    Row("Slot #1", 0, 11),
    {nullptr, LABEL_TABLE_END, 0},
};

std::span<const char* const> TemperatureKeys(int model) {
    return model >= 0 && model < static_cast<int>(std::size(TEMPERATURE_KEYS))
               ? TEMPERATURE_KEYS[model]
               : std::span<const char* const>{};
}

void FanKey(const char* pattern, int fan, char key[5]) {
    std::memcpy(key, pattern, 5);
    key[1] = static_cast<char>('0' + fan);
}

}  // namespace

Apple_SMC_HardwareMonitor::Apple_SMC_HardwareMonitor(int model)
    : CHardwareMonitor(SOURCE_KIND_CHIP, APPLE_SMC_CHIP_ID),
      model(model),
      m_mutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_APPLE_SMC)) {
    FormatToBuffer(name, sizeof name, "%s", "Apple SMC");
    if (model == APPLE_SMC_MACBOOK_PRO) {
        temperatureTable = MACBOOK_PRO_TEMPERATURES;
    }
}

int Apple_SMC_HardwareMonitor::ModelOfProduct(const char* product) {
    for (const auto& entry : PRODUCT_MODELS) {
        if (std::strstr(product, entry.text) != nullptr) {
            return entry.model;
        }
    }
    return -1;
}

Apple_SMC_RegisterSpace* Apple_SMC_HardwareMonitor::Smc() const {
    return static_cast<Apple_SMC_RegisterSpace*>(registerSpace);
}

bool Apple_SMC_HardwareMonitor::Lock() {
    return Smc() != nullptr && m_mutex != nullptr &&
           WaitForSingleObject(m_mutex, SMC_MUTEX_WAIT_MS) == WAIT_OBJECT_0;
}

bool Apple_SMC_HardwareMonitor::ReadTemperature(const char* key, uint8_t* degrees) {
    uint8_t bytes[2] = {};
    if (!Smc()->ReadKey(key, bytes, sizeof bytes) || bytes[0] >= ABSENT_TEMPERATURE) {
        return false;
    }
    *degrees = bytes[0];
    return true;
}

void Apple_SMC_HardwareMonitor::AddTemperature(int channel, const char* key) {
    auto* sensor = new CTemperatureSensor(channel);
    FormatToBuffer(sensor->name, sizeof sensor->name, "%s", key);
    m_temperatures[channel] = sensor;
    AddSensor(sensor);
}

int Apple_SMC_HardwareMonitor::FanCount() {
    uint8_t count = 0;
    if (!Smc()->ReadKey(FAN_COUNT_KEY, &count, 1)) {
        return -1;
    }
    return std::min<int>(count, MAX_FANS);
}

bool Apple_SMC_HardwareMonitor::ReadFanSpeed(int fan, int* rpm) {
    char key[5];
    FanKey(FAN_SPEED_KEY, fan, key);
    uint8_t bytes[2] = {};
    if (!Smc()->ReadKey(key, bytes, sizeof bytes) || (bytes[0] == 0xFF && bytes[1] == 0xFF)) {
        return false;
    }
    *rpm = (bytes[0] << 8 | bytes[1]) >> FAN_SPEED_SHIFT;
    return true;
}

// Named after the fan's description where it reads: twelve characters, ended at the first
// NUL.
void Apple_SMC_HardwareMonitor::AddFan(int fan) {
    auto* sensor = new CFanSensor(fan);
    char key[5];
    FanKey(FAN_NAME_KEY, fan, key);
    uint8_t description[FAN_NAME_KEY_LENGTH] = {};
    if (Smc()->ReadKey(key, description, sizeof description)) {
        char fanName[FAN_NAME_LENGTH + 1] = {};
        std::memcpy(fanName, description + FAN_NAME_OFFSET, FAN_NAME_LENGTH);
        FormatToBuffer(sensor->name, sizeof sensor->name, "%s", fanName);
    } else {
        FormatToBuffer(sensor->name, sizeof sensor->name, "FANIN%d", fan);
    }
    m_fans[fan] = sensor;
    AddSensor(sensor);
}

// The motion sensor is listed once its control key reads, even when switching it on did
// not take.
void Apple_SMC_HardwareMonitor::AddMotionSensors() {
    uint8_t control[2] = {};
    if (!Smc()->ReadKey(MOTION_CONTROL_KEY, control, sizeof control)) {
        return;
    }
    if (control[0] == 0 && control[1] == 0) {
        Smc()->WriteKey(MOTION_CONTROL_KEY, MOTION_ON, sizeof MOTION_ON);
        Sleep(MOTION_START_MS);
        Smc()->ReadKey(MOTION_CONTROL_KEY, control, sizeof control);
    }
    for (int axis = 0; axis < 3; ++axis) {
        m_motion[axis] = new CPositionSensor(axis);
        FormatToBuffer(m_motion[axis]->name, sizeof m_motion[axis]->name, "%s", MOTION_NAMES[axis]);
        AddSensor(m_motion[axis]);
    }
}

int Apple_SMC_HardwareMonitor::CreateSensors() {
    if (!Lock()) {
        return 0;
    }
    const std::span<const char* const> keys = TemperatureKeys(model);
    for (size_t channel = 0; channel < keys.size(); ++channel) {
        uint8_t degrees = 0;
        if (ReadTemperature(keys[channel], &degrees)) {
            AddTemperature(static_cast<int>(channel), keys[channel]);
        }
    }
    const int fans = FanCount();
    for (int fan = 0; fan < fans; ++fan) {
        int rpm = 0;
        if (ReadFanSpeed(fan, &rpm)) {
            AddFan(fan);
        }
    }
    AddMotionSensors();
    ApplyLabelTables();
    ReleaseMutex(m_mutex);
    return 1;
}

// An input that reads for the first time gets its sensor here and its value on the next
// pass.
int Apple_SMC_HardwareMonitor::Update() {
    if (!Lock()) {
        return 0;
    }
    const std::span<const char* const> keys = TemperatureKeys(model);
    for (size_t channel = 0; channel < keys.size(); ++channel) {
        uint8_t degrees = 0;
        if (!ReadTemperature(keys[channel], &degrees)) {
            continue;
        }
        CTemperatureSensor* sensor = m_temperatures[channel];
        if (sensor == nullptr) {
            AddTemperature(static_cast<int>(channel), keys[channel]);
            ApplyLabelTables();
            continue;
        }
        sensor->raw = degrees;
        sensor->SetValue(degrees, 1);
    }
    const int fans = FanCount();
    for (int fan = 0; fan < fans; ++fan) {
        int rpm = 0;
        if (!ReadFanSpeed(fan, &rpm)) {
            continue;
        }
        if (m_fans[fan] == nullptr) {
            AddFan(fan);
            ApplyLabelTables();
        }
        m_fans[fan]->raw = rpm;
        m_fans[fan]->SetValue(static_cast<float>(rpm), 1);
    }
    for (int axis = 0; axis < 3; ++axis) {
        uint8_t bytes[2] = {};
        if (m_motion[axis] != nullptr && Smc()->ReadKey(MOTION_KEYS[axis], bytes, sizeof bytes)) {
            m_motion[axis]->SetValue(static_cast<int16_t>(bytes[0] << 8 | bytes[1]), 1);
        }
    }
    ComputeValues();
    ReleaseMutex(m_mutex);
    return 1;
}
