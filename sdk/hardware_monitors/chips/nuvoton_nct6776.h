#pragma once

#include <array>
#include <cstdint>

#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanSensor;
class CTemperatureSensor;
class CVoltageSensor;

// The banked hardware-monitor block of the NCT6771, NCT6776, NCT6779 and NCT679x Super I/O
// chips behind their index/data port pair. A pass holds the space's lock from its first bank
// switch to the restore of the bank it found, so that no other user of the pair sees or
// changes the bank in between.
class Nuvoton_NCT6776_HardwareMonitor : public CHardwareMonitor {
public:
    // The Super I/O chip id chooses the name, the bank mask and the optional blocks.
    explicit Nuvoton_NCT6776_HardwareMonitor(int superIoId);
    ~Nuvoton_NCT6776_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;

    // Both under the caller's lock. 0xFF when the select register cannot be read.
    uint8_t GetBank();
    // True when the bank reads back as selected.
    bool SetBank(uint8_t bank);

    int superIoId;

private:
    void NameVariant();
    void ReadBank0();
    void ReadHalfDegreeTemperature(uint8_t bank, CTemperatureSensor*& slot, int channel);
    void ReadBank4Block();
    void ReadFans();
    void FeedFan(int channel, uint8_t highRegister, uint8_t lowRegister);
    void ReadSingleTemperature(uint8_t bank, CTemperatureSensor*& slot, int channel);
    void SetTmpin7Reference();

    uint8_t m_bankMask;
    std::array<CVoltageSensor*, 16> m_voltages{};
    std::array<CTemperatureSensor*, 12> m_temperatures{};
    std::array<CFanSensor*, 7> m_fans{};
};

// The NCT6106: the same port pair with a smaller map; every access takes the lock on its own.
class Nuvoton_NCT6106_HardwareMonitor : public CHardwareMonitor {
public:
    Nuvoton_NCT6106_HardwareMonitor();
    ~Nuvoton_NCT6106_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;

    // 0xFF when the select register cannot be read.
    uint8_t GetBank();
    // True when the select register was written; a select that cannot be read, or reads as all
    // ones, is not.
    bool SetBank(uint8_t bank);

private:
    std::array<CVoltageSensor*, 9> m_voltages{};
    std::array<CTemperatureSensor*, 6> m_temperatures{};
    std::array<CFanSensor*, 3> m_fans{};
};

// The unbanked PMIO window of the NCT6791, NCT6793, NCT6795 and NCT6796, made beside the
// banked monitor of the same chip. The window has no access mutex.
class Nuvoton_NCT6791_HardwareMonitor : public CHardwareMonitor {
public:
    // The chip code the probe gave the window's block.
    explicit Nuvoton_NCT6791_HardwareMonitor(int chipCode);
    ~Nuvoton_NCT6791_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;

    // 1 when the machine has a PCI device 8086:A2C4 to 8086:A2C8; there a VCORE reading with
    // bit 7 set is no reading.
    int pchFlag;

private:
    std::array<CVoltageSensor*, 8> m_voltages{};
    std::array<CTemperatureSensor*, 8> m_temperatures{};
    std::array<CFanSensor*, 7> m_fans{};
};
