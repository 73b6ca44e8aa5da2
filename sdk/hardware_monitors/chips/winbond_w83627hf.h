#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanPwmSensor;
class CFanSensor;
class CReportGenerator;
class CTemperatureSensor;
class CVoltageSensor;

// The banked dump of the Winbond monitor blocks: bank 0 in full, then row 0x50 of every
// further bank up to lastBank, ending in bank 0. select switches the bank.
void WriteWinbondBankDump(CHardwareMonitor* monitor, CReportGenerator* report, int lastBank,
                          bool (*select)(CHardwareMonitor* monitor, int bank));

// The hardware monitor of the W83627HF Super I/O: voltages, three temperatures, three fans
// and two PWM outputs whose duty the user may set. Sensors appear in Update as their inputs
// first read. Every access takes the lock on its own.
class Winbond_W83627HF_HardwareMonitor : public CHardwareMonitor {
public:
    Winbond_W83627HF_HardwareMonitor();
    ~Winbond_W83627HF_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;
    // The duty of PWM1 or PWM2 in percent, clamped to 0-100; 1 when the chip took it.
    int SetControlValue(int index, int classCode, float percent) override;

    // This chip's bank switch settles for 20 ms.
    bool SelectBank(int bank);

    std::array<int, 3> fanExponents = {1, 1, 1};

private:
    void ReadBankedTemperature(int bank, CTemperatureSensor*& slot, int channel);

    std::array<CVoltageSensor*, 7> m_voltages{};
    std::array<CTemperatureSensor*, 3> m_temperatures{};
    std::array<CFanSensor*, 3> m_fans{};
    std::array<CFanPwmSensor*, 2> m_duties{};
};

struct stWinbondClassicModel;

// The W83637HF, W83697HF and W83627THF: the sensors are found once by CreateSensors, and
// Update refreshes those. No fan is driven.
class Winbond_ClassicMonitor : public CHardwareMonitor {
public:
    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;
    int SetControlValue(int, int, float) override { return 1; }

    std::array<int, 3> fanExponents = {1, 1, 1};
    // 9 when the W83627THF reads its core voltage in the VRM9 range (register 0x18 bit 0);
    // the other chips read 16 mV steps, mode 8.
    int vcoreMode = 8;

protected:
    explicit Winbond_ClassicMonitor(const stWinbondClassicModel& model);

private:
    bool IsPlausibleCount(int fan, uint8_t count) const;
    void SetVoltageReading(int channel, uint8_t value);

    const stWinbondClassicModel& m_model;
    std::array<CVoltageSensor*, 5> m_voltages{};
    std::array<CTemperatureSensor*, 3> m_temperatures{};
    std::array<CFanSensor*, 3> m_fans{};
};

class Winbond_W83637HF_HardwareMonitor : public Winbond_ClassicMonitor {
public:
    Winbond_W83637HF_HardwareMonitor();
};

class Winbond_W83697HF_HardwareMonitor : public Winbond_ClassicMonitor {
public:
    Winbond_W83697HF_HardwareMonitor();
};

class Winbond_W83627THF_HardwareMonitor : public Winbond_ClassicMonitor {
public:
    Winbond_W83627THF_HardwareMonitor();
};
