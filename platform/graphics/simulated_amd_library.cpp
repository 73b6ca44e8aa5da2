#include "platform/graphics/simulated_amd_library.h"

namespace platform::graphics {

void SimulatedAmdLibrary::SetPresentAs(std::set<std::string> fileNames) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_fileNames = std::move(fileNames);
}

void SimulatedAmdLibrary::AddAdapter(stAdlAdapter adapter) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_adapters.push_back(std::move(adapter));
}

void SimulatedAmdLibrary::Omit(const std::string& function) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_omitted.insert(function);
}

void SimulatedAmdLibrary::Fail(const std::string& function) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_failing.insert(function);
}

std::string SimulatedAmdLibrary::LoadedName() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_loadedName;
}

bool SimulatedAmdLibrary::Adapters(const char* function, std::vector<stAdlAdapter>* adapters) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_failing.count(function) != 0) {
        return false;
    }
    *adapters = m_adapters;
    return true;
}

// Index -1 asks whether the library starts.
bool SimulatedAmdLibrary::Read(int index, const char* function, stAdlAdapter* reading) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_failing.count(function) != 0) {
        return false;
    }
    if (index == -1) {
        return true;
    }
    for (const stAdlAdapter& adapter : m_adapters) {
        if (adapter.index == index) {
            *reading = adapter;
            return true;
        }
    }
    return false;
}

bool SimulatedAmdLibrary::Provides(const char* name) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_omitted.count(name) == 0;
}

bool SimulatedAmdLibrary::Open(const std::string& fileName) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fileNames.count(fileName) == 0) {
        return false;
    }
    m_loadedName = fileName;
    return true;
}

}  // namespace platform::graphics
