#include "sdk/hardware_monitors/chips/winbond_w83627dhg.h"

#include <algorithm>
#include <iterator>

#include "platform/kernel/clock.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"
#include "sdk/hardware_monitors/chips/winbond_registers.h"
#include "sdk/hardware_monitors/chips/winbond_w83627hf.h"

namespace {

constexpr uint8_t EHF_VIN7 = 0x52;
constexpr int FAN_BANK = 5;
constexpr int FAN_4 = 4;
constexpr int LARGEST_EXPONENT = 7;
constexpr DWORD DIVISOR_SETTLE_MS = 100;
constexpr int DHG_LAST_BANK = 4;
constexpr int EHF_LAST_BANK = 5;
constexpr float REFERENCE_VOLTAGE = 2.048f;
constexpr float VOLTS_PER_COUNT = 0.008f;

constexpr int W83667HG = 0xA5;
constexpr int W83667HG_A = 0xB3;

// Where each fan's divisor exponent lives: two bits in one register, the third bit in
// another (fan 4 keeps all three in 0x59), and the count register, in bank 0 except fan 4's.
struct stFanLayout {
    uint8_t lowRegister;
    int lowShift;
    uint8_t highRegister;
    int highBit;
    uint8_t countRegister;
};

constexpr stFanLayout FAN_LAYOUT[] = {
    {0x47, 4, 0x5D, 5, 0x28}, {0x47, 6, 0x5D, 6, 0x29}, {0x4B, 6, 0x5D, 7, 0x2A},
    {0x59, 0, 0x4C, 7, 0x3F}, {0x59, 2, 0x59, 7, 0x53},
};
constexpr uint8_t DIVISOR_REGISTERS[] = {0x47, 0x4B, 0x4C, 0x59, 0x5D};

constexpr uint32_t FAN4_BOARDS[] = {
    0x5BE1A0,   0x55C9C2E,  0x16AE40B8, 0x2C39AEE8, 0x35432E66, 0x3E4CCCAC,
    0x48BB1AF2, 0x737EC7E1, 0xC922E784, 0xF279AEE8, 0xF37EC7E1, 0xF3837805,
};

constexpr uint32_t W83677_BOARDS[] = {
    0x545B80, 0x571AE0, 0x571B2C, 0x571CA0,   0x572040,   0x572180,   0x573E20,   0x5748E0, 0x574CA0,
    0x577D80, 0x577EC0, 0x577F80, 0x578680,   0x57C240,   0x5B7C20,   0x5B7CE0,   0x5B80A0, 0x5BE1A0,
    0x5C0400, 0x5FFF20, 0x600040, 0x6001E0,   0x608C60,   0x609040,   0x60BEC0,   0xA8B7EA, 0xAE36AA,
    0xAE3A2A, 0xAE416A, 0xAE43EA, 0xAE92AA,   0xAEFAAA,   0xAEFBEA,   0xAEFE6A,   0xAEFFEA, 0xAF0DEA,
    0xB6F92A, 0xB7022A, 0xB808EA, 0x182D0138, 0x182F6178, 0x1831A958, 0x183749F8,
};

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry DHG_VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_DIVIDER, 34.0f, 34.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_SCALE, 3.0f, 1.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 597.0f, 100.0f},
    {"VIN5", LabelSensorId(VOLTAGE, 0, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry EHF_VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN0", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"AVCC", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_DIVIDER, 34.0f, 34.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 3), VOLTAGE_FORMULA_DIVIDER, 34.0f, 34.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN2", LabelSensorId(VOLTAGE, 0, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry TEMPERATURES[] = {
    {"SYSTIN", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"CPUTIN", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 1), TEMP_FORMAT_HALF_DEGREE},
    {"AUXTIN", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_HALF_DEGREE},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry DHG_FANS[] = {
    {"SYSFANIN", LabelSensorId(FAN, 0, 0), FAN_FORMAT_COUNT},
    {"CPUFANIN0", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 1), FAN_FORMAT_COUNT},
    {"AUXFANIN0", LabelSensorId(FAN, 0, 2), FAN_FORMAT_COUNT},
    {"AUXFANIN1", LabelSensorId(FAN, 0, 3), FAN_FORMAT_COUNT},
    {"AUXFANIN2", LabelSensorId(FAN, 0, 4), FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry EHF_FANS[] = {
    {"SYSFANIN", LabelSensorId(FAN, 0, 0), FAN_FORMAT_COUNT},
    {"CPUFANIN0", LabelSensorId(FAN, 0, 1), FAN_FORMAT_COUNT},
    {"AUXFANIN0", LabelSensorId(FAN, 0, 2), FAN_FORMAT_COUNT},
    {"CPUFANIN1", LabelSensorId(FAN, 0, 3), FAN_FORMAT_COUNT},
    {"AUXFANIN1", LabelSensorId(FAN, 0, 4), FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0},
};

template <size_t COUNT>
bool IsListed(const uint32_t (&list)[COUNT], int value) {
    return std::find(std::begin(list), std::end(list), static_cast<uint32_t>(value)) != std::end(list);
}

void SetVoltage(CVoltageSensor* sensor, uint8_t value) {
    SetWinbondVoltage(sensor, value, VOLTS_PER_COUNT);
}

// The divisor exponents of all five fans; left as they are when a register cannot be read.
void ReadFanExponents(CHardwareMonitor* monitor, std::array<int, 5>& exponents) {
    uint8_t values[std::size(DIVISOR_REGISTERS)] = {};
    for (size_t r = 0; r < std::size(DIVISOR_REGISTERS); ++r) {
        if (!ReadWinbondByte(monitor, DIVISOR_REGISTERS[r], &values[r])) {
            return;
        }
    }
    const auto valueOf = [&](uint8_t registerIndex) {
        const auto at = std::find(std::begin(DIVISOR_REGISTERS), std::end(DIVISOR_REGISTERS), registerIndex);
        return values[at - std::begin(DIVISOR_REGISTERS)];
    };
    for (size_t fan = 0; fan < exponents.size(); ++fan) {
        const stFanLayout& layout = FAN_LAYOUT[fan];
        exponents[fan] = (valueOf(layout.lowRegister) >> layout.lowShift & 3) |
                         (valueOf(layout.highRegister) >> layout.highBit & 1) << 2;
    }
}

// Read-modify-write of the exponent's registers, the two low bits first. A register that
// cannot be read is not written: its other bits (the battery monitor, the diode types) would
// all be set.
bool WriteFanExponent(CHardwareMonitor* monitor, const stFanLayout& layout, int exponent) {
    uint8_t low = 0;
    if (!ReadWinbondByte(monitor, layout.lowRegister, &low)) {
        return false;
    }
    low = static_cast<uint8_t>((low & ~(3 << layout.lowShift)) | (exponent & 3) << layout.lowShift);
    const auto setHighBit = [&](uint8_t value) {
        return static_cast<uint8_t>((value & ~(1 << layout.highBit)) | (exponent >> 2 & 1) << layout.highBit);
    };
    if (layout.highRegister == layout.lowRegister) {
        return monitor->WriteRegister(layout.lowRegister, setHighBit(low)) != 0;
    }
    uint8_t high = 0;
    return monitor->WriteRegister(layout.lowRegister, low) != 0 &&
           ReadWinbondByte(monitor, layout.highRegister, &high) &&
           monitor->WriteRegister(layout.highRegister, setHighBit(high)) != 0;
}

// A count of 0 or all ones is a stopped fan; a fan makes its sensor on its first count.
void FeedFan(CHardwareMonitor* monitor, CFanSensor*& slot, int fan, int exponent) {
    uint8_t count = 0;
    if (ReadWinbondByte(monitor, FAN_LAYOUT[fan].countRegister, &count)) {
        FeedFanSensor(monitor, slot, fan, count, !IsValidWinbondByte(count), 1 << exponent);
    }
}

bool HasTemperatureRow(const CHardwareMonitor* monitor, int channel) {
    for (const stSensorLabelEntry* row = monitor->temperatureTable;
         row != nullptr && row->sensorId != LABEL_TABLE_END; ++row) {
        if ((row->sensorId & (SENSOR_CLASS_MASK | SENSOR_INDEX_MASK)) == (TEMPERATURE | channel)) {
            return true;
        }
    }
    return false;
}

bool SelectBank(CHardwareMonitor* monitor, int bank) {
    return monitor->SelectWinbondBank(bank);
}

}  // namespace

Winbond_W83627DHG_HardwareMonitor::Winbond_W83627DHG_HardwareMonitor(int superIoId)
    : CHardwareMonitor(SOURCE_KIND_CHIP, 0x5CA300C1), superIoId(superIoId) {
    const bool w83667 = superIoId == W83667HG || superIoId == W83667HG_A;
    FormatToBuffer(name, sizeof name, "%s", w83667 ? "Winbond W83667HG" : "Winbond W83627DHG");
    referenceVoltage = REFERENCE_VOLTAGE;
    voltageTable = DHG_VOLTAGES;
    temperatureTable = TEMPERATURES;
    fanTable = DHG_FANS;
}

bool Winbond_W83627DHG_HardwareMonitor::HasFan4() const {
    return IsListed(FAN4_BOARDS, boardId);
}

int Winbond_W83627DHG_HardwareMonitor::CreateSensors() {
    if (IsListed(W83677_BOARDS, boardId)) {
        FormatToBuffer(name, sizeof name, "%s", "Nuvoton W83677");
    }
    if (SelectWinbondBank(0)) {
        ReadWinbondBank0Inputs(this, m_voltages, m_temperatures[0], VOLTS_PER_COUNT);
        CreateFansWithDivisorSearch();
    }
    ReadBankedTemperature(1, 1);
    ReadBankedTemperature(2, 2);
    SelectWinbondBank(0);
    ApplyLabelTables();
    return 1;
}

void Winbond_W83627DHG_HardwareMonitor::CreateFansWithDivisorSearch() {
    ReadFanExponents(this, fanExponents);
    for (int fan = 0; fan < 4; ++fan) {
        uint8_t count = 0;
        if (!ReadWinbondByte(this, FAN_LAYOUT[fan].countRegister, &count)) {
            continue;
        }
        if (IsValidWinbondByte(count)) {
            ChipSensor(this, m_fans[fan], fan, "FANIN%d")->divisor = 1 << fanExponents[fan];
            m_fans[fan]->raw = count;
        } else if (count == 0xFF && fan < 3) {
            SearchDivisor(fan, count);
        }
    }
    uint8_t count = 0;
    if (!HasFan4() || !SelectWinbondBank(FAN_BANK) ||
        !ReadWinbondByte(this, FAN_LAYOUT[FAN_4].countRegister, &count)) {
        return;
    }
    if (IsValidWinbondByte(count)) {
        ChipSensor(this, m_fans[FAN_4], FAN_4, "FANIN%d")->divisor = 1 << fanExponents[FAN_4];
        m_fans[FAN_4]->raw = count;
    } else if (count == 0xFF) {
        SearchDivisor(FAN_4, count);
    }
}

// An overflowing count raises the divisor one step at a time until the fan reads; the fan's
// sensor comes with the next Update. Fan 4's count is in bank 5, its divisor in bank 0.
void Winbond_W83627DHG_HardwareMonitor::SearchDivisor(int fan, uint8_t count) {
    const stFanLayout& layout = FAN_LAYOUT[fan];
    const bool banked = fan == FAN_4;
    while (fanExponents[fan] < LARGEST_EXPONENT && count == 0xFF) {
        if ((banked && !SelectWinbondBank(0)) || !WriteFanExponent(this, layout, fanExponents[fan] + 1)) {
            return;
        }
        ++fanExponents[fan];
        if (banked && !SelectWinbondBank(FAN_BANK)) {
            return;
        }
        Sleep(DIVISOR_SETTLE_MS);
        if (!ReadWinbondByte(this, layout.countRegister, &count)) {
            return;
        }
    }
}

void Winbond_W83627DHG_HardwareMonitor::UpdateFans() {
    for (int fan = 0; fan < 4; ++fan) {
        FeedFan(this, m_fans[fan], fan, fanExponents[fan]);
    }
    if (HasFan4() && SelectWinbondBank(FAN_BANK)) {
        FeedFan(this, m_fans[FAN_4], FAN_4, fanExponents[FAN_4]);
    }
}

// Bank 1 and 2 hold whole degrees at 0x50 and the half degree in bit 7 of 0x51; 0, 0x7F and
// 0x80 at 0x50 are no diode.
void Winbond_W83627DHG_HardwareMonitor::ReadBankedTemperature(int bank, int channel) {
    uint8_t bytes[2] = {};
    if (!SelectWinbondBank(bank) || !ReadWinbondNineBitTemperature(this, bytes) || bytes[0] == 0x00 ||
        bytes[0] == 0x7F || bytes[0] == 0x80) {
        return;
    }
    const int raw = NineBitTemperature(bytes);
    if (raw == 0 || raw == 0x1FF) {
        return;
    }
    ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d")->raw = raw;
    ShowUnlabelledTemperature(channel, 0.5f * static_cast<float>(raw >= 0x100 ? raw - 0x200 : raw));
}

// A temperature the table has no row for shows its degrees at once; a nine-bit reading counts
// half degrees.
void Winbond_W83627DHG_HardwareMonitor::ShowUnlabelledTemperature(int channel, float degrees) {
    if (!HasTemperatureRow(this, channel)) {
        m_temperatures[channel]->SetValue(degrees, 1);
    }
}

int Winbond_W83627DHG_HardwareMonitor::Update() {
    if (SelectWinbondBank(0)) {
        uint8_t value = 0;
        for (int n = 0; n < 7; ++n) {
            if (m_voltages[n] != nullptr &&
                ReadWinbondByte(this, static_cast<uint8_t>(WINBOND_VOLTAGE_FIRST + n), &value) &&
                IsValidWinbondByte(value)) {
                SetVoltage(m_voltages[n], value);
            }
        }
        if (m_temperatures[0] != nullptr && ReadWinbondByte(this, WINBOND_TEMPERATURE_0, &value) &&
            IsWinbondWholeDegrees(value)) {
            m_temperatures[0]->raw = value;
            ShowUnlabelledTemperature(0, static_cast<float>(value));
        }
        UpdateFans();
    }
    ReadBankedTemperature(1, 1);
    ReadBankedTemperature(2, 2);
    SelectWinbondBank(0);
    ComputeValues();
    return 1;
}

void Winbond_W83627DHG_HardwareMonitor::ReportRegisters(CReportGenerator* report) {
    WriteWinbondBankDump(this, report, DHG_LAST_BANK, SelectBank);
}

Winbond_W83627EHF_HardwareMonitor::Winbond_W83627EHF_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, 0x5CA300A1) {
    FormatToBuffer(name, sizeof name, "%s", "Winbond W83627EHF");
    referenceVoltage = REFERENCE_VOLTAGE;
    voltageTable = EHF_VOLTAGES;
    temperatureTable = TEMPERATURES;
    fanTable = EHF_FANS;
}

int Winbond_W83627EHF_HardwareMonitor::CreateSensors() {
    uint8_t value = 0;
    if (SelectWinbondBank(0)) {
        for (int n = 0; n < 7; ++n) {
            if (ReadWinbondByte(this, static_cast<uint8_t>(WINBOND_VOLTAGE_FIRST + n), &value) &&
                IsValidWinbondByte(value)) {
                SetVoltage(ChipSensor(this, m_voltages[n], n, "VIN%d"), value);
            }
        }
        ReadFanExponents(this, fanExponents);
        for (int fan = 0; fan < 4; ++fan) {
            if (ReadWinbondByte(this, FAN_LAYOUT[fan].countRegister, &value) && IsValidWinbondByte(value)) {
                ChipSensor(this, m_fans[fan], fan, "FANIN%d")->divisor = 1 << fanExponents[fan];
                m_fans[fan]->raw = value;
            }
        }
    }
    for (int channel = 0; channel < 3; ++channel) {
        ChipSensor(this, m_temperatures[channel], channel, "TMPIN%d");
    }
    if (SelectWinbondBank(FAN_BANK)) {
        if (ReadWinbondByte(this, EHF_VIN7, &value) && IsValidWinbondByte(value)) {
            SetVoltage(ChipSensor(this, m_voltages[7], 7, "VIN%d"), value);
        }
        if (ReadWinbondByte(this, FAN_LAYOUT[FAN_4].countRegister, &value) && IsValidWinbondByte(value)) {
            ChipSensor(this, m_fans[FAN_4], FAN_4, "FANIN%d")->divisor = 1 << fanExponents[FAN_4];
            m_fans[FAN_4]->raw = value;
        }
    }
    SelectWinbondBank(0);
    ApplyLabelTables();
    return 1;
}

// Only the voltages CreateSensors found are read; a fan may appear later.
int Winbond_W83627EHF_HardwareMonitor::Update() {
    uint8_t value = 0;
    if (SelectWinbondBank(0)) {
        for (int n = 0; n < 7; ++n) {
            if (m_voltages[n] != nullptr &&
                ReadWinbondByte(this, static_cast<uint8_t>(WINBOND_VOLTAGE_FIRST + n), &value)) {
                SetVoltage(m_voltages[n], value);
            }
        }
        if (m_temperatures[0] != nullptr && ReadWinbondByte(this, WINBOND_TEMPERATURE_0, &value)) {
            m_temperatures[0]->raw = value;
        }
        for (int fan = 0; fan < 4; ++fan) {
            FeedFan(this, m_fans[fan], fan, fanExponents[fan]);
        }
    }
    for (int bank = 1; bank <= 2; ++bank) {
        uint8_t bytes[2] = {};
        if (m_temperatures[bank] != nullptr && SelectWinbondBank(bank) &&
            ReadWinbondNineBitTemperature(this, bytes)) {
            m_temperatures[bank]->raw = NineBitTemperature(bytes);
        }
    }
    if (SelectWinbondBank(FAN_BANK)) {
        if (m_voltages[7] != nullptr && ReadWinbondByte(this, EHF_VIN7, &value)) {
            SetVoltage(m_voltages[7], value);
        }
        FeedFan(this, m_fans[FAN_4], FAN_4, fanExponents[FAN_4]);
    }
    SelectWinbondBank(0);
    ComputeValues();
    return 1;
}

void Winbond_W83627EHF_HardwareMonitor::ReportRegisters(CReportGenerator* report) {
    WriteWinbondBankDump(this, report, EHF_LAST_BANK, SelectBank);
}
