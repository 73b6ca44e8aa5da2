#pragma once

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/hw/sim/super_io.h"
#include "platform/kernel_object.h"
#include "platform/named_mutex.h"
#include "sdk/access/register_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/hardware_monitors/lpcio.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

// A simulated PC with a loaded driver and a fresh hardware-monitor interface; Super I/O chips
// are added by the tests.
class SuperIoTest : public SimSdkTest {
protected:
    platform::hw::sim::SuperIoChip& AddChip(uint16_t port, const platform::hw::sim::stSuperIoKeys& keys) {
        platform::hw::sim::SuperIoChip& chip = platform::hw::sim::SuperIoChip::Attach(pc.Ports(), port, keys);
        chip.log.SetLockWitness([this] { return IsaLockHeld(); });
        return chip;
    }

    // Two ITE chips: one at 0x2E behind its key, and one at 0x4E that firmware left open.
    // Returns the second.
    platform::hw::sim::SuperIoChip& AddIteChipPair() {
        AddChip(0x2E, platform::hw::sim::SUPERIO_KEYS_ITE_2E).SetId16(0x8686).SetDeviceBase(0x04, 0xA40);
        return AddChip(0x4E, platform::hw::sim::SUPERIO_KEYS_ITE_4E)
            .SetId16(0x8795)
            .SetDeviceBase(0x04, 0xA60)
            .StartInConfiguration();
    }

    void SetBoardKey(int boardKey) {
        auto* board = new CMainboard("Board");
        board->boardKey = boardKey;
        sdk->SetMainboard(board);
    }

    std::vector<CLPCIO*> SuperIoDevices() {
        std::vector<CLPCIO*> found;
        CTListIterator<CDevice> devices(sdk->GetDeviceList());
        for (CDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext()) {
            if ((device->GetType() & DEVICE_TYPE_MASK) == DEVICE_TYPE_LPCIO) {
                found.push_back(static_cast<CLPCIO*>(device));
            }
        }
        return found;
    }

    // Whether some thread holds the ISA access lock, asked from a thread of its own so that
    // the caller's own ownership counts.
    bool IsaLockHeld() {
        HANDLE mutex = sdk->FindAccessMutex(ACCESS_MUTEX_ISABUS);
        if (mutex == nullptr) {
            return false;
        }
        DWORD result = WAIT_FAILED;
        std::thread probe([&] {
            result = WaitForSingleObject(mutex, 0);
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
                ReleaseMutex(mutex);
            }
        });
        probe.join();
        return result == WAIT_TIMEOUT;
    }

    // Any access the machine saw on the port pair.
    bool Touched(uint16_t port) {
        for (const platform::hw::sim::stAccess& access : pc.Accesses()) {
            if ((access.kind == platform::hw::sim::ACCESS_PORT_READ ||
                 access.kind == platform::hw::sim::ACCESS_PORT_WRITE) &&
                (access.address == port || access.address == port + 1u)) {
                return true;
            }
        }
        return false;
    }

    CHardwareMonitorInterface monitors{-1, -1, 0};
};
