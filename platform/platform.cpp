#include "platform/platform.h"

#include "platform/devices/service_manager.h"
#include "platform/firmware/firmware_tables.h"
#include "platform/i2c/kernel_smbus.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/processor.h"

namespace platform {

Platform::Platform(hw::Hardware& hardware)
    : m_hardware(hardware), m_driver(std::make_shared<driver::KernelDriver>(hardware)) {
    UseClock(&hardware.MachineClock());
    UseProcessorsOf(&hardware);
    UseFirmwareTables(&hardware.MachineFirmwareTables());
    i2c::UseKernelSMBus(hardware.KernelSMBusAdapters());
    RegisterKernelDriverImage(driver::KernelDriver::NAME, m_driver.get());
}

Platform::~Platform() {
    UnregisterKernelDriverImage(driver::KernelDriver::NAME);
    i2c::UseKernelSMBus(nullptr);
    UseProcessorsOf(nullptr);
    UseFirmwareTables(nullptr);
    UseClock(nullptr);
}

}  // namespace platform
