#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanPwmSensor;
class CFanSensor;
class CTemperatureSensor;

// The temperatures, fan speeds and fan states that Dell notebooks give through the firmware's
// system-management interrupt, which the driver raises with the four request words in EAX to
// EDX. Each fan's level (off, low, high) may be set.
class Dell_SMI_HardwareMonitor : public CHardwareMonitor {
public:
    static constexpr int CHANNELS = 4;

    Dell_SMI_HardwareMonitor();

    // The machines whose firmware may serve the functions: a Dell baseboard with one of the
    // known board keys or system products.
    static bool IsDellMachine(const char* baseboardVendor, int boardKey, const char* systemProduct);
    // Whether the firmware answers with the DELL/DIAG signature, through either function.
    static bool FirmwareAnswers();

    int CreateSensors() override { return Update(); }
    int Update() override;
    // A fan-state sensor's level from the percentage: 0-2 in steps of 50 %.
    int SetControlValue(int index, int classCode, float percent) override;

    // EAX = function, EBX = argument, ECX = EDX = 0; the words that came back. False when
    // the call failed.
    static bool Call(uint32_t function, uint32_t argument, uint32_t result[4]);

private:
    std::array<CTemperatureSensor*, CHANNELS> m_temperatures{};
    std::array<CFanSensor*, CHANNELS> m_fans{};
    std::array<CFanPwmSensor*, CHANNELS> m_states{};
};
