#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CConfigMode;
class CFanPwmSensor;
class CFanSensor;
class CTemperatureSensor;
class CVoltageSensor;

// The environment controller of an ITE IT86xx or IT87xx Super I/O chip: voltages, the
// battery, temperatures, fans and the three PWM outputs, which the user may switch between
// automatic and manual duty. A pass holds the space's lock throughout; the fan-control
// operations lock each access on their own.
class ITE_IT87_HardwareMonitor : public CHardwareMonitor {
public:
    // The configuration access of the chip (not owned, may be null) and its 16-bit model.
    ITE_IT87_HardwareMonitor(CConfigMode* configMode, int model);
    ~ITE_IT87_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    // index counts the duty sensors in their creation order.
    int SetControlValue(int index, int classCode, float percent) override;
    int GetControlMode(int index, int classCode, int* mode) override;
    int SetControlMode(int index, int classCode, int mode) override;

    // Under the caller's lock. Only the IT8665 has banks; the others are always in bank 0.
    uint8_t GetBank();
    bool SetBank(uint8_t bank);

    CConfigMode* configMode;
    int asusFlag = 0;
    // Until CreateSensors reads them, every fan divides by 2.
    std::array<int, 3> fanDivisors = {2, 2, 2};
    int model;
    float voltageStep = 0.016f;

private:
    enum DivisorSource {
        DIVISORS_FIXED,
        DIVISORS_SEARCHED,
        DIVISORS_FROM_REGISTER,
    };

    // Whether a fan's first count of 0 makes its sensor.
    enum FanCreation {
        CreatedAboveZero,
        CreatedAtZero,
    };

    bool ReadCheckedByte(uint8_t registerIndex, uint8_t* value);
    void ReadFanDivisors();
    void SearchFanDivisor(int fan, uint8_t countRegister, int shift, uint8_t* divisorRegister);
    bool HasSixTemperatures() const;
    bool HasEightBitFans() const;
    int DutyOutput(int classCode, int index) const;
    bool ClearAsusSensorBit(uint8_t* kept);
    void RestoreAsusSensorBit(uint8_t kept);
    void ReadVoltage(uint8_t registerIndex, int channel, const char* namePattern);
    void ReadTemperatures();
    void ReadFans();
    void FeedSixteenBitFan(int channel, uint8_t low, uint8_t high, FanCreation creation);
    void ReadDuties();

    DivisorSource m_divisorSource = DIVISORS_FROM_REGISTER;
    // The low bits of the control register then keep the automatic mode's temperature input.
    bool m_separateDutyRegisters = false;
    std::array<CVoltageSensor*, 9> m_voltages{};
    std::array<CTemperatureSensor*, 6> m_temperatures{};
    std::array<CFanSensor*, 5> m_fans{};
    std::array<CFanPwmSensor*, 3> m_duties{};
};
