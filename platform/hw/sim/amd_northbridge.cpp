#include "platform/hw/sim/amd_northbridge.h"

#include "platform/hw/sim/machine.h"

namespace platform::hw::sim {

namespace {

constexpr uint32_t HEADER_TYPE = 0x0E;
constexpr uint8_t MULTI_FUNCTION = 0x80;
constexpr uint32_t NODE_ID = 0x60;
constexpr uint32_t TCTL = 0xA4;
constexpr uint8_t SBI_INTEGER = 0x30;
constexpr uint8_t SBI_FRACTION = 0x31;

}  // namespace

AmdNorthbridge::AmdNorthbridge(Machine& machine, int node, uint16_t function0Id)
    : m_machine(machine), m_device(static_cast<uint8_t>(0x18 + node)) {
    for (int function = 0; function < 6; ++function) {
        m_machine.AddPciFunction(0, m_device, static_cast<uint8_t>(function))
            .SetId(0x1022, static_cast<uint16_t>(function0Id + function));
    }
    Function(0).SetByte(HEADER_TYPE, MULTI_FUNCTION).SetDword(NODE_ID, static_cast<uint32_t>(node));
    std::shared_ptr<stSbi> sbi = m_sbi;
    Function(3).SetRegisterModel(
        SBI_ADDRESS, [sbi] { return sbi->address; }, [sbi](uint32_t value) { sbi->address = value; });
    Function(3).SetRegisterModel(
        SBI_DATA,
        [sbi]() -> uint32_t {
            const uint8_t selected = sbi->address & 0xFF;
            return selected == SBI_INTEGER    ? sbi->integer
                   : selected == SBI_FRACTION ? static_cast<uint32_t>(sbi->eighths & 7) << 5
                                              : 0;
        },
        [](uint32_t) {});
}

PciFunction& AmdNorthbridge::Function(int function) {
    return m_machine.AddPciFunction(0, m_device, static_cast<uint8_t>(function));
}

AmdNorthbridge& AmdNorthbridge::SetTctl(uint32_t word) {
    Function(3).SetDword(TCTL, word);
    return *this;
}

AmdNorthbridge& AmdNorthbridge::SetSbiTemperature(uint8_t integer, uint8_t eighths) {
    m_sbi->integer = integer;
    m_sbi->eighths = eighths;
    return *this;
}

uint32_t AmdNorthbridge::SbiAddress() const {
    return m_sbi->address;
}

}  // namespace platform::hw::sim
