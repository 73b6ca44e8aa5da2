#pragma once

#include <cstdio>
#include <gtest/gtest.h>

#include "platform/hw/sim/gpu_registers.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/display/display_adapter.h"
#include "sdk/display/display_interface.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

struct stGpu {
    unsigned vendor;
    unsigned device;
    uint8_t revision = 0;
    unsigned subsystemId = 0;
};

// GPUs on the simulated PCI bus and in the kernel's graphics, scanned as the start-up scans.
class RegisterDisplayApiTest : public SimSdkTest {
protected:
    void SetUp() override {
        SimSdkTest::SetUp();
        bridge = &pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x0100);
    }
    platform::hw::sim::PciFunction& AddGpu(const stGpu& gpu, uint8_t bus, uint8_t device, uint32_t bar0) {
        platform::hw::sim::PciFunction& function = pc.AddPciFunction(bus, device, 0)
                                                       .SetId(gpu.vendor, gpu.device)
                                                       .SetDword(0x08, 0x03000000u | gpu.revision)
                                                       .SetDword(0x10, bar0)
                                                       .SetDword(0x2C, gpu.subsystemId << 16 | 0x1043);
        platform::graphics::stSimulatedAdapter adapter;
        char path[160];
        std::snprintf(path, sizeof path,
                      "\\\\?\\pci#ven_%04x&dev_%04x&subsys_%04x1043&rev_%02x#%d#{1ca05180}", gpu.vendor,
                      gpu.device, gpu.subsystemId, gpu.revision, bus);
        adapter.devicePath = path;
        adapter.description = "Adapter";
        adapter.luid = 0x100u + bus * 32u + device;
        adapter.bus = bus;
        adapter.device = device;
        adapter.function = 0;
        pc.Graphics().AddAdapter(adapter);
        return function;
    }
    platform::hw::sim::GpuRegisters& Registers(uint32_t base) {
        return pc.Memory().Add<platform::hw::sim::GpuRegisters>(base, 0x1000000);
    }
    CDisplayAdapter* Scan(int options = 0) {
        EXPECT_TRUE(sdk->CreatePCIInterface());
        sdk->pciInterface->SetBusCount(256);
        sdk->pciInterface->ScanDevices();
        sdk->CreateDisplayInterface(options);
        CTListIterator<CDevice> iterator(sdk->displayInterface->adapters);
        return static_cast<CDisplayAdapter*>(iterator.GetFirst());
    }
    CDisplayAPI* Api(int type) {
        CTListIterator<CDisplayAPI> iterator(sdk->displayInterface->apis);
        for (CDisplayAPI* api = iterator.GetFirst(); api != nullptr; api = iterator.GetNext()) {
            if (api->type == type) {
                return api;
            }
        }
        return nullptr;
    }

    platform::hw::sim::PciFunction* bridge = nullptr;
};
