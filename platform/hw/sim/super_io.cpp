#include "platform/hw/sim/super_io.h"

namespace platform::hw::sim {

namespace {

constexpr uint8_t EXIT_BIT = 0x02;
constexpr uint8_t GLOBAL_COUNT = 0x30;

}  // namespace

SuperIoChip& SuperIoChip::Attach(PortBus& bus, uint16_t indexPort, const stSuperIoKeys& keys) {
    return bus.Add<SuperIoChip>(indexPort, 2, bus, indexPort, keys);
}

SuperIoChip::SuperIoChip(PortBus& bus, uint16_t indexPort, const stSuperIoKeys& keys)
    : m_bus(bus), m_indexPort(indexPort), m_keys(keys), m_open(keys.entry.empty()) {}

SuperIoChip& SuperIoChip::SetId8(uint8_t id) {
    return SetGlobal(0x20, id);
}

SuperIoChip& SuperIoChip::SetId16(uint16_t id) {
    SetGlobal(0x20, static_cast<uint8_t>(id >> 8));
    return SetGlobal(0x21, static_cast<uint8_t>(id));
}

SuperIoChip& SuperIoChip::SetGlobal(uint8_t registerIndex, uint8_t value) {
    m_global.at(registerIndex) = value;
    return *this;
}

SuperIoChip& SuperIoChip::SetDeviceRegister(uint8_t device, uint8_t registerIndex, uint8_t value) {
    m_devices[device][registerIndex] = value;
    return *this;
}

SuperIoChip& SuperIoChip::SetDeviceBase(uint8_t device, uint16_t base, bool active) {
    SetDeviceRegister(device, BASE_HIGH, static_cast<uint8_t>(base >> 8));
    SetDeviceRegister(device, BASE_LOW, static_cast<uint8_t>(base));
    return SetDeviceRegister(device, ACTIVATE, active ? 1 : 0);
}

SuperIoChip& SuperIoChip::AddMonitorWindow(uint8_t device, uint16_t base, uint16_t indexOffset) {
    SetDeviceBase(device, base);
    const auto indexPort = static_cast<uint16_t>(base + indexOffset);
    m_bus.Add<IndexDataWindow>(indexPort, 2, monitor, indexPort, &log);
    return *this;
}

SuperIoChip& SuperIoChip::StartInConfiguration() {
    m_open = true;
    return *this;
}

uint8_t& SuperIoChip::Register(uint8_t registerIndex) {
    return registerIndex < GLOBAL_COUNT ? m_global[registerIndex]
                                        : m_devices[m_global[DEVICE_SELECT]][registerIndex];
}

uint32_t SuperIoChip::Read(uint16_t port, unsigned) {
    uint8_t value = 0xFF;
    if (m_open) {
        value = port == m_indexPort ? m_index : Register(m_index);
    }
    log.Record(port, false, value);
    return value;
}

void SuperIoChip::Write(uint16_t port, unsigned, uint32_t value) {
    auto byte = static_cast<uint8_t>(value);
    log.Record(port, true, byte);
    if (port == m_indexPort) {
        WriteIndexPort(byte);
    } else if (m_open) {
        WriteDataPort(byte);
    }
}

void SuperIoChip::WriteIndexPort(uint8_t value) {
    if (m_open) {
        if (m_keys.exit == SUPERIO_EXIT_KEY && value == m_keys.exitKey) {
            m_open = false;
        } else {
            m_index = value;
        }
        return;
    }
    const std::vector<uint8_t>& entry = m_keys.entry;
    if (entry.empty()) {
        return;
    }
    if (value == entry[m_keyProgress]) {
        ++m_keyProgress;
    } else {
        m_keyProgress = value == entry[0] ? 1 : 0;
    }
    if (m_keyProgress == entry.size()) {
        m_keyProgress = 0;
        m_open = true;
    }
}

void SuperIoChip::WriteDataPort(uint8_t value) {
    if (m_index == CONFIG_CONTROL && m_keys.exit == SUPERIO_EXIT_CONTROL_BIT) {
        if ((value & EXIT_BIT) != 0) {
            m_open = false;
        }
        return;
    }
    Register(m_index) = value;
}

}  // namespace platform::hw::sim
