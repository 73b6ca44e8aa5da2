#include "platform/graphics/simulated_nvidia_library.h"

#include <algorithm>

namespace platform::graphics {

void SimulatedNvidiaLibrary::SetPresent(bool present) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_present = present;
}

unsigned SimulatedNvidiaLibrary::AddGpu(stNvGpu gpu) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_gpus.push_back(std::move(gpu));
    return static_cast<unsigned>(m_gpus.size() - 1);
}

void SimulatedNvidiaLibrary::Omit(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_omitted.insert(id);
}

void SimulatedNvidiaLibrary::Fail(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_failing.insert(id);
}

unsigned SimulatedNvidiaLibrary::Calls(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<unsigned>(std::count(m_calls.begin(), m_calls.end(), id));
}

bool SimulatedNvidiaLibrary::Started() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_started;
}

bool SimulatedNvidiaLibrary::Start() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(NV_INITIALIZE);
    m_started = m_failing.count(NV_INITIALIZE) == 0;
    return m_started;
}

void SimulatedNvidiaLibrary::Stop() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(NV_UNLOAD);
    m_started = false;
}

uint32_t SimulatedNvidiaLibrary::GpuCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_started && m_failing.count(NV_ENUM_PHYSICAL_GPUS) == 0 ? static_cast<uint32_t>(m_gpus.size())
                                                                    : 0;
}

bool SimulatedNvidiaLibrary::Read(uint32_t gpu, uint32_t functionId, stNvGpu* reading) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(functionId);
    if (!m_started || m_failing.count(functionId) != 0 || gpu >= m_gpus.size()) {
        return false;
    }
    *reading = m_gpus[gpu];
    return true;
}

bool SimulatedNvidiaLibrary::Provides(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_omitted.count(id) == 0;
}

bool SimulatedNvidiaLibrary::Open() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_present;
}

}  // namespace platform::graphics
