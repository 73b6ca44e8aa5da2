#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanSensor;
class CReportGenerator;
class CTemperatureSensor;
class CVoltageSensor;

// The newer Winbond monitors with 8 mV voltage steps, five fan inputs and a fifth bank.
// Every access takes the lock on its own; no fan is driven.
//
// The W83627DHG (also the W83667HG and W83677 by Super I/O id and board) raises the divisor
// of a fan whose count overflows at start-up until the fan reads, and leaves it raised.
class Winbond_W83627DHG_HardwareMonitor : public CHardwareMonitor {
public:
    explicit Winbond_W83627DHG_HardwareMonitor(int superIoId);
    ~Winbond_W83627DHG_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;
    int SetControlValue(int, int, float) override { return 1; }

    // Bank 0 selected on entry; on a FANIN4 board bank 5 is left selected.
    void CreateFansWithDivisorSearch();
    void UpdateFans();

    int superIoId;
    std::array<int, 5> fanExponents = {1, 1, 1, 1, 1};

private:
    bool HasFan4() const;
    void SearchDivisor(int fan, uint8_t count);
    void ReadBankedTemperature(int bank, int channel);
    void ShowUnlabelledTemperature(int channel, float degrees);

    std::array<CVoltageSensor*, 7> m_voltages{};
    std::array<CTemperatureSensor*, 3> m_temperatures{};
    std::array<CFanSensor*, 5> m_fans{};
};

// The W83627EHF: its three temperatures are always shown, and bank 5 holds an eighth voltage
// and the fifth fan.
class Winbond_W83627EHF_HardwareMonitor : public CHardwareMonitor {
public:
    Winbond_W83627EHF_HardwareMonitor();
    ~Winbond_W83627EHF_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;
    int SetControlValue(int, int, float) override { return 1; }

    std::array<int, 5> fanExponents = {1, 1, 1, 1, 1};

private:
    std::array<CVoltageSensor*, 8> m_voltages{};
    std::array<CTemperatureSensor*, 3> m_temperatures{};
    std::array<CFanSensor*, 5> m_fans{};
};
