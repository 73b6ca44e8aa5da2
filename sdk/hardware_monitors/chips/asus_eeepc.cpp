#include "sdk/hardware_monitors/chips/asus_eeepc.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr int EEEPC_CHIP_ID = 0x12C300EE;
constexpr const char* EEEPC_VENDOR = "ASUSTeK Computer INC.";
constexpr int EEEPC_BOARDS[] = {0x3FC, 0x40C, 0x20080, 0x20960, 0x20D60};

constexpr uint16_t ADDRESS_HIGH_PORT = 0x381;
constexpr uint16_t ADDRESS_LOW_PORT = 0x382;
constexpr uint16_t DATA_PORT = 0x383;

constexpr uint16_t CPU_TEMPERATURE = 0xF451;
constexpr uint16_t FAN_DUTY = 0xF463;
constexpr uint16_t FAN_SPEED_HIGH = 0xF466;
constexpr uint16_t FAN_SPEED_LOW = 0xF467;
constexpr uint16_t FAN_CONTROL = 0xF4D3;
constexpr uint8_t FAN_CONTROL_MANUAL = 0x02;
constexpr int FULL_DUTY = 100;

// The fan-control calls come from the user interface, which must not hang on a controller
// that another program holds; the refresh waits as long.
constexpr DWORD MUTEX_WAIT_MS = 1000;

}  // namespace

Asus_eeePC_HardwareMonitor::Asus_eeePC_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, EEEPC_CHIP_ID),
      m_mutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_ASUS_EEEPC)) {
    FormatToBuffer(name, sizeof name, "%s", "Asus eeePC");
    pollDivider = 2;
}

bool Asus_eeePC_HardwareMonitor::IsEeePC(const char* baseboardVendor, int boardKey) {
    return baseboardVendor != nullptr && baseboardVendor[0] != '\0' &&
           std::strstr(baseboardVendor, EEEPC_VENDOR) != nullptr &&
           std::find(std::begin(EEEPC_BOARDS), std::end(EEEPC_BOARDS), boardKey) != std::end(EEEPC_BOARDS);
}

bool Asus_eeePC_HardwareMonitor::ReadEC(uint16_t address, uint8_t* value) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    return driver != nullptr &&
           driver->WritePortByte(ADDRESS_HIGH_PORT, static_cast<uint8_t>(address >> 8)) &&
           driver->WritePortByte(ADDRESS_LOW_PORT, static_cast<uint8_t>(address)) &&
           driver->ReadPortByte(DATA_PORT, value);
}

bool Asus_eeePC_HardwareMonitor::WriteEC(uint16_t address, uint8_t value) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    return driver != nullptr &&
           driver->WritePortByte(ADDRESS_HIGH_PORT, static_cast<uint8_t>(address >> 8)) &&
           driver->WritePortByte(ADDRESS_LOW_PORT, static_cast<uint8_t>(address)) &&
           driver->WritePortByte(DATA_PORT, value);
}

bool Asus_eeePC_HardwareMonitor::Lock() {
    return m_mutex != nullptr && WaitForSingleObject(m_mutex, MUTEX_WAIT_MS) == WAIT_OBJECT_0;
}

int Asus_eeePC_HardwareMonitor::CreateSensors() {
    if (!Lock()) {
        return 0;
    }
    uint8_t value = 0;
    uint8_t low = 0;
    if (ReadEC(CPU_TEMPERATURE, &value)) {
        m_temperature = new CTemperatureSensor(0);
        m_temperature->id |= SENSOR_ROLE_CPU_TEMPERATURE << SENSOR_ROLE_SHIFT;
        FormatToBuffer(m_temperature->name, sizeof m_temperature->name, "%s", "CPU");
        AddSensor(m_temperature);
    }
    if (ReadEC(FAN_SPEED_HIGH, &value) && ReadEC(FAN_SPEED_LOW, &low)) {
        m_fan = new CFanSensor(0);
        m_fan->id |= SENSOR_ROLE_CPU_FAN << SENSOR_ROLE_SHIFT;
        FormatToBuffer(m_fan->name, sizeof m_fan->name, "%s", "CPU");
        AddSensor(m_fan);
    }
    if (ReadEC(FAN_DUTY, &value)) {
        m_duty = new CFanPwmSensor(0);
        FormatToBuffer(m_duty->name, sizeof m_duty->name, "%s", "CPU");
        AddSensor(m_duty);
    }
    ApplyLabelTables();
    ReleaseMutex(m_mutex);
    return 1;
}

int Asus_eeePC_HardwareMonitor::Update() {
    if (!Lock()) {
        return 0;
    }
    uint8_t value = 0;
    uint8_t low = 0;
    if (m_temperature != nullptr && ReadEC(CPU_TEMPERATURE, &value)) {
        m_temperature->raw = value;
        m_temperature->SetValue(value, 1);
    }
    if (m_fan != nullptr && ReadEC(FAN_SPEED_HIGH, &value) && ReadEC(FAN_SPEED_LOW, &low)) {
        m_fan->raw = value * 256 + low;
        m_fan->SetValue(static_cast<float>(m_fan->raw), 1);
    }
    if (m_duty != nullptr && ReadEC(FAN_DUTY, &value)) {
        m_duty->raw = value;
        m_duty->SetValue(value, 1);
    }
    ComputeValues();
    ReleaseMutex(m_mutex);
    return 1;
}

bool Asus_eeePC_HardwareMonitor::IsDuty(int index, int classCode) const {
    return m_duty != nullptr && classCode == SENSOR_CLASS_FAN_PWM && GetSensor(classCode, index) == m_duty;
}

// The duty is clamped to 0-100 % before it becomes a byte, so that 300 % cannot wrap to 44
// nor -5 % to 251.
int Asus_eeePC_HardwareMonitor::SetControlValue(int index, int classCode, float percent) {
    if (!Lock()) {
        return 0;
    }
    int result = 1;
    if (IsDuty(index, classCode)) {
        const int duty = std::clamp(RoundToInt(percent), 0, FULL_DUTY);
        result = WriteEC(FAN_DUTY, static_cast<uint8_t>(duty)) ? 1 : 0;
    }
    ReleaseMutex(m_mutex);
    return result;
}

int Asus_eeePC_HardwareMonitor::GetControlMode(int index, int classCode, int* mode) {
    if (!Lock()) {
        return 0;
    }
    uint8_t control = 0;
    int result = 0;
    if (IsDuty(index, classCode) && ReadEC(FAN_CONTROL, &control)) {
        *mode = (control & FAN_CONTROL_MANUAL) != 0 ? PWM_MODE_MANUAL : PWM_MODE_AUTO;
        result = 1;
    }
    ReleaseMutex(m_mutex);
    return result;
}

int Asus_eeePC_HardwareMonitor::SetControlMode(int index, int classCode, int mode) {
    if (!Lock()) {
        return 0;
    }
    uint8_t control = 0;
    int result = 0;
    if (IsDuty(index, classCode) && ReadEC(FAN_CONTROL, &control)) {
        result = 1;
        uint8_t wanted = control;
        if (mode == PWM_MODE_AUTO) {
            wanted = static_cast<uint8_t>(control & ~FAN_CONTROL_MANUAL);
        } else if (mode == PWM_MODE_MANUAL) {
            wanted = static_cast<uint8_t>(control | FAN_CONTROL_MANUAL);
        }
        if (wanted != control) {
            result = WriteEC(FAN_CONTROL, wanted) ? 1 : 0;
        }
    }
    ReleaseMutex(m_mutex);
    return result;
}
