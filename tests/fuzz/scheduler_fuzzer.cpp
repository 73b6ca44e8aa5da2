#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "platform/hw/host/scheduler.h"
#include "tests/fuzz/fuzz_files.h"

// Any texts as the kernel's processor and node lists and /proc/stat: the processors come
// once each, in ascending order, each on a node the node list names (or node 0), and every
// processor's line of the statistics file reads or fails without a read past it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace host = platform::hw::host;
    FuzzedDataProvider input(data, size);
    const std::string online = input.ConsumeRandomLengthString();
    const std::string nodes = input.ConsumeRandomLengthString();
    const std::string node0 = input.ConsumeRandomLengthString();
    const std::string node1 = input.ConsumeRandomLengthString();
    const std::string stat = input.ConsumeRemainingBytesAsString();

    RemoveFuzzFiles("system");
    WriteFuzzFile("system/cpu/online", online);
    WriteFuzzFile("system/node/online", nodes);
    WriteFuzzFile("system/node/node0/cpulist", node0);
    WriteFuzzFile("system/node/node1/cpulist", node1);
    const std::string statFile = WriteFuzzFile("stat", stat);

    // The kernel's lists are one line; the reader takes the first.
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    const std::vector<unsigned> listed = host::ParseProcessorList(firstLine(online));
    Check(std::is_sorted(listed.begin(), listed.end()) &&
          std::adjacent_find(listed.begin(), listed.end()) == listed.end());
    const std::vector<unsigned> nodeNumbers = host::ParseProcessorList(firstLine(nodes));
    const std::vector<platform::hw::stLogicalProcessor> processors =
        host::ReadLogicalProcessors(FuzzFolder() + "/system");
    Check(processors.size() == listed.size());
    for (size_t i = 0; i < processors.size(); ++i) {
        Check(processors[i].id == listed[i]);
        Check(processors[i].node == 0 || std::count(nodeNumbers.begin(), nodeNumbers.end(),
                                                    static_cast<unsigned>(processors[i].node)) == 1);
    }
    for (unsigned processor = 0; processor < 4; ++processor) {
        platform::hw::stProcessorTimes times;
        host::ReadProcessorTimes(processor, &times, statFile);
    }
    return 0;
}
