#pragma once

#include <cstdint>
#include <memory>

#include "platform/hw/sim/pci_bus.h"

namespace platform::hw::sim {

class Machine;

// The northbridge of one AMD node from family 10h on: functions 0-5 at bus 0, device
// 0x18 + node, with consecutive device ids and the node id in function 0's register 0x60.
// Function 3 carries the control temperature in register 0xA4 and the SB-TSI pair at
// 0x1E8/0x1EC, whose index (the address's low byte) selects the integer (0x30) or the
// eighths (0x31, bits 7:5) of the temperature.
class AmdNorthbridge {
public:
    static constexpr uint32_t SBI_ADDRESS = 0x1E8;
    static constexpr uint32_t SBI_DATA = 0x1EC;

    AmdNorthbridge(Machine& machine, int node, uint16_t function0Id);

    PciFunction& Function(int function);
    AmdNorthbridge& SetTctl(uint32_t word);
    AmdNorthbridge& SetSbiTemperature(uint8_t integer, uint8_t eighths);
    uint32_t SbiAddress() const;

private:
    struct stSbi {
        uint32_t address = 0;
        uint8_t integer = 0;
        uint8_t eighths = 0;
    };

    Machine& m_machine;
    uint8_t m_device;
    std::shared_ptr<stSbi> m_sbi = std::make_shared<stSbi>();
};

}  // namespace platform::hw::sim
