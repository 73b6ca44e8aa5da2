#include "sdk/hardware_monitors/chips/fintek_f718xx.h"

#include <algorithm>
#include <iterator>

#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"

// One register layout with its inputs, and when their sensors are made.
struct stFintekLayout {
    const char* name;  // null: the base name
    uint8_t voltageFirst;
    int voltageCount;
    uint8_t temperatures[3];
    int temperatureCount;
    uint8_t fanFirst;
    uint8_t fanStride;
    // The newer layout refuses temperatures of 0x7F and 0x80 and adds fans that start later.
    bool newer;
    // Voltages and temperatures are made on their first valid reading, not only at start.
    bool inputsMadeLater;
    const stVoltageLabelEntry* voltages;
};

namespace {

constexpr int FINTEK_VENDOR = 0x1934;
constexpr float FINTEK_FAN_CONSTANT = 1500000.0f;
constexpr float VOLTS_PER_COUNT = 0.008f;
constexpr int FAN_DIVISOR = 1;

constexpr uint8_t OLD_VOLTAGE_FIRST = 0x11;
constexpr uint8_t OLD_FAN_FIRST = 0x20;
constexpr uint8_t OLD_FAN_STRIDE = 2;
constexpr uint8_t VOLTAGE_FIRST = 0x20;
constexpr uint8_t FAN_FIRST = 0xA0;
constexpr uint8_t FAN_STRIDE = 16;
constexpr uint8_t DUTY_OFFSET = 3;
constexpr uint8_t TEMPERATURE_SELECT = 0x0A;
constexpr uint8_t TEMPERATURE_SELECT_MASK = 0x03;
// Two bits per output: bit 1 manual, bit 0 duty (else speed) control.
constexpr uint8_t PWM_ENABLE = 0x96;
constexpr uint8_t MANUAL_DUTY = 0x03;

// Counts the newer chips give for a stopped or absent fan; the older ones count in 12 bits
// as well and read all ones when nothing turns.
constexpr int STOPPED_COUNTS[] = {0x0000, 0x0FFF, 0xFFFF};

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;

constexpr stVoltageLabelEntry F71805F_VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN2", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_DIVIDER, 68.0f, 100.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 30.0f, 10.0f},
    {"-12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_MINUS_12V, 5), VOLTAGE_FORMULA_SCALE, -240.0f, 60.0f},
    {"-5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_MINUS_5V, 6), VOLTAGE_FORMULA_SCALE, -240.0f, 60.0f},
    {"+5V VCCH", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_DIVIDER, 68.0f, 100.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

// The chip halves +3.3V, VSB3V and VBAT internally.
constexpr stVoltageLabelEntry F71882F_VOLTAGES[] = {
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 0), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN2", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 147.0f, 100.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 4), VOLTAGE_FORMULA_SCALE, 247.0f, 47.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 5), VOLTAGE_FORMULA_SCALE, 220.0f, 20.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VSB3V", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VBAT", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry F81865F_VOLTAGES[] = {
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 0), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN2", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VBAT", LabelSensorId(VOLTAGE, 0, 5), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry F8000_VOLTAGES[] = {
    {"VIN0", LabelSensorId(VOLTAGE, 0, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN2", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry F71811_VOLTAGES[] = {
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 0), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"DRAM", LabelSensorId(VOLTAGE, SENSOR_ROLE_DRAM, 2), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN5", LabelSensorId(VOLTAGE, 0, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VSB3V", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VBAT", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"5VSB", LabelSensorId(VOLTAGE, 0, 9), VOLTAGE_FORMULA_SCALE, 3.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

// The first temperature input as some boards wire it, chosen by bits 0-1 of register 0x0A.
constexpr stSensorLabelEntry NORTH_BRIDGE_TEMPERATURES[] = {
    {"NB", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"VREG", LabelSensorId(TEMPERATURE, SENSOR_ROLE_VREG_TEMPERATURE, 1), TEMP_FORMAT_SIGNED},
    {"System", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry PROCESSOR_TEMPERATURES[] = {
    {"CPU", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 0), TEMP_FORMAT_SIGNED},
    {"VREG", LabelSensorId(TEMPERATURE, SENSOR_ROLE_VREG_TEMPERATURE, 1), TEMP_FORMAT_SIGNED},
    {"System", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr const char* DUTY_NAMES[] = {"CPU", "System Fan 1", "System Fan 2", "System Fan 3"};

// Boards whose first temperature input register 0x0A names.
constexpr uint32_t TEMPERATURE_SELECT_BOARDS[] = {
    0x047853E0, 0x06A45470, 0x07785400, 0x087853F0, 0x68BEE680, 0x68BEE6AB,
    0x8A2BB490, 0x938A7FD8, 0x980BF460, 0xD17DCDEC, 0xD17DCDF0,
};
// Boards whose firmware leaves every output automatic.
constexpr uint32_t MANUAL_DUTY_BOARDS[] = {0x27F0AF90, 0x47F0AF90, 0x5A9428B4};

struct stF71882Model {
    int model;
    const char* name;
    int fans;
};

constexpr stF71882Model F71882F_MODELS[] = {
    {0x0501, "Fintek F71862F", 3}, {0x0541, "Fintek F71882F", 4},  {0x0601, "Fintek F71882FG", 3},
    {0x0723, "Fintek F71889F", 4}, {0x0814, "Fintek F71869", 3},   {0x0909, "Fintek F71889ED", 4},
    {0x1005, "Fintek F71889A", 3}, {0x1106, "Fintek F71868AD", 3},
};
constexpr stF71882Model F71882F_OTHER_MODEL = {0, "Fintek F718xx", 3};

const stF71882Model& FindF71882Model(int model) {
    for (const stF71882Model& entry : F71882F_MODELS) {
        if (entry.model == model) {
            return entry;
        }
    }
    return F71882F_OTHER_MODEL;
}

template <typename Value, size_t COUNT>
bool Contains(const Value (&values)[COUNT], Value value) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

uint8_t DutyRegister(int output) {
    return static_cast<uint8_t>(FAN_FIRST + FAN_STRIDE * output + DUTY_OFFSET);
}

constexpr stFintekLayout F71805F_LAYOUT = {
    .name = "Fintek F71805F",
    .voltageFirst = OLD_VOLTAGE_FIRST,
    .voltageCount = 8,
    .temperatures = {0x1B, 0x1C, 0x1D},
    .temperatureCount = 3,
    .fanFirst = OLD_FAN_FIRST,
    .fanStride = OLD_FAN_STRIDE,
    .newer = false,
    .inputsMadeLater = false,
    .voltages = F71805F_VOLTAGES,
};
constexpr stFintekLayout F71872F_LAYOUT = {
    .name = "Fintek F71872F",
    .voltageFirst = OLD_VOLTAGE_FIRST,
    .voltageCount = 8,
    .temperatures = {0x1B, 0x1C, 0x1D},
    .temperatureCount = 3,
    .fanFirst = OLD_FAN_FIRST,
    .fanStride = OLD_FAN_STRIDE,
    .newer = false,
    .inputsMadeLater = false,
    .voltages = F71805F_VOLTAGES,
};
constexpr stFintekLayout F71882F_LAYOUT = {
    .name = nullptr,
    .voltageFirst = VOLTAGE_FIRST,
    .voltageCount = 9,
    .temperatures = {0x72, 0x74, 0x76},
    .temperatureCount = 3,
    .fanFirst = FAN_FIRST,
    .fanStride = FAN_STRIDE,
    .newer = true,
    .inputsMadeLater = false,
    .voltages = F71882F_VOLTAGES,
};
constexpr stFintekLayout F71808E_LAYOUT = {
    .name = "Fintek F71808",
    .voltageFirst = VOLTAGE_FIRST,
    .voltageCount = 9,
    .temperatures = {0x72, 0x74, 0x76},
    .temperatureCount = 3,
    .fanFirst = FAN_FIRST,
    .fanStride = FAN_STRIDE,
    .newer = true,
    .inputsMadeLater = false,
    .voltages = F71882F_VOLTAGES,
};
constexpr stFintekLayout F8000_LAYOUT = {
    .name = "Fintek F8000",
    .voltageFirst = VOLTAGE_FIRST,
    .voltageCount = 3,
    .temperatures = {0x70, 0x72, 0x74},
    .temperatureCount = 3,
    .fanFirst = FAN_FIRST,
    .fanStride = FAN_STRIDE,
    .newer = true,
    .inputsMadeLater = true,
    .voltages = F8000_VOLTAGES,
};
constexpr stFintekLayout F81865F_LAYOUT = {
    .name = "Fintek F81865",
    .voltageFirst = VOLTAGE_FIRST,
    .voltageCount = 6,
    .temperatures = {0x72, 0x74},
    .temperatureCount = 2,
    .fanFirst = FAN_FIRST,
    .fanStride = FAN_STRIDE,
    .newer = true,
    .inputsMadeLater = false,
    .voltages = F81865F_VOLTAGES,
};
constexpr stFintekLayout F71811_LAYOUT = {
    .name = nullptr,
    .voltageFirst = VOLTAGE_FIRST,
    .voltageCount = 10,
    .temperatures = {0x70, 0x72, 0x74},
    .temperatureCount = 3,
    .fanFirst = FAN_FIRST,
    .fanStride = FAN_STRIDE,
    .newer = true,
    .inputsMadeLater = true,
    .voltages = F71811_VOLTAGES,
};

}  // namespace

Fintek_HardwareMonitor::Fintek_HardwareMonitor(int chipNumber, const stFintekLayout& layout, int fanCount,
                                               int dutyCount)
    : CHardwareMonitor(SOURCE_KIND_CHIP, FINTEK_VENDOR << 16 | chipNumber),
      m_layout(layout),
      m_fanCount(fanCount),
      m_dutyCount(dutyCount) {
    if (layout.name != nullptr) {
        FormatToBuffer(name, sizeof name, "%s", layout.name);
    }
    fanConstant = FINTEK_FAN_CONSTANT;
    voltageTable = layout.voltages;
    temperatureTable = NUMBERED_TEMPERATURES;
    fanTable = NUMBERED_FANS;
}

int Fintek_HardwareMonitor::CreateSensors() {
    ReadInputs(PASS_CREATE);
    ApplyLabelTables();
    return 1;
}

int Fintek_HardwareMonitor::Update() {
    ReadInputs(PASS_UPDATE);
    ComputeValues();
    return 1;
}

void Fintek_HardwareMonitor::ReadInputs(Pass pass) {
    const bool creating = pass == PASS_CREATE;
    for (int i = 0; i < m_layout.voltageCount; ++i) {
        ReadVoltage(i, creating || m_layout.inputsMadeLater);
    }
    for (int j = 0; j < m_layout.temperatureCount; ++j) {
        ReadTemperature(j, creating || m_layout.inputsMadeLater);
    }
    for (int k = 0; k < m_fanCount; ++k) {
        ReadFan(k, creating || m_layout.newer);
    }
    for (int k = 0; k < m_dutyCount; ++k) {
        ReadDuty(k);
    }
}

void Fintek_HardwareMonitor::ReadVoltage(int channel, bool creating) {
    uint8_t value = 0;
    if (!ReadRegister(static_cast<uint8_t>(m_layout.voltageFirst + channel), &value) || value == 0xFF ||
        value == 0) {
        return;
    }
    if (creating) {
        ChipSensor(this, m_voltages[channel], channel, "VIN%d");
    }
    if (CVoltageSensor* sensor = m_voltages[channel]) {
        sensor->raw = value;
        sensor->input = static_cast<float>(value) * VOLTS_PER_COUNT;
    }
}

void Fintek_HardwareMonitor::ReadTemperature(int channel, bool creating) {
    uint8_t value = 0;
    if (!ReadRegister(m_layout.temperatures[channel], &value) || value == 0xFF ||
        (m_layout.newer && (value == 0x80 || value == 0x7F))) {
        return;
    }
    if (creating) {
        ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d");
    }
    if (CTemperatureSensor* sensor = m_temperatures[channel]) {
        sensor->raw = value;
    }
}

// High byte first. A stopped fan shows 0 on the sensor it has and makes none.
void Fintek_HardwareMonitor::ReadFan(int channel, bool creating) {
    const auto high = static_cast<uint8_t>(m_layout.fanFirst + m_layout.fanStride * channel);
    const uint8_t pair[] = {high, static_cast<uint8_t>(high + 1)};
    uint8_t bytes[2] = {};
    if (!LockRegisterSpace()) {
        return;
    }
    const int read = ReadRegisterBytesUnlocked(pair, bytes);
    UnlockRegisterSpace();
    if (!read) {
        return;
    }
    const int count = bytes[0] << 8 | bytes[1];
    const bool stopped = Contains(STOPPED_COUNTS, count);
    if (creating || m_fans[channel] != nullptr) {
        FeedFanSensor(this, m_fans[channel], channel, count, stopped, FAN_DIVISOR);
    }
}

// A duty output gets its sensor once its register reads; all ones (full duty) is a reading
// once a second read confirms it.
void Fintek_HardwareMonitor::ReadDuty(int output) {
    const uint8_t registerIndex = DutyRegister(output);
    uint8_t value = 0;
    if (!ReadRegisterBytes(std::span<const uint8_t>(&registerIndex, 1), std::span<uint8_t>(&value, 1))) {
        return;
    }
    if (m_duties[output] == nullptr) {
        auto* duty = new CFanPwmSensor(output);
        FormatToBuffer(duty->name, sizeof duty->name, "%s", DUTY_NAMES[output]);
        AddSensor(duty);
        ApplyLabelTables();
        m_duties[output] = duty;
    }
    if (CFanPwmSensor* duty = m_duties[output]) {
        duty->raw = value;
        duty->SetValue(static_cast<float>(value) * 100.0f / 255.0f, 1);
    }
}

int Fintek_HardwareMonitor::DutyOutput(int classCode, int index) const {
    if (classCode != SENSOR_CLASS_FAN_PWM) {
        return -1;
    }
    CSensor* sensor = GetSensor(classCode, index);
    for (int k = 0; sensor != nullptr && k < m_dutyCount; ++k) {
        if (sensor == m_duties[k]) {
            return k;
        }
    }
    return -1;
}

// In automatic mode the chip overwrites the duty register, and in manual speed mode the
// register is the low byte of the target speed: the duty is written only in manual duty mode.
int Fintek_HardwareMonitor::SetDuty(int index, int classCode, float percent) {
    const int output = DutyOutput(classCode, index);
    uint8_t modes = 0;
    if (output < 0 ||
        !ReadRegisterBytes(std::span<const uint8_t>(&PWM_ENABLE, 1), std::span<uint8_t>(&modes, 1)) ||
        (modes >> (2 * output) & MANUAL_DUTY) != MANUAL_DUTY) {
        return 0;
    }
    const int duty = std::clamp(RoundToInt(percent * 255.0f / 100.0f), 0, 255);
    return WriteRegister(DutyRegister(output), static_cast<uint8_t>(duty));
}

bool Fintek_HardwareMonitor::TakeManualDuty(int output) {
    uint8_t modes = 0;
    if (!ReadRegisterBytes(std::span<const uint8_t>(&PWM_ENABLE, 1), std::span<uint8_t>(&modes, 1))) {
        return false;
    }
    const auto manual = static_cast<uint8_t>(modes | MANUAL_DUTY << (2 * output));
    return manual == modes || WriteRegister(PWM_ENABLE, manual) != 0;
}

Fintek_F71805F_HardwareMonitor::Fintek_F71805F_HardwareMonitor()
    : Fintek_HardwareMonitor(0x406, F71805F_LAYOUT, 3, 0) {}

Fintek_F71872F_HardwareMonitor::Fintek_F71872F_HardwareMonitor()
    : Fintek_HardwareMonitor(0x341, F71872F_LAYOUT, 3, 0) {}

Fintek_F71882F_HardwareMonitor::Fintek_F71882F_HardwareMonitor(int model)
    : Fintek_HardwareMonitor(0x541, F71882F_LAYOUT, FindF71882Model(model).fans, FindF71882Model(model).fans),
      model(model) {
    FormatToBuffer(name, sizeof name, "%s", FindF71882Model(model).name);
}

int Fintek_F71882F_HardwareMonitor::CreateSensors() {
    uint8_t select = 0;
    if (Contains(TEMPERATURE_SELECT_BOARDS, static_cast<uint32_t>(boardId)) &&
        ReadRegister(TEMPERATURE_SELECT, &select)) {
        switch (select & TEMPERATURE_SELECT_MASK) {
            case 0:
                temperatureTable = NORTH_BRIDGE_TEMPERATURES;
                break;
            case 1:
                temperatureTable = PROCESSOR_TEMPERATURES;
                break;
            default:
                break;
        }
    }
    return Fintek_HardwareMonitor::CreateSensors();
}

int Fintek_F71882F_HardwareMonitor::SetControlValue(int index, int classCode, float percent) {
    const int output = DutyOutput(classCode, index);
    if (output >= 0 && Contains(MANUAL_DUTY_BOARDS, static_cast<uint32_t>(boardId)) &&
        !TakeManualDuty(output)) {
        return 0;
    }
    return SetDuty(index, classCode, percent);
}

Fintek_F71808E_HardwareMonitor::Fintek_F71808E_HardwareMonitor()
    : Fintek_HardwareMonitor(0x901, F71808E_LAYOUT, 4, 4) {}

int Fintek_F71808E_HardwareMonitor::SetControlValue(int index, int classCode, float percent) {
    return SetDuty(index, classCode, percent);
}

Fintek_F8000_HardwareMonitor::Fintek_F8000_HardwareMonitor()
    : Fintek_HardwareMonitor(0x581, F8000_LAYOUT, 3, 0) {}

Fintek_F81865F_HardwareMonitor::Fintek_F81865F_HardwareMonitor(int model)
    : Fintek_HardwareMonitor(0x704, F81865F_LAYOUT, 3, 0), model(model) {}

Fintek_F71811_HardwareMonitor::Fintek_F71811_HardwareMonitor()
    : Fintek_HardwareMonitor(0x1118, F71811_LAYOUT, 5, 0) {}
