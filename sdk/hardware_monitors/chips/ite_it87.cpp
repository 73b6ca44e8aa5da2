#include "sdk/hardware_monitors/chips/ite_it87.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/clock.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"
#include "sdk/hardware_monitors/config_mode.h"

namespace {

constexpr int ITE_CHIP_ID = 0x900012;

constexpr uint8_t IT8665_BANK_SELECT = 0x06;
constexpr uint8_t IT8665_BANK_SHIFT = 5;
constexpr uint8_t IT8665_OTHER_BITS = 0x1F;
constexpr uint8_t FAN_DIVISORS = 0x0B;
constexpr uint8_t FAN_COUNTER_ENABLE = 0x0C;
constexpr uint8_t FAN_COUNT_LOW = 0x0D;
constexpr uint8_t FAN_MAIN_CONTROL = 0x13;
constexpr uint8_t PWM_CONTROL = 0x15;
constexpr uint8_t FAN_COUNT_HIGH = 0x18;
constexpr uint8_t VOLTAGE_FIRST = 0x20;
constexpr uint8_t BATTERY = 0x28;
constexpr uint8_t TEMPERATURE_FIRST = 0x29;
constexpr uint8_t EXTRA_TEMPERATURE_FIRST = 0x2C;
constexpr uint8_t IT8758_MARK_REGISTER = 0x50;
constexpr uint8_t IT8758_MARK = 0xFA;
constexpr uint8_t DUTY_FIRST = 0x63;
constexpr uint8_t DUTY_STRIDE = 8;

constexpr uint8_t PWM_AUTOMATIC = 0x80;
constexpr uint8_t PWM_OLD_DUTY_MASK = 0x7F;
constexpr uint8_t PWM_TEMPERATURE_INPUT = 0x03;
constexpr uint8_t FULL_OLD_DUTY = 0x7F;
constexpr uint8_t FULL_DUTY = 0xFF;

constexpr uint8_t ASUS_DEVICE = 0x04;
constexpr uint8_t ASUS_REGISTER = 0xF3;
constexpr uint8_t ASUS_BIT = 0x04;
constexpr DWORD ASUS_SETTLE_MS = 5;
constexpr DWORD BANK_SETTLE_MS = 1;
constexpr DWORD DIVISOR_SETTLE_MS = 100;
constexpr int LARGEST_EXPONENT = 7;
constexpr int SIXTEEN_BIT_DIVISOR = 2;

constexpr int IT8665 = 0x8665;
constexpr int IT8721 = 0x8721;

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry DEFAULT_VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 3), VOLTAGE_FORMULA_DIVIDER, 68.0f, 100.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 30.0f, 10.0f},
    {"-12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_MINUS_12V, 5), VOLTAGE_FORMULA_SCALE, -240.0f, 60.0f},
    {"-5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_MINUS_5V, 6), VOLTAGE_FORMULA_SCALE, -240.0f, 60.0f},
    {"+5V VCCH", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_DIVIDER, 68.0f, 100.0f},
    {"VBAT", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry IT86_VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN2", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN5", LabelSensorId(VOLTAGE, 0, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN7", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN8", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry IT8721_VOLTAGES[] = {
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 0), VOLTAGE_FORMULA_SCALE, 1069.0f, 249.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 1), VOLTAGE_FORMULA_SCALE, 268.0f, 150.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 5), VOLTAGE_FORMULA_DIVIDER, 2.49f, 10.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN7", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN8", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry IT8758_VOLTAGES[] = {
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_DIVIDER, 7.5f, 10.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN7", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN8", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry DEFAULT_TEMPERATURES[] = {
    {"TMPIN0", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"TMPIN1", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_SIGNED},
    {"TMPIN2", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry SIX_TEMPERATURES[] = {
    {"TMPIN0", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"TMPIN1", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_SIGNED},
    {"TMPIN2", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {"TMPIN3", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_SIGNED},
    {"TMPIN4", LabelSensorId(TEMPERATURE, 0, 4), TEMP_FORMAT_SIGNED},
    {"TMPIN5", LabelSensorId(TEMPERATURE, 0, 5), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry IT8721_TEMPERATURES[] = {
    {"CPU", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 0), TEMP_FORMAT_SIGNED},
    {"Mainboard", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_SIGNED},
    {"TMPIN2", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0},
};

// The default and the IT8721 fan tables have the same rows.
constexpr stSensorLabelEntry DEFAULT_FANS[] = {
    {"CPU", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 0), FAN_FORMAT_COUNT},
    {"FANIN1", LabelSensorId(FAN, 0, 1), FAN_FORMAT_COUNT},
    {"FANIN2", LabelSensorId(FAN, 0, 2), FAN_FORMAT_COUNT},
    {"FANIN3", LabelSensorId(FAN, 0, 3), FAN_FORMAT_COUNT},
    {"FANIN4", LabelSensorId(FAN, 0, 4), FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0},
};

struct stIteModel {
    int models[3];
    const char* name;
    float voltageStep;
    const stVoltageLabelEntry* voltages;
    const stSensorLabelEntry* temperatures;
    // Searched on overflow, else fixed at 2.
    bool searchedDivisors;
    // From the IT8721 on, the manual duty has registers of its own with 256 steps.
    bool separateDutyRegisters;
};

constexpr stIteModel MODELS[] = {
    {{0x8603}, "ITE IT8603", 0.012f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8606, 0x8607}, "ITE IT8606", 0.012f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8613, 0x8625}, "ITE IT8625", 0.011f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8620, 0x8623, 0x8628}, "ITE IT8620", 0.012f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8655}, "ITE IT8655", 0.0109f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{IT8665}, "ITE IT8665", 0.0109f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8686}, "ITE IT8686", 0.012f, IT86_VOLTAGES, SIX_TEMPERATURES, false, true},
    {{0x8688}, "ITE IT8688", 0.012f, IT86_VOLTAGES, SIX_TEMPERATURES, false, true},
    {{0x8705, 0x8712}, "ITE IT87", 0.016f, DEFAULT_VOLTAGES, DEFAULT_TEMPERATURES, true, false},
    {{0x8718, 0x8720}, "ITE IT87", 0.016f, DEFAULT_VOLTAGES, DEFAULT_TEMPERATURES, false, false},
    {{IT8721}, "ITE IT8721", 0.012f, IT8721_VOLTAGES, IT8721_TEMPERATURES, false, true},
    {{0x8728}, "ITE IT8728", 0.012f, IT86_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8732, 0x8733, 0x8739}, "ITE IT8732", 0.0109f, DEFAULT_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
    {{0x8771, 0x8772}, "ITE IT8772", 0.012f, DEFAULT_VOLTAGES, DEFAULT_TEMPERATURES, false, true},
};

const stIteModel* FindModel(int model) {
    for (const stIteModel& entry : MODELS) {
        if (std::find(std::begin(entry.models), std::end(entry.models), model) != std::end(entry.models)) {
            return &entry;
        }
    }
    return nullptr;
}

uint8_t DutyRegister(int output) {
    return static_cast<uint8_t>(DUTY_FIRST + DUTY_STRIDE * output);
}

uint8_t ControlRegister(int output) {
    return static_cast<uint8_t>(PWM_CONTROL + output);
}

bool BaseboardVendorIsAsus() {
    const CDMI_Baseboard* baseboard = FindBaseboardInformation();
    return baseboard != nullptr && std::strstr(baseboard->vendor, "ASUSTeK COMPUTER INC.") != nullptr;
}

}  // namespace

ITE_IT87_HardwareMonitor::ITE_IT87_HardwareMonitor(CConfigMode* configMode, int model)
    : CHardwareMonitor(SOURCE_KIND_CHIP, ITE_CHIP_ID), configMode(configMode), model(model) {
    const stIteModel* entry = FindModel(model);
    FormatToBuffer(name, sizeof name, "%s", entry != nullptr ? entry->name : "ITE IT87");
    voltageTable = entry != nullptr ? entry->voltages : DEFAULT_VOLTAGES;
    temperatureTable = entry != nullptr ? entry->temperatures : DEFAULT_TEMPERATURES;
    fanTable = DEFAULT_FANS;
    if (entry != nullptr) {
        voltageStep = entry->voltageStep;
        m_divisorSource = entry->searchedDivisors ? DIVISORS_SEARCHED : DIVISORS_FIXED;
        m_separateDutyRegisters = entry->separateDutyRegisters;
    }
}

bool ITE_IT87_HardwareMonitor::HasSixTemperatures() const {
    return model == 0x8686 || model == 0x8688;
}

bool ITE_IT87_HardwareMonitor::HasEightBitFans() const {
    return model == 0x8705 || model == 0x8712 || model == 0x8716;
}

uint8_t ITE_IT87_HardwareMonitor::GetBank() {
    if (model != IT8665) {
        return 0;
    }
    uint8_t select = 0;
    if (!ReadCheckedByte(IT8665_BANK_SELECT, &select)) {
        return 0;
    }
    return static_cast<uint8_t>(select >> IT8665_BANK_SHIFT);
}

// A select register that cannot be read is not written: its other bits would become ones.
bool ITE_IT87_HardwareMonitor::SetBank(uint8_t bank) {
    if (model == IT8665) {
        uint8_t select = 0;
        if (!ReadCheckedByte(IT8665_BANK_SELECT, &select)) {
            return false;
        }
        WriteRegisterUnlocked(IT8665_BANK_SELECT,
                              static_cast<uint8_t>((select & IT8665_OTHER_BITS) | bank << IT8665_BANK_SHIFT));
        Sleep(BANK_SETTLE_MS);
    }
    return GetBank() == bank;
}

int ITE_IT87_HardwareMonitor::CreateSensors() {
    if (LockRegisterSpace()) {
        if (model == IT8721) {
            uint8_t mark = 0;
            if (ReadRegisterUnlocked(IT8758_MARK_REGISTER, &mark) && mark == IT8758_MARK) {
                FormatToBuffer(name, sizeof name, "%s", "ITE IT8758");
                if (voltageTable == IT8721_VOLTAGES) {
                    voltageTable = IT8758_VOLTAGES;
                }
            }
        }
        if (model == IT8665 && BaseboardVendorIsAsus()) {
            asusFlag = 1;
        }
        ReadFanDivisors();
        UnlockRegisterSpace();
    }
    ApplyLabelTables();
    return 1;
}

void ITE_IT87_HardwareMonitor::ReadFanDivisors() {
    if (m_divisorSource == DIVISORS_FIXED) {
        fanDivisors = {2, 2, 2};
        return;
    }
    uint8_t divisors = 0;
    if (!ReadCheckedByte(FAN_DIVISORS, &divisors)) {
        return;
    }
    if (m_divisorSource == DIVISORS_SEARCHED) {
        SearchFanDivisor(0, FAN_COUNT_LOW, 0, &divisors);
        SearchFanDivisor(1, FAN_COUNT_LOW + 1, 3, &divisors);
    }
    fanDivisors[0] = 1 << (divisors & 7);
    fanDivisors[1] = 1 << (divisors >> 3 & 7);
    fanDivisors[2] = (divisors & 0x40) != 0 ? 8 : 2;
}

// An eight-bit count of all ones has overflowed: the divisor is raised until the fan reads
// or the largest divisor is reached, and stays so in the chip. A fan on the 16-bit counter
// is not searched: a low byte of all ones is a good count there, and the divisor does not
// divide that counter. Without the counter enables nothing is raised.
void ITE_IT87_HardwareMonitor::SearchFanDivisor(int fan, uint8_t countRegister, int shift,
                                                uint8_t* divisorRegister) {
    uint8_t counters = 0;
    if (!ReadCheckedByte(FAN_COUNTER_ENABLE, &counters) || (counters & 1 << fan) != 0) {
        return;
    }
    uint8_t count = 0;
    if (!ReadCheckedByte(countRegister, &count)) {
        return;
    }
    int exponent = *divisorRegister >> shift & 7;
    while (exponent < LARGEST_EXPONENT && count == 0xFF) {
        ++exponent;
        *divisorRegister = static_cast<uint8_t>((*divisorRegister & ~(7 << shift)) | exponent << shift);
        WriteRegisterUnlocked(FAN_DIVISORS, *divisorRegister);
        Sleep(DIVISOR_SETTLE_MS);
        if (!ReadCheckedByte(countRegister, &count)) {
            return;
        }
    }
}

// A byte whose all ones a second read confirms; the others are taken at once.
bool ITE_IT87_HardwareMonitor::ReadCheckedByte(uint8_t registerIndex, uint8_t* value) {
    return ReadRegisterBytesUnlocked(std::span<const uint8_t>(&registerIndex, 1),
                                     std::span<uint8_t>(value, 1)) != 0;
}

// Bit 2 of the ASUS register is cleared for the pass; kept receives its value. False when
// the step did not run, and then nothing is to be restored.
bool ITE_IT87_HardwareMonitor::ClearAsusSensorBit(uint8_t* kept) {
    if (asusFlag == 0 || configMode == nullptr || !configMode->Enter()) {
        return false;
    }
    uint8_t device = 0;
    bool cleared = false;
    if (configMode->ReadRegister(SUPERIO_DEVICE_SELECT, &device)) {
        configMode->WriteRegister(SUPERIO_DEVICE_SELECT, ASUS_DEVICE);
        if (configMode->ReadRegister(ASUS_REGISTER, kept)) {
            configMode->WriteRegister(ASUS_REGISTER, static_cast<uint8_t>(*kept & ~ASUS_BIT));
            cleared = true;
        }
        Sleep(ASUS_SETTLE_MS);
        configMode->WriteRegister(SUPERIO_DEVICE_SELECT, device);
    }
    configMode->Exit();
    return cleared;
}

void ITE_IT87_HardwareMonitor::RestoreAsusSensorBit(uint8_t kept) {
    if (!configMode->Enter()) {
        return;
    }
    uint8_t device = 0;
    if (configMode->ReadRegister(SUPERIO_DEVICE_SELECT, &device)) {
        configMode->WriteRegister(SUPERIO_DEVICE_SELECT, ASUS_DEVICE);
        configMode->WriteRegister(ASUS_REGISTER, kept);
        Sleep(ASUS_SETTLE_MS);
        configMode->WriteRegister(SUPERIO_DEVICE_SELECT, device);
    }
    configMode->Exit();
}

// The configuration accesses of the ASUS step nest their own locks inside the pass's lock.
int ITE_IT87_HardwareMonitor::Update() {
    if (LockRegisterSpace()) {
        uint8_t asusKept = 0;
        const bool asusCleared = ClearAsusSensorBit(&asusKept);
        const uint8_t startBank = GetBank();
        if (SetBank(0)) {
            for (int i = 0; i < 8; ++i) {
                ReadVoltage(static_cast<uint8_t>(VOLTAGE_FIRST + i), i, "VIN%d");
            }
            ReadVoltage(BATTERY, 8, "VBAT");
            ReadTemperatures();
            ReadFans();
            ReadDuties();
        }
        if (model == IT8665) {
            SetBank(startBank);
        }
        if (asusCleared) {
            RestoreAsusSensorBit(asusKept);
        }
        UnlockRegisterSpace();
    }
    ComputeValues();
    return 1;
}

void ITE_IT87_HardwareMonitor::ReadVoltage(uint8_t registerIndex, int channel, const char* namePattern) {
    uint8_t value = 0;
    if (!ReadRegisterUnlocked(registerIndex, &value) || value == 0xFF || value <= 1) {
        return;
    }
    CVoltageSensor* sensor = ChipSensor(this, m_voltages[channel], channel, namePattern);
    sensor->raw = value;
    sensor->input = static_cast<float>(value) * voltageStep;
}

void ITE_IT87_HardwareMonitor::ReadTemperatures() {
    const int count = HasSixTemperatures() ? 6 : 3;
    for (int j = 0; j < count; ++j) {
        const uint8_t registerIndex =
            static_cast<uint8_t>(j < 3 ? TEMPERATURE_FIRST + j : EXTRA_TEMPERATURE_FIRST + j - 3);
        uint8_t value = 0;
        if (ReadRegisterUnlocked(registerIndex, &value) && (value & 0x80) == 0 && value != 0x7F) {
            ChipSensor(this, m_temperatures[j], j, "TMPIN%d")->raw = value;
        }
    }
}

// The low byte is read first: the chip latches the high byte with it. Counts of the 16-bit
// counters divide by 2 whatever the divisor register holds, which only the 8-bit counters
// use. Without both enable registers no fan is read in this pass.
void ITE_IT87_HardwareMonitor::ReadFans() {
    uint8_t counters = 0;
    uint8_t control = 0;
    if (!ReadCheckedByte(FAN_COUNTER_ENABLE, &counters) || !ReadCheckedByte(FAN_MAIN_CONTROL, &control)) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        if ((control & 1 << (4 + c)) == 0) {
            continue;
        }
        const auto low = static_cast<uint8_t>(FAN_COUNT_LOW + c);
        if (HasEightBitFans() && (counters & 1 << c) == 0) {
            uint8_t count = 0;
            if (ReadCheckedByte(low, &count)) {
                FeedFanSensor(this, m_fans[c], c, count, count == 0xFF, fanDivisors[c]);
            }
        } else {
            FeedSixteenBitFan(c, low, static_cast<uint8_t>(FAN_COUNT_HIGH + c), CreatedAboveZero);
        }
    }
    const struct {
        uint8_t enable;
        uint8_t low;
        int channel;
    } extraFans[] = {{0x10, 0x80, 3}, {0x20, 0x82, 4}};
    for (const auto& fan : extraFans) {
        if ((counters & fan.enable) != 0) {
            FeedSixteenBitFan(fan.channel, fan.low, static_cast<uint8_t>(fan.low + 1), CreatedAtZero);
        }
    }
}

// A count of all ones is a stopped fan. Fans 3 and 4 get their sensor from a count of 0 as
// well: their enable bit says the input is there.
void ITE_IT87_HardwareMonitor::FeedSixteenBitFan(int channel, uint8_t low, uint8_t high,
                                                 FanCreation creation) {
    const uint8_t pair[] = {low, high};
    uint8_t bytes[2] = {};
    if (!ReadRegisterBytesUnlocked(pair, bytes)) {
        return;
    }
    const int count = bytes[1] << 8 | bytes[0];
    if (creation == CreatedAtZero && count == 0 && m_fans[channel] == nullptr) {
        ChipSensor(this, m_fans[channel], channel, "FANIN%d")->divisor = SIXTEEN_BIT_DIVISOR;
    }
    FeedFanSensor(this, m_fans[channel], channel, count, count == 0xFFFF, SIXTEEN_BIT_DIVISOR);
}

// A stopped fan shows 0 once its sensor exists; a fan that never turned gets no sensor.
// An output in automatic mode shows 0 %.
void ITE_IT87_HardwareMonitor::ReadDuties() {
    for (int k = 0; k < 3; ++k) {
        uint8_t control = 0;
        if (!ReadCheckedByte(ControlRegister(k), &control)) {
            continue;
        }
        const bool automatic = (control & PWM_AUTOMATIC) != 0;
        if (m_duties[k] == nullptr) {
            auto* duty = new CFanPwmSensor(k);
            FormatToBuffer(duty->name, sizeof duty->name, "FANPWM%d", k);
            AddSensor(duty);
            if (automatic) {
                duty->control = control & PWM_TEMPERATURE_INPUT;
            }
            ApplyLabelTables();
            m_duties[k] = duty;
        }
        CFanPwmSensor* duty = m_duties[k];
        if (automatic) {
            duty->raw = 0;
            duty->SetValue(0.0f, 1);
        } else if (m_separateDutyRegisters) {
            uint8_t value = 0;
            if (ReadCheckedByte(DutyRegister(k), &value)) {
                duty->raw = value;
                duty->SetValue(static_cast<float>(value) * 100.0f / 255.0f, 1);
            }
        } else {
            duty->raw = control & PWM_OLD_DUTY_MASK;
            duty->SetValue(static_cast<float>(duty->raw) * 100.0f / 128.0f, 1);
        }
    }
}

int ITE_IT87_HardwareMonitor::DutyOutput(int classCode, int index) const {
    CSensor* sensor = GetSensor(classCode, index);
    if (sensor == nullptr || classCode != SENSOR_CLASS_FAN_PWM) {
        return -1;
    }
    for (int k = 0; k < 3; ++k) {
        if (sensor == m_duties[k]) {
            return k;
        }
    }
    return -1;
}

// The old chips hold a 7-bit duty in the control register, whose clear bit 7 makes the
// output manual. The newer ones take the duty in their duty register; their control
// register then only loses bit 7, keeping the temperature input of the automatic mode.
int ITE_IT87_HardwareMonitor::SetControlValue(int index, int classCode, float percent) {
    const int output = DutyOutput(classCode, index);
    if (output < 0) {
        return 0;
    }
    if (!m_separateDutyRegisters) {
        const auto duty = static_cast<uint8_t>(RoundToInt(percent * 128.0f / 100.0f));
        return WriteRegister(ControlRegister(output), std::min(duty, FULL_OLD_DUTY));
    }
    const int duty = std::clamp(RoundToInt(percent * 255.0f / 100.0f), 0, 255);
    if (!WriteRegister(DutyRegister(output), static_cast<uint8_t>(duty))) {
        return 0;
    }
    uint8_t control = 0;
    if (!ReadRegister(ControlRegister(output), &control)) {
        return 0;
    }
    if ((control & PWM_AUTOMATIC) == 0) {
        return 1;
    }
    return WriteRegister(ControlRegister(output), static_cast<uint8_t>(control & ~PWM_AUTOMATIC));
}

int ITE_IT87_HardwareMonitor::GetControlMode(int index, int classCode, int* mode) {
    const int output = DutyOutput(classCode, index);
    uint8_t control = 0;
    if (output < 0 || !ReadRegister(ControlRegister(output), &control)) {
        return 0;
    }
    *mode = (control & PWM_AUTOMATIC) != 0 ? PWM_MODE_AUTO : PWM_MODE_MANUAL;
    return 1;
}

// Switching to manual runs the fan at full duty; switching back gives the old chips the
// temperature input saved when the duty sensor was made. A control register that cannot be
// read is not written.
int ITE_IT87_HardwareMonitor::SetControlMode(int index, int classCode, int mode) {
    const int output = DutyOutput(classCode, index);
    uint8_t control = 0;
    if (output < 0 || !ReadRegister(ControlRegister(output), &control)) {
        return 0;
    }
    const bool automatic = (control & PWM_AUTOMATIC) != 0;
    if (mode == PWM_MODE_AUTO && !automatic) {
        const uint8_t kept = m_separateDutyRegisters ? static_cast<uint8_t>(control & PWM_OLD_DUTY_MASK)
                                                     : static_cast<uint8_t>(m_duties[output]->control & 3);
        return WriteRegister(ControlRegister(output), static_cast<uint8_t>(PWM_AUTOMATIC | kept));
    }
    if (mode == PWM_MODE_MANUAL && automatic) {
        if (!m_separateDutyRegisters) {
            return WriteRegister(ControlRegister(output), FULL_OLD_DUTY);
        }
        return WriteRegister(DutyRegister(output), FULL_DUTY) &&
                       WriteRegister(ControlRegister(output), static_cast<uint8_t>(control & ~PWM_AUTOMATIC))
                   ? 1
                   : 0;
    }
    return 1;
}
