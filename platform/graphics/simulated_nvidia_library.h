#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "platform/graphics/nvidia_library.h"

namespace platform::graphics {

// NVIDIA's library on a simulated machine: GPUs as a test describes them, functions that the
// library lacks or that fail. Absent until a test makes it present.
class SimulatedNvidiaLibrary final : public NvidiaGpuLibrary {
public:
    void SetPresent(bool present);
    unsigned AddGpu(stNvGpu gpu);
    // The library has no function of the id.
    void Omit(uint32_t id);
    // The function answers an error.
    void Fail(uint32_t id);
    // How often the function was called.
    unsigned Calls(uint32_t id);
    bool Started();

    bool Start() override;
    void Stop() override;
    uint32_t GpuCount() override;
    bool Read(uint32_t gpu, uint32_t functionId, stNvGpu* reading) override;

protected:
    bool Provides(uint32_t id) override;
    bool Open() override;

private:
    std::mutex m_lock;
    bool m_present = false;
    bool m_started = false;
    std::vector<stNvGpu> m_gpus;
    std::set<uint32_t> m_omitted;
    std::set<uint32_t> m_failing;
    std::vector<uint32_t> m_calls;
};

}  // namespace platform::graphics
