#pragma once

#include <cstdint>
#include <memory>

#include "platform/hw/sim/pci_bus.h"

namespace platform::hw::sim {

class Machine;

// The northbridge of one AMD node: functions 0-5 at bus 0 (0-3 on family 0Fh), device
// 0x18 + node, with consecutive device ids and the node id in function 0's register 0x60.
// Function 3 carries the control temperature in register 0xA4 and the SB-TSI pair at
// 0x1E8/0x1EC, whose index (the address's low byte) selects the integer (0x30) or the
// eighths (0x31, bits 7:5) of the temperature. On family 0Fh its register 0xE4 shows the
// thermal sensor that bits 2 (core) and 6 (sensor) select, in bits 23:14; bit 31 there
// asserts a thermal trip, so a write that sets it is recorded.
class AmdNorthbridge {
public:
    static constexpr uint32_t SBI_ADDRESS = 0x1E8;
    static constexpr uint32_t SBI_DATA = 0x1EC;

    static constexpr uint32_t K8_THERMTRIP_STATUS = 0xE4;

    AmdNorthbridge(Machine& machine, int node, uint16_t function0Id, int functions = 6);

    PciFunction& Function(int function);
    AmdNorthbridge& SetTctl(uint32_t word);
    AmdNorthbridge& SetSbiTemperature(uint8_t integer, uint8_t eighths);
    uint32_t SbiAddress() const;
    // Bits 23:14 of register 0xE4 while that core's sensor is selected.
    AmdNorthbridge& SetK8Temperature(int core, int sensor, uint32_t reading);
    // The other bits of register 0xE4 as they read until software writes them.
    AmdNorthbridge& SetK8ThermalStatus(uint32_t bits);
    // The core and sensor select bits as software left them.
    uint32_t K8ThermalSelect() const;
    bool ThermalTripWritten() const;

private:
    struct stSbi {
        uint32_t address = 0;
        uint8_t integer = 0;
        uint8_t eighths = 0;
    };

    struct stK8Thermal {
        uint32_t control = 0;
        uint32_t readings[2][2] = {};
        bool tripWritten = false;
    };

    stK8Thermal& K8Thermal();

    Machine& m_machine;
    uint8_t m_device;
    std::shared_ptr<stSbi> m_sbi = std::make_shared<stSbi>();
    std::shared_ptr<stK8Thermal> m_k8Thermal;
};

}  // namespace platform::hw::sim
