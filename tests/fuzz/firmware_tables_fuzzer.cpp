#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "sdk/firmware/dmi_interface.h"
#include "tests/fuzz/fuzz_files.h"

// Any files as the kernel's firmware tables (the SMBIOS entry point and table, an ACPI
// table): the SMBIOS table the SDK reads from them never claims more bytes than the file
// gave, and an ACPI table comes whole or, for a buffer too small, not at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::HostFirmwareTables tables(FuzzFolder() + "/sys");
    FuzzedDataProvider input(data, size);
    const std::string entryPoint = input.ConsumeRandomLengthString();
    const std::string structures = input.ConsumeRandomLengthString();
    const std::string facp = input.ConsumeRandomLengthString();
    const auto bufferSize = input.ConsumeIntegralInRange<uint32_t>(0, static_cast<uint32_t>(facp.size()) + 1);
    RemoveFuzzFiles("sys");
    WriteFuzzFile("sys/firmware/dmi/tables/smbios_entry_point", entryPoint);
    WriteFuzzFile("sys/firmware/dmi/tables/DMI", structures);
    WriteFuzzFile(input.ConsumeBool() ? "sys/firmware/acpi/tables/FACP" : "sys/firmware/acpi/tables/FACP1",
                  facp);
    platform::UseFirmwareTables(&tables);

    {
        CDMIInterface dmi;
        dmi.Scan();
        Check(dmi.GetTableLength() <= structures.size());
    }

    std::vector<uint8_t> buffer(bufferSize, 0xA5);
    const UINT got = GetSystemFirmwareTable(platform::FIRMWARE_PROVIDER_ACPI, platform::AcpiTableId("FACP"),
                                            buffer.data(), bufferSize);
    Check(got == facp.size());
    if (bufferSize >= facp.size()) {
        Check(facp.empty() || std::memcmp(facp.data(), buffer.data(), facp.size()) == 0);
    } else {
        Check(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }));
    }
    platform::UseFirmwareTables(nullptr);
    return 0;
}
