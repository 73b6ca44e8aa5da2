#pragma once

#include <cstdint>

#include "platform/hw/sim/port_bus.h"
#include "platform/hw/sim/super_io.h"
#include "tests/sdk/hardware_monitors/ite_dumps.h"

constexpr uint16_t IT8728_INDEX_PORT = 0x2E;
constexpr uint8_t IT8728_MONITOR_DEVICE = 0x04;
constexpr uint16_t IT8728_MONITOR_BASE = 0xA40;

// An IT8728 behind the ITE key with its environment controller in device 4 at 0xA40. The
// controller has no bank register; its registers are those of an IT8721E's isadump, whose
// map the IT8728 shares: 12 mV a count, whole signed degrees, 16-bit fan counts and duty
// registers of their own. 0x15 and 0x17 are automatic, 0x16 manual at 0x80 in 0x6B.
inline platform::hw::sim::SuperIoChip& AttachIt8728(platform::hw::sim::PortBus& ports) {
    namespace sim = platform::hw::sim;
    sim::SuperIoChip& chip = sim::SuperIoChip::Attach(ports, IT8728_INDEX_PORT, sim::SUPERIO_KEYS_ITE_2E);
    chip.AddMonitorWindow(IT8728_MONITOR_DEVICE, IT8728_MONITOR_BASE);
    chip.SetId16(0x8728).SetGlobal(0x22, 0x01);
    sim::BankedRegisterFile& file = chip.monitor;
    file.RemoveBankSelect();
    file.Load(0, IT8721E_HWMON);
    // Reading the low byte of a count latches its high byte.
    const auto count = [&file](uint8_t low, uint8_t high) {
        return static_cast<uint16_t>(file.banks[0][high] << 8 | file.banks[0][low]);
    };
    file.AddLatchedCounter({0, 0x0D, 0x18, false, count(0x0D, 0x18)});
    file.AddLatchedCounter({0, 0x0E, 0x19, false, count(0x0E, 0x19)});
    return chip;
}
