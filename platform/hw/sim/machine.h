#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "platform/graphics/simulated_graphics.h"
#include "platform/hw/hardware.h"
#include "platform/hw/sim/acpi_namespace.h"
#include "platform/hw/sim/fault.h"
#include "platform/hw/sim/pci_bus.h"
#include "platform/hw/sim/physical_memory.h"
#include "platform/hw/sim/port_bus.h"
#include "platform/hw/sim/processor.h"
#include "platform/kernel/clock.h"
#include "platform/net/interface_table.h"
#include "platform/power/batteries.h"
#include "platform/storage/simulated_drives.h"
#include "platform/usb/simulated_usb_devices.h"

namespace platform::hw::sim {

enum AccessKind {
    ACCESS_PORT_READ,
    ACCESS_PORT_WRITE,
    ACCESS_MEMORY_READ,
    ACCESS_MEMORY_WRITE,
    ACCESS_CONFIG_READ,
    ACCESS_CONFIG_WRITE,
    ACCESS_MSR_READ,
    ACCESS_MSR_WRITE,
    ACCESS_SMI,
    ACCESS_CPUID,
};

// One primitive the driver asked of the machine; an SMI carries EAX as its address, CPUID the leaf as its
// address and the subleaf as its value. Configuration accesses carry the address as the enhanced
// configuration window orders it (bus << 20 | device << 15 | function << 12 | offset); bulk reads carry
// their size and no value. MSR and CPUID accesses name the processor they ran on.
struct stAccess {
    AccessKind kind;
    uint64_t address;
    uint32_t size;
    uint64_t value;
    unsigned processor = 0;

    friend bool operator==(const stAccess&, const stAccess&) = default;
};

uint64_t ConfigTraceAddress(stPciAddress function, uint32_t offset);

using SmiHandler = std::function<void(std::array<uint32_t, 4>& registers)>;

// A simulated PC for tests: built by describing its chips, driven by the kernel driver
// through the primitives, on a virtual clock that every time source reads. The host
// bridge's configuration ports are always there. Thread-safe; the models it calls must not
// call back into its primitives. Faults of a PCI function hit its configuration requests;
// the enhanced configuration window is physical memory and takes memory faults.
class Machine final : public Hardware {
public:
    explicit Machine(unsigned processorCount = 1);

    PortBus& Ports() { return m_ports; }
    PhysicalMemory& Memory() { return m_memory; }
    PciFunction& AddPciFunction(uint8_t bus, uint8_t device, uint8_t function);
    void RemovePciFunction(uint8_t bus, uint8_t device, uint8_t function);
    Processor& ProcessorAt(unsigned index) { return m_processors.at(index); }
    unsigned ProcessorCount() const { return static_cast<unsigned>(m_processors.size()); }
    AcpiNamespaceModel& Namespace() { return m_namespace; }
    VirtualClock& Time() { return m_clock; }
    SimulatedFirmwareTables& Firmware() { return m_firmware; }
    storage::SimulatedDrives& Storage() { return m_drives; }
    usb::SimulatedUsbDevices& Usb() { return m_usb; }
    graphics::SimulatedGraphics& Graphics() { return m_graphics; }
    // No batteries until a test points them at a sysfs tree of its own.
    power::PowerSupplies& Batteries() { return m_batteries; }
    net::SimulatedInterfaceTable& Interfaces() { return m_interfaces; }

    // The enhanced configuration window: 1 MB per bus from the base.
    void SetEcam(uint64_t base, unsigned busCount);
    void SetSmiHandler(SmiHandler handler);
    void AddPmTimer(uint16_t port);
    // The processor the calling thread runs on, as its affinity would pin it.
    void SetCurrentProcessor(unsigned index);
    // Pinning a thread to the processor fails, as where the process may not use it.
    void FailPinning(unsigned index);
    // For a machine that already runs; Processor::SetTimes builds one.
    void SetProcessorTimes(unsigned index, const stProcessorTimes& times);

    void InjectPortFault(uint16_t first, uint16_t last, const stFault& fault);
    void InjectMemoryFault(uint64_t first, uint64_t last, const stFault& fault);
    void InjectPciFault(stPciAddress function, const stFault& fault);
    void InjectMsrFault(uint32_t index, const stFault& fault);
    // Open answers the error, as a machine the program may not reach.
    void FailOpen(DWORD error) { m_openError = error; }
    // What RefusedRoutes answers, as a host that could not open them would.
    void SetRefusedRoutes(std::vector<stRouteRefusal> refusals);

    void RecordAccesses(bool on);
    std::vector<stAccess> Accesses();

    DWORD Open() override { return m_openError; }
    void Close() override {}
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
    bool CpuidPresent() override;
    std::vector<stLogicalProcessor> LogicalProcessors() override;
    // A thread allowed on several processors runs on the lowest of them.
    bool SetThreadAffinity(const std::vector<unsigned>& processors) override;
    bool ReadProcessorTimes(unsigned processor, stProcessorTimes* times) override;
    bool ReadIa64Cpuid(uint64_t* registers) override;
    bool CallPal(uint64_t* values) override;
    bool TriggerSmi(uint32_t registers[4]) override;
    AcpiNamespace* Acpi() override { return &m_namespace; }
    Clock& MachineClock() override { return m_clock; }
    FirmwareTables& MachineFirmwareTables() override { return m_firmware; }
    storage::Drives& MachineDrives() override { return m_drives; }
    usb::UsbDevices& MachineUsbDevices() override { return m_usb; }
    graphics::KernelGraphics& MachineKernelGraphics() override { return m_graphics; }
    graphics::MonitorEdids& MachineMonitorEdids() override { return m_graphics; }
    power::PowerSupplies* MachinePowerSupplies() override { return &m_batteries; }
    net::InterfaceTable* MachineInterfaces() override { return &m_interfaces; }

private:
    // Runs the access under the machine's lock unless a fault fails it; the body learns
    // whether the access completes with all ones instead.
    template <class Body>
    bool Access(FaultMap& faults, uint64_t address, Body body);
    void Record(AccessKind kind, uint64_t address, uint32_t size, uint64_t value);
    bool Pinnable(unsigned index) const;
    bool InEcam(uint64_t address, uint64_t size) const;
    // One register access that stays in one function's space of the window.
    bool InEcamFunction(uint64_t address, unsigned width) const;
    Processor* Current();

    std::mutex m_lock;
    VirtualClock m_clock;
    SimulatedFirmwareTables m_firmware;
    storage::SimulatedDrives m_drives;
    usb::SimulatedUsbDevices m_usb;
    graphics::SimulatedGraphics m_graphics;
    power::PowerSupplies m_batteries{""};
    net::SimulatedInterfaceTable m_interfaces;
    PortBus m_ports;
    PhysicalMemory m_memory;
    PciBus m_pci;
    std::vector<Processor> m_processors;
    AcpiNamespaceModel m_namespace;
    SmiHandler m_smiHandler;
    uint64_t m_ecamBase = 0;
    uint64_t m_ecamSize = 0;
    FaultMap m_portFaults;
    FaultMap m_memoryFaults;
    FaultMap m_pciFaults;
    FaultMap m_msrFaults;
    std::vector<unsigned> m_unpinnable;
    DWORD m_openError = 0;
    std::vector<stRouteRefusal> m_refusedRoutes;
    bool m_recording = false;
    std::vector<stAccess> m_accesses;
};

}  // namespace platform::hw::sim
