#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kernel/memory_status.h"
#include "tests/fuzz/fuzz_files.h"

// Any text as /proc/meminfo: the status it gives is one memory could be in, the load a share
// and nothing available beyond what there is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = WriteFuzzFile("meminfo", "");
    WriteFuzzFile("meminfo", std::string(reinterpret_cast<const char*>(data), size));
    platform::UseMeminfoFile(path);
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    Check(status.dwLength == sizeof status);
    Check(status.dwMemoryLoad <= 100);
    Check(status.dwAvailPhys <= status.dwTotalPhys);
    Check(status.dwAvailPageFile <= status.dwTotalPageFile);
    Check(status.dwTotalPhys <= status.dwTotalPageFile);
    return 0;
}
