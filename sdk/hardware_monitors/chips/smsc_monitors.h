#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanSensor;
class CTemperatureSensor;
class CVoltageSensor;

struct stSmscLayout;

// The monitoring registers of an SMSC chip or of an SMSC Super I/O's monitor block, through
// the space the probe found them in. Nothing is written to them. Every access takes the
// space's lock on its own, except the two bytes of a fan count, which are read under one
// lock, low byte first, as the chip latches them.
class SMSC_HardwareMonitor : public CHardwareMonitor {
public:
    int CreateSensors() override;
    int Update() override;

protected:
    explicit SMSC_HardwareMonitor(const stSmscLayout& layout);

private:
    enum Pass {
        PASS_CREATE,
        PASS_UPDATE,
    };

    void ReadVoltages(Pass pass);
    void ReadTemperatures(Pass pass);
    void ReadFans(Pass pass);
    void ReadWideFan(int channel, Pass pass);
    void ReadByteFan(int channel, Pass pass);
    // A byte whose all ones a second read confirms.
    bool ReadConfirmed(uint8_t registerIndex, uint8_t* value);

    const stSmscLayout& m_layout;
    std::array<CVoltageSensor*, 5> m_voltages{};
    std::array<CTemperatureSensor*, 4> m_temperatures{};
    std::array<CFanSensor*, 4> m_fans{};
};

// The EMC6D102 and EMC6D103; its five voltages are shown whatever they read at start.
class SMSC_EMC6D10X_HardwareMonitor : public SMSC_HardwareMonitor {
public:
    SMSC_EMC6D10X_HardwareMonitor();
};

// The DME1737 and the monitor blocks of the SCH5027 and SCH5017.
class SMSC_DME1737_HardwareMonitor : public SMSC_HardwareMonitor {
public:
    SMSC_DME1737_HardwareMonitor();
};

// The monitor blocks of the LPC47B397, SCH5307, SCH5317 and SCH5327: temperatures and fans.
class SMSC_LPC47B397_HardwareMonitor : public SMSC_HardwareMonitor {
public:
    SMSC_LPC47B397_HardwareMonitor();
};

// The LPC47M10x: three one-byte fan counts; a fan that starts later gets its sensor then.
class SMSC_LPC47M10x_HardwareMonitor : public SMSC_HardwareMonitor {
public:
    SMSC_LPC47M10x_HardwareMonitor();
};
