#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/gpu_sysfs.h"
#include "platform/graphics/nvidia_library.h"

namespace platform::graphics {

// NVIDIA's library on the real machine, over what Linux offers in its place:
// - the vendor's management library where the proprietary driver installed it, loaded at run
//   time by its system name: names, PCI identifiers, temperature, fan duty, load, memory,
//   power, clocks, throttle reasons as limits, P-state and board numbers. It has no core
//   voltage, memory type or maker, P-state tables or I2C;
// - else the GPUs the nouveau driver drives, through their hardware-monitor files:
//   temperature, fan speed and duty, core voltage and power, identified from sysfs.
// Without either there is no library.
class HostNvidiaLibrary final : public NvidiaGpuLibrary {
public:
    explicit HostNvidiaLibrary(std::string sysfsRoot = "/sys",
                               std::string managementLibrary = "libnvidia-ml.so.1");
    ~HostNvidiaLibrary() override;

    bool Start() override;
    void Stop() override;
    uint32_t GpuCount() override;
    bool Read(uint32_t gpu, uint32_t functionId, stNvGpu* reading) override;

protected:
    bool Provides(uint32_t id) override;
    bool Open() override;
    void Close() override;

private:
    struct stManagement;
    struct stNouveauGpu {
        std::string folder;
        std::string hwmon;
        stPciSlot slot;
    };

    bool OpenManagement();
    std::vector<stNouveauGpu> NouveauGpus() const;
    bool ReadManagement(uint32_t gpu, uint32_t functionId, stNvGpu* reading);
    bool ReadNouveau(const stNouveauGpu& gpu, uint32_t functionId, stNvGpu* reading) const;

    const std::string m_sysfsRoot;
    const std::string m_managementLibrary;
    std::mutex m_lock;
    void* m_module = nullptr;
    std::unique_ptr<stManagement> m_management;
    bool m_managementStarted = false;
    std::vector<void*> m_devices;
    std::vector<stNouveauGpu> m_nouveau;
};

}  // namespace platform::graphics
