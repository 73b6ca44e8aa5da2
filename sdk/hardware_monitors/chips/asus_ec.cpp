#include "sdk/hardware_monitors/chips/asus_ec.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/firmware/acpi_interface.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"
#include "sdk/hardware_monitors/embedded_controller.h"

// Where one board keeps its inputs, and how they are named.
struct stAsusECBoard {
    int boardKey;
    // -1 when any sum matches.
    int boardSum;
    uint8_t voltageRegisters[7];
    int voltageCount;
    uint8_t fanRegisters[3];
    int fanCount;
    const stVoltageLabelEntry* voltages;
    const stSensorLabelEntry* fans;
};

namespace {

constexpr int ASUS_EC_CHIP_ID = 0x12C300EC;
constexpr DWORD EC_MUTEX_WAIT_MS = 1000;
constexpr int GLOBAL_LOCK_WAIT_MS = 100;
constexpr uint8_t BANK_REGISTER = 0xFF;
constexpr uint8_t BANK_UNREADABLE = 0xFF;
constexpr uint8_t BANK_MASK = 0x07;
constexpr DWORD BANK_SETTLE_MS = 10;
constexpr uint8_t FAN_ABSENT_HIGH = 0x8F;
constexpr float VOLTS_PER_COUNT = 0.003125f;

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry Rail(const char* name, int role, int channel) {
    return {name, LabelSensorId(VOLTAGE, role, channel), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f};
}

constexpr stVoltageLabelEntry TABLE_A[] = {
    Rail("PCH 1.1V", SENSOR_ROLE_PCH_VOLTAGE, 0),
    Rail("DRAM C/D", SENSOR_ROLE_DRAM, 1),
    Rail("DRAM A/B", 0, 2),
    Rail("CPU VTT", SENSOR_ROLE_VTT, 3),
    Rail("CPU PLL", SENSOR_ROLE_CPU_PLL, 4),
    Rail("CPU VCCSA", 0, 5),
    Rail("PCH 1.5V", SENSOR_ROLE_PCH_VOLTAGE, 6),
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stVoltageLabelEntry TABLE_B[] = {
    Rail("PCH I/O", SENSOR_ROLE_PCH_VOLTAGE, 0),
    Rail("DRAM C/D", SENSOR_ROLE_DRAM, 1),
    Rail("DRAM A/B", 0, 2),
    Rail("CPU VTT", SENSOR_ROLE_VTT, 3),
    Rail("CPU VCCSA", SENSOR_ROLE_CPU_PLL, 4),
    Rail("PCH Core", 0, 5),
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry TABLE_C[] = {
    {"Chassis #2", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {"Chassis #3", LabelSensorId(FAN, 0, 1), FAN_FORMAT_RPM},
    {"Chassis #4", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry TABLE_D[] = {
    {"Water Pump", LabelSensorId(FAN, 0, 0), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stAsusECBoard BOARDS[] = {
    {0x2F310, 337, {0x90, 0x92, 0x94, 0x96, 0x98, 0x9A, 0xA0}, 7, {0xB8, 0xBA, 0xBC}, 3, TABLE_A, TABLE_C},
    {0xC56EBF1, -1, {0x90, 0x92, 0x94, 0x96, 0x98, 0x9A}, 6, {}, 0, TABLE_B, nullptr},
    {0x5A8D1E50, -1, {}, 0, {0xBC}, 1, nullptr, TABLE_D},
};

}  // namespace

Asus_EC_HardwareMonitor::Asus_EC_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, ASUS_EC_CHIP_ID),
      m_mutex(ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_EC)) {
    FormatToBuffer(name, sizeof name, "%s", "Asus EC");
    pollDivider = 2;
}

const stAsusECBoard* Asus_EC_HardwareMonitor::FindBoard(int boardKey, int boardSum) {
    for (const stAsusECBoard& board : BOARDS) {
        if (board.boardKey == boardKey && (board.boardSum == -1 || board.boardSum == boardSum)) {
            return &board;
        }
    }
    return nullptr;
}

const stAsusECBoard* Asus_EC_HardwareMonitor::Board() const {
    for (const stAsusECBoard& board : BOARDS) {
        if (board.boardKey == boardId) {
            return &board;
        }
    }
    return nullptr;
}

uint8_t Asus_EC_HardwareMonitor::GetBank() {
    uint8_t bank = 0;
    if (!CEmbeddedController::ECReadByte(BANK_REGISTER, &bank) || bank == BANK_UNREADABLE) {
        return BANK_UNREADABLE;
    }
    return bank & BANK_MASK;
}

bool Asus_EC_HardwareMonitor::SetBank(uint8_t bank) {
    const bool written = CEmbeddedController::ECWriteByte(BANK_REGISTER, bank & BANK_MASK);
    Sleep(BANK_SETTLE_MS);
    return written;
}

// The high eight bits, then bits 7-6 of the next register as the two low bits.
void Asus_EC_HardwareMonitor::ReadVoltage(int channel, uint8_t registerIndex) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!CEmbeddedController::ECReadByte(registerIndex, &high) ||
        !CEmbeddedController::ECReadByte(static_cast<uint8_t>(registerIndex + 1), &low)) {
        return;
    }
    const int count = high << 2 | low >> 6;
    if (count == 0) {
        return;
    }
    CVoltageSensor* voltage = ChipSensor(this, m_voltages[channel], channel, "VIN%d");
    voltage->raw = count;
    voltage->SetValue(static_cast<float>(count) * VOLTS_PER_COUNT, 1);
}

void Asus_EC_HardwareMonitor::ReadFan(int channel, uint8_t registerIndex) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!CEmbeddedController::ECReadByte(registerIndex, &high) ||
        !CEmbeddedController::ECReadByte(static_cast<uint8_t>(registerIndex + 1), &low) ||
        high == FAN_ABSENT_HIGH) {
        return;
    }
    const int rpm = high * 256 + low;
    if (rpm == 0) {
        return;
    }
    CFanSensor* fan = ChipSensor(this, m_fans[channel], channel, "FANIN%d");
    fan->raw = rpm;
    fan->SetValue(static_cast<float>(rpm), 1);
}

int Asus_EC_HardwareMonitor::CreateSensors() {
    const stAsusECBoard* board = Board();
    if (board != nullptr) {
        voltageTable = board->voltages;
        fanTable = board->fans;
    }
    Update();
    ApplyLabelTables();
    return 1;
}

bool Asus_EC_HardwareMonitor::LockFirmware() {
    CACPIInterface* acpi = ORVIKSDK::GetInstance()->acpiInterface;
    return acpi == nullptr || acpi->facsAddress == ACPI_ADDRESS_UNKNOWN ||
           acpi->AcquireGlobalLock(GLOBAL_LOCK_WAIT_MS) != 0;
}

void Asus_EC_HardwareMonitor::UnlockFirmware() {
    CACPIInterface* acpi = ORVIKSDK::GetInstance()->acpiInterface;
    if (acpi != nullptr && acpi->facsAddress != ACPI_ADDRESS_UNKNOWN) {
        acpi->ReleaseGlobalLock();
    }
}

// The bank is switched to 0 and back inside one holding of the locks, so that neither the
// firmware nor another program ever finds the controller in our bank. A bank that could not
// be restored fails the pass, after a second try.
int Asus_EC_HardwareMonitor::Update() {
    const stAsusECBoard* board = Board();
    if (board == nullptr || m_mutex == nullptr ||
        WaitForSingleObject(m_mutex, EC_MUTEX_WAIT_MS) != WAIT_OBJECT_0) {
        return 0;
    }
    if (!LockFirmware()) {
        ReleaseMutex(m_mutex);
        return 0;
    }
    int result = 1;
    const uint8_t bank = GetBank();
    if (bank != BANK_UNREADABLE) {
        if (SetBank(0)) {
            for (int channel = 0; channel < board->voltageCount; ++channel) {
                ReadVoltage(channel, board->voltageRegisters[channel]);
            }
            for (int channel = 0; channel < board->fanCount; ++channel) {
                ReadFan(channel, board->fanRegisters[channel]);
            }
        }
        if (!SetBank(bank) && !SetBank(bank)) {
            result = 0;
        }
    }
    UnlockFirmware();
    ReleaseMutex(m_mutex);
    return result;
}
