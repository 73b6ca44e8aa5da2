#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "platform/hw/sim/port_bus.h"

namespace platform::hw::sim {

enum SuperIoExit {
    // A key byte written to the index port.
    SUPERIO_EXIT_KEY,
    // Bit 1 written into configuration register 2.
    SUPERIO_EXIT_CONTROL_BIT,
    // The chip never leaves configuration mode.
    SUPERIO_EXIT_NONE,
};

// How a vendor's chip opens and closes its configuration registers. An empty entry key
// means the registers are always open.
struct stSuperIoKeys {
    std::vector<uint8_t> entry;
    SuperIoExit exit;
    uint8_t exitKey = 0xAA;
};

inline const stSuperIoKeys SUPERIO_KEYS_WINBOND{{0x87, 0x87}, SUPERIO_EXIT_KEY};
inline const stSuperIoKeys SUPERIO_KEYS_FINTEK{{0x87, 0x87}, SUPERIO_EXIT_KEY};
inline const stSuperIoKeys SUPERIO_KEYS_ITE_2E{{0x87, 0x01, 0x55, 0x55}, SUPERIO_EXIT_CONTROL_BIT};
inline const stSuperIoKeys SUPERIO_KEYS_ITE_4E{{0x87, 0x01, 0x55, 0xAA}, SUPERIO_EXIT_CONTROL_BIT};
inline const stSuperIoKeys SUPERIO_KEYS_SMSC{{0x55}, SUPERIO_EXIT_KEY};
inline const stSuperIoKeys SUPERIO_KEYS_NS{{}, SUPERIO_EXIT_NONE};

// A Super I/O chip on the LPC bus: configuration ports at index and index + 1, global
// registers 0x00-0x2F, logical devices chosen by register 7 with registers 0x30-0xFF each,
// and optionally a hardware-monitor window at a base + 5 / + 6. Outside configuration mode
// the configuration ports read as all ones and ignore everything but the keys. A wrong key
// byte starts the sequence again. Every access to its ports goes to its log.
class SuperIoChip final : public PortDevice {
public:
    static constexpr uint8_t DEVICE_SELECT = 0x07;
    static constexpr uint8_t CONFIG_CONTROL = 0x02;
    static constexpr uint8_t ACTIVATE = 0x30;
    static constexpr uint8_t BASE_HIGH = 0x60;
    static constexpr uint8_t BASE_LOW = 0x61;

    // The chip answers at the port; the bus owns it.
    static SuperIoChip& Attach(PortBus& bus, uint16_t indexPort, const stSuperIoKeys& keys);

    SuperIoChip(PortBus& bus, uint16_t indexPort, const stSuperIoKeys& keys);

    // Chip id in register 0x20, or 0x20 and 0x21 high byte first for a 16-bit id.
    SuperIoChip& SetId8(uint8_t id);
    SuperIoChip& SetId16(uint16_t id);
    SuperIoChip& SetGlobal(uint8_t registerIndex, uint8_t value);
    SuperIoChip& SetDeviceRegister(uint8_t device, uint8_t registerIndex, uint8_t value);
    // Base in registers 0x60/0x61 and the activation bit in 0x30.
    SuperIoChip& SetDeviceBase(uint8_t device, uint16_t base, bool active = true);
    // The device's base gets an index/data window onto the monitor file at base + 5 / + 6,
    // or at another offset from the base.
    SuperIoChip& AddMonitorWindow(uint8_t device, uint16_t base, uint16_t indexOffset = 5);
    SuperIoChip& StartInConfiguration();

    uint8_t Global(uint8_t registerIndex) const { return m_global[registerIndex]; }
    uint8_t DeviceRegister(uint8_t device, uint8_t registerIndex) const {
        return m_devices[device][registerIndex];
    }
    uint8_t SelectedDevice() const { return m_global[DEVICE_SELECT]; }
    bool InConfiguration() const { return m_open; }

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    BankedRegisterFile monitor;
    ChipAccessLog log;

private:
    uint8_t& Register(uint8_t registerIndex);
    void WriteIndexPort(uint8_t value);
    void WriteDataPort(uint8_t value);

    PortBus& m_bus;
    uint16_t m_indexPort;
    stSuperIoKeys m_keys;
    std::array<uint8_t, 0x30> m_global{};
    std::array<std::array<uint8_t, 256>, 256> m_devices{};
    size_t m_keyProgress = 0;
    bool m_open;
    uint8_t m_index = 0;
};

}  // namespace platform::hw::sim
