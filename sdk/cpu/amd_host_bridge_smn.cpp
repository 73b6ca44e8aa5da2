/*
 * Reads and writes registers that sit behind an index/data pair in PCI configuration space. Each
 * access first writes the register's address to the index and then moves one dword through the
 * data register. The constructor takes the PCI lock and saves the index before anything can change
 * it, and the destructor undoes both.
 */
#include "sdk/cpu/amd_host_bridge_smn.h"

#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"

namespace {

constexpr uint32_t SMN_INDEX_REGISTER = 0xB8;
constexpr uint32_t SMN_DATA_REGISTER = 0xBC;
constexpr uint32_t AMD_VENDOR_ID = 0x1022;

}  // namespace

AMD_HostBridgeSMN::AMD_HostBridgeSMN() : m_pci(ORVIKSDK::GetInstance()->GetPCIInterface()) {
    if (m_pci == nullptr || m_pci->Lock() == 0) {
        return;
    }
    // Set before the vendor check, so the destructor releases the lock even when the session never
    // opens.
    m_locked = true;
    uint32_t ids = 0;
    if (m_pci->ReadConfigDword(0, 0, 0, 0, &ids) == 0 || (ids & 0xFFFF) != AMD_VENDOR_ID) {
        return;
    }
    m_open = m_pci->ReadConfigDword(0, 0, 0, SMN_INDEX_REGISTER, &m_savedIndex);
}

AMD_HostBridgeSMN::~AMD_HostBridgeSMN() {
    // The index is restored while the lock is still held.
    if (m_open) {
        m_pci->WriteConfigDword(0, 0, 0, SMN_INDEX_REGISTER, m_savedIndex);
    }
    if (m_locked) {
        m_pci->Unlock();
    }
}

int AMD_HostBridgeSMN::Select(uint32_t address) {
    return m_open && m_pci->WriteConfigDword(0, 0, 0, SMN_INDEX_REGISTER, address);
}

int AMD_HostBridgeSMN::Read(uint32_t address, uint32_t* value) {
    return Select(address) && m_pci->ReadConfigDword(0, 0, 0, SMN_DATA_REGISTER, value);
}

int AMD_HostBridgeSMN::Write(uint32_t address, uint32_t value) {
    return Select(address) && m_pci->WriteConfigDword(0, 0, 0, SMN_DATA_REGISTER, value);
}

int AMD_HostBridgeSMN::ReadOnce(uint32_t address, uint32_t* value) {
    AMD_HostBridgeSMN session;
    return session.Read(address, value);
}

int AMD_HostBridgeSMN::WriteOnce(uint32_t address, uint32_t value) {
    AMD_HostBridgeSMN session;
    return session.Write(address, value);
}
