#pragma once

#include "platform/hw/acpi_node_table.h"

namespace platform::hw::sim {

// The simulated machine's namespace: nodes and the results their methods give, as a test
// writes them.
using AcpiNamespaceModel = AcpiNodeTable;
using hw::AcpiInteger;
using hw::AcpiString;

}  // namespace platform::hw::sim
