#pragma once

#include <cstdint>

class CPCIInterface;

// The system-management network of an AMD processor through the index/data pair of the host
// bridge (bus 0, device 0, function 0; index 0xB8, data 0xBC). A session holds "Access_PCI"
// across its accesses, works only on an AMD bridge, and puts the index back as it found it,
// so that a series of dependent accesses (a firmware mailbox) is not broken up by another
// user of the pair.
class AMD_HostBridgeSMN {
public:
    AMD_HostBridgeSMN();
    AMD_HostBridgeSMN(const AMD_HostBridgeSMN&) = delete;
    AMD_HostBridgeSMN& operator=(const AMD_HostBridgeSMN&) = delete;
    ~AMD_HostBridgeSMN();

    // 0 when the session has no pair: no PCI interface, the lock not had, a bridge of
    // another vendor, or an index that cannot be read (and so not restored).
    int IsOpen() const { return m_open; }
    int Read(uint32_t address, uint32_t* value);
    int Write(uint32_t address, uint32_t value);

    // One access in a session of its own.
    static int ReadOnce(uint32_t address, uint32_t* value);
    static int WriteOnce(uint32_t address, uint32_t value);

private:
    int Select(uint32_t address);

    CPCIInterface* m_pci = nullptr;
    bool m_locked = false;
    int m_open = 0;
    uint32_t m_savedIndex = 0;
};
