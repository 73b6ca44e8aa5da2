#pragma once

#include <array>

#include "platform/win32_types.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

class Apple_SMC_RegisterSpace;
class CFanSensor;
class CPositionSensor;
class CTemperatureSensor;

enum : int {
    APPLE_SMC_MACBOOK = 0,
    APPLE_SMC_MACBOOK_PRO = 1,
    APPLE_SMC_MAC_MINI = 2,
    APPLE_SMC_MAC_PRO = 3,
    APPLE_SMC_IMAC = 4,
};

// The temperatures, fans and motion sensor that the System Management Controller of an Apple
// computer keeps under its keys: a fixed list of temperature keys per model, every fan the
// controller counts, and the three motion axes. Read through the SMC space the monitor is
// given, under the SMC's access mutex for each whole pass.
class Apple_SMC_HardwareMonitor : public CHardwareMonitor {
public:
    static constexpr int MAX_TEMPERATURES = 36;
    static constexpr int MAX_FANS = 16;

    explicit Apple_SMC_HardwareMonitor(int model);

    // The model the SMBIOS system product names, or -1 for a computer without monitor.
    static int ModelOfProduct(const char* product);

    int CreateSensors() override;
    int Update() override;

    int model;

private:
    Apple_SMC_RegisterSpace* Smc() const;
    bool Lock();
    // The temperature of the key, when it reads and is below the controller's mark of
    // absence.
    bool ReadTemperature(const char* key, uint8_t* degrees);
    void AddTemperature(int channel, const char* key);
    // The fan count the controller gives, at most the sensors there are; -1 when it does not
    // read.
    int FanCount();
    bool ReadFanSpeed(int fan, int* rpm);
    void AddFan(int fan);
    void AddMotionSensors();

    std::array<CTemperatureSensor*, MAX_TEMPERATURES> m_temperatures{};
    std::array<CFanSensor*, MAX_FANS> m_fans{};
    std::array<CPositionSensor*, 3> m_motion{};
    HANDLE m_mutex;
};
