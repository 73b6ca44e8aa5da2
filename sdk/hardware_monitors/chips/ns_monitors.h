#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class Banked_PMIO_RegisterSpace;
class CFanSensor;
class CRegisterSpace;
class CTemperatureSensor;
class CVoltageSensor;

// The three monitoring blocks of a PC87366 Super I/O: fans, voltages and temperatures, each
// a banked window whose bank register is 9. Made by the NS probe, not by the factory. The
// blocks have no access mutex.
class NS_PC87366_HardwareMonitor : public CHardwareMonitor {
public:
    // The blocks as Super I/O detection found them; a block that is not a banked window
    // reads nothing.
    NS_PC87366_HardwareMonitor(CRegisterSpace* fanBlock, CRegisterSpace* voltageBlock,
                               CRegisterSpace* temperatureBlock);

    int CreateSensors() override;
    int Update() override;

private:
    // Bank 0xFF leaves the bank as it is.
    static bool ReadInBank(Banked_PMIO_RegisterSpace* block, int bank, uint8_t registerIndex, uint8_t* value);
    // A byte whose all ones a second read confirms.
    static bool ReadConfirmed(Banked_PMIO_RegisterSpace* block, int bank, uint8_t registerIndex,
                              uint8_t* value);
    void ReadVoltages();
    void ReadTemperatures();
    void ReadFans();

    Banked_PMIO_RegisterSpace* m_fanBlock;
    Banked_PMIO_RegisterSpace* m_voltageBlock;
    Banked_PMIO_RegisterSpace* m_temperatureBlock;
    std::array<CVoltageSensor*, 11> m_voltages{};
    std::array<CTemperatureSensor*, 3> m_temperatures{};
    std::array<CFanSensor*, 3> m_fans{};
};
