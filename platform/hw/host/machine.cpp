#include "platform/hw/host/machine.h"

#include <algorithm>
#include <cerrno>

#include "platform/hw/host/acpi_namespace.h"
#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/microcode.h"
#include "platform/hw/host/processor.h"

namespace platform::hw::host {
namespace {

bool ValidPortWidth(unsigned width) {
    return width == 1 || width == 2 || width == 4;
}

// Why a device file did not open for a holder of CAP_SYS_RAWIO.
RouteRefusal OpenRefusal(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return REFUSAL_NO_DEVICE;
        default:
            return REFUSAL_NOT_PRIVILEGED;
    }
}

bool Refuses(const std::vector<stRouteRefusal>& refusals, HardwareRoute route) {
    return std::any_of(refusals.begin(), refusals.end(), [&](const stRouteRefusal& refusal) {
        return refusal.route == route && refusal.reason != REFUSAL_CLAIMED;
    });
}

// Adds the route's refusal unless the route is refused already.
void Refuse(std::vector<stRouteRefusal>* refusals, HardwareRoute route, RouteRefusal reason) {
    if (!Refuses(*refusals, route)) {
        refusals->push_back({route, reason, "", 0, 0});
    }
}

}  // namespace

Machine::Machine(const stSystemPaths& paths)
    : m_paths(paths),
      m_firmware(paths.sysfs, paths.dev),
      m_drives(paths),
      m_usb(paths.sysfs, paths.dev),
      m_graphics(paths),
      m_monitorEdids(paths.sysfs),
      m_batteries(paths.sysfs),
      m_interfaces(paths.sysfs),
      m_config(paths.sysfs),
      m_guard(paths.procfs, m_clock, paths.sysfs),
      m_memory(paths, m_config),
      m_msrs(paths.dev),
      m_kernelSMBus(paths.sysfs, paths.dev),
      m_mechanisms(m_config),
      m_embeddedController(paths.sysfs + "/kernel/debug/ec/ec0/io", paths.sysfs + "/class/hwmon"),
      m_appleSmc(std::make_unique<ApplesmcKeyFiles>(paths.sysfs + "/devices/platform/applesmc.768")),
      m_smi(paths.sysfs) {}

AcpiNamespace* Machine::Acpi() {
    std::call_once(m_acpiRead, [this] { BuildAcpiNamespace(m_paths.sysfs, &m_acpi); });
    return &m_acpi;
}

DWORD Machine::Open() {
    std::unique_lock state(m_state);
    m_openRefusals.clear();
    m_ports.ForgetRefusal();
    if (!HasCapability(m_paths.procfs, CAP_SYS_RAWIO_BIT)) {
        for (HardwareRoute route : {ROUTE_PORTS, ROUTE_PHYSICAL_MEMORY, ROUTE_PCI_CONFIG, ROUTE_MSR}) {
            Refuse(&m_openRefusals, route, REFUSAL_NOT_PRIVILEGED);
        }
        return ERROR_ACCESS_DENIED;
    }
    m_lockdown = ReadLockdown(m_paths.sysfs);
    const int memoryError = m_memory.Open(m_lockdown == LOCKDOWN_NONE);
    // /dev/mem refuses a holder of CAP_SYS_RAWIO with EPERM only under lockdown.
    if (memoryError == EPERM && m_lockdown == LOCKDOWN_NONE) {
        m_lockdown = LOCKDOWN_INTEGRITY;
    }
    const bool unlocked = m_lockdown == LOCKDOWN_NONE;
    if (!unlocked) {
        for (HardwareRoute route :
             {ROUTE_PORTS, ROUTE_PHYSICAL_MEMORY, ROUTE_PCI_CONFIG_WRITES, ROUTE_MSR_WRITES}) {
            Refuse(&m_openRefusals, route, REFUSAL_LOCKDOWN);
        }
    } else if (memoryError != 0) {
        Refuse(&m_openRefusals, ROUTE_PHYSICAL_MEMORY, OpenRefusal(memoryError));
    }
    m_guard.Refresh();
    if (!m_guard.ClaimsKnown()) {
        Refuse(&m_openRefusals, ROUTE_PORTS, REFUSAL_ADDRESSES_HIDDEN);
    }
    if (!m_memory.AreasKnown()) {
        Refuse(&m_openRefusals, ROUTE_PHYSICAL_MEMORY, REFUSAL_ADDRESSES_HIDDEN);
    }
    m_ports.Enable(unlocked);
    m_config.AllowWrites(unlocked);
    m_config.ForgetFunctions();
    m_msrs.Open(unlocked);
    const int msrError = m_msrs.OpenError(host::CurrentProcessor());
    if (msrError != 0) {
        Refuse(&m_openRefusals, ROUTE_MSR, OpenRefusal(msrError));
    }
    {
        std::lock_guard mechanisms(m_mechanismsLock);
        m_mechanisms.Reset();
        m_embeddedController.Open();
        m_appleSmc.Open();
    }
    m_smi.Refresh();
    m_open = true;
    return ERROR_SUCCESS;
}

void Machine::Close() {
    std::unique_lock state(m_state);
    m_open = false;
    m_ports.Enable(false);
    m_config.AllowWrites(false);
    m_config.ForgetFunctions();
    m_memory.Close();
    m_msrs.Close();
    m_counters.Close();
    std::lock_guard mechanisms(m_mechanismsLock);
    m_embeddedController.Close();
    m_appleSmc.Close();
}

// A holder of CAP_SYS_RAWIO is refused iopl, MSR writes of the listed registers and
// configuration writes with EPERM only under lockdown.
bool Machine::KernelShowedLockdown() const {
    return m_ports.RefusalError() == EPERM || m_msrs.WriteRefusedByKernel() ||
           m_config.WriteRefusedByKernel();
}

std::vector<stRouteRefusal> Machine::RefusedRoutes() {
    std::shared_lock state(m_state);
    std::vector<stRouteRefusal> refusals = m_openRefusals;
    const int portError = m_ports.RefusalError();
    if (portError != 0) {
        Refuse(&refusals, ROUTE_PORTS, portError == EPERM ? REFUSAL_LOCKDOWN : REFUSAL_NO_DEVICE);
    }
    if (m_msrs.WriteRefusedByKernel()) {
        Refuse(&refusals, ROUTE_MSR_WRITES, REFUSAL_LOCKDOWN);
    }
    if (m_config.WriteRefusedByKernel()) {
        Refuse(&refusals, ROUTE_PCI_CONFIG_WRITES, REFUSAL_LOCKDOWN);
    }
    if (m_open && !Refuses(refusals, ROUTE_PORTS)) {
        for (const stPortClaim& claim : m_guard.RefusingClaims()) {
            refusals.push_back({ROUTE_PORTS, REFUSAL_CLAIMED, claim.owner, claim.first, claim.last});
        }
    }
    return refusals;
}

LockdownLevel Machine::Lockdown() {
    std::shared_lock state(m_state);
    return m_lockdown == LOCKDOWN_NONE && KernelShowedLockdown() ? LOCKDOWN_INTEGRITY : m_lockdown;
}

bool Machine::ConfigPortAccess(uint16_t port, unsigned width, bool write, uint32_t* value, bool* done) {
    std::lock_guard mechanisms(m_mechanismsLock);
    if (m_embeddedController.Decodes(port)) {
        *done = write ? m_embeddedController.Write(port, width, *value)
                      : m_embeddedController.Read(port, width, value);
        return true;
    }
    if (m_appleSmc.Decodes(port)) {
        *done = write ? m_appleSmc.Write(port, width, *value) : m_appleSmc.Read(port, width, value);
        return true;
    }
    if (!m_mechanisms.Decodes(port)) {
        return false;
    }
    *done = write ? m_mechanisms.Write(port, width, *value) : m_mechanisms.Read(port, width, value);
    return true;
}

bool Machine::ReadPort(uint16_t port, unsigned width, uint32_t* value) {
    std::shared_lock state(m_state);
    if (!m_open || !ValidPortWidth(width)) {
        return false;
    }
    bool done = false;
    uint32_t read = 0;
    if (!ConfigPortAccess(port, width, false, &read, &done)) {
        done = m_guard.Allows(port, width, false) && m_ports.Read(port, width, &read);
    }
    if (done) {
        *value = read;
    }
    return done;
}

bool Machine::WritePort(uint16_t port, unsigned width, uint32_t value) {
    std::shared_lock state(m_state);
    if (!m_open || !ValidPortWidth(width)) {
        return false;
    }
    bool done = false;
    if (!ConfigPortAccess(port, width, true, &value, &done)) {
        done = m_guard.Allows(port, width, true) && m_ports.Write(port, width, value);
    }
    return done;
}

bool Machine::ReadPhysical(uint64_t address, void* buffer, size_t size) {
    std::shared_lock state(m_state);
    return m_open && m_memory.Read(address, buffer, size);
}

bool Machine::ReadPhysicalRegister(uint64_t address, unsigned width, uint64_t* value) {
    std::shared_lock state(m_state);
    return m_open && m_memory.ReadRegister(address, width, value);
}

bool Machine::WritePhysicalRegister(uint64_t address, unsigned width, uint64_t value) {
    std::shared_lock state(m_state);
    return m_open && m_memory.WriteRegister(address, width, value);
}

bool Machine::ReadPciConfig(stPciAddress function, uint32_t offset, void* buffer, uint32_t size) {
    std::shared_lock state(m_state);
    return m_open && m_config.ReadConfig(function, offset, static_cast<uint8_t*>(buffer), size);
}

bool Machine::WritePciConfig(stPciAddress function, uint32_t offset, const void* buffer, uint32_t size) {
    std::shared_lock state(m_state);
    return m_open && m_config.WriteConfig(function, offset, static_cast<const uint8_t*>(buffer), size);
}

bool Machine::ReadMsr(uint32_t index, uint64_t* value) {
    std::shared_lock state(m_state);
    if (PerformanceCounters::Serves(index)) {
        return m_open && m_counters.Read(host::CurrentProcessor(), index, value);
    }
    return m_open && m_msrs.Read(host::CurrentProcessor(), index, value);
}

bool Machine::WriteMsr(uint32_t index, uint64_t value) {
    std::shared_lock state(m_state);
    if (PerformanceCounters::Serves(index)) {
        return m_open && m_counters.Write(host::CurrentProcessor(), index, value);
    }
    return m_open && m_msrs.Write(host::CurrentProcessor(), index, value);
}

void Machine::Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
    host::Cpuid(leaf, subleaf, registers);
}

uint64_t Machine::ReadTimeStampCounter() {
    return host::ReadTimeStampCounter();
}

bool Machine::ReadMicrocodeRevision(uint32_t* revision) {
    return host::ReadMicrocodeRevision(m_paths, host::CurrentProcessor(), revision);
}

unsigned Machine::CurrentProcessor() {
    return host::CurrentProcessor();
}

bool Machine::TriggerSmi(uint32_t registers[4]) {
    std::shared_lock state(m_state);
    return m_open && m_smi.Trigger(registers, m_lockdown == LOCKDOWN_NONE && !KernelShowedLockdown());
}

}  // namespace platform::hw::host
