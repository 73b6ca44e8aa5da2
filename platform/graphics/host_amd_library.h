#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/amd_library.h"
#include "platform/graphics/gpu_sysfs.h"

namespace platform::graphics {

// AMD's library on the real machine, over the GPUs the amdgpu driver drives, under either of
// the library's file names: each GPU is an adapter at its PCI slot, named by the board's
// product name where the driver knows it; temperature, fan, core voltage and power from its
// hardware-monitor files, clocks from them or the current DPM level, load from the driver's
// busy percentage, performance levels from the DPM tables and the memory size from the VRAM
// total. Without such a GPU there is no library.
class HostAmdLibrary final : public AmdGpuLibrary {
public:
    explicit HostAmdLibrary(std::string sysfsRoot = "/sys") : m_sysfsRoot(std::move(sysfsRoot)) {}

    bool Adapters(const char* function, std::vector<stAdlAdapter>* adapters) override;
    bool Read(int index, const char* function, stAdlAdapter* reading) override;

protected:
    bool Provides(const char* name) override;
    bool Open(const std::string& fileName) override;
    void Close() override;

private:
    struct stGpu {
        std::string folder;
        std::string hwmon;
        stPciSlot slot;
    };

    std::vector<stGpu> AmdgpuGpus() const;
    static bool ReadActivity(const stGpu& gpu, stAdlAdapter* reading);
    static bool ReadLevels(const stGpu& gpu, stAdlAdapter* reading);

    const std::string m_sysfsRoot;
    std::mutex m_lock;
    std::vector<stGpu> m_gpus;
};

}  // namespace platform::graphics
