#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "platform/kernel/clock.h"
#include "platform/storage/drives.h"
#include "platform/win32_types.h"

namespace platform::i2c {
class KernelSMBus;
}

namespace platform::usb {
class UsbDevices;
}
namespace platform::graphics {
class KernelGraphics;
class MonitorEdids;
}  // namespace platform::graphics

namespace platform::power {
class PowerSupplies;
}

namespace platform::net {
class InterfaceTable;
}

namespace platform::hw {

// One PCI function: bus 0-255, device 0-31, function 0-7.
struct stPciAddress {
    uint8_t bus;
    uint8_t device;
    uint8_t function;

    friend bool operator==(const stPciAddress&, const stPciAddress&) = default;
};

constexpr uint32_t PCI_CONFIG_SIZE = 4096;

// One logical processor the machine has online: its number, as the machine names it, and
// its NUMA node, -1 when the firmware names none.
struct stLogicalProcessor {
    unsigned id;
    int node;

    friend bool operator==(const stLogicalProcessor&, const stLogicalProcessor&) = default;
};

// The time one processor has spent in each state since the machine started, in 100 ns
// units, as the kernel accounts it.
struct stProcessorTimes {
    uint64_t user = 0;
    uint64_t nice = 0;
    uint64_t system = 0;
    uint64_t idle = 0;
    uint64_t ioWait = 0;
    uint64_t irq = 0;
    uint64_t softIrq = 0;
    uint64_t steal = 0;
};

// One value a method returned, as the ACPI evaluation output carries it: 0 integer (four
// bytes), 1 string (with its terminator), 2 buffer.
struct stAcpiArgument {
    uint16_t type;
    std::vector<uint8_t> data;
};

// The ACPI namespace as the machine's firmware driver holds it. Nodes are named by handles
// the backend chooses; 0 is no node, and an unknown handle answers as no node.
class AcpiNamespace {
public:
    virtual ~AcpiNamespace() = default;

    virtual uint64_t Root() = 0;
    virtual uint64_t Parent(uint64_t node) = 0;
    virtual uint64_t FirstChild(uint64_t node) = 0;
    virtual uint64_t LastChild(uint64_t node) = 0;
    virtual uint64_t NextSibling(uint64_t node) = 0;
    // The four-character name segment, first character in the low byte.
    virtual uint32_t Name(uint64_t node) = 0;
    // False when the node cannot be evaluated.
    virtual bool Evaluate(uint64_t node, std::vector<stAcpiArgument>* results) = 0;
};

// A way the machine reaches its hardware.
enum HardwareRoute {
    ROUTE_PORTS,
    ROUTE_PHYSICAL_MEMORY,
    ROUTE_PCI_CONFIG,
    ROUTE_PCI_CONFIG_WRITES,
    ROUTE_MSR,
    ROUTE_MSR_WRITES,
};

// Why the machine could not open a route, or opened only part of it.
enum RouteRefusal {
    // The process lacks the privilege (root's capabilities).
    REFUSAL_NOT_PRIVILEGED,
    // The kernel is locked down, as its lockdown file says or as it refused a request.
    REFUSAL_LOCKDOWN,
    // The kernel offers no device for the route (no /dev/mem, no msr module loaded).
    REFUSAL_NO_DEVICE,
    // The kernel's resource listing cannot be read or shows no addresses, so nothing it
    // guards is allowed.
    REFUSAL_ADDRESSES_HIDDEN,
    // A kernel driver holds the range, which is left alone.
    REFUSAL_CLAIMED,
};

struct stRouteRefusal {
    HardwareRoute route;
    RouteRefusal reason;
    // For a claim: the driver that holds it and its first and last address.
    std::string owner;
    uint64_t first = 0;
    uint64_t last = 0;

    friend bool operator==(const stRouteRefusal&, const stRouteRefusal&) = default;
};

constexpr unsigned IA64_CPUID_REGISTERS = 5;
constexpr unsigned PAL_VALUES = 4;

// The primitives one machine offers the kernel driver. Every access answers false when it
// failed; the value is then not set. Port widths are 1, 2 or 4 bytes, register widths 1, 2,
// 4 or 8.
class Hardware {
public:
    virtual ~Hardware() = default;

    // 0 once the machine can be reached, else the Windows error that says why not.
    virtual DWORD Open() = 0;
    virtual void Close() = 0;
    // What the last Open could not open, and what was refused since for a reason the user
    // can change; empty when every route is open.
    virtual std::vector<stRouteRefusal> RefusedRoutes() = 0;

    virtual bool ReadPort(uint16_t port, unsigned width, uint32_t* value) = 0;
    virtual bool WritePort(uint16_t port, unsigned width, uint32_t value) = 0;

    // RAM and firmware areas, byte for byte.
    virtual bool ReadPhysical(uint64_t address, void* buffer, size_t size) = 0;
    // A device register: one access of exactly the width, as registers need. Addresses in
    // the PCI Express configuration window reach configuration space.
    virtual bool ReadPhysicalRegister(uint64_t address, unsigned width, uint64_t* value) = 0;
    virtual bool WritePhysicalRegister(uint64_t address, unsigned width, uint64_t value) = 0;

    // Offsets up to PCI_CONFIG_SIZE; an absent function reads as all ones, as on the bus.
    virtual bool ReadPciConfig(stPciAddress function, uint32_t offset, void* buffer, uint32_t size) = 0;
    virtual bool WritePciConfig(stPciAddress function, uint32_t offset, const void* buffer,
                                uint32_t size) = 0;

    // On the processor the calling thread runs on. A register the processor lacks faults.
    virtual bool ReadMsr(uint32_t index, uint64_t* value) = 0;
    virtual bool WriteMsr(uint32_t index, uint64_t value) = 0;
    // EAX, EBX, ECX, EDX.
    virtual void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) = 0;
    virtual uint64_t ReadTimeStampCounter() = 0;
    // The microcode revision the calling thread's processor runs, as the operating system
    // reports it; false where it does not say.
    virtual bool ReadMicrocodeRevision(uint32_t* revision) = 0;
    virtual unsigned CurrentProcessor() = 0;
    // False where CPUID faults on the calling thread: a processor without the instruction,
    // or CPUID faulting turned on.
    virtual bool CpuidPresent() = 0;

    // The processors online, by ascending number.
    virtual std::vector<stLogicalProcessor> LogicalProcessors() = 0;
    // Lets the calling thread run only on the processors; false, the affinity unchanged,
    // when the machine refuses any of them.
    virtual bool SetThreadAffinity(const std::vector<unsigned>& processors) = 0;
    virtual bool ReadProcessorTimes(unsigned processor, stProcessorTimes* times) = 0;

    // An Itanium processor's CPUID registers 0 to 4, and a call of its firmware (PAL): four
    // arguments, the procedure first, replaced by the four results, the status first. On the
    // processor the calling thread runs on; false where it is no Itanium.
    virtual bool ReadIa64Cpuid(uint64_t* /*registers*/) { return false; }
    virtual bool CallPal(uint64_t* /*values*/) { return false; }

    // Loads EAX-EDX, raises a system-management interrupt and gives back the registers
    // after it; false where the machine does not allow it.
    virtual bool TriggerSmi(uint32_t registers[4]) = 0;

    // Null when the machine offers no namespace.
    virtual AcpiNamespace* Acpi() = 0;

    // The time every measurement and wait of the machine runs on.
    virtual Clock& MachineClock() = 0;
    // The tables its firmware provides, outside the driver as on Windows.
    virtual FirmwareTables& MachineFirmwareTables() = 0;
    // The SMBus adapters its kernel drives; null where no kernel drives any, as on a
    // simulated machine.
    virtual i2c::KernelSMBus* KernelSMBusAdapters() { return nullptr; }
    // Its physical drives and mounted volumes, outside the driver as on Windows.
    virtual storage::Drives& MachineDrives() = 0;
    // Its USB devices, outside the driver as on Windows.
    virtual usb::UsbDevices& MachineUsbDevices() = 0;
    // Its display adapters as the kernel's graphics statistics show them, and the EDID of its
    // monitors, outside the driver as on Windows.
    virtual graphics::KernelGraphics& MachineKernelGraphics() = 0;
    virtual graphics::MonitorEdids& MachineMonitorEdids() = 0;
    // Its batteries and its network interfaces, outside the driver as on Windows; null where
    // it has none.
    virtual power::PowerSupplies* MachinePowerSupplies() { return nullptr; }
    virtual net::InterfaceTable* MachineInterfaces() { return nullptr; }
};

}  // namespace platform::hw
