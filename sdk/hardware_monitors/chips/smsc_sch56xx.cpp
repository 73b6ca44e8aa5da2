#include "sdk/hardware_monitors/chips/smsc_sch56xx.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/access/register_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"

namespace {

constexpr int SCH5627_CHIP_ID = 0xA5;
constexpr int SCH5636_CHIP_ID = 0xA7;
constexpr float SCH5636_FAN_CONSTANT = 5400000.0f;
constexpr int FAN_DIVISOR = 1;
constexpr int TEMPERATURE_OFFSET = 64;
constexpr uint8_t INPUT_ABSENT = 0x80;

// Mailbox registers from the mailbox's base port.
constexpr uint8_t MAILBOX_START = 0;
constexpr uint8_t MAILBOX_DONE = 1;
constexpr uint8_t MAILBOX_DATA = 4;
constexpr uint8_t MAILBOX_ADDRESS_LOW = 6;
constexpr uint8_t MAILBOX_ADDRESS_HIGH = 7;
constexpr uint8_t MAILBOX_STATUS = 8;
constexpr uint8_t ANSWERED = 0x01;
constexpr int STATUS_POLLS = 96;
constexpr int DONE_POLLS = 64;
constexpr DWORD POLL_WAIT_MS = 1;
constexpr DWORD CREATE_WAIT_MS = 1000;
constexpr DWORD UPDATE_WAIT_MS = 100;

// The writes that set up a read, before the register number goes into 6 and 7.
constexpr struct {
    uint8_t mailbox;
    uint8_t value;
} READ_SETUP[] = {{2, 0x00}, {3, 0x80}, {4, 0x02}, {5, 0x01}, {2, 0x04}};

constexpr uint16_t VOLTAGE_REGISTERS[] = {0x22, 0x23, 0x24, 0x25, 0x189};
constexpr uint16_t TEMPERATURE_STATUS = 0x790;
constexpr uint16_t TEMPERATURE_REGISTERS[] = {0x2B, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x180, 0x181,
                                              0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,  0x8C};
constexpr uint16_t FAN_STATUS = 0x880;
constexpr uint16_t FAN_REGISTERS[] = {0x2C, 0x2E, 0x30, 0x32, 0x62, 0x64, 0x66, 0x68};
// The controller's identification, read once at start.
constexpr uint16_t IDENTIFICATION[] = {0x780, 0x781, 0x782, 0x783, 0x784};

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry SCH5636_VOLTAGES[] = {
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 0), VOLTAGE_FORMULA_SCALE, 4.4f, 255.0f},
    {"VREF", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.5f, 255.0f},
    {"VBAT", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 4.0f, 255.0f},
    {"+3.3V AUX", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 4.4f, 255.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_SCALE, 16.0f, 255.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry SCH5636_TEMPERATURES[] = {
    {"PECI", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"SIO", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_SIGNED},
    {"Graphic", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {"PCH", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_SIGNED},
    {"Memory", LabelSensorId(TEMPERATURE, SENSOR_ROLE_DRAM_TEMPERATURE, 4), TEMP_FORMAT_SIGNED},
    {"VREG", LabelSensorId(TEMPERATURE, SENSOR_ROLE_VREG_TEMPERATURE, 5), TEMP_FORMAT_SIGNED},
    {"TMPIN6", LabelSensorId(TEMPERATURE, 0, 6), TEMP_FORMAT_SIGNED},
    {"TMPIN7", LabelSensorId(TEMPERATURE, 0, 7), TEMP_FORMAT_SIGNED},
    {"TMPIN8", LabelSensorId(TEMPERATURE, 0, 8), TEMP_FORMAT_SIGNED},
    {"TMPIN9", LabelSensorId(TEMPERATURE, 0, 9), TEMP_FORMAT_SIGNED},
    {"TMPIN10", LabelSensorId(TEMPERATURE, 0, 10), TEMP_FORMAT_SIGNED},
    {"TMPIN11", LabelSensorId(TEMPERATURE, 0, 11), TEMP_FORMAT_SIGNED},
    {"TMPIN12", LabelSensorId(TEMPERATURE, 0, 12), TEMP_FORMAT_SIGNED},
    {"TMPIN13", LabelSensorId(TEMPERATURE, 0, 13), TEMP_FORMAT_SIGNED},
    {"TMPIN14", LabelSensorId(TEMPERATURE, 0, 14), TEMP_FORMAT_SIGNED},
    {"TMPIN15", LabelSensorId(TEMPERATURE, 0, 15), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry SCH5636_FANS[] = {
    {"CPU", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 0), FAN_FORMAT_COUNT},
    {"FANIN1", LabelSensorId(FAN, 0, 1), FAN_FORMAT_COUNT},
    {"FANIN2", LabelSensorId(FAN, 0, 2), FAN_FORMAT_COUNT},
    {"FANIN3", LabelSensorId(FAN, 0, 3), FAN_FORMAT_COUNT},
    {"FANIN4", LabelSensorId(FAN, 0, 4), FAN_FORMAT_COUNT},
    {"FANIN5", LabelSensorId(FAN, 0, 5), FAN_FORMAT_COUNT},
    {"FANIN6", LabelSensorId(FAN, 0, 6), FAN_FORMAT_COUNT},
    {"FANIN7", LabelSensorId(FAN, 0, 7), FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0},
};

}  // namespace

SMSC_SCH56xx_HardwareMonitor::SMSC_SCH56xx_HardwareMonitor(CRegisterSpace* mailbox, int chipId)
    : CHardwareMonitor(SOURCE_KIND_CHIP, chipId) {
    registerSpace = mailbox;
}

SMSC_SCH5627_HardwareMonitor::SMSC_SCH5627_HardwareMonitor(CRegisterSpace* mailbox)
    : SMSC_SCH56xx_HardwareMonitor(mailbox, SCH5627_CHIP_ID) {
    FormatToBuffer(name, sizeof name, "%s", "SMSC SCH5627");
}

SMSC_SCH5636_HardwareMonitor::SMSC_SCH5636_HardwareMonitor(CRegisterSpace* mailbox)
    : SMSC_SCH56xx_HardwareMonitor(mailbox, SCH5636_CHIP_ID),
      m_mutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_FUJITSU_EC)) {
    FormatToBuffer(name, sizeof name, "%s", "SMSC SCH5636");
    fanConstant = SCH5636_FAN_CONSTANT;
    voltageTable = SCH5636_VOLTAGES;
    temperatureTable = SCH5636_TEMPERATURES;
    fanTable = SCH5636_FANS;
}

// Only a mutex signalled to us counts: one its last owner abandoned may guard a controller
// left in the middle of a transaction. Being ours then, it is given back at once.
bool SMSC_SCH5636_HardwareMonitor::LockController(DWORD milliseconds) {
    if (m_mutex == nullptr) {
        return false;
    }
    const DWORD result = WaitForSingleObject(m_mutex, milliseconds);
    if (result == WAIT_ABANDONED) {
        ReleaseMutex(m_mutex);
    }
    return result == WAIT_OBJECT_0;
}

bool SMSC_SCH5636_HardwareMonitor::ReadController(uint16_t controllerRegister, uint8_t* out) {
    auto* mailbox = dynamic_cast<PMIO_RegisterSpace*>(registerSpace);
    if (mailbox == nullptr) {
        return false;
    }
    uint8_t done = 0;
    if (!mailbox->ReadRegister(MAILBOX_DONE, &done) || !mailbox->WriteRegister(MAILBOX_DONE, done)) {
        return false;
    }
    for (const auto& write : READ_SETUP) {
        if (!mailbox->WriteRegister(write.mailbox, write.value)) {
            return false;
        }
    }
    if (!mailbox->WriteRegister(MAILBOX_ADDRESS_LOW, static_cast<uint8_t>(controllerRegister)) ||
        !mailbox->WriteRegister(MAILBOX_ADDRESS_HIGH, static_cast<uint8_t>(controllerRegister >> 8)) ||
        !mailbox->WriteRegister(MAILBOX_START, 0x01)) {
        return false;
    }
    bool answered = false;
    for (int poll = 0; poll < STATUS_POLLS && !answered; ++poll) {
        uint8_t status = 0;
        if (!mailbox->ReadRegister(MAILBOX_STATUS, &status)) {
            return false;
        }
        if (status != 0 && !mailbox->WriteRegister(MAILBOX_STATUS, status)) {
            return false;
        }
        answered = (status & ANSWERED) != 0;
        if (!answered) {
            Sleep(POLL_WAIT_MS);
        }
    }
    if (!answered) {
        return false;
    }
    bool taken = false;
    for (int poll = 0; poll < DONE_POLLS && !taken; ++poll) {
        if (!mailbox->ReadRegister(MAILBOX_DONE, &done)) {
            return false;
        }
        taken = (done & ANSWERED) != 0;
    }
    return taken && mailbox->ReadRegister(MAILBOX_DATA, out) != 0;
}

bool SMSC_SCH5636_HardwareMonitor::ReadConfirmed(uint16_t controllerRegister, uint8_t* out) {
    if (!ReadController(controllerRegister, out)) {
        return false;
    }
    uint8_t again = 0;
    return *out != 0xFF || (ReadController(controllerRegister, &again) && again == 0xFF);
}

int SMSC_SCH5636_HardwareMonitor::CreateSensors() {
    if (!LockController(CREATE_WAIT_MS)) {
        return 0;
    }
    for (uint16_t identification : IDENTIFICATION) {
        uint8_t unused = 0;
        if (!ReadController(identification, &unused)) {
            break;
        }
    }
    ReleaseMutex(m_mutex);
    Update();
    return 1;
}

// A controller that stops answering would cost every further read its full wait: the pass
// ends at the first read it does not answer.
int SMSC_SCH5636_HardwareMonitor::Update() {
    if (!LockController(UPDATE_WAIT_MS)) {
        return 0;
    }
    bool answering = true;
    for (int i = 0; answering && i < static_cast<int>(m_voltages.size()); ++i) {
        answering = ReadVoltage(i);
    }
    for (int j = 0; answering && j < static_cast<int>(m_temperatures.size()); ++j) {
        answering = ReadTemperature(j);
    }
    for (int k = 0; answering && k < static_cast<int>(m_fans.size()); ++k) {
        answering = ReadFan(k);
    }
    ComputeValues();
    ReleaseMutex(m_mutex);
    return 1;
}

bool SMSC_SCH5636_HardwareMonitor::ReadVoltage(int channel) {
    uint8_t value = 0;
    if (!ReadConfirmed(VOLTAGE_REGISTERS[channel], &value)) {
        return false;
    }
    if (value != 0xFF && value != 0) {
        CVoltageSensor* sensor = ChipSensor(this, m_voltages[channel], channel, "VIN%d");
        sensor->raw = value;
        sensor->input = static_cast<float>(value);
    }
    return true;
}

bool SMSC_SCH5636_HardwareMonitor::ReadTemperature(int channel) {
    uint8_t status = 0;
    if (!ReadController(static_cast<uint16_t>(TEMPERATURE_STATUS + channel), &status)) {
        return false;
    }
    if ((status & INPUT_ABSENT) != 0) {
        return true;
    }
    uint8_t value = 0;
    if (!ReadConfirmed(TEMPERATURE_REGISTERS[channel], &value)) {
        return false;
    }
    if (value != 0xFF && value != 0) {
        ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d")->raw = value - TEMPERATURE_OFFSET;
    }
    return true;
}

// Low byte, then the high byte at the next register. A stopped fan shows 0 on the sensor it
// has and makes none.
bool SMSC_SCH5636_HardwareMonitor::ReadFan(int channel) {
    uint8_t status = 0;
    if (!ReadController(static_cast<uint16_t>(FAN_STATUS + channel), &status)) {
        return false;
    }
    if ((status & INPUT_ABSENT) != 0) {
        return true;
    }
    uint8_t low = 0;
    uint8_t high = 0;
    if (!ReadConfirmed(FAN_REGISTERS[channel], &low) ||
        !ReadConfirmed(static_cast<uint16_t>(FAN_REGISTERS[channel] + 1), &high)) {
        return false;
    }
    const int count = high << 8 | low;
    FeedFanSensor(this, m_fans[channel], channel, count, count == 0 || count == 0xFFFF, FAN_DIVISOR);
    return true;
}
