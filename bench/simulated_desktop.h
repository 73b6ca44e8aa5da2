#pragma once

#include <cstdint>
#include <cstring>

#include "platform/hw/sim/machine.h"
#include "platform/hw/sim/monitor_registers.h"

inline constexpr uint16_t MONITOR_BASE = 0x290;

// A desktop of Intel processors, a host bridge and a
// hardware-monitor index/data window whose registers all read 0x87.
inline void BuildDesktop(platform::hw::sim::Machine& pc, platform::hw::sim::BankedRegisterFile& registers) {
    for (unsigned index = 0; index < pc.ProcessorCount(); ++index) {
        uint32_t vendor[3];
        std::memcpy(vendor, "GenuineIntel", sizeof vendor);
        pc.ProcessorAt(index).SetCpuid(0, {1, vendor[0], vendor[2], vendor[1]});
        pc.ProcessorAt(index).SetCpuid(1, {0x106A5, index << 24, 0, 0});
    }
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x29C0);
    registers.RemoveBankSelect();
    registers.banks[0].fill(0x87);
    pc.Ports().Add<platform::hw::sim::IndexDataWindow>(MONITOR_BASE + 5, 2, registers, MONITOR_BASE + 5);
}
