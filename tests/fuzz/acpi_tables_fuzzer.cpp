#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "sdk/firmware/acpi_interface.h"

// Any bytes as the ACPI tables the interface parses: the fixed description table, the
// vendor table with its record and the root table, each given through the firmware-table
// function as it stands and with its signature, so that every field is read inside the
// delivered bytes whatever the header claims. The timer is left out: it is hardware, not
// table bytes.
namespace {

constexpr int OPTIONS_WITHOUT_TIMER = 0x7FFFFFFF & ~ACPI_OPTION_TIMER;
constexpr int ANY_BOARD = 0x1234;

std::vector<uint8_t> Signed(const char (&signature)[5], const uint8_t* data, size_t size) {
    std::vector<uint8_t> table(data, data + size);
    std::copy_n(signature, std::min<size_t>(size, 4), table.begin());
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> exact(data, data + size);
    CACPIInterface parsed(ANY_BOARD, 0, OPTIONS_WITHOUT_TIMER);
    parsed.ParseTable(exact.data(), static_cast<uint32_t>(exact.size()));

    platform::SimulatedFirmwareTables tables;
    for (const char* signature : {"FACP", "TAMG", "RSDT"}) {
        char name[5];
        std::memcpy(name, signature, sizeof name);
        tables.Set(platform::FIRMWARE_PROVIDER_ACPI, platform::AcpiTableId(name), Signed(name, data, size));
    }
    platform::UseFirmwareTables(&tables);
    CACPIInterface acpi(ANY_BOARD, 0, OPTIONS_WITHOUT_TIMER);
    acpi.Init();
    platform::UseFirmwareTables(nullptr);
    if (acpi.vendorRecord != nullptr && std::memcmp(acpi.vendorRecord, "ESDT", 4) != 0) {
        __builtin_trap();
    }
    return 0;
}
