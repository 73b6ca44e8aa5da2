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
constexpr uint32_t K8_CORE_SELECT = 1u << 2;
constexpr uint32_t K8_SENSOR_SELECT = 1u << 6;
constexpr uint32_t K8_TEMPERATURE_FIELD = 0x3FFu << 14;
constexpr uint32_t K8_THERMAL_TRIP = 1u << 31;

}  // namespace

AmdNorthbridge::AmdNorthbridge(Machine& machine, int node, uint16_t function0Id, int functions)
    : m_machine(machine), m_device(static_cast<uint8_t>(0x18 + node)) {
    for (int function = 0; function < functions; ++function) {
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

AmdNorthbridge::stK8Thermal& AmdNorthbridge::K8Thermal() {
    if (m_k8Thermal == nullptr) {
        std::shared_ptr<stK8Thermal> thermal = m_k8Thermal = std::make_shared<stK8Thermal>();
        Function(3).SetRegisterModel(
            K8_THERMTRIP_STATUS,
            [thermal] {
                const int core = (thermal->control & K8_CORE_SELECT) != 0 ? 1 : 0;
                const int sensor = (thermal->control & K8_SENSOR_SELECT) != 0 ? 1 : 0;
                return thermal->control | (thermal->readings[core][sensor] << 14 & K8_TEMPERATURE_FIELD);
            },
            [thermal](uint32_t value) {
                thermal->tripWritten = thermal->tripWritten || (value & K8_THERMAL_TRIP) != 0;
                thermal->control = value & ~K8_TEMPERATURE_FIELD;
            });
    }
    return *m_k8Thermal;
}

AmdNorthbridge& AmdNorthbridge::SetK8Temperature(int core, int sensor, uint32_t reading) {
    K8Thermal().readings[core & 1][sensor & 1] = reading;
    return *this;
}

AmdNorthbridge& AmdNorthbridge::SetK8ThermalStatus(uint32_t bits) {
    K8Thermal().control = bits & ~K8_TEMPERATURE_FIELD;
    return *this;
}

uint32_t AmdNorthbridge::K8ThermalSelect() const {
    return m_k8Thermal != nullptr ? m_k8Thermal->control & (K8_CORE_SELECT | K8_SENSOR_SELECT) : 0;
}

bool AmdNorthbridge::ThermalTripWritten() const {
    return m_k8Thermal != nullptr && m_k8Thermal->tripWritten;
}

}  // namespace platform::hw::sim
