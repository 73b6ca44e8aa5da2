#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/driver/kernel_driver.h"
#include "platform/hw/host/machine.h"
#include "platform/hw/host/sysfs_pci_config.h"
#include "platform/kernel/memory_status.h"

namespace {

namespace host = platform::hw::host;

// The kernel's own file, as a tick reads it.
void BM_GlobalMemoryStatus(benchmark::State& state) {
    MEMORYSTATUS status;
    for (auto _ : state) {
        GlobalMemoryStatus(&status);
        benchmark::DoNotOptimize(status);
    }
    if (status.dwTotalPhys == 0) {
        state.SkipWithError("/proc/meminfo gave no total");
    }
}
BENCHMARK(BM_GlobalMemoryStatus);

constexpr int PRESENT_FUNCTIONS = 20;

// A sysfs tree of 20 functions spread over a machine of 256 buses, removed with it.
class PciTree {
public:
    PciTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "calvanex-pci-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        for (int i = 0; i < PRESENT_FUNCTIONS; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "0000:%02x:%02x.0", (i * 13) % 256, i % 32);
            const std::filesystem::path folder = std::filesystem::path(m_root) / "bus/pci/devices" / name;
            std::filesystem::create_directories(folder);
            std::vector<char> space(256, 0);
            space[0] = static_cast<char>(0x86);
            space[1] = static_cast<char>(0x80);
            std::ofstream(folder / "config", std::ios::binary).write(space.data(), 256);
        }
    }
    ~PciTree() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

// A scan as the SDK makes one: the id of every function of every bus, then the header of
// each function that answers.
void BM_HostPciScan(benchmark::State& state) {
    const PciTree tree;
    int found = 0;
    for (auto _ : state) {
        host::SysfsPciConfig space(tree.Root());
        found = 0;
        for (unsigned bus = 0; bus < 256; ++bus) {
            for (unsigned device = 0; device < 32; ++device) {
                for (unsigned function = 0; function < 8; ++function) {
                    const platform::hw::stPciAddress address{static_cast<uint8_t>(bus),
                                                             static_cast<uint8_t>(device),
                                                             static_cast<uint8_t>(function)};
                    uint32_t id = 0;
                    if (!space.ReadConfig(address, 0, reinterpret_cast<uint8_t*>(&id), 4) ||
                        id == 0xFFFFFFFF) {
                        continue;
                    }
                    uint8_t header[64];
                    found += space.ReadConfig(address, 0, header, sizeof header) ? 1 : 0;
                }
            }
        }
    }
    if (found != PRESENT_FUNCTIONS) {
        state.SkipWithError("the scan did not find every function");
    }
}
BENCHMARK(BM_HostPciScan)->Unit(benchmark::kMillisecond);

// The time-stamp counter's rate as every processor's poller asks for it under the SDK and
// driver locks, which it holds for the whole request.
void BM_HostCounterRate(benchmark::State& state) {
    host::Machine pc;
    if (pc.Open() != ERROR_SUCCESS) {
        state.SkipWithError("the machine does not open here (needs root)");
        return;
    }
    platform::driver::KernelDriver driver(pc);
    uint32_t msr = 0x10;
    uint32_t reply[2] = {};
    uint32_t returned = 0;
    for (auto _ : state) {
        if (driver.Ioctl(0x9C402608, &msr, sizeof msr, reply, sizeof reply, &returned) != 0) {
            state.SkipWithError("the counter has no rate here");
            break;
        }
    }
    state.SetLabel("before: 15.9 ms");
    pc.Close();
}
BENCHMARK(BM_HostCounterRate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
