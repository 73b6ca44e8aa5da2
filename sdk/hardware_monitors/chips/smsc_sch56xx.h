#pragma once

#include <array>
#include <cstdint>

#include "platform/win32_types.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanSensor;
class CRegisterSpace;
class CTemperatureSensor;
class CVoltageSensor;

// An SCH56xx Super I/O, whose monitor values sit in an embedded controller behind the
// mailbox ports of its runtime block. Made by the SMSC probe, not by the factory.
class SMSC_SCH56xx_HardwareMonitor : public CHardwareMonitor {
public:
    // The mailbox's byte registers, through which every controller read goes.
    SMSC_SCH56xx_HardwareMonitor(CRegisterSpace* mailbox, int chipId);
};

// Recognised and named; it gives no sensors.
class SMSC_SCH5627_HardwareMonitor : public SMSC_SCH56xx_HardwareMonitor {
public:
    explicit SMSC_SCH5627_HardwareMonitor(CRegisterSpace* mailbox);

    int CreateSensors() override { return 1; }
    int Update() override { return 1; }
};

// Voltages, temperatures and fans of the controller, read under the controller's own
// mutex, which other programs that drive the controller take as well.
class SMSC_SCH5636_HardwareMonitor : public SMSC_SCH56xx_HardwareMonitor {
public:
    explicit SMSC_SCH5636_HardwareMonitor(CRegisterSpace* mailbox);

    int CreateSensors() override;
    int Update() override;

    // One read of a controller register through the mailbox; the caller holds the mutex.
    // False when the mailbox fails or the controller does not answer in time.
    bool ReadController(uint16_t controllerRegister, uint8_t* out);

private:
    bool LockController(DWORD milliseconds);
    // A byte whose all ones a second read confirms.
    bool ReadConfirmed(uint16_t controllerRegister, uint8_t* out);
    // False when the controller stopped answering: the rest of the pass is skipped then.
    bool ReadVoltage(int channel);
    bool ReadTemperature(int channel);
    bool ReadFan(int channel);

    std::array<CVoltageSensor*, 5> m_voltages{};
    std::array<CTemperatureSensor*, 16> m_temperatures{};
    std::array<CFanSensor*, 8> m_fans{};
    HANDLE m_mutex;
};
