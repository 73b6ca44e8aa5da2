#include "sdk/hardware_monitors/chips/dell_smi.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr int DELL_CHIP_ID = 0x10284C4C;

constexpr uint32_t SIGNATURE = 0xFEA3;
constexpr uint32_t SECOND_SIGNATURE = 0xFFA3;
constexpr uint32_t TEMPERATURE = 0x10A3;
constexpr uint32_t FAN_STATE = 0x00A3;
constexpr uint32_t FAN_SPEED = 0x02A3;
constexpr uint32_t SET_FAN_LEVEL = 0x01A3;
constexpr uint32_t FAILED_CALL = 0xFFFF;

// "DELL" and "DIAG", in either order across EAX and EDX.
constexpr uint32_t DELL = 0x44454C4C;
constexpr uint32_t DIAG = 0x44494147;

// Below this the speed counts units of 30 RPM.
constexpr int SPEED_UNIT_LIMIT = 300;
constexpr int RPM_PER_SPEED_UNIT = 30;
constexpr float PERCENT_PER_LEVEL = 50.0f;
constexpr int HIGHEST_LEVEL = 2;

constexpr const char* TEMPERATURE_NAMES[] = {"CPU", "DIMM", "Aux", "Chipset"};
constexpr const char* FAN_NAMES[] = {"CPU", "Fan 1", "Fan 2", "Fan 3"};

constexpr const char* DELL_VENDOR = "Dell ";
constexpr int DELL_BOARDS[] = {0x49FAA0, 0x4AC420, 0x4B8260, 0x4BCA80, 0x4D59C0, 0x4FC620,
                               0x5056A0, 0x51B680, 0x51E8E0, 0x526EA0, 0x531B00, 0x531D00,
                               0x53EC80, 0x53EE40, 0x551240, 0x572840, 0x587060, 0x59E660};
constexpr const char* DELL_PRODUCTS[] = {"Latitude D630", "XPS M1530", "MXG071"};

template <typename Sensor>
Sensor* NamedSensor(CHardwareMonitor* monitor, Sensor*& slot, int channel, const char* sensorName) {
    if (slot == nullptr) {
        slot = new Sensor(channel);
        FormatToBuffer(slot->name, sizeof slot->name, "%s", sensorName);
        monitor->AddSensor(slot);
    }
    return slot;
}

bool SignatureAnswers(uint32_t function) {
    uint32_t result[4];
    return Dell_SMI_HardwareMonitor::Call(function, 0, result) &&
           ((result[0] == DELL && result[3] == DIAG) || (result[0] == DIAG && result[3] == DELL));
}

}  // namespace

Dell_SMI_HardwareMonitor::Dell_SMI_HardwareMonitor() : CHardwareMonitor(SOURCE_KIND_CHIP, DELL_CHIP_ID) {
    FormatToBuffer(name, sizeof name, "%s", "Dell Hardware Monitor");
}

bool Dell_SMI_HardwareMonitor::IsDellMachine(const char* baseboardVendor, int boardKey,
                                             const char* systemProduct) {
    if (baseboardVendor == nullptr || baseboardVendor[0] == '\0' ||
        std::strstr(baseboardVendor, DELL_VENDOR) == nullptr) {
        return false;
    }
    if (std::find(std::begin(DELL_BOARDS), std::end(DELL_BOARDS), boardKey) != std::end(DELL_BOARDS)) {
        return true;
    }
    return systemProduct != nullptr &&
           std::any_of(std::begin(DELL_PRODUCTS), std::end(DELL_PRODUCTS),
                       [&](const char* product) { return std::strcmp(systemProduct, product) == 0; });
}

bool Dell_SMI_HardwareMonitor::FirmwareAnswers() {
    return SignatureAnswers(SIGNATURE) || SignatureAnswers(SECOND_SIGNATURE);
}

bool Dell_SMI_HardwareMonitor::Call(uint32_t function, uint32_t argument, uint32_t result[4]) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    uint32_t registers[4] = {function, argument, 0, 0};
    // Firmware that fails a function sets the low word of EAX to all ones, whatever it leaves
    // in the high word.
    if (driver == nullptr || driver->CallSMI(registers) == 0 || (registers[0] & FAILED_CALL) == FAILED_CALL) {
        return false;
    }
    std::copy_n(registers, 4, result);
    return true;
}

// A fan has a speed only where its state answers too.
int Dell_SMI_HardwareMonitor::Update() {
    if (ORVIKSDK::GetInstance()->GetDriver() == nullptr) {
        return 0;
    }
    uint32_t result[4];
    for (int channel = 0; channel < CHANNELS; ++channel) {
        if (Call(TEMPERATURE, static_cast<uint32_t>(channel), result)) {
            CTemperatureSensor* sensor =
                NamedSensor(this, m_temperatures[channel], channel, TEMPERATURE_NAMES[channel]);
            sensor->raw = static_cast<int>(result[0] & 0xFFFF);
            sensor->SetValue(static_cast<float>(sensor->raw), 1);
        }
    }
    for (int channel = 0; channel < CHANNELS; ++channel) {
        if (Call(FAN_STATE, static_cast<uint32_t>(channel), result) &&
            Call(FAN_SPEED, static_cast<uint32_t>(channel), result)) {
            CFanSensor* sensor = NamedSensor(this, m_fans[channel], channel, FAN_NAMES[channel]);
            int speed = static_cast<int>(result[0] & 0xFFFF);
            if (speed < SPEED_UNIT_LIMIT) {
                speed *= RPM_PER_SPEED_UNIT;
            }
            sensor->raw = speed;
            sensor->SetValue(static_cast<float>(speed), 1);
        }
    }
    for (int channel = 0; channel < CHANNELS; ++channel) {
        if (Call(FAN_STATE, static_cast<uint32_t>(channel), result)) {
            CFanPwmSensor* sensor = NamedSensor(this, m_states[channel], channel, FAN_NAMES[channel]);
            sensor->raw = static_cast<int>(result[0] & 0xFF);
            sensor->SetValue(static_cast<float>(sensor->raw) * PERCENT_PER_LEVEL, 1);
        }
    }
    return 1;
}

int Dell_SMI_HardwareMonitor::SetControlValue(int index, int classCode, float percent) {
    if (ORVIKSDK::GetInstance()->GetDriver() == nullptr || classCode != SENSOR_CLASS_FAN_PWM) {
        return 0;
    }
    CSensor* sensor = GetSensor(classCode, index);
    const auto fan = std::find(m_states.begin(), m_states.end(), sensor);
    if (sensor == nullptr || fan == m_states.end()) {
        return 0;
    }
    const int level = std::clamp(RoundToInt(percent * HIGHEST_LEVEL / 100.0f), 0, HIGHEST_LEVEL);
    const auto argument = static_cast<uint32_t>(level << 8 | static_cast<int>(fan - m_states.begin()));
    uint32_t result[4];
    return Call(SET_FAN_LEVEL, argument, result) ? 1 : 0;
}
