#include "sdk/hardware_monitors/chips/winbond_w83627hf.h"

#include <algorithm>

#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"
#include "sdk/hardware_monitors/chips/winbond_registers.h"
#include "sdk/hardware_monitors/register_dump.h"

namespace {

constexpr uint8_t FAN_COUNT_FIRST = 0x28;
constexpr uint8_t VCORE_MODE = 0x18;
constexpr uint8_t VRM9_BIT = 0x01;
constexpr uint8_t SENSOR_TYPE = 0x59;
constexpr uint8_t SENSOR_TYPE_BITS = 0x70;
constexpr uint8_t PWM_DUTY_FIRST = 0x5A;
constexpr unsigned W83627HF_BANK_SETTLE_MS = 20;
constexpr int DUMP_LAST_BANK = 4;
constexpr int VCORE_MODE_VRM9 = 9;
// A THF count at or below this over the divisor would be a fan faster than the chip reads.
constexpr int THF_FASTEST_COUNT = 135;

constexpr uint32_t SENSOR_TYPE_BOARD = 0xBCF432E0;

constexpr float VOLTS_PER_COUNT = 0.016f;
constexpr float VRM9_VOLTS_PER_COUNT = 0.00488f;
constexpr float VRM9_OFFSET = 0.69f;

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry W83627HF_VOLTAGES[] = {
    {"CPU VCore", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"AUX", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_DIVIDER, 34.0f, 50.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 28.0f, 10.0f},
    {"-12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_MINUS_12V, 5), VOLTAGE_FORMULA_NEGATIVE, 232.0f, 56.0f},
    {"-5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_MINUS_5V, 6), VOLTAGE_FORMULA_NEGATIVE, 120.0f, 56.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry W83637HF_VOLTAGES[] = {
    {"CPU VCore", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"AUX", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_DIVIDER, 34.0f, 50.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 28.0f, 10.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry W83627THF_VOLTAGES[] = {
    {"CPU VCore", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_DIVIDER, 34.0f, 51.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 28.0f, 10.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry TWO_TEMPERATURES[] = {
    {"TMPIN0", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"TMPIN1", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_HALF_DEGREE},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry W83627THF_TEMPERATURES[] = {
    {"SYSTIN", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"CPUTIN", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 1), TEMP_FORMAT_HALF_DEGREE},
    {"VTIN", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_HALF_DEGREE},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry TWO_FANS[] = {
    {"FANIN0", LabelSensorId(FAN, 0, 0), FAN_FORMAT_COUNT},
    {"FANIN1", LabelSensorId(FAN, 0, 1), FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0},
};

// Counts of the W83627HF that mean no fan turns.
constexpr uint8_t W83627HF_STOPPED_COUNTS[] = {0x00, 0x7F, 0xFE, 0xFF};

bool IsAmong(const uint8_t (&values)[4], uint8_t value) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

void SetVoltage(CVoltageSensor* sensor, uint8_t value) {
    SetWinbondVoltage(sensor, value, VOLTS_PER_COUNT);
}

bool SelectWinbond(CHardwareMonitor* monitor, int bank) {
    return monitor->SelectWinbondBank(bank);
}

}  // namespace

// How the banks 1 and 2 hold the second and third temperature.
enum WinbondBankTemperatures {
    // Present whether or not a diode is connected.
    BANK_TEMPERATURES_ALWAYS,
    // Present when the whole degrees of bank 1 read 1 to 126.
    BANK_TEMPERATURES_WHOLE_DEGREES,
    // Present when the nine-bit reading is neither 0 nor all ones.
    BANK_TEMPERATURES_NINE_BITS,
};

struct stWinbondClassicModel {
    int chipId;
    const char* name;
    uint8_t voltageRegisters[5];
    int temperatures;
    int fans;
    WinbondBankTemperatures bankTemperatures;
    bool readsVcoreMode;
    const stVoltageLabelEntry* voltageTable;
    const stSensorLabelEntry* temperatureTable;
    const stSensorLabelEntry* fanTable;
};

namespace {

// The W83697HF has no voltage input at 0x21.
constexpr stWinbondClassicModel W83637HF = {
    0x5CA30080,
    "Winbond W83637HF",
    {0x20, 0x21, 0x22, 0x23, 0x24},
    3,
    3,
    BANK_TEMPERATURES_ALWAYS,
    false,
    W83637HF_VOLTAGES,
    WINBOND_THREE_TEMPERATURES,
    WINBOND_THREE_FANS,
};
constexpr stWinbondClassicModel W83697HF = {
    0x5CA30060,
    "Winbond W83697HF",
    {0x20, 0x22, 0x23, 0x24, 0x25},
    2,
    2,
    BANK_TEMPERATURES_WHOLE_DEGREES,
    false,
    W83637HF_VOLTAGES,
    TWO_TEMPERATURES,
    TWO_FANS,
};
constexpr stWinbondClassicModel W83627THF = {
    0x5CA30090,
    "Winbond W83627THF",
    {0x20, 0x21, 0x22, 0x23, 0x24},
    3,
    3,
    BANK_TEMPERATURES_NINE_BITS,
    true,
    W83627THF_VOLTAGES,
    W83627THF_TEMPERATURES,
    WINBOND_THREE_FANS,
};

}  // namespace

void WriteWinbondBankDump(CHardwareMonitor* monitor, CReportGenerator* report, int lastBank,
                          bool (*select)(CHardwareMonitor* monitor, int bank)) {
    report->WriteLine("Hardware registers", "", "%s", "");
    if (!monitor->DescribeRegisterAccess(report)) {
        return;
    }
    select(monitor, 0);
    report->WriteLine("bank 0", "", "%s", "");
    monitor->WriteLockedRegisterRows(report);
    const RegisterReader read = [monitor](uint8_t registerIndex, uint8_t* value) {
        return monitor->ReadRegister(registerIndex, value);
    };
    for (int bank = 1; bank <= lastBank; ++bank) {
        select(monitor, bank);
        report->WriteLine("bank", " ", "%d", bank);
        WriteRegisterDumpRow(report, WINBOND_BANKED_TEMPERATURE, read);
    }
    select(monitor, 0);
}

Winbond_W83627HF_HardwareMonitor::Winbond_W83627HF_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, 0x5CA30021) {
    FormatToBuffer(name, sizeof name, "%s", "Winbond W83627HF");
    voltageTable = W83627HF_VOLTAGES;
    temperatureTable = WINBOND_THREE_TEMPERATURES;
    fanTable = WINBOND_THREE_FANS;
}

bool Winbond_W83627HF_HardwareMonitor::SelectBank(int bank) {
    return SelectWinbondBank(bank, W83627HF_BANK_SETTLE_MS);
}

// The sensor-type register is changed only in bank 0 and from a reading: a register that
// could not be read would have every other bit set.
int Winbond_W83627HF_HardwareMonitor::CreateSensors() {
    if (SelectBank(0)) {
        uint8_t sensorType = 0;
        if (static_cast<uint32_t>(boardId) == SENSOR_TYPE_BOARD &&
            ReadWinbondByte(this, SENSOR_TYPE, &sensorType)) {
            WriteRegister(SENSOR_TYPE, static_cast<uint8_t>(sensorType | SENSOR_TYPE_BITS));
        }
        ReadWinbondFanExponents(this, fanExponents, fanExponents.size());
    }
    Update();
    ApplyLabelTables();
    return 1;
}

int Winbond_W83627HF_HardwareMonitor::Update() {
    if (SelectBank(0)) {
        ReadWinbondBank0Inputs(this, m_voltages, m_temperatures[0], VOLTS_PER_COUNT);
        for (int f = 0; f < 3; ++f) {
            uint8_t count = 0;
            if (ReadWinbondByte(this, static_cast<uint8_t>(FAN_COUNT_FIRST + f), &count)) {
                FeedFanSensor(this, m_fans[f], f, count, IsAmong(W83627HF_STOPPED_COUNTS, count),
                              1 << fanExponents[f]);
            }
        }
        for (int k = 0; k < 2; ++k) {
            uint8_t duty = 0;
            if (!ReadWinbondByte(this, static_cast<uint8_t>(PWM_DUTY_FIRST + k), &duty)) {
                continue;
            }
            if (m_duties[k] == nullptr) {
                m_duties[k] = new CFanPwmSensor(k);
                FormatToBuffer(m_duties[k]->name, sizeof m_duties[k]->name, "PWM%d", k + 1);
                AddSensor(m_duties[k]);
                ApplyLabelTables();
            }
            m_duties[k]->raw = duty;
            m_duties[k]->SetValue(static_cast<float>(duty) * 100.0f / 255.0f, 1);
        }
    }
    ReadBankedTemperature(1, m_temperatures[1], 1);
    ReadBankedTemperature(2, m_temperatures[2], 2);
    SelectBank(0);
    ComputeValues();
    return 1;
}

void Winbond_W83627HF_HardwareMonitor::ReadBankedTemperature(int bank, CTemperatureSensor*& slot,
                                                             int channel) {
    uint8_t bytes[2] = {};
    if (SelectBank(bank) && ReadWinbondNineBitTemperature(this, bytes) && IsWinbondWholeDegrees(bytes[0])) {
        ChipSensor(this, slot, channel, "TMPIN%d")->raw = NineBitTemperature(bytes);
    }
}

// A duty outside 0-100 % is clamped, so that a negative one cannot wrap to full duty.
int Winbond_W83627HF_HardwareMonitor::SetControlValue(int index, int classCode, float percent) {
    CSensor* sensor = classCode == SENSOR_CLASS_FAN_PWM ? GetSensor(classCode, index) : nullptr;
    const auto output = std::find(m_duties.begin(), m_duties.end(), sensor);
    if (sensor == nullptr || output == m_duties.end()) {
        return 0;
    }
    const int duty = std::clamp(RoundToInt(std::clamp(percent, 0.0f, 100.0f) * 255.0f / 100.0f), 0, 255);
    return WriteRegister(static_cast<uint8_t>(PWM_DUTY_FIRST + (output - m_duties.begin())),
                         static_cast<uint8_t>(duty));
}

void Winbond_W83627HF_HardwareMonitor::ReportRegisters(CReportGenerator* report) {
    WriteWinbondBankDump(this, report, DUMP_LAST_BANK, [](CHardwareMonitor* monitor, int bank) {
        return static_cast<Winbond_W83627HF_HardwareMonitor*>(monitor)->SelectBank(bank);
    });
}

Winbond_ClassicMonitor::Winbond_ClassicMonitor(const stWinbondClassicModel& model)
    : CHardwareMonitor(SOURCE_KIND_CHIP, model.chipId), m_model(model) {
    FormatToBuffer(name, sizeof name, "%s", model.name);
    voltageTable = model.voltageTable;
    temperatureTable = model.temperatureTable;
    fanTable = model.fanTable;
}

Winbond_W83637HF_HardwareMonitor::Winbond_W83637HF_HardwareMonitor() : Winbond_ClassicMonitor(W83637HF) {}

Winbond_W83697HF_HardwareMonitor::Winbond_W83697HF_HardwareMonitor() : Winbond_ClassicMonitor(W83697HF) {}

Winbond_W83627THF_HardwareMonitor::Winbond_W83627THF_HardwareMonitor() : Winbond_ClassicMonitor(W83627THF) {
    vcoreMode = VCORE_MODE_VRM9;
}

// The THF ignores counts of implausibly fast fans; the others take every count.
bool Winbond_ClassicMonitor::IsPlausibleCount(int fan, uint8_t count) const {
    return !m_model.readsVcoreMode || count > THF_FASTEST_COUNT / (1 << fanExponents[fan]);
}

void Winbond_ClassicMonitor::SetVoltageReading(int channel, uint8_t value) {
    SetVoltage(m_voltages[channel], value);
    if (channel == 0 && vcoreMode == VCORE_MODE_VRM9) {
        m_voltages[0]->input = static_cast<float>(value) * VRM9_VOLTS_PER_COUNT + VRM9_OFFSET;
    }
}

int Winbond_ClassicMonitor::CreateSensors() {
    if (SelectWinbondBank(0)) {
        uint8_t value = 0;
        if (m_model.readsVcoreMode) {
            vcoreMode =
                ReadWinbondByte(this, VCORE_MODE, &value) && (value & VRM9_BIT) != 0 ? VCORE_MODE_VRM9 : 8;
        }
        for (int n = 0; n < 5; ++n) {
            if (ReadWinbondByte(this, m_model.voltageRegisters[n], &value) && IsValidWinbondByte(value)) {
                ChipSensor(this, m_voltages[n], n, "VIN%d");
                SetVoltageReading(n, value);
            }
        }
        if (ReadWinbondByte(this, WINBOND_TEMPERATURE_0, &value) && IsWinbondWholeDegrees(value)) {
            ChipSensor(this, m_temperatures[0], 0, "TMPIN%d")->raw = value;
        }
        ReadWinbondFanExponents(this, fanExponents, static_cast<size_t>(m_model.fans));
        for (int f = 0; f < m_model.fans; ++f) {
            if (ReadWinbondByte(this, static_cast<uint8_t>(FAN_COUNT_FIRST + f), &value) &&
                IsValidWinbondByte(value) && IsPlausibleCount(f, value)) {
                CFanSensor* fan = ChipSensor(this, m_fans[f], f, "FANIN%d");
                fan->divisor = 1 << fanExponents[f];
                fan->raw = value;
            }
        }
    }
    for (int channel = 1; channel < m_model.temperatures; ++channel) {
        uint8_t bytes[2] = {};
        switch (m_model.bankTemperatures) {
            case BANK_TEMPERATURES_ALWAYS:
                ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d");
                break;
            case BANK_TEMPERATURES_WHOLE_DEGREES:
                if (SelectWinbondBank(channel) && ReadWinbondByte(this, WINBOND_BANKED_TEMPERATURE, bytes) &&
                    IsWinbondWholeDegrees(bytes[0])) {
                    ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d");
                }
                break;
            case BANK_TEMPERATURES_NINE_BITS:
                if (SelectWinbondBank(channel) && ReadWinbondNineBitTemperature(this, bytes) &&
                    NineBitTemperature(bytes) != 0 && NineBitTemperature(bytes) != 0x1FF) {
                    ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d")->raw =
                        NineBitTemperature(bytes);
                }
                break;
        }
    }
    SelectWinbondBank(0);
    ApplyLabelTables();
    return 1;
}

// Only the sensors CreateSensors found are read. A count that reads as stopped (0, all ones,
// or on the THF a fan faster than the chip reads) shows 0.
int Winbond_ClassicMonitor::Update() {
    if (SelectWinbondBank(0)) {
        uint8_t value = 0;
        for (int n = 0; n < 5; ++n) {
            if (m_voltages[n] != nullptr && ReadWinbondByte(this, m_model.voltageRegisters[n], &value)) {
                SetVoltageReading(n, value);
            }
        }
        if (m_temperatures[0] != nullptr && ReadWinbondByte(this, WINBOND_TEMPERATURE_0, &value)) {
            m_temperatures[0]->raw = value;
        }
        for (int f = 0; f < m_model.fans; ++f) {
            if (m_fans[f] != nullptr &&
                ReadWinbondByte(this, static_cast<uint8_t>(FAN_COUNT_FIRST + f), &value)) {
                const bool stopped = !IsValidWinbondByte(value) || !IsPlausibleCount(f, value);
                m_fans[f]->raw = stopped ? 0 : value;
            }
        }
    }
    for (int channel = 1; channel < m_model.temperatures; ++channel) {
        uint8_t bytes[2] = {};
        if (SelectWinbondBank(channel) && ReadWinbondNineBitTemperature(this, bytes) &&
            m_temperatures[channel] != nullptr) {
            m_temperatures[channel]->raw = NineBitTemperature(bytes);
        }
    }
    SelectWinbondBank(0);
    ComputeValues();
    return 1;
}

void Winbond_ClassicMonitor::ReportRegisters(CReportGenerator* report) {
    WriteWinbondBankDump(this, report, DUMP_LAST_BANK, SelectWinbond);
}
