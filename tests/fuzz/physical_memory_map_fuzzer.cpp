#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "platform/hw/host/physical_memory.h"
#include "tests/fuzz/fuzz_files.h"

// Any /proc/iomem text and MCFG table: the memory areas come sorted and apart, every window
// lies inside the address space, and an access anywhere reaches configuration space only
// inside one function's 4 KB. /dev/mem stays closed, so nothing reaches real memory.
namespace {

namespace host = platform::hw::host;

class BoundedConfigSpace final : public platform::hw::PciConfigSpace {
public:
    bool ReadConfig(platform::hw::stPciAddress, uint32_t offset, uint8_t* buffer, uint32_t size) override {
        Check(offset + uint64_t{size} <= platform::hw::PCI_CONFIG_SIZE);
        std::fill(buffer, buffer + size, 0xFF);
        return true;
    }
    bool WriteConfig(platform::hw::stPciAddress, uint32_t offset, const uint8_t*, uint32_t size) override {
        Check(offset + uint64_t{size} <= platform::hw::PCI_CONFIG_SIZE);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string listing = input.ConsumeRandomLengthString();
    const std::string mcfg = input.ConsumeRandomLengthString();

    const std::vector<host::stPhysicalRange> areas = host::ParseMemoryAreas(listing);
    for (size_t i = 0; i < areas.size(); ++i) {
        Check(areas[i].first <= areas[i].last);
        Check(i == 0 || areas[i - 1].last < areas[i].first);
    }
    const std::vector<host::stEcamWindow> windows =
        host::ParseEcamWindows(std::vector<uint8_t>(mcfg.begin(), mcfg.end()));
    for (const host::stEcamWindow& window : windows) {
        Check(window.firstBus <= window.lastBus);
        Check(window.base <= UINT64_MAX - ((uint64_t{window.lastBus} + 1) << 20) + 1);
    }

    WriteFuzzFile("proc/iomem", listing);
    WriteFuzzFile("sys/firmware/acpi/tables/MCFG", mcfg);
    BoundedConfigSpace config;
    host::PhysicalMemory memory({FuzzFolder() + "/sys", FuzzFolder() + "/proc", FuzzFolder() + "/dev"},
                                config);
    memory.Open(false);
    while (input.remaining_bytes() > 0) {
        const auto address = input.ConsumeIntegral<uint64_t>();
        const auto length = input.ConsumeIntegralInRange<size_t>(0, 0x2000);
        const unsigned width = 1u << input.ConsumeIntegralInRange(0, 3);
        std::vector<uint8_t> buffer(length);
        memory.Read(address, buffer.data(), buffer.size());
        uint64_t value = 0;
        memory.ReadRegister(address, width, &value);
        memory.WriteRegister(address, width, value);
    }
    memory.Close();
    return 0;
}
