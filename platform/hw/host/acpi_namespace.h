#pragma once

#include <string>

#include "platform/hw/acpi_node_table.h"

namespace platform::hw::host {

// The part of the ACPI namespace the kernel shows user space: every ACPI device by its path
// (bus/acpi/devices), with "_HID", "_UID" and "_STA" where the kernel gives their values;
// under each ACPI thermal zone a "_TMP" whose evaluation reads the zone's temperature again
// (class/thermal), in tenths of a kelvin as the method gives it. Nothing else can be
// evaluated from user space: every other node answers as one without a value.
void BuildAcpiNamespace(const std::string& sysfsRoot, AcpiNodeTable* table);

}  // namespace platform::hw::host
