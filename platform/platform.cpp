#include "platform/platform.h"

#include <atomic>

#include "platform/devices/service_manager.h"
#include "platform/firmware/firmware_tables.h"
#include "platform/graphics/amd_library.h"
#include "platform/graphics/kernel_graphics.h"
#include "platform/graphics/nvidia_library.h"
#include "platform/i2c/kernel_smbus.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/processor.h"
#include "platform/net/interface_table.h"
#include "platform/power/batteries.h"
#include "platform/storage/drives.h"
#include "platform/usb/usb_devices.h"

namespace platform {
namespace {

std::atomic<Platform*> g_platform{nullptr};

}  // namespace

Platform::Platform(hw::Hardware& hardware)
    : m_hardware(hardware), m_driver(std::make_shared<driver::KernelDriver>(hardware)) {
    g_platform.store(this, std::memory_order_release);
    UseClock(&hardware.MachineClock());
    UseProcessorsOf(&hardware);
    UseFirmwareTables(&hardware.MachineFirmwareTables());
    i2c::UseKernelSMBus(hardware.KernelSMBusAdapters());
    storage::UseDrives(&hardware.MachineDrives());
    usb::UseUsbDevices(&hardware.MachineUsbDevices());
    graphics::UseKernelGraphics(&hardware.MachineKernelGraphics());
    graphics::UseMonitorEdids(&hardware.MachineMonitorEdids());
    graphics::UseNvidiaLibrary(hardware.MachineNvidiaLibrary());
    graphics::UseAmdLibrary(hardware.MachineAmdLibrary());
    power::UsePowerSupplies(hardware.MachinePowerSupplies());
    net::UseInterfaces(hardware.MachineInterfaces());
    RegisterKernelDriverImage(driver::KernelDriver::NAME, m_driver.get());
}

Platform::~Platform() {
    UnregisterKernelDriverImage(driver::KernelDriver::NAME);
    i2c::UseKernelSMBus(nullptr);
    UseProcessorsOf(nullptr);
    UseFirmwareTables(nullptr);
    storage::UseDrives(nullptr);
    usb::UseUsbDevices(nullptr);
    graphics::UseKernelGraphics(nullptr);
    graphics::UseMonitorEdids(nullptr);
    graphics::UseNvidiaLibrary(nullptr);
    graphics::UseAmdLibrary(nullptr);
    power::UsePowerSupplies(nullptr);
    net::UseInterfaces(nullptr);
    UseClock(nullptr);
    g_platform.store(nullptr, std::memory_order_release);
}

std::vector<hw::stRouteRefusal> RefusedHardwareRoutes() {
    Platform* platform = g_platform.load(std::memory_order_acquire);
    return platform != nullptr ? platform->Machine().RefusedRoutes() : std::vector<hw::stRouteRefusal>{};
}

}  // namespace platform
