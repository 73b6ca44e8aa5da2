#include "sdk/hardware_monitors/chips/asus_rog.h"

#include <algorithm>
#include <iterator>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/firmware/acpi_interface.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"

namespace {

constexpr int ROG_CHIP_ID = 0x12C30038;
constexpr DWORD ROG_MUTEX_WAIT_MS = 50;
// The global lock is waited for with the SDK and driver locks held, which stalls every
// processor thread meanwhile: a firmware that keeps it longer costs the pass, not the machine.
constexpr int GLOBAL_LOCK_WAIT_MS = 100;
constexpr int WORD_MAX_VALID = 0xFFFD;

constexpr uint8_t ROG_38_VOLTAGE_FIRST = 0x90;
constexpr uint8_t ROG_38_FAN_FIRST = 0xA0;
constexpr uint8_t ROG_40_FAN_FIRST = 0x90;
constexpr uint8_t ROG_40_TEMPERATURES[] = {0xC1, 0xC2, 0xC4, 0xC5, 0xC6};
constexpr const char* ROG_40_TEMPERATURE_NAMES[] = {"SB", "NB", "OPT3", "OPT2", "OPT1"};

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int FAN = SENSOR_CLASS_FAN;

// Millivolts to volts.
constexpr stVoltageLabelEntry Millivolts(const char* name, int role, int channel) {
    return {name, LabelSensorId(VOLTAGE, role, channel), VOLTAGE_FORMULA_SCALE, 1.0f, 1000.0f};
}

constexpr stVoltageLabelEntry VOLTAGE_END = {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f};

constexpr stVoltageLabelEntry ROG_38_VOLTAGES[] = {
    Millivolts("CPU", SENSOR_ROLE_VCORE, 0),
    Millivolts("DRAM", SENSOR_ROLE_DRAM, 1),
    Millivolts("ICH Core", 0, 2),
    Millivolts("ICH PCIE +1.5V", 0, 3),
    Millivolts("CPU PLL", 0, 4),
    Millivolts("IOH PCIE +1.5V", 0, 5),
    Millivolts("IOH Core", 0, 6),
    Millivolts("QPI", 0, 7),
    VOLTAGE_END,
};

constexpr stVoltageLabelEntry ROG_38_AMD_VOLTAGES[] = {
    Millivolts("CPU", SENSOR_ROLE_VCORE, 0), Millivolts("CPU/NB", 0, 1),
    Millivolts("ICH Core (NB)", 0, 2),       Millivolts("CPU VDDA", 0, 3),
    Millivolts("DRAM", SENSOR_ROLE_DRAM, 4), Millivolts("HT", 0, 5),
    Millivolts("IOH Core (SB)", 0, 6),       VOLTAGE_END,
};

constexpr stVoltageLabelEntry ROG_38_NO_VIN4_VOLTAGES[] = {
    Millivolts("CPU", SENSOR_ROLE_VCORE, 0),
    Millivolts("DRAM", SENSOR_ROLE_DRAM, 1),
    Millivolts("ICH Core", 0, 2),
    Millivolts("ICH PCIE +1.5V", 0, 3),
    Millivolts("CPU PLL", 0, 5),
    Millivolts("IOH Core", 0, 6),
    Millivolts("QPI", 0, 7),
    VOLTAGE_END,
};

constexpr stVoltageLabelEntry ROG_38_NO_VIN3_VOLTAGES[] = {
    Millivolts("CPU", SENSOR_ROLE_VCORE, 0),
    Millivolts("DRAM", SENSOR_ROLE_DRAM, 1),
    Millivolts("ICH Core", 0, 2),
    Millivolts("CPU PLL", 0, 4),
    Millivolts("IOH PCIE +1.5V", 0, 5),
    Millivolts("IOH Core", 0, 6),
    Millivolts("QPI", 0, 7),
    VOLTAGE_END,
};

constexpr stVoltageLabelEntry ROG_38_PCH_VOLTAGES[] = {
    Millivolts("CPU", SENSOR_ROLE_VCORE, 0),
    Millivolts("DRAM", SENSOR_ROLE_DRAM, 1),
    Millivolts("PCH", 0, 2),
    Millivolts("VCCIO", 0, 3),
    Millivolts("PCH PLL", 0, 4),
    Millivolts("VCCSA", 0, 5),
    Millivolts("CPU PLL", 0, 6),
    VOLTAGE_END,
};

constexpr stSensorLabelEntry ROG_38_FANS[] = {
    {"PSU", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"CPU", LabelSensorId(FAN, 0, 1), FAN_FORMAT_RPM},
    {"Chassis #1", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {"Chassis #2", LabelSensorId(FAN, 0, 3), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry ROG_38_OPT_FANS[] = {
    {"CPU OPT", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"CPU", LabelSensorId(FAN, 0, 1), FAN_FORMAT_RPM},
    {"Chassis #2", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {"Chassis #1", LabelSensorId(FAN, 0, 3), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry ROG_40_FANS[] = {
    {"Fan #1", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"Fan #2", LabelSensorId(FAN, 0, 1), FAN_FORMAT_RPM},
    {"Fan #3", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {"Chassis #3", LabelSensorId(FAN, 0, 3), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

struct stRogBoardTables {
    uint32_t boards[2];
    const stVoltageLabelEntry* voltages;
    const stSensorLabelEntry* fans;
};

constexpr stRogBoardTables ROG_38_BOARDS[] = {
    {{0x187EC7E1, 0x1D6D92DA}, ROG_38_AMD_VOLTAGES, ROG_38_FANS},
    {{0xF3837805, 0x055C9C2E}, ROG_38_NO_VIN4_VOLTAGES, ROG_38_OPT_FANS},
    {{0xF279AEE8, 0xF279AEE8}, ROG_38_NO_VIN3_VOLTAGES, ROG_38_FANS},
    {{0xB4E9B6A0, 0xB4E9B6A0}, ROG_38_PCH_VOLTAGES, ROG_38_FANS},
};

bool IsValidWord(int value) {
    return value >= 1 && value <= WORD_MAX_VALID;
}

}  // namespace

Asus_ROG_HardwareMonitor::Asus_ROG_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, ROG_CHIP_ID),
      m_mutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_ASUS_ROG)) {
    FormatToBuffer(name, sizeof name, "%s", "Asus IROG");
    pollDivider = 2;
}

Asus_ROG_38_HardwareMonitor::Asus_ROG_38_HardwareMonitor() {
    FormatToBuffer(name, sizeof name, "%s", "Asus IROG 01");
}

Asus_ROG_40_HardwareMonitor::Asus_ROG_40_HardwareMonitor() {
    FormatToBuffer(name, sizeof name, "%s", "Asus IROG 02");
    fanTable = ROG_40_FANS;
}

bool Asus_ROG_HardwareMonitor::ReadWord(uint8_t lowRegister, int* value) {
    uint8_t low = 0;
    uint8_t high = 0;
    if (!ReadRegister(lowRegister, &low) || !ReadRegister(static_cast<uint8_t>(lowRegister + 1), &high)) {
        return false;
    }
    *value = high * 256 + low;
    return true;
}

void Asus_ROG_HardwareMonitor::ReadFans(uint8_t firstRegister) {
    for (int i = 0; i < static_cast<int>(m_fans.size()); ++i) {
        int count = 0;
        if (!ReadWord(static_cast<uint8_t>(firstRegister + 2 * i), &count)) {
            continue;
        }
        if (!IsValidWord(count)) {
            if (m_fans[i] != nullptr) {
                m_fans[i]->raw = 0;
            }
            continue;
        }
        CFanSensor* fan = ChipSensor(this, m_fans[i], i, "FANIN%d");
        fan->raw = count;
        fan->SetValue(static_cast<float>(count), 1);
    }
}

int Asus_ROG_HardwareMonitor::CreateSensors() {
    Update();
    ApplyLabelTables();
    return 1;
}

// The ROG mutex goes back first, then the global lock.
int Asus_ROG_HardwareMonitor::Update() {
    if (m_mutex == nullptr || WaitForSingleObject(m_mutex, ROG_MUTEX_WAIT_MS) != WAIT_OBJECT_0) {
        return 0;
    }
    CACPIInterface* acpi = ORVIKSDK::GetInstance()->acpiInterface;
    if (acpi != nullptr && acpi->AcquireGlobalLock(GLOBAL_LOCK_WAIT_MS) == 0) {
        ReleaseMutex(m_mutex);
        return 0;
    }
    ReadInputs();
    ComputeValues();
    ReleaseMutex(m_mutex);
    if (acpi != nullptr) {
        acpi->ReleaseGlobalLock();
    }
    return 1;
}

int Asus_ROG_38_HardwareMonitor::CreateSensors() {
    voltageTable = ROG_38_VOLTAGES;
    fanTable = ROG_38_FANS;
    for (const stRogBoardTables& board : ROG_38_BOARDS) {
        if (std::find(std::begin(board.boards), std::end(board.boards), static_cast<uint32_t>(boardId)) !=
            std::end(board.boards)) {
            voltageTable = board.voltages;
            fanTable = board.fans;
        }
    }
    return Asus_ROG_HardwareMonitor::CreateSensors();
}

int Asus_ROG_38_HardwareMonitor::ReadInputs() {
    for (int i = 0; i < static_cast<int>(m_voltages.size()); ++i) {
        int millivolts = 0;
        if (ReadWord(static_cast<uint8_t>(ROG_38_VOLTAGE_FIRST + 2 * i), &millivolts) &&
            IsValidWord(millivolts)) {
            CVoltageSensor* voltage = ChipSensor(this, m_voltages[i], i, "VIN%d");
            voltage->raw = millivolts;
            voltage->input = static_cast<float>(millivolts);
        }
    }
    ReadFans(ROG_38_FAN_FIRST);
    return 1;
}

int Asus_ROG_40_HardwareMonitor::ReadInputs() {
    for (int i = 0; i < static_cast<int>(m_temperatures.size()); ++i) {
        uint8_t degrees = 0;
        if (ReadRegister(ROG_40_TEMPERATURES[i], &degrees) && degrees >= 1 && degrees <= 126) {
            CTemperatureSensor*& temperature = m_temperatures[i];
            if (temperature == nullptr) {
                temperature = new CTemperatureSensor(i);
                FormatToBuffer(temperature->name, sizeof temperature->name, "%s",
                               ROG_40_TEMPERATURE_NAMES[i]);
                AddSensor(temperature);
                ApplyLabelTables();
            }
            temperature->raw = degrees;
            temperature->SetValue(degrees, 1);
        }
    }
    ReadFans(ROG_40_FAN_FIRST);
    return 1;
}
