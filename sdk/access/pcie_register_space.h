#pragma once

#include <cstdint>

#include "sdk/access/register_space.h"

class CMemoryIOSpace;

// The PCI Express enhanced configuration window: 4 KB per function, 1 MB per bus, from the
// physical base of its memory I/O space. The driver's window requests carry a 32-bit
// address, so a window above 4 GB, or a location past the top of the address range, is
// refused rather than reached at the wrong address.
class CPCIExpressRegisterSpace : public CRegisterSpace {
public:
    explicit CPCIExpressRegisterSpace(CMemoryIOSpace* ioSpace);

    // A block read (operation 0x101) of data bytes from offset 0 of a PCI request's
    // function, at most the function's 4 KB, so that it never reaches the next function;
    // nothing else.
    int ProcessRequest(CIORequest* request) override;
    void Describe(CReportGenerator* report) override;

    // The driver checks the function's vendor/device dword, read first through its
    // configuration request, against the window before it answers. Reads need not be
    // aligned; the value is preset to 0xFFFFFFFF and set only on success.
    int ReadConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t* value);
    int WriteConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t value);

private:
    // False when the register lies outside what the window's 32-bit addresses reach.
    bool WindowAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t* address);
};
