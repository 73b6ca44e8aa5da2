#include "sdk/hardware_monitors/chips/nuvoton_nct6776.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/kernel/clock.h"
#include "sdk/access/io_request.h"
#include "sdk/access/register_space.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/processor.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"
#include "sdk/hardware_monitors/register_dump.h"

namespace {

constexpr int NUVOTON_CHIP_ID = 0x5CA300C1;
constexpr int PMIO_VENDOR_KEY = 0x50;

constexpr uint8_t BANK_SELECT = 0x4E;
constexpr uint8_t NO_BANK = 0xFF;
constexpr uint8_t VARIANT_REGISTER = 0xF9;
constexpr uint8_t VARIANT_BIT = 0x08;
constexpr DWORD BANK_SETTLE_BEFORE_MS = 1;
constexpr DWORD BANK_SETTLE_AFTER_MS = 10;
constexpr float VOLTS_PER_COUNT = 0.008f;

constexpr int NCT6771 = 0xB4;
constexpr int NCT6779 = 0xC5;
constexpr int NCT6791 = 0xC8;
constexpr int NCT6792 = 0xC9;
constexpr int NCT6793 = 0xD1;
constexpr int NCT6795 = 0xD3;
constexpr int NCT6796 = 0xD4;

constexpr uint32_t INTEL_VENDOR = 0x8086;
constexpr uint32_t PCH_DEVICES[] = {0xA2C4, 0xA2C5, 0xA2C6, 0xA2C7, 0xA2C8};

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry NCT6776_VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN1", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"AVCC", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"3VCC", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN5", LabelSensorId(VOLTAGE, 0, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN7", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN8", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN9", LabelSensorId(VOLTAGE, 0, 9), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN10", LabelSensorId(VOLTAGE, 0, 10), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN11", LabelSensorId(VOLTAGE, 0, 11), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN12", LabelSensorId(VOLTAGE, 0, 12), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN13", LabelSensorId(VOLTAGE, 0, 13), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN14", LabelSensorId(VOLTAGE, 0, 14), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN15", LabelSensorId(VOLTAGE, 0, 15), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry NCT6776_TEMPERATURES[] = {
    {"SYSTIN", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_SIGNED},
    {"CPUTIN", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 1), TEMP_FORMAT_HALF_DEGREE},
    {"AUXTIN", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_HALF_DEGREE},
    {"TMPIN3", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN4", LabelSensorId(TEMPERATURE, 0, 4), TEMP_FORMAT_HALF_DEGREE},
    {"TMPIN5", LabelSensorId(TEMPERATURE, 0, 5), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN6", LabelSensorId(TEMPERATURE, 0, 6), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN7", LabelSensorId(TEMPERATURE, 0, 7), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN8", LabelSensorId(TEMPERATURE, 0, 8), TEMP_FORMAT_7BIT_OFFSET},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry NCT6776_FANS[] = {
    {"SYSFANIN", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"CPUFANIN", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 1), FAN_FORMAT_RPM},
    {"AUXFANIN0", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {"AUXFANIN1", LabelSensorId(FAN, 0, 3), FAN_FORMAT_RPM},
    {"AUXFANIN2", LabelSensorId(FAN, 0, 4), FAN_FORMAT_RPM},
    {"AUXFANIN3", LabelSensorId(FAN, 0, 5), FAN_FORMAT_RPM},
    {"AUXFANIN4", LabelSensorId(FAN, 0, 6), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stVoltageLabelEntry NCT6106_VOLTAGES[] = {
    {"VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"+1.5V", LabelSensorId(VOLTAGE, 0, 1), VOLTAGE_FORMULA_DIVIDER, 10.0f, 20.0f},
    {"AVSB", LabelSensorId(VOLTAGE, 0, 2), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"3VCC", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 4), VOLTAGE_FORMULA_DIVIDER, 40.0f, 10.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 5), VOLTAGE_FORMULA_DIVIDER, 110.0f, 10.0f},
    {"3VSB", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VBAT", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VIN8", LabelSensorId(VOLTAGE, 0, 8), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry NCT6106_TEMPERATURES[] = {
    {"System", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_7BIT_OFFSET},
    {"CPU", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 1), TEMP_FORMAT_7BIT_OFFSET},
    {"AUX", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN3", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN4", LabelSensorId(TEMPERATURE, 0, 4), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN5", LabelSensorId(TEMPERATURE, 0, 5), TEMP_FORMAT_7BIT_OFFSET},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry NCT6106_FANS[] = {
    {"System", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"CPU", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 1), FAN_FORMAT_RPM},
    {"AUX", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stVoltageLabelEntry NCT6791_VOLTAGES[] = {
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 0), VOLTAGE_FORMULA_SCALE, 5.0f, 1.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 1), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 2), VOLTAGE_FORMULA_SCALE, 12.0f, 1.0f},
    {"VIN3", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN4", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {"VCORE", LabelSensorId(VOLTAGE, SENSOR_ROLE_VCORE, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN6", LabelSensorId(VOLTAGE, 0, 6), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VIN7", LabelSensorId(VOLTAGE, 0, 7), VOLTAGE_FORMULA_SCALE, 2.0f, 1.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry NCT6791_TEMPERATURES[] = {
    {"Mainboard", LabelSensorId(TEMPERATURE, 0, 0), TEMP_FORMAT_7BIT_OFFSET},
    {"CPU", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 1), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN2", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN3", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN4", LabelSensorId(TEMPERATURE, 0, 4), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN5", LabelSensorId(TEMPERATURE, 0, 5), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN6", LabelSensorId(TEMPERATURE, 0, 6), TEMP_FORMAT_7BIT_OFFSET},
    {"TMPIN7", LabelSensorId(TEMPERATURE, 0, 7), TEMP_FORMAT_7BIT_OFFSET},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry NCT6791_FANS[] = {
    {"Chassis #1", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"CPU", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 1), FAN_FORMAT_RPM},
    {"Chassis #2", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {"Chassis #3", LabelSensorId(FAN, 0, 3), FAN_FORMAT_RPM},
    {"Chassis #4", LabelSensorId(FAN, 0, 4), FAN_FORMAT_RPM},
    {"Chassis #5", LabelSensorId(FAN, 0, 5), FAN_FORMAT_RPM},
    {"Chassis #6", LabelSensorId(FAN, 0, 6), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

struct stBankedInput {
    uint8_t registerIndex;
    int channel;
};

// The bank-4 block of the NCT6779 and later, in reading order.
constexpr stBankedInput BANK4_VOLTAGES[] = {
    {0x8A, 7}, {0x80, 8}, {0x8D, 9}, {0x84, 10}, {0x81, 11}, {0x86, 12}, {0x8C, 13}, {0x8B, 14}, {0x83, 15},
};
constexpr stBankedInput BANK4_TEMPERATURES[] = {
    {0x91, 5}, {0x90, 6}, {0x94, 8}, {0xF0, 9}, {0x92, 10}, {0x93, 11},
};
constexpr stBankedInput BANK4_TMPIN7 = {0x09, 7};

constexpr uint8_t DUMP_BANK0_ROWS = 16;
constexpr uint8_t DUMP_OTHER_BANK_ROWS[] = {0x50, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xF0};
constexpr uint8_t DUMP_LAST_BANK = 7;

struct stTmpin7Reference {
    const char* text;
    float reference;
};

// Checked in order: the X parts first, since every X name also holds the plain number.
constexpr stTmpin7Reference TMPIN7_REFERENCES[] = {
    {"1950X", -27.0f}, {"1920X", -27.0f}, {"1900X", -27.0f},
    {"1950", -10.0f},  {"1920", -10.0f},  {"1900", -10.0f},
};
constexpr uint32_t TMPIN7_REFERENCE_BOARDS[] = {0x43F0E310, 0x5E6E2890};

// Fan speeds the banked block reports when no fan is connected.
// The chips give fan speeds in RPM, which a divisor of 1 leaves as they are.
constexpr int RPM_DIVISOR = 1;
constexpr int BANKED_NO_FAN[] = {0x0000, 0x0014, 0x00A4, 0x01FF, 0xFFFF};

bool IsNct679x(int id) {
    return id == NCT6791 || id == NCT6792 || id == NCT6793 || id == NCT6795 || id == NCT6796;
}

bool HasBank4Block(int id) {
    return id == NCT6779 || IsNct679x(id);
}

bool ReadsFansFromBank4(int id) {
    return IsNct679x(id) && id != NCT6792;
}

const char* ChipName(int id) {
    switch (id) {
        case NCT6771:
            return "Nuvoton NCT6771";
        case 0xC4:
            return "Nuvoton NCT6106";
        case NCT6779:
            return "Nuvoton NCT6779";
        case NCT6791:
            return "Nuvoton NCT6791";
        case NCT6792:
            return "Nuvoton NCT6792";
        case NCT6793:
            return "Nuvoton NCT6793";
        case NCT6795:
            return "Nuvoton NCT6795";
        case NCT6796:
            return "Nuvoton NCT6796";
        default:
            return "Nuvoton NCT6776";
    }
}

bool IsValidByte(uint8_t value) {
    return value != 0x00 && value != 0xFF;
}

template <size_t COUNT>
bool IsListed(const int (&list)[COUNT], int value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Processor 0 is the package of the first logical processor.
const CCPUThread* FirstProcessorThread() {
    const CCPUInterface* cpu = ORVIKSDK::GetInstance()->cpuInterface;
    CProcessor* first = cpu != nullptr ? cpu->FindProcessor(0) : nullptr;
    return first != nullptr ? first->GetFirstThread() : nullptr;
}

int HasNamedIntelPch() {
    CPCIInterface* pci = ORVIKSDK::GetInstance()->pciInterface;
    if (pci == nullptr) {
        return 0;
    }
    for (uint32_t device : PCH_DEVICES) {
        if (pci->FindDevices(INTEL_VENDOR, device, nullptr) > 0) {
            return 1;
        }
    }
    return 0;
}

void SetVoltage(CVoltageSensor* sensor, uint8_t value) {
    sensor->raw = value;
    sensor->input = static_cast<float>(value) * VOLTS_PER_COUNT;
}

// The dump's head; false when there is no space or request to dump through.
bool WriteRegisterDumpHead(CHardwareMonitor* monitor, CReportGenerator* report) {
    report->WriteLine("Hardware registers", "", "%s", "");
    return monitor->DescribeRegisterAccess(report);
}

}  // namespace

Nuvoton_NCT6776_HardwareMonitor::Nuvoton_NCT6776_HardwareMonitor(int superIoId)
    : CHardwareMonitor(SOURCE_KIND_CHIP, NUVOTON_CHIP_ID),
      superIoId(superIoId),
      m_bankMask(IsNct679x(superIoId) ? 0x0F : 0x07) {
    FormatToBuffer(name, sizeof name, "%s", ChipName(superIoId));
    voltageTable = NCT6776_VOLTAGES;
    temperatureTable = NCT6776_TEMPERATURES;
    fanTable = NCT6776_FANS;
}

uint8_t Nuvoton_NCT6776_HardwareMonitor::GetBank() {
    uint8_t select = NO_BANK;
    if (!ReadRegisterUnlocked(BANK_SELECT, &select) || select == NO_BANK) {
        return NO_BANK;
    }
    return static_cast<uint8_t>(select & m_bankMask);
}

// A select register that cannot be read, or reads as all ones, is not written: the bits
// outside the bank field would become ones and stay so, and a chip that decodes them would
// be left in a bank of nothing but zeros for the rest of the run.
bool Nuvoton_NCT6776_HardwareMonitor::SetBank(uint8_t bank) {
    uint8_t select = NO_BANK;
    if (!ReadRegisterUnlocked(BANK_SELECT, &select) || select == NO_BANK) {
        return false;
    }
    select = static_cast<uint8_t>((select & ~m_bankMask) | (bank & m_bankMask));
    Sleep(BANK_SETTLE_BEFORE_MS);
    WriteRegisterUnlocked(BANK_SELECT, select);
    Sleep(BANK_SETTLE_AFTER_MS);
    return GetBank() == bank;
}

int Nuvoton_NCT6776_HardwareMonitor::CreateSensors() {
    if (superIoId == NCT6795 || superIoId == NCT6796) {
        NameVariant();
    }
    if (superIoId == NCT6795) {
        const CDMI_Baseboard* baseboard = FindBaseboardInformation();
        if (baseboard != nullptr && baseboard->model[0] != '\0' &&
            std::strstr(baseboard->model, "MS-7A74") != nullptr) {
            FormatToBuffer(name, sizeof name, "%s", "Nuvoton NCT5565");
        }
    }
    Update();
    ApplyLabelTables();
    return 1;
}

void Nuvoton_NCT6776_HardwareMonitor::NameVariant() {
    if (!LockRegisterSpace()) {
        return;
    }
    const uint8_t startBank = GetBank();
    uint8_t variant = 0;
    if (SetBank(0) && ReadRegisterUnlocked(VARIANT_REGISTER, &variant)) {
        const bool set = (variant & VARIANT_BIT) != 0;
        if (superIoId == NCT6795) {
            FormatToBuffer(name, sizeof name, "%s", set ? "Nuvoton NCT5565" : "Nuvoton NCT6795");
        } else {
            FormatToBuffer(name, sizeof name, "%s", set ? "Nuvoton NCT5566/5567" : "Nuvoton NCT6796/6797");
        }
    }
    if (startBank != NO_BANK) {
        SetBank(startBank);
    }
    UnlockRegisterSpace();
}

// The bank found at the start is selected again at the end; a select register that could
// not be read gives no bank to go back to.
int Nuvoton_NCT6776_HardwareMonitor::Update() {
    if (LockRegisterSpace()) {
        const uint8_t startBank = GetBank();
        if (SetBank(0)) {
            ReadBank0();
        }
        ReadHalfDegreeTemperature(1, m_temperatures[1], 1);
        ReadHalfDegreeTemperature(2, m_temperatures[2], 2);
        if (HasBank4Block(superIoId) && SetBank(4)) {
            ReadBank4Block();
        }
        ReadSingleTemperature(6, m_temperatures[4], 4);
        ReadFans();
        ReadSingleTemperature(7, m_temperatures[3], 3);
        if (startBank != NO_BANK) {
            SetBank(startBank);
        }
        UnlockRegisterSpace();
    }
    ComputeValues();
    return 1;
}

void Nuvoton_NCT6776_HardwareMonitor::ReadBank0() {
    for (int n = 0; n < 7; ++n) {
        uint8_t value = 0;
        if (ReadRegisterUnlocked(static_cast<uint8_t>(0x20 + n), &value) && IsValidByte(value)) {
            SetVoltage(ChipSensor(this, m_voltages[n], n, "VIN%d"), value);
        }
    }
    uint8_t value = 0;
    if (ReadRegisterUnlocked(0x27, &value) && value >= 1 && value <= 126) {
        ChipSensor(this, m_temperatures[0], 0, "TMPIN%d")->raw = value;
    }
}

// Nine bits: the high register holds degrees, bit 7 of the next one the half degree.
// Readings up to 127.5 degrees are taken, so that a hot processor keeps showing its
// temperature; a high register with bit 7 set reads below zero and is not taken.
void Nuvoton_NCT6776_HardwareMonitor::ReadHalfDegreeTemperature(uint8_t bank, CTemperatureSensor*& slot,
                                                                int channel) {
    static constexpr uint8_t PAIR[] = {0x50, 0x51};
    uint8_t bytes[2] = {};
    if (!SetBank(bank) || !ReadRegisterBytesUnlocked(PAIR, bytes) || !IsValidByte(bytes[0])) {
        return;
    }
    const int raw = bytes[0] * 2 + (bytes[1] >> 7);
    if (raw >= 1 && raw <= 0xFF) {
        ChipSensor(this, slot, channel, "TMPIN%d")->raw = raw;
    }
}

void Nuvoton_NCT6776_HardwareMonitor::ReadBank4Block() {
    for (const stBankedInput& input : BANK4_VOLTAGES) {
        uint8_t value = 0;
        if (ReadRegisterUnlocked(input.registerIndex, &value) && value != 0xFF) {
            SetVoltage(ChipSensor(this, m_voltages[input.channel], input.channel, "VIN%d"), value);
        }
    }
    for (const stBankedInput& input : BANK4_TEMPERATURES) {
        uint8_t value = 0;
        if (ReadRegisterUnlocked(input.registerIndex, &value) && value != 0xFF) {
            ChipSensor(this, m_temperatures[input.channel], input.channel, "TMPIN%d")->raw = value;
        }
    }
    uint8_t value = 0;
    if (ReadRegisterUnlocked(BANK4_TMPIN7.registerIndex, &value) && IsValidByte(value)) {
        const bool created = m_temperatures[BANK4_TMPIN7.channel] == nullptr;
        CTemperatureSensor* sensor =
            ChipSensor(this, m_temperatures[BANK4_TMPIN7.channel], BANK4_TMPIN7.channel, "TMPIN%d");
        if (created) {
            SetTmpin7Reference();
        }
        sensor->raw = value;
    }
}

void Nuvoton_NCT6776_HardwareMonitor::SetTmpin7Reference() {
    const bool board = std::find(std::begin(TMPIN7_REFERENCE_BOARDS), std::end(TMPIN7_REFERENCE_BOARDS),
                                 static_cast<uint32_t>(boardId)) != std::end(TMPIN7_REFERENCE_BOARDS);
    const CCPUThread* thread = FirstProcessorThread();
    if (!board || thread == nullptr || CPUClassFamily(thread->classCode) != CPU_CLASS_AMD_K17) {
        return;
    }
    for (const stTmpin7Reference& entry : TMPIN7_REFERENCES) {
        if (std::strstr(thread->specification, entry.text) != nullptr) {
            m_temperatures[BANK4_TMPIN7.channel]->reference = entry.reference;
            return;
        }
    }
}

void Nuvoton_NCT6776_HardwareMonitor::ReadFans() {
    if (ReadsFansFromBank4(superIoId)) {
        if (!SetBank(4)) {
            return;
        }
        for (int n = 0; n < 6; ++n) {
            FeedFan(n, static_cast<uint8_t>(0xC0 + 2 * n), static_cast<uint8_t>(0xC1 + 2 * n));
        }
        FeedFan(6, 0xCE, 0xCF);
        return;
    }
    if (!SetBank(6)) {
        return;
    }
    for (int n = 0; n < 5; ++n) {
        FeedFan(n, static_cast<uint8_t>(0x56 + 2 * n), static_cast<uint8_t>(0x57 + 2 * n));
    }
}

// The high byte is read first: the chip latches the low byte with it.
void Nuvoton_NCT6776_HardwareMonitor::FeedFan(int channel, uint8_t highRegister, uint8_t lowRegister) {
    const uint8_t pair[] = {highRegister, lowRegister};
    uint8_t bytes[2] = {};
    if (!ReadRegisterBytesUnlocked(pair, bytes)) {
        return;
    }
    const int speed = bytes[0] * 256 + bytes[1];
    FeedFanSensor(this, m_fans[channel], channel, speed, IsListed(BANKED_NO_FAN, speed), RPM_DIVISOR);
}

void Nuvoton_NCT6776_HardwareMonitor::ReadSingleTemperature(uint8_t bank, CTemperatureSensor*& slot,
                                                            int channel) {
    uint8_t value = 0;
    if (SetBank(bank) && ReadRegisterUnlocked(0x20, &value) && IsValidByte(value)) {
        ChipSensor(this, slot, channel, "TMPIN%d")->raw = value;
    }
}

// Each read takes the lock on its own inside the lock held for the whole dump, so that the
// bank switches and the reads of a bank stay together.
void Nuvoton_NCT6776_HardwareMonitor::ReportRegisters(CReportGenerator* report) {
    if (!WriteRegisterDumpHead(this, report) || !LockRegisterSpace()) {
        return;
    }
    const RegisterReader read = [this](uint8_t registerIndex, uint8_t* value) {
        return ReadRegister(registerIndex, value);
    };
    SetBank(0);
    report->WriteLine("bank 0", "", "%s", "");
    WriteRegisterDump(report, DUMP_BANK0_ROWS, read);
    for (uint8_t bank = 1; bank <= DUMP_LAST_BANK; ++bank) {
        SetBank(bank);
        report->WriteLine("bank", " ", "%d", bank);
        for (uint8_t row : DUMP_OTHER_BANK_ROWS) {
            WriteRegisterDumpRow(report, row, read);
        }
    }
    SetBank(0);
    UnlockRegisterSpace();
}

Nuvoton_NCT6106_HardwareMonitor::Nuvoton_NCT6106_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, NUVOTON_CHIP_ID) {
    FormatToBuffer(name, sizeof name, "%s", "Nuvoton NCT6106");
    voltageTable = NCT6106_VOLTAGES;
    temperatureTable = NCT6106_TEMPERATURES;
    fanTable = NCT6106_FANS;
}

uint8_t Nuvoton_NCT6106_HardwareMonitor::GetBank() {
    uint8_t select = NO_BANK;
    if (!ReadRegister(BANK_SELECT, &select) || select == NO_BANK) {
        return NO_BANK;
    }
    return static_cast<uint8_t>(select & 0x07);
}

bool Nuvoton_NCT6106_HardwareMonitor::SetBank(uint8_t bank) {
    uint8_t select = NO_BANK;
    if (!ReadRegister(BANK_SELECT, &select) || select == NO_BANK) {
        return false;
    }
    select = static_cast<uint8_t>((select & ~0x07) | (bank & 0x07));
    Sleep(BANK_SETTLE_BEFORE_MS);
    const int written = WriteRegister(BANK_SELECT, select);
    Sleep(BANK_SETTLE_AFTER_MS);
    return written != 0;
}

int Nuvoton_NCT6106_HardwareMonitor::CreateSensors() {
    Update();
    ApplyLabelTables();
    return 1;
}

// Every access locks on its own, so the bank is checked before the block is read.
int Nuvoton_NCT6106_HardwareMonitor::Update() {
    SetBank(0);
    if (GetBank() == 0) {
        static constexpr uint8_t VOLTAGE_REGISTERS[] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
        for (int n = 0; n < 9; ++n) {
            uint8_t value = 0;
            if (ReadRegister(VOLTAGE_REGISTERS[n], &value) && IsValidByte(value)) {
                SetVoltage(ChipSensor(this, m_voltages[n], n, "VIN%d"), value);
            }
        }
        for (int n = 0; n < 6; ++n) {
            uint8_t value = 0;
            if (ReadRegister(static_cast<uint8_t>(0x10 + n), &value) && IsValidByte(value) && value != 0xF0) {
                ChipSensor(this, m_temperatures[n], n, "TMPIN%d")->raw = value;
            }
        }
        for (int n = 0; n < 3; ++n) {
            const uint8_t pair[] = {static_cast<uint8_t>(0x30 + 2 * n), static_cast<uint8_t>(0x31 + 2 * n)};
            uint8_t bytes[2] = {};
            if (ReadRegisterBytes(pair, bytes)) {
                const int speed = bytes[0] * 256 + bytes[1];
                FeedFanSensor(this, m_fans[n], n, speed, speed == 0 || speed == 0xFFFF, RPM_DIVISOR);
            }
        }
    }
    SetBank(0);
    ComputeValues();
    return 1;
}

void Nuvoton_NCT6106_HardwareMonitor::ReportRegisters(CReportGenerator* report) {
    if (!WriteRegisterDumpHead(this, report)) {
        return;
    }
    SetBank(0);
    report->WriteLine("bank 0", "", "%s", "");
    WriteLockedRegisterRows(report);
    SetBank(0);
}

Nuvoton_NCT6791_HardwareMonitor::Nuvoton_NCT6791_HardwareMonitor(int chipCode)
    : CHardwareMonitor(SOURCE_KIND_CHIP, PMIO_VENDOR_KEY << 16 | chipCode), pchFlag(HasNamedIntelPch()) {
    FormatToBuffer(name, sizeof name, "%s", "Nuvoton NCT6791D");
    voltageTable = NCT6791_VOLTAGES;
    temperatureTable = NCT6791_TEMPERATURES;
    fanTable = NCT6791_FANS;
}

int Nuvoton_NCT6791_HardwareMonitor::CreateSensors() {
    Update();
    ApplyLabelTables();
    return 1;
}

namespace {

// The two top bits both set mark a reading the PMIO block has not got.
bool IsPmioTemperature(uint8_t value) {
    return IsValidByte(value) && value != 0x80 && (value & 0xC0) != 0xC0;
}

constexpr stBankedInput PMIO_VOLTAGES[] = {
    {0x01, 0}, {0x03, 1}, {0x04, 2}, {0x0B, 3}, {0x0E, 4}, {0x00, 5}, {0x0C, 6}, {0x0D, 7},
};
constexpr int PMIO_VCORE_CHANNEL = 5;
constexpr int PMIO_NO_FAN[] = {0x0000, 0x00A5};

}  // namespace

int Nuvoton_NCT6791_HardwareMonitor::Update() {
    if (LockRegisterSpace()) {
        for (const stBankedInput& input : PMIO_VOLTAGES) {
            uint8_t value = 0;
            ReadRegisterUnlocked(input.registerIndex, &value);
            if (input.channel == PMIO_VCORE_CHANNEL && pchFlag != 0 && (value & 0x80) != 0) {
                value = 0;
            }
            if (IsValidByte(value)) {
                SetVoltage(ChipSensor(this, m_voltages[input.channel], input.channel, "VIN%d"), value);
            }
        }
        const stBankedInput cores[] = {{0x20, 0}, {0x52, 1}};
        for (const stBankedInput& input : cores) {
            uint8_t value = 0;
            if (ReadRegisterUnlocked(input.registerIndex, &value) && IsPmioTemperature(value)) {
                ChipSensor(this, m_temperatures[input.channel], input.channel, "TMPIN%d")->raw = value;
            }
        }
        for (int n = 2; n <= 6; ++n) {
            const uint8_t registerIndex[] = {static_cast<uint8_t>(0x10 + n - 2)};
            uint8_t value = 0;
            if (!ReadRegisterBytesUnlocked(registerIndex, std::span<uint8_t>(&value, 1))) {
                continue;
            }
            if (IsPmioTemperature(value) && value != 0x7F) {
                ChipSensor(this, m_temperatures[n], n, "TMPIN%d")->raw = value;
            } else if (m_temperatures[n] != nullptr) {
                m_temperatures[n]->raw = 0;
            }
        }
        uint8_t value = 0;
        if (ReadRegisterUnlocked(0x56, &value) && IsValidByte(value)) {
            ChipSensor(this, m_temperatures[7], 7, "TMPIN%d")->raw = value;
        }
        for (int n = 0; n < 7; ++n) {
            const uint8_t pair[] = {static_cast<uint8_t>(0x3A + 2 * n), static_cast<uint8_t>(0x3B + 2 * n)};
            uint8_t bytes[2] = {};
            if (ReadRegisterBytesUnlocked(pair, bytes)) {
                const int speed = bytes[0] * 256 + bytes[1];
                FeedFanSensor(this, m_fans[n], n, speed, IsListed(PMIO_NO_FAN, speed), RPM_DIVISOR);
            }
        }
        UnlockRegisterSpace();
    }
    ComputeValues();
    return 1;
}
