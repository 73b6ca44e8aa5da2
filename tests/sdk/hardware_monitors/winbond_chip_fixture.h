#pragma once

#include <cstdint>

#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"

// A Winbond Super I/O with its monitor in device 0x0B: the bank in the low three bits of
// 0x4E, every register reached through the window's index/data pair.
class WinbondChipTest : public MonitorChipTest {
protected:
    static constexpr stFaultPorts PORTS = {MONITOR_BASE + 5, MONITOR_BASE + 6, MONITOR_BASE + 6,
                                           MONITOR_BASE + 6};

    void AddWinbond(uint8_t superIoId) {
        AddMonitorChip(platform::hw::sim::SUPERIO_KEYS_WINBOND, 0x0B).SetId8(superIoId);
        File().SetBankField(0x4E, 0x07, 0);
        File().select = 0x80;
    }
    uint8_t& Register(uint8_t bank, uint8_t registerIndex) { return File().banks[bank][registerIndex]; }
};
