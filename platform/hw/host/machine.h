#pragma once

#include <mutex>
#include <shared_mutex>

#include "platform/firmware/firmware_tables.h"
#include "platform/graphics/host_graphics.h"
#include "platform/hw/acpi_node_table.h"
#include "platform/hw/hardware.h"
#include "platform/hw/host/applesmc_ports.h"
#include "platform/hw/host/ec_debugfs_ports.h"
#include "platform/hw/host/io_port_guard.h"
#include "platform/hw/host/lockdown.h"
#include "platform/hw/host/msr_devices.h"
#include "platform/hw/host/performance_counters.h"
#include "platform/hw/host/physical_memory.h"
#include "platform/hw/host/port_io.h"
#include "platform/hw/host/scheduler.h"
#include "platform/hw/host/sysfs_pci_config.h"
#include "platform/hw/host/system_files.h"
#include "platform/hw/host/system_management_interrupt.h"
#include "platform/hw/pci_config_mechanisms.h"
#include "platform/i2c/kernel_smbus.h"
#include "platform/kernel/clock.h"
#include "platform/net/interface_table.h"
#include "platform/power/batteries.h"
#include "platform/storage/host_drives.h"
#include "platform/usb/host_usb_devices.h"

namespace platform::hw::host {

// The real machine the program runs on, through the kernel's interfaces. Open needs
// CAP_SYS_RAWIO (else ERROR_ACCESS_DENIED, as a driver that cannot load); what lockdown
// forbids is then not tried, and an interface the kernel does not offer fails its requests
// one by one. Lockdown is what the lockdown file says, or what the kernel shows by refusing
// a holder of CAP_SYS_RAWIO with EPERM, whatever the file says or when there is none. The configuration ports
// never reach the hardware: the mechanisms are decoded here and served from sysfs, and so are the embedded
// controller's commands where the kernel's ec_sys (or thinkpad_acpi) offers its registers, and the Apple
// SMC's where applesmc owns it. Other ports pass the guard first. SMIs serve the Dell diagnostics functions
// only (see SystemManagementInterrupt). The ACPI namespace is the part the kernel shows, read once. CPUID,
// the time-stamp counter, the processors' layout, affinity and times and the firmware tables need no Open.
// Thread-safe.
class Machine final : public Hardware {
public:
    Machine() : Machine(stSystemPaths{}) {}
    explicit Machine(const stSystemPaths& paths);

    DWORD Open() override;
    void Close() override;
    std::vector<stRouteRefusal> RefusedRoutes() override;
    bool ReadPort(uint16_t port, unsigned width, uint32_t* value) override;
    bool WritePort(uint16_t port, unsigned width, uint32_t value) override;
    bool ReadPhysical(uint64_t address, void* buffer, size_t size) override;
    bool ReadPhysicalRegister(uint64_t address, unsigned width, uint64_t* value) override;
    bool WritePhysicalRegister(uint64_t address, unsigned width, uint64_t value) override;
    bool ReadPciConfig(stPciAddress function, uint32_t offset, void* buffer, uint32_t size) override;
    bool WritePciConfig(stPciAddress function, uint32_t offset, const void* buffer, uint32_t size) override;
    bool ReadMsr(uint32_t index, uint64_t* value) override;
    bool WriteMsr(uint32_t index, uint64_t value) override;
    void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) override;
    uint64_t ReadTimeStampCounter() override;
    bool ReadMicrocodeRevision(uint32_t* revision) override;
    unsigned CurrentProcessor() override;
    bool CpuidPresent() override { return CpuidEnabled(); }
    std::vector<stLogicalProcessor> LogicalProcessors() override { return ReadLogicalProcessors(); }
    bool SetThreadAffinity(const std::vector<unsigned>& processors) override {
        return host::SetThreadAffinity(processors);
    }
    bool ReadProcessorTimes(unsigned processor, stProcessorTimes* times) override {
        return host::ReadProcessorTimes(processor, times);
    }
    bool TriggerSmi(uint32_t registers[4]) override;
    // Read at the first call, so that its handles hold for the machine's life.
    AcpiNamespace* Acpi() override;
    Clock& MachineClock() override { return m_clock; }
    FirmwareTables& MachineFirmwareTables() override { return m_firmware; }
    i2c::KernelSMBus* KernelSMBusAdapters() override { return &m_kernelSMBus; }
    storage::Drives& MachineDrives() override { return m_drives; }
    usb::UsbDevices& MachineUsbDevices() override { return m_usb; }
    graphics::KernelGraphics& MachineKernelGraphics() override { return m_graphics; }
    graphics::MonitorEdids& MachineMonitorEdids() override { return m_monitorEdids; }
    power::PowerSupplies* MachinePowerSupplies() override { return &m_batteries; }
    net::InterfaceTable* MachineInterfaces() override { return &m_interfaces; }

    // The lockdown found by the last Open, or shown by the kernel since.
    LockdownLevel Lockdown();

private:
    // A port of the configuration mechanisms, of the kernel's embedded controller or of its
    // Apple SMC; false when the port is none of theirs.
    bool ConfigPortAccess(uint16_t port, unsigned width, bool write, uint32_t* value, bool* done);
    // Whether a request since Open met a refusal that only lockdown explains.
    bool KernelShowedLockdown() const;

    const stSystemPaths m_paths;
    HostClock m_clock;
    HostFirmwareTables m_firmware;
    std::once_flag m_acpiRead;
    AcpiNodeTable m_acpi;
    storage::HostDrives m_drives;
    usb::HostUsbDevices m_usb;
    graphics::HostKernelGraphics m_graphics;
    graphics::HostMonitorEdids m_monitorEdids;
    power::PowerSupplies m_batteries;
    net::HostInterfaceTable m_interfaces;
    SysfsPciConfig m_config;
    IoPortGuard m_guard;
    PortIo m_ports;
    PhysicalMemory m_memory;
    MsrDevices m_msrs;
    PerformanceCounters m_counters;
    i2c::HostKernelSMBus m_kernelSMBus;
    // Open and Close hold it exclusively, every access shared.
    std::shared_mutex m_state;
    bool m_open = false;
    LockdownLevel m_lockdown = LOCKDOWN_NONE;
    // What Open could not open.
    std::vector<stRouteRefusal> m_openRefusals;
    std::mutex m_mechanismsLock;
    PciConfigMechanisms m_mechanisms;
    EcDebugfsPorts m_embeddedController;
    AppleSmcKeyPorts m_appleSmc;
    SystemManagementInterrupt m_smi;
};

}  // namespace platform::hw::host
