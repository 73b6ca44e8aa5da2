#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanPwmSensor;
class CFanSensor;
class CTemperatureSensor;
class CVoltageSensor;

struct stFintekLayout;

// The hardware-monitor block of a Fintek Super I/O chip behind its index/data pair, in one
// of two register layouts. Every access takes the space's lock on its own, except the two
// bytes of a fan count, which are read under one lock so that they belong to one count.
class Fintek_HardwareMonitor : public CHardwareMonitor {
public:
    int CreateSensors() override;
    int Update() override;

protected:
    // The chip number goes into the low half of the monitor's chip id.
    Fintek_HardwareMonitor(int chipNumber, const stFintekLayout& layout, int fanCount, int dutyCount);

    // index counts the duty sensors in their creation order. Written only while the output is
    // in manual duty mode; 0 when it is not, or when the call reaches no duty sensor.
    int SetDuty(int index, int classCode, float percent);
    // Puts one output into manual duty mode; false when the mode register cannot be read.
    bool TakeManualDuty(int output);
    // The duty output of a sensor of this monitor; -1 for any other.
    int DutyOutput(int classCode, int index) const;

private:
    enum Pass {
        PASS_CREATE,
        PASS_UPDATE,
    };

    void ReadInputs(Pass pass);
    void ReadVoltage(int channel, bool creating);
    void ReadTemperature(int channel, bool creating);
    void ReadFan(int channel, bool creating);
    void ReadDuty(int output);

    const stFintekLayout& m_layout;
    int m_fanCount;
    int m_dutyCount;
    std::array<CVoltageSensor*, 10> m_voltages{};
    std::array<CTemperatureSensor*, 3> m_temperatures{};
    std::array<CFanSensor*, 5> m_fans{};
    std::array<CFanPwmSensor*, 4> m_duties{};
};

// The F71805F: the older layout; its sensors are those of CreateSensors.
class Fintek_F71805F_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    Fintek_F71805F_HardwareMonitor();
};

// The F71872F: the F71805F's registers and tables under its own name.
class Fintek_F71872F_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    Fintek_F71872F_HardwareMonitor();
};

// The F71882F and the chips that share its map (F71862F, F71889F, F71869, F71868AD and
// others), named by the Super I/O chip id; three or four fans with a duty output each.
class Fintek_F71882F_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    explicit Fintek_F71882F_HardwareMonitor(int model);

    // Some boards wire the first temperature input to the north bridge or the processor, as
    // register 0x0A tells.
    int CreateSensors() override;
    // On the boards whose firmware leaves every output automatic, the output is put into
    // manual duty mode first: only when the user sets a duty, and only that output.
    int SetControlValue(int index, int classCode, float percent) override;

    int model;
};

class Fintek_F71808E_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    Fintek_F71808E_HardwareMonitor();

    int SetControlValue(int index, int classCode, float percent) override;
};

// Also serves the F71858 chips; every input is made on its first valid reading.
class Fintek_F8000_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    Fintek_F8000_HardwareMonitor();
};

// Also serves the F81866A.
class Fintek_F81865F_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    explicit Fintek_F81865F_HardwareMonitor(int model);

    int model;
};

// Also serves the F71877; keeps the base name. Every input is made on its first valid reading.
class Fintek_F71811_HardwareMonitor : public Fintek_HardwareMonitor {
public:
    Fintek_F71811_HardwareMonitor();
};
