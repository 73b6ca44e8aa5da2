#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/cpu/cpu_thread.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/simulated_pc.h"

// Any set of CPUID leaves on a simulated processor: identification, the vendor and family
// decoders, the cache descriptors, the CPUID dump and the report end without a read past a
// table or a buffer, and the names stay terminated inside their fields.
//
// An input is a run of 18-byte records: the leaf (bits 7-6 the range: 0, 0x80000000, the
// Centaur range 0xC0000000 or the Transmeta range 0x80860000; bits 5-0 the leaf in it), the
// subleaf (bit 7: every subleaf, else bits 3-0), then EAX, EBX, ECX and EDX. The ranges hold
// every leaf the decoders read, so that few inputs go to waste.
namespace {

constexpr size_t RECORD_SIZE = 18;
constexpr uint32_t RANGES[4] = {0, 0xC0000000, 0x80000000, 0x80860000};

uint32_t Word(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void Terminated(const char* field, size_t size) {
    Check(std::memchr(field, 0, size) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static stSimulatedPc world;
    platform::hw::sim::Processor& processor = world.pc.ProcessorAt(0);
    processor = platform::hw::sim::Processor();
    processor.SetTscFrequency(2400000000);
    for (size_t at = 0; at + RECORD_SIZE <= size; at += RECORD_SIZE) {
        const uint8_t* record = data + at;
        const uint32_t leaf = RANGES[record[0] >> 6] | (record[0] & 0x3F);
        const platform::hw::sim::CpuidRegisters registers = {Word(record + 2), Word(record + 6),
                                                             Word(record + 10), Word(record + 14)};
        if (record[1] & 0x80) {
            processor.SetCpuid(leaf, registers);
        } else {
            processor.SetCpuid(leaf, record[1] & 0x0F, registers);
        }
    }

    ORVIKSDK::DeleteInstance();
    ORVIKSDK::GetInstance()->SetDriver(&world.driver);
    {
        CCPUThread thread;
        thread.Identify();
        thread.DumpCPUID();
        CReportGenerator_Buffer report;
        thread.Report(&report);
        thread.ReportTopology(&report);
        thread.WriteCPUIDDump(&report);
        Terminated(thread.vendor, sizeof thread.vendor);
        Terminated(thread.name, sizeof thread.name);
        Terminated(thread.specification, sizeof thread.specification);
        Terminated(thread.codename, sizeof thread.codename);
    }
    ORVIKSDK::DeleteInstance();
    return 0;
}
