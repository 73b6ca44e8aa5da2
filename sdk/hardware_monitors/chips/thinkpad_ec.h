#pragma once

#include <array>

#include "platform/win32_types.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanSensor;
class CTemperatureSensor;

// The temperatures and the fan tachometer that ThinkPad notebooks keep in their ACPI
// embedded controller, read through the controller's port protocol with stable reads: twelve
// temperature bytes in two runs of registers and the fan speed in RPM.
class Thinkpad_T43_HardwareMonitor : public CHardwareMonitor {
public:
    static constexpr int TEMPERATURES = 12;

    Thinkpad_T43_HardwareMonitor();

    // The board keys of the ThinkPads whose controller holds these registers.
    static bool IsThinkpad(int boardKey);

    // 0 when no input answered (or the controller's mutexes could not be had).
    int CreateSensors() override;
    int Update() override;

private:
    bool Lock();
    void Unlock();
    bool ReadFan(int* rpm);
    // The byte of the channel's register, when it reads stably and holds a temperature.
    bool ReadTemperature(int channel, uint8_t* raw);

    CFanSensor* m_fan = nullptr;
    std::array<CTemperatureSensor*, TEMPERATURES> m_temperatures{};
    HANDLE m_portMutex;
    HANDLE m_mutex;
    int m_sensorsMade = 0;
};
