#pragma once

#include <string>
#include <vector>

#include "platform/win32_types.h"

namespace platform {

// The root system description tables ("RSDT", "XSDT"), which the kernel does not list with
// the others: found through the root pointer that the EFI system table names, else the one
// in the BIOS area, and read from physical memory, as acpidump finds them. The pointer's
// checksums and the table's signature, length (at most 1 MB) and checksum must hold; 0, or
// the Windows error that says why there is no table.
DWORD ReadAcpiRootTable(const std::string& sysfsRoot, const std::string& devRoot, DWORD id,
                        std::vector<uint8_t>* table);

}  // namespace platform
