#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/amd_library.h"

namespace platform::graphics {

// AMD's library on a simulated machine: the file names under which it is present, its
// adapters' records as a test describes them (several may share one location), functions
// that it lacks or that fail.
class SimulatedAmdLibrary final : public AmdGpuLibrary {
public:
    void SetPresentAs(std::set<std::string> fileNames);
    void AddAdapter(stAdlAdapter adapter);
    void Omit(const std::string& function);
    void Fail(const std::string& function);
    // The file name loaded last; empty before.
    std::string LoadedName();

    bool Adapters(const char* function, std::vector<stAdlAdapter>* adapters) override;
    bool Read(int index, const char* function, stAdlAdapter* reading) override;

protected:
    bool Provides(const char* name) override;
    bool Open(const std::string& fileName) override;

private:
    std::mutex m_lock;
    std::set<std::string> m_fileNames;
    std::string m_loadedName;
    std::vector<stAdlAdapter> m_adapters;
    std::set<std::string> m_omitted;
    std::set<std::string> m_failing;
};

}  // namespace platform::graphics
