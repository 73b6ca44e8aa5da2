#pragma once

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hw/sim/super_io.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/access/register_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/hardware_monitors/lpcio.h"
#include "tests/sdk/access/sim_sdk_fixture.h"
#include "tests/sdk/firmware/smbios_table.h"
#include "tests/sdk/hardware_monitors/sensor_readings.h"

// The interface with its detection steps open to the tests and an SMBus whose devices the
// test names per address.
class TestedInterface : public CHardwareMonitorInterface {
public:
    TestedInterface() : CHardwareMonitorInterface(-1, -1, 0) {}
    using CHardwareMonitorInterface::BiosTextStopsSMBusScan;
    using CHardwareMonitorInterface::DetectAMDSB600;
    using CHardwareMonitorInterface::DetectAppleSMC;
    using CHardwareMonitorInterface::DetectAsusEC;
    using CHardwareMonitorInterface::DetectAsusWMI;
    using CHardwareMonitorInterface::DetectIntelNUC;
    using CHardwareMonitorInterface::DetectLaptops;
    using CHardwareMonitorInterface::DetectUGuru;
    using CHardwareMonitorInterface::DetectVIA686;
    using CHardwareMonitorInterface::ProbeISAMonitor;
    using CHardwareMonitorInterface::ProbeSuperIOChips;
    using CHardwareMonitorInterface::ScanSMBusAddresses;
    using CHardwareMonitorInterface::ScanSMBusMonitors;
    using CHardwareMonitorInterface::SMBusScanGated;

    std::map<uint8_t, std::vector<CRegisterSpace*>> smbusDevices;
    // Address and register of every listing, in order.
    std::vector<std::pair<int, int>> listed;

protected:
    int ListSMBusDevices(uint8_t address, uint8_t registerIndex, std::vector<stSMBusTarget>* out) override {
        listed.emplace_back(address, registerIndex);
        out->clear();
        for (CRegisterSpace* space : smbusDevices[address]) {
            out->push_back({space, 1, address});
        }
        return static_cast<int>(out->size());
    }
};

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

    // The mainboard the detection reads its key and sum from; each call replaces the last.
    void SetBoardKey(int boardKey, int boardSum = -1) {
        auto* board = new CMainboard("Board");
        board->boardKey = boardKey;
        board->boardSum = boardSum;
        sdk->AddDevice(board);
        sdk->mainboard = board;
    }

    // SMBIOS system information and baseboard with these strings.
    void SetSmbios(const std::string& maker, const std::string& product, const std::string& boardMaker) {
        SmbiosTable table;
        table.Add(1, Formatted(0x1B).Byte(4, 1).Byte(5, 2), {maker, product});
        table.Add(2, Formatted(0x08).Byte(4, 1).Byte(5, 2), {boardMaker, "Board"});
        table.End();
        auto* dmi = new CDMIInterface;
        dmi->ParseTable(table.bytes.data(), static_cast<uint32_t>(table.bytes.size()));
        sdk->interfaces->AddTail(dmi);
        sdk->dmiInterface = dmi;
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

    // Whether some thread holds the ISA access lock.
    bool IsaLockHeld() { return HeldElsewhere(sdk->FindAccessMutex(ACCESS_MUTEX_ISABUS)); }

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

    TestedInterface monitors;
};
