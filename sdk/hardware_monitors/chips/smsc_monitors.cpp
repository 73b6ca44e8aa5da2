#include "sdk/hardware_monitors/chips/smsc_monitors.h"

#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"

// Readings that make no sensor when an input first reads them.
enum : int {
    REFUSE_NOTHING = 0,
    REFUSE_ZERO = 1,
    REFUSE_0X80 = 2,
    REFUSE_ALL_ONES = 4,
};

enum SmscFanCounter {
    // Low byte at 0x28 + 2k (or the fan block's first register), high byte after it.
    FAN_SIXTEEN_BIT,
    // One byte each; all ones is a stopped fan.
    FAN_ONE_BYTE,
};

// One chip's inputs, the readings that make their sensors, and its tables.
struct stSmscLayout {
    const char* name;
    int chipCode;
    int voltageCount;
    // The voltages get their sensors at start whatever they read.
    bool voltagesMadeUnread;
    int voltageRefused;
    uint8_t temperatures[4];
    int temperatureCount;
    int temperatureRefused;
    // Readings of 0x80 are no readings after the start as well.
    bool temperature80Ignored;
    SmscFanCounter fanCounter;
    uint8_t fans[4];
    int fanCount;
    int fanRefused;
    // Fans get their sensor on their first valid count, not only at start.
    bool fansMadeLater;
    const stVoltageLabelEntry* voltageTable;
    const stSensorLabelEntry* temperatureTable;
};

namespace {

constexpr int SMSC_VENDOR = 0x55;
constexpr float SMSC_FAN_CONSTANT = 5400000.0f;
constexpr uint8_t VOLTAGE_FIRST = 0x20;
constexpr int FAN_DIVISOR = 1;

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;

// The chips scale each input to 3/4 of its range at the nominal voltage: k1 is the voltage
// that reads 255.
constexpr stVoltageLabelEntry EMC6D10X_VOLTAGES[] = {
    {"+1.5V", LabelSensorId(VOLTAGE, 0, 0), VOLTAGE_FORMULA_SCALE, 3.32f, 255.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 1), VOLTAGE_FORMULA_SCALE, 3.0f, 255.0f},
    {"ATX +3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 4.38f, 255.0f},
    {"ATX +5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_SCALE, 6.64f, 255.0f},
    {"ATX +12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_SCALE, 16.0f, 255.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry DME1737_VOLTAGES[] = {
    {"+5VTR", LabelSensorId(VOLTAGE, 0, 0), VOLTAGE_FORMULA_SCALE, 6.64f, 255.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 1), VOLTAGE_FORMULA_SCALE, 3.0f, 255.0f},
    {"ATX +3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 4.38f, 255.0f},
    {"ATX +5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_SCALE, 6.64f, 255.0f},
    {"ATX +12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_SCALE, 16.0f, 255.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry DIODE_TEMPERATURES[] = {
    {"Diode 1", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"Internal", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_SIGNED},
    {"Diode 2", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry LPC47B397_TEMPERATURES[] = {
    {"Motherboard", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"CPU", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_SIGNED},
    {"TMPIN2", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {"TMPIN3", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSmscLayout EMC6D10X_LAYOUT = {
    .name = "SMSC EMC6D10X",
    .chipCode = 0x60,
    .voltageCount = 5,
    .voltagesMadeUnread = true,
    .voltageRefused = REFUSE_NOTHING,
    .temperatures = {0x25, 0x26, 0x27},
    .temperatureCount = 3,
    .temperatureRefused = REFUSE_0X80,
    .temperature80Ignored = false,
    .fanCounter = FAN_SIXTEEN_BIT,
    .fans = {0x28, 0x2A, 0x2C, 0x2E},
    .fanCount = 4,
    .fanRefused = REFUSE_ALL_ONES,
    .fansMadeLater = false,
    .voltageTable = EMC6D10X_VOLTAGES,
    .temperatureTable = DIODE_TEMPERATURES,
};

constexpr stSmscLayout DME1737_LAYOUT = {
    .name = "SMSC DME1737",
    .chipCode = 0x8C,
    .voltageCount = 5,
    .voltagesMadeUnread = false,
    .voltageRefused = REFUSE_ZERO,
    .temperatures = {0x25, 0x26, 0x27},
    .temperatureCount = 3,
    .temperatureRefused = REFUSE_ZERO | REFUSE_0X80,
    .temperature80Ignored = false,
    .fanCounter = FAN_SIXTEEN_BIT,
    .fans = {0x28, 0x2A, 0x2C, 0x2E},
    .fanCount = 4,
    .fanRefused = REFUSE_ZERO | REFUSE_ALL_ONES,
    .fansMadeLater = false,
    .voltageTable = DME1737_VOLTAGES,
    .temperatureTable = DIODE_TEMPERATURES,
};

constexpr stSmscLayout LPC47B397_LAYOUT = {
    .name = "SMSC LPC47B397",
    .chipCode = 0x02,
    .voltageCount = 0,
    .voltagesMadeUnread = false,
    .voltageRefused = REFUSE_NOTHING,
    .temperatures = {0x25, 0x26, 0x27, 0x80},
    .temperatureCount = 4,
    .temperatureRefused = REFUSE_0X80,
    .temperature80Ignored = true,
    .fanCounter = FAN_SIXTEEN_BIT,
    .fans = {0x28, 0x2A, 0x2C, 0x2E},
    .fanCount = 4,
    .fanRefused = REFUSE_ALL_ONES,
    .fansMadeLater = false,
    .voltageTable = nullptr,
    .temperatureTable = LPC47B397_TEMPERATURES,
};

constexpr stSmscLayout LPC47M10X_LAYOUT = {
    .name = "SMSC LPC47M10x",
    .chipCode = 0x03,
    .voltageCount = 0,
    .voltagesMadeUnread = false,
    .voltageRefused = REFUSE_NOTHING,
    .temperatures = {},
    .temperatureCount = 0,
    .temperatureRefused = REFUSE_NOTHING,
    .temperature80Ignored = false,
    .fanCounter = FAN_ONE_BYTE,
    .fans = {0x59, 0x5A, 0x6B},
    .fanCount = 3,
    .fanRefused = REFUSE_ZERO | REFUSE_ALL_ONES,
    .fansMadeLater = true,
    .voltageTable = nullptr,
    .temperatureTable = nullptr,
};

bool Refused(int refused, int reading, int allOnes) {
    return ((refused & REFUSE_ZERO) != 0 && reading == 0) ||
           ((refused & REFUSE_0X80) != 0 && reading == 0x80) ||
           ((refused & REFUSE_ALL_ONES) != 0 && reading == allOnes);
}

}  // namespace

SMSC_HardwareMonitor::SMSC_HardwareMonitor(const stSmscLayout& layout)
    : CHardwareMonitor(SOURCE_KIND_CHIP, SMSC_VENDOR << 16 | layout.chipCode), m_layout(layout) {
    FormatToBuffer(name, sizeof name, "%s", layout.name);
    fanConstant = SMSC_FAN_CONSTANT;
    voltageTable = layout.voltageTable;
    temperatureTable = layout.temperatureTable;
    fanTable = NUMBERED_FANS;
}

int SMSC_HardwareMonitor::CreateSensors() {
    ReadVoltages(PASS_CREATE);
    ReadTemperatures(PASS_CREATE);
    ReadFans(PASS_CREATE);
    ApplyLabelTables();
    return 1;
}

int SMSC_HardwareMonitor::Update() {
    ReadVoltages(PASS_UPDATE);
    ReadTemperatures(PASS_UPDATE);
    ReadFans(PASS_UPDATE);
    ComputeValues();
    return 1;
}

bool SMSC_HardwareMonitor::ReadConfirmed(uint8_t registerIndex, uint8_t* value) {
    return ReadRegisterBytes(std::span<const uint8_t>(&registerIndex, 1), std::span<uint8_t>(value, 1)) != 0;
}

// Until its first reading a voltage made unread shows 0 V.
void SMSC_HardwareMonitor::ReadVoltages(Pass pass) {
    for (int i = 0; i < m_layout.voltageCount; ++i) {
        if (pass == PASS_CREATE && m_layout.voltagesMadeUnread) {
            CVoltageSensor* sensor = ChipSensor(this, m_voltages[i], i, "VIN%d");
            sensor->raw = 0;
            sensor->input = 0.0f;
            continue;
        }
        uint8_t value = 0;
        if (!ReadConfirmed(static_cast<uint8_t>(VOLTAGE_FIRST + i), &value)) {
            continue;
        }
        if (pass == PASS_CREATE && !Refused(m_layout.voltageRefused, value, 0xFF)) {
            ChipSensor(this, m_voltages[i], i, "VIN%d");
        }
        if (CVoltageSensor* sensor = m_voltages[i]) {
            sensor->raw = value;
            sensor->input = static_cast<float>(value);
        }
    }
}

void SMSC_HardwareMonitor::ReadTemperatures(Pass pass) {
    for (int j = 0; j < m_layout.temperatureCount; ++j) {
        uint8_t value = 0;
        if (!ReadConfirmed(m_layout.temperatures[j], &value)) {
            continue;
        }
        if (pass == PASS_CREATE && !Refused(m_layout.temperatureRefused, value, 0xFF)) {
            ChipSensor(this, m_temperatures[j], j, "TMPIN%d");
        }
        if (CTemperatureSensor* sensor = m_temperatures[j];
            sensor != nullptr && !(m_layout.temperature80Ignored && value == 0x80)) {
            sensor->raw = value;
        }
    }
}

void SMSC_HardwareMonitor::ReadFans(Pass pass) {
    for (int k = 0; k < m_layout.fanCount; ++k) {
        if (m_layout.fanCounter == FAN_SIXTEEN_BIT) {
            ReadWideFan(k, pass);
        } else {
            ReadByteFan(k, pass);
        }
    }
}

// A count of all ones is a stopped fan, which shows 0.
void SMSC_HardwareMonitor::ReadWideFan(int channel, Pass pass) {
    const uint8_t pair[] = {m_layout.fans[channel], static_cast<uint8_t>(m_layout.fans[channel] + 1)};
    uint8_t bytes[2] = {};
    if (!LockRegisterSpace()) {
        return;
    }
    const int read = ReadRegisterBytesUnlocked(pair, bytes);
    UnlockRegisterSpace();
    if (!read) {
        return;
    }
    const int count = bytes[1] << 8 | bytes[0];
    if (pass == PASS_CREATE && !Refused(m_layout.fanRefused, count, 0xFFFF)) {
        ChipSensor(this, m_fans[channel], channel, "FANIN%d")->divisor = FAN_DIVISOR;
    }
    if (CFanSensor* sensor = m_fans[channel]) {
        sensor->raw = count == 0xFFFF ? 0 : count;
    }
}

// A count of 0 or all ones is a stopped fan: the sensor it has shows 0.
void SMSC_HardwareMonitor::ReadByteFan(int channel, Pass pass) {
    uint8_t count = 0;
    if (!ReadConfirmed(m_layout.fans[channel], &count)) {
        return;
    }
    const bool stopped = Refused(m_layout.fanRefused, count, 0xFF);
    if (pass == PASS_CREATE || m_layout.fansMadeLater || m_fans[channel] != nullptr) {
        FeedFanSensor(this, m_fans[channel], channel, count, stopped, FAN_DIVISOR);
    }
}

SMSC_EMC6D10X_HardwareMonitor::SMSC_EMC6D10X_HardwareMonitor() : SMSC_HardwareMonitor(EMC6D10X_LAYOUT) {}

SMSC_DME1737_HardwareMonitor::SMSC_DME1737_HardwareMonitor() : SMSC_HardwareMonitor(DME1737_LAYOUT) {}

SMSC_LPC47B397_HardwareMonitor::SMSC_LPC47B397_HardwareMonitor() : SMSC_HardwareMonitor(LPC47B397_LAYOUT) {}

SMSC_LPC47M10x_HardwareMonitor::SMSC_LPC47M10x_HardwareMonitor() : SMSC_HardwareMonitor(LPC47M10X_LAYOUT) {}
