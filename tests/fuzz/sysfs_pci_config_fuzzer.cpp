#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "platform/hw/host/sysfs_pci_config.h"
#include "tests/fuzz/fuzz_files.h"

// Any file as a function's sysfs config file, read and written anywhere: an access inside the
// 4 KB gives the file's bytes and all ones past its end; one past the 4 KB is refused with
// the buffer untouched.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t SPACE = platform::hw::PCI_CONFIG_SIZE;
    FuzzedDataProvider input(data, size);
    const std::string config = input.ConsumeRandomLengthString(2 * SPACE);
    const std::string path = WriteFuzzFile("sys/bus/pci/devices/0000:00:1f.3/config", config);
    platform::hw::host::SysfsPciConfig space(FuzzFolder() + "/sys");
    space.AllowWrites(true);
    while (input.remaining_bytes() > 0) {
        const auto offset = input.ConsumeIntegralInRange<uint32_t>(0, SPACE + 8);
        const auto length = input.ConsumeIntegralInRange<uint32_t>(0, SPACE + 8);
        std::vector<uint8_t> buffer(length, 0xA5);
        const bool read = space.ReadConfig({0, 0x1F, 3}, offset, buffer.data(), length);
        const bool inside = uint64_t{offset} + length <= SPACE;
        Check(read == inside);
        for (uint32_t i = 0; i < length; ++i) {
            const uint64_t at = uint64_t{offset} + i;
            const auto expected = !inside              ? 0xA5
                                  : at < config.size() ? static_cast<uint8_t>(config[at])
                                                       : 0xFF;
            Check(buffer[i] == expected);
        }
        if (input.ConsumeBool()) {
            Check(space.WriteConfig({0, 0x1F, 3}, offset, buffer.data(), length) == inside);
            WriteFuzzFile("sys/bus/pci/devices/0000:00:1f.3/config", config);
        }
        std::vector<uint8_t> absent(length, 0xA5);
        Check(space.ReadConfig({0, 0x1F, 4}, offset, absent.data(), length) == inside);
        Check(!inside || std::all_of(absent.begin(), absent.end(), [](uint8_t b) { return b == 0xFF; }));
    }
    (void)path;
    return 0;
}
