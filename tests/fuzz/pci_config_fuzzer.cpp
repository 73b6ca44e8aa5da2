#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/access/io_space.h"
#include "sdk/access/pcie_register_space.h"
#include "sdk/bus/pci_device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "tests/fuzz/simulated_pc.h"

namespace {

constexpr uint32_t WINDOW = 0xE0000000;

// The simulated PC with a configuration window, made once. The driver mutex is machine-wide,
// so it is held only while an input runs: a fuzzer that ended holding it would leave it
// abandoned for the next program.
struct stWorld : stSimulatedPc {
    stWorld() {
        ORVIKSDK::GetInstance()->SetDriver(&driver);
        pc.SetEcam(WINDOW, 1);
    }

    CMemoryIOSpace window{0, WINDOW, 4096};
    CPCIExpressRegisterSpace extended{&window};
};

}  // namespace

// Any configuration space, read and reported as the scan reads a PCI Express function: the
// walks end, and nothing is read past the function's 4 KB.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static stWorld world;
    int error = 0;
    // One retry: a program that died holding the mutex makes the first attempt fail.
    if (!world.driver.Lock(&error, 2000) && !world.driver.Lock(&error, 2000)) {
        __builtin_trap();
    }
    std::vector<uint8_t> config(platform::hw::PCI_CONFIG_SIZE, 0);
    std::copy_n(data, std::min(size, config.size()), config.begin());
    world.pc.AddPciFunction(0, 1, 0).SetBytes(0, config);
    world.pc.RecordAccesses(true);
    {
        CPCIDevice device(&world.extended, 0, 1, 0);
        device.ReadCommonHeader();
        device.ReadTypeHeader();
        device.ReadCapabilities();
        device.ReadExtendedCapabilities();
        device.BuildDescription();
        CReportGenerator_Buffer report;
        device.Report(&report);
    }
    for (const platform::hw::sim::stAccess& access : world.pc.Accesses()) {
        const uint64_t offset =
            access.kind == platform::hw::sim::ACCESS_MEMORY_READ ? access.address - WINDOW : access.address;
        if ((offset & 0xFFF) + access.size > platform::hw::PCI_CONFIG_SIZE) {
            __builtin_trap();
        }
    }
    world.pc.RecordAccesses(false);
    ORVIKSDK::GetInstance()->ioSpaces->DeleteAll();
    world.driver.Unlock();
    return 0;
}
