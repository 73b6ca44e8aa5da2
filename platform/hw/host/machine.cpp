#include "platform/hw/host/machine.h"

#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/processor.h"

namespace platform::hw::host {
namespace {

bool ValidPortWidth(unsigned width) {
    return width == 1 || width == 2 || width == 4;
}

}  // namespace

Machine::Machine(const stSystemPaths& paths)
    : m_paths(paths),
      m_firmware(paths.sysfs),
      m_config(paths.sysfs),
      m_guard(paths.procfs, m_clock),
      m_memory(paths, m_config),
      m_msrs(paths.dev),
      m_kernelSMBus(paths.sysfs, paths.dev),
      m_mechanisms(m_config) {}

DWORD Machine::Open() {
    std::unique_lock state(m_state);
    if (!HasCapability(m_paths.procfs, CAP_SYS_RAWIO_BIT)) {
        return ERROR_ACCESS_DENIED;
    }
    m_lockdown = ReadLockdown(m_paths.sysfs);
    const bool unlocked = m_lockdown == LOCKDOWN_NONE;
    m_guard.Refresh();
    m_ports.Enable(unlocked);
    m_config.AllowWrites(unlocked);
    m_memory.Open(unlocked);
    m_msrs.Open(unlocked);
    {
        std::lock_guard mechanisms(m_mechanismsLock);
        m_mechanisms.Reset();
    }
    m_open = true;
    return ERROR_SUCCESS;
}

void Machine::Close() {
    std::unique_lock state(m_state);
    m_open = false;
    m_ports.Enable(false);
    m_config.AllowWrites(false);
    m_memory.Close();
    m_msrs.Close();
}

LockdownLevel Machine::Lockdown() {
    std::shared_lock state(m_state);
    return m_lockdown;
}

bool Machine::ConfigPortAccess(uint16_t port, unsigned width, bool write, uint32_t* value, bool* done) {
    std::lock_guard mechanisms(m_mechanismsLock);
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
    return m_open && m_msrs.Read(host::CurrentProcessor(), index, value);
}

bool Machine::WriteMsr(uint32_t index, uint64_t value) {
    std::shared_lock state(m_state);
    return m_open && m_msrs.Write(host::CurrentProcessor(), index, value);
}

void Machine::Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
    host::Cpuid(leaf, subleaf, registers);
}

uint64_t Machine::ReadTimeStampCounter() {
    return host::ReadTimeStampCounter();
}

unsigned Machine::CurrentProcessor() {
    return host::CurrentProcessor();
}

// The firmware's handler runs beyond the kernel's reach, with commands no guard can vet.
bool Machine::TriggerSmi(uint32_t*) {
    return false;
}

}  // namespace platform::hw::host
