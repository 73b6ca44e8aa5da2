#pragma once

#include <cstdint>
#include <string>

#include "platform/hw/host/system_files.h"

namespace platform::hw::host {

// The microcode revision the kernel reports for the processor: its microcode/version file
// in sysfs, else the "microcode" field of its block in cpuinfo. False when neither says.
bool ReadMicrocodeRevision(const stSystemPaths& paths, unsigned processor, uint32_t* revision);

// The "microcode" field of the processor's block of a cpuinfo listing.
bool ParseCpuinfoMicrocode(const std::string& cpuinfo, unsigned processor, uint32_t* revision);

}  // namespace platform::hw::host
