#include "sdk/hardware_monitors/chips/nuvoton_nct6683.h"

#include <algorithm>
#include <iterator>

#include "platform/kernel/clock.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_header.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/chips/chip_sensor.h"

namespace {

constexpr uint8_t SENSOR_PAGE = 1;
constexpr uint8_t NO_PAGE = 0xFF;
constexpr uint32_t INDEX_OFFSET = 1;
constexpr uint32_t DATA_OFFSET = 2;
constexpr int PAGE_FREE_TRIES = 100;
constexpr DWORD PAGE_POLL_MS = 5;
constexpr DWORD PAGE_RELEASE_MS = 5;
constexpr uint16_t INTEL_VENDOR = 0x8086;
constexpr float VOLTS_PER_COUNT = 0.016f;
constexpr int RPM_DIVISOR = 1;

// Page 1: voltages and temperatures in every other register, fan speeds in RPM high byte
// first.
constexpr uint8_t VOLTAGE_FIRST = 0x20;
constexpr uint8_t TEMPERATURE_FIRST = 0x00;
constexpr uint8_t FAN_FIRST = 0x40;
// Speeds of a fan input without a fan; all ones is no speed either.
constexpr int NO_FAN[] = {0x0000, 0x00A5, 0xFFFF};

constexpr int VOLTAGE = SENSOR_CLASS_VOLTAGE;
constexpr int TEMPERATURE = SENSOR_CLASS_TEMPERATURE;
constexpr int FAN = SENSOR_CLASS_FAN;

constexpr stVoltageLabelEntry INTEL_VOLTAGES[] = {
    {"+12V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_12V, 0), VOLTAGE_FORMULA_DIVIDER, 110.0f, 10.0f},
    {"+5V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_5V, 1), VOLTAGE_FORMULA_DIVIDER, 40.2f, 10.0f},
    {"+3.3V", LabelSensorId(VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"3VSB", LabelSensorId(VOLTAGE, 0, 3), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"VCCIN", LabelSensorId(VOLTAGE, 0, 4), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"PCH", LabelSensorId(VOLTAGE, SENSOR_ROLE_PCH_VOLTAGE, 5), VOLTAGE_FORMULA_SCALE, 1.0f, 1.0f},
    {"DRAM", LabelSensorId(VOLTAGE, SENSOR_ROLE_DRAM, 6), VOLTAGE_FORMULA_DIVIDER, 10.0f, 20.0f},
    {nullptr, LABEL_TABLE_END, 0, 0.0f, 0.0f},
};

constexpr stSensorLabelEntry INTEL_TEMPERATURES[] = {
    {"CPU", LabelSensorId(TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 0), TEMP_FORMAT_7BIT_OFFSET},
    {"PCH", LabelSensorId(TEMPERATURE, 0, 1), TEMP_FORMAT_7BIT_OFFSET},
    {"eSIO", LabelSensorId(TEMPERATURE, 0, 2), TEMP_FORMAT_7BIT_OFFSET},
    {"DRAM", LabelSensorId(TEMPERATURE, 0, 3), TEMP_FORMAT_7BIT_OFFSET},
    {"VR", LabelSensorId(TEMPERATURE, 0, 4), TEMP_FORMAT_7BIT_OFFSET},
    {nullptr, LABEL_TABLE_END, 0},
};

constexpr stSensorLabelEntry INTEL_FANS[] = {
    {"CPU", LabelSensorId(FAN, SENSOR_ROLE_CPU_FAN, 0), FAN_FORMAT_RPM},
    {"Front", LabelSensorId(FAN, 0, 1), FAN_FORMAT_RPM},
    {"Rear", LabelSensorId(FAN, 0, 2), FAN_FORMAT_RPM},
    {nullptr, LABEL_TABLE_END, 0},
};

bool IsIntelHost() {
    CPCIInterface* pci = ORVIKSDK::GetInstance()->pciInterface;
    CPCIDevice* host = pci != nullptr ? pci->FindDevice(0, 0, 0) : nullptr;
    return host != nullptr && host->commonHeader != nullptr && host->commonHeader->vendorId == INTEL_VENDOR;
}

}  // namespace

Nuvoton_NCT6683_HardwareMonitor::Nuvoton_NCT6683_HardwareMonitor()
    : CHardwareMonitor(SOURCE_KIND_CHIP, 0x5000C7) {
    FormatToBuffer(name, sizeof name, "%s", "Nuvoton NCT6683");
    if (IsIntelHost()) {
        voltageTable = INTEL_VOLTAGES;
        temperatureTable = INTEL_TEMPERATURES;
        fanTable = INTEL_FANS;
    }
}

int Nuvoton_NCT6683_HardwareMonitor::CreateSensors() {
    if (controllerSpace == nullptr && registerSpace != nullptr && registerSpace->classId == REGSPACE_LPC) {
        ORVIKSDK* sdk = ORVIKSDK::GetInstance();
        auto* ports = new CPortIOSpace(registerSpace->GetBaseLow(), static_cast<uint32_t>(-1));
        sdk->ioSpaces->AddTail(ports);
        controllerSpace = new CLPCRegisterSpace(ports, INDEX_OFFSET, DATA_OFFSET);
        sdk->registerSpaces->AddTail(controllerSpace);
    }
    Update();
    ApplyLabelTables();
    return 1;
}

bool Nuvoton_NCT6683_HardwareMonitor::LockController() {
    return controllerSpace != nullptr && controllerSpace->Lock() != 0;
}

void Nuvoton_NCT6683_HardwareMonitor::UnlockController() {
    if (controllerSpace != nullptr) {
        controllerSpace->Unlock();
    }
}

bool Nuvoton_NCT6683_HardwareMonitor::SelectPage(uint8_t page) {
    uint8_t held = 0;
    if (!controllerSpace->ReadBasePort(0, &held)) {
        return false;
    }
    for (int tries = 0; held != NO_PAGE; ++tries) {
        if (tries == PAGE_FREE_TRIES) {
            m_pageTimedOut = true;
            return false;
        }
        Sleep(PAGE_POLL_MS);
        if (!controllerSpace->ReadBasePort(0, &held)) {
            return false;
        }
    }
    return controllerSpace->WriteBasePort(0, page) != 0;
}

// A release that did not reach the chip is written once more: a page left held would keep
// the firmware, and every later pass, off the interface.
bool Nuvoton_NCT6683_HardwareMonitor::ReleasePage() {
    if (!controllerSpace->WriteBasePort(0, NO_PAGE)) {
        controllerSpace->WriteBasePort(0, NO_PAGE);
    }
    Sleep(PAGE_RELEASE_MS);
    uint8_t held = 0;
    return controllerSpace->ReadBasePort(0, &held) != 0;
}

bool Nuvoton_NCT6683_HardwareMonitor::ReadControllerRegister(uint8_t registerIndex, uint8_t* value) {
    m_controllerRequest.operation = IOREQ_BYTE | IOREQ_READ;
    m_controllerRequest.registerIndex = registerIndex;
    if (!controllerSpace->ExecuteUnlocked(&m_controllerRequest)) {
        return false;
    }
    *value = static_cast<uint8_t>(m_controllerRequest.data);
    return true;
}

bool Nuvoton_NCT6683_HardwareMonitor::ReadPagedRegister(uint8_t page, uint8_t registerIndex, uint8_t* value) {
    if (!SelectPage(page)) {
        return false;
    }
    const bool read = ReadControllerRegister(registerIndex, value);
    ReleasePage();
    return read;
}

// A byte of all ones counts only when a second paged read gives it again.
Nuvoton_NCT6683_HardwareMonitor::PagedRead Nuvoton_NCT6683_HardwareMonitor::ReadConfirmed(
    uint8_t registerIndex, uint8_t* value) {
    uint8_t again = 0;
    if (!ReadPagedRegister(SENSOR_PAGE, registerIndex, value) ||
        (*value == 0xFF && (!ReadPagedRegister(SENSOR_PAGE, registerIndex, &again) || again != 0xFF))) {
        return m_pageTimedOut ? PAGE_NEVER_FREED : PAGED_READ_FAILED;
    }
    return PAGED_READ;
}

// False once the firmware kept the page past the wait: each further register would wait as
// long again with the LPC lock held.
bool Nuvoton_NCT6683_HardwareMonitor::ReadPage1() {
    for (int n = 0; n < 7; ++n) {
        uint8_t value = 0;
        const PagedRead read = ReadConfirmed(static_cast<uint8_t>(VOLTAGE_FIRST + 2 * n), &value);
        if (read == PAGE_NEVER_FREED) {
            return false;
        }
        if (read == PAGED_READ) {
            CVoltageSensor* sensor = ChipSensor(this, m_voltages[n], n, "VIN%d");
            sensor->raw = value;
            sensor->input = static_cast<float>(value) * VOLTS_PER_COUNT;
        }
    }
    for (int n = 0; n < 5; ++n) {
        uint8_t value = 0;
        const PagedRead read = ReadConfirmed(static_cast<uint8_t>(TEMPERATURE_FIRST + 2 * n), &value);
        if (read == PAGE_NEVER_FREED) {
            return false;
        }
        if (read == PAGED_READ && value != 0) {
            ChipSensor(this, m_temperatures[n], n, "TMPIN%d")->raw = value;
        }
    }
    for (int n = 0; n < 3; ++n) {
        uint8_t high = 0;
        uint8_t low = 0;
        const PagedRead highRead = ReadConfirmed(static_cast<uint8_t>(FAN_FIRST + 2 * n), &high);
        const PagedRead lowRead = highRead == PAGED_READ
                                      ? ReadConfirmed(static_cast<uint8_t>(FAN_FIRST + 2 * n + 1), &low)
                                      : highRead;
        if (lowRead == PAGE_NEVER_FREED) {
            return false;
        }
        if (lowRead == PAGED_READ) {
            const int speed = high * 256 + low;
            const bool noFan = std::find(std::begin(NO_FAN), std::end(NO_FAN), speed) != std::end(NO_FAN);
            FeedFanSensor(this, m_fans[n], n, speed, noFan, RPM_DIVISOR);
        }
    }
    return true;
}

int Nuvoton_NCT6683_HardwareMonitor::Update() {
    const bool intel = IsIntelHost();
    if (LockController()) {
        m_pageTimedOut = false;
        if (intel) {
            ReadPage1();
        }
        UnlockController();
    }
    ComputeValues();
    return 1;
}

// The controller's pages are not dumped.
void Nuvoton_NCT6683_HardwareMonitor::ReportRegisters(CReportGenerator* report) {
    report->WriteLine("Hardware registers", "", "%s", "");
}
