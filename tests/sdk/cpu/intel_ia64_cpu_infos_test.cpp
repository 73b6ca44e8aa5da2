/*
 * Checks how Itanium processors are identified from their CPUID registers and from the answers of
 * the PAL firmware. Itanium() sets the registers and Pal() sets the answer to one firmware call;
 * Montecito() combines them into a complete dual-core part. Identified() then runs Identify() on a
 * new thread, so the simulated answers must be in place before it. CPUID alone decides the name,
 * while PAL supplies versions, topology, multiplier and caches, which is why the tests also cover
 * firmware that is silent or answers nonsense. The last test goes through the processor interface
 * on a machine with two processors.
 */
#include "sdk/cpu/intel_ia64_cpu_infos.h"

#include <cstring>
#include <gtest/gtest.h>

#include "platform/kernel/windows_version.h"
#include "sdk/core/report_generator.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/ia64_cpu_thread.h"
#include "sdk/cpu/intel/intel_itanium_infos.h"
#include "sdk/cpu/pal_procedure.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/sim_machine_fixture.h"
#include "tests/sdk/list_walk.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint64_t PAL_STATUS_OK = 0;
// First argument of procedure 42: all ones, or -1, asks about the processor making the call.
constexpr uint64_t ANY_PROCESSOR = ~uint64_t{0};

// CPUID register 3: revision in bits 8-15, model 16-23, family 24-31, architecture revision
// 32-39.
constexpr uint64_t Identity(uint64_t family, uint64_t model, uint64_t revision) {
    // The low byte 4 is the index of the last of the five registers that Itanium() fills. The
    // architecture revision is left 0, which the tests expect back. Identity(32, 0, 7) gives
    // 0x20000704.
    return uint64_t{4} | revision << 8 | model << 16 | family << 24;
}

// One cache as PAL_CACHE_INFO describes it: bit 0 unified, bits 8-15 ways, bits 16-23 the
// line size's power of two; the size in bytes.
struct stPalCache {
    // Counted from 0, while the thread's cache descriptors count from 1.
    uint64_t level;
    // 1 asks for the instruction cache and 2 for the data cache. A unified cache answers both, so
    // it takes two rows.
    uint64_t kind;
    bool unified;
    uint64_t ways;
    // 6 means 64-byte lines and 7 means 128.
    uint64_t lineShift;
    uint64_t bytes;
    // Threads that share the cache, answered by procedure 43 and not by procedure 2.
    uint64_t sharing;
};

// A dual-core Itanium 2 9050 (Montecito) as its data sheet gives its caches: per core a
// 16 KB 4-way instruction and data level 1, a 1 MB instruction and a 256 KB data level 2,
// and a 12 MB unified level 3, two threads on each.
constexpr stPalCache MONTECITO_CACHES[] = {
    {0, 1, false, 4, 6, 16 * 1024, 2},    {0, 2, false, 4, 6, 16 * 1024, 2},
    {1, 1, false, 8, 7, 1024 * 1024, 2},  {1, 2, false, 8, 7, 256 * 1024, 2},
    {2, 1, true, 12, 7, 12288 * 1024, 2}, {2, 2, true, 12, 7, 12288 * 1024, 2},
};

class IA64Test : public CPUTest {
protected:
    // The vendor string fills CPUID registers 0 and 1, eight bytes each, so it may have at most 16
    // characters. No terminator is copied; the zeroed words pad the rest.
    void Itanium(uint64_t identity, const char* vendor = "GenuineIntel") {
        uint64_t words[2] = {};
        std::memcpy(words, vendor, std::strlen(vendor));
        Cpu().SetIa64Cpuid({words[0], words[1], 0, identity, 0});
    }
    // Makes one firmware call succeed. The first list is the call with its index and arguments,
    // the second its status followed by the results.
    void Pal(uint64_t index, uint64_t argument1, uint64_t argument2, uint64_t result1, uint64_t result2 = 0) {
        Cpu().SetPalProcedure({index, argument1, argument2, 0}, {PAL_STATUS_OK, result1, result2, 0});
    }
    void Montecito() {
        Itanium(Identity(32, 0, 7));
        // PAL_VERSION: A 7.16 from bits 32-47, B 7.21 from bits 0-15, vendor 0.
        Pal(20, 0, 0, 0, uint64_t{0x0716} << 32 | 0x0721);
        // PAL_FREQ_RATIOS: 12 over 2.
        Pal(14, 0, 0, uint64_t{12} << 32 | 2);
        // PAL_LOGICAL_TO_PHYSICAL: two threads per core, two cores, package 1; thread 1 of
        // core 1.
        Pal(42, ANY_PROCESSOR, 0, uint64_t{1} << 48 | uint64_t{2} << 32 | 2 << 16, uint64_t{1} << 32 | 1);
        // Procedure 4 gives the number of cache levels, which must agree with levels 0 to 2 in the
        // table.
        Pal(4, 0, 0, 3);
        for (const stPalCache& cache : MONTECITO_CACHES) {
            // The unified level 3 packs to 1 | 12 << 8 | 7 << 16 = 0x70C01.
            Pal(2, cache.level, cache.kind, (cache.unified ? 1 : 0) | cache.ways << 8 | cache.lineShift << 16,
                cache.bytes);
            Pal(43, cache.level, cache.kind, cache.sharing);
        }
    }
    // Hides the fixture's own Identified(), because these tests need the IA-64 thread type and its
    // members.
    std::unique_ptr<IA64_CPUThread> Identified() {
        auto thread = std::make_unique<IA64_CPUThread>();
        thread->Identify();
        return thread;
    }
};

// No PAL answers are set, so these results come from CPUID alone. An unknown revision loses just
// the stepping text; an unknown model also loses codename and process size but keeps the family's
// name, class and package. Family 6 still gets the vendor provider but no family provider.
TEST_F(IA64Test, ProcessorsAreNamedByFamilyModelAndRevision) {
    const struct {
        uint64_t family;
        uint64_t model;
        uint64_t revision;
        const char* name;
        const char* codename;
        const char* stepping;
        int classCode;
        int packageCode;
        float process;
    } cases[] = {
        {7, 0, 4, "Intel Itanium", "Merced", "B3", 0x1100000, 0x10020, 0.18f},
        {7, 0, 8, "Intel Itanium", "Merced", "C2", 0x1100000, 0x10020, 0.18f},
        {7, 0, 9, "Intel Itanium", "Merced", "", 0x1100000, 0x10020, 0.18f},
        {7, 1, 0, "Intel Itanium", "", "", 0x1100000, 0x10020, -1.0f},
        {31, 0, 7, "Intel Itanium 2", "McKinley", "B3", 0x1100100, 0x10021, 0.18f},
        {31, 0, 5, "Intel Itanium 2", "McKinley", "", 0x1100100, 0x10021, 0.18f},
        {31, 1, 5, "Intel Itanium 2", "Madison", "B1", 0x1100100, 0x10021, 0.13f},
        {31, 2, 1, "Intel Itanium 2", "Madison", "A1", 0x1100100, 0x10021, 0.13f},
        {31, 2, 2, "Intel Itanium 2", "Madison", "A2", 0x1100100, 0x10021, 0.13f},
        {31, 3, 0, "Intel Itanium 2", "", "", 0x1100100, 0x10021, -1.0f},
        {32, 0, 5, "Intel Dual-Core Itanium 2", "Montecito", "C1", 0x1100100, 0x10021, 0.09f},
        {32, 0, 7, "Intel Dual-Core Itanium 2", "Montecito", "C2", 0x1100100, 0x10021, 0.09f},
        {32, 1, 1, "Intel Dual-Core Itanium 2", "Montvale", "A1", 0x1100100, 0x10021, 0.09f},
        {32, 2, 0, "Intel Dual-Core Itanium 2", "", "", 0x1100100, 0x10021, -1.0f},
        {6, 0, 0, "Intel Processor", "", "", 0x1000000, -1, -1.0f},
    };
    for (const auto& each : cases) {
        Itanium(Identity(each.family, each.model, each.revision));
        std::unique_ptr<IA64_CPUThread> thread = Identified();
        SCOPED_TRACE(testing::Message() << each.family << "/" << each.model << "/" << each.revision);
        // The cast also gives null when there is no provider, so this covers both a missing and a
        // wrong one.
        ASSERT_NE(dynamic_cast<Intel_IA64_CPU_Infos*>(thread->vendorInfos), nullptr);
        EXPECT_EQ(thread->family, static_cast<int>(each.family));
        EXPECT_EQ(thread->model, static_cast<int>(each.model));
        EXPECT_EQ(thread->stepping, static_cast<int>(each.revision));
        EXPECT_STREQ(thread->name, each.name);
        EXPECT_STREQ(thread->codename, each.codename);
        EXPECT_STREQ(thread->steppingText, each.stepping);
        EXPECT_EQ(thread->classCode, each.classCode);
        EXPECT_EQ(thread->packageCode, each.packageCode);
        EXPECT_FLOAT_EQ(thread->processSize, each.process);
        EXPECT_EQ(thread->familyInfos != nullptr, each.family != 6);
    }
}

// The identity is that of a Madison B1, so the vendor string alone must keep the Intel provider
// away.
TEST_F(IA64Test, AnotherVendorGetsNoProvider) {
    Itanium(Identity(31, 1, 5), "AuthenticAMD");
    std::unique_ptr<IA64_CPUThread> thread = Identified();
    EXPECT_STREQ(thread->name, "AuthenticAMD Processor");
    EXPECT_EQ(thread->vendorInfos, nullptr);
}

TEST_F(IA64Test, FirmwareGivesVersionsTopologyRatioAndCaches) {
    Montecito();
    std::unique_ptr<IA64_CPUThread> thread = Identified();
    auto* vendor = static_cast<Intel_IA64_CPU_Infos*>(thread->vendorInfos);
    EXPECT_EQ(vendor->palAVersion, 0x0716);
    EXPECT_EQ(vendor->palBVersion, 0x0721);
    EXPECT_EQ(vendor->palVendor, 0);
    EXPECT_EQ(vendor->architectureRevision, 0);
    EXPECT_EQ(thread->coresPerPackage, 2);
    EXPECT_EQ(thread->threadsPerPackage, 4);
    EXPECT_EQ(thread->apicId, 7) << "thread 1 + core 1 << 1 + package 1 << 2";
    // The ratio 12 over 2 from procedure 14.
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), 6.0f);

    const struct {
        int level;
        int type;
        // In KB, whereas PAL reports bytes: 12288 * 1024 bytes become 12288.
        int size;
        int ways;
        int lineSize;
    } caches[] = {{1, CACHE_TYPE_INSTRUCTION, 16, 4, 64},
                  {1, CACHE_TYPE_DATA, 16, 4, 64},
                  {2, CACHE_TYPE_INSTRUCTION, 1024, 8, 128},
                  {2, CACHE_TYPE_DATA, 256, 8, 128},
                  {3, CACHE_TYPE_UNIFIED, 12288, 12, 128}};
    // Six rows in the table give five descriptors.
    EXPECT_EQ(thread->cacheDescriptors->GetCount(), 5) << "the unified level answers both kinds once";
    for (const auto& each : caches) {
        CCacheDescriptor* cache = thread->FindCacheDescriptor(each.level, each.type);
        ASSERT_NE(cache, nullptr) << each.level << " " << each.type;
        EXPECT_EQ(cache->size, each.size) << each.level << " " << each.type;
        EXPECT_EQ(cache->ways, each.ways) << each.level << " " << each.type;
        EXPECT_EQ(cache->lineSize, each.lineSize) << each.level << " " << each.type;
        EXPECT_EQ(cache->threadsSharing, 2) << each.level << " " << each.type;
    }

    CReportGenerator_Buffer report;
    // Each version is printed by its hexadecimal digits: 0x0716 appears as 7.16.
    vendor->Report(&report);
    EXPECT_EQ(report.text,
              "\tArchitecture Revision\t0\n"
              "\tPAL A Version\t\t7.16\n"
              "\tPAL B Version\t\t7.21\n"
              "\tPAL Vendor\t\t0\n");
}

// With no procedure set, versions and multiplier stay -1, topology falls back to one core with
// APIC id 0, and no cache is listed. The report leaves out the PAL lines instead of printing -1,
// and the name is still found through CPUID.
TEST_F(IA64Test, FirmwareThatAnswersNothingLeavesTheFieldsUnknown) {
    Itanium(Identity(31, 1, 5));
    std::unique_ptr<IA64_CPUThread> thread = Identified();
    auto* vendor = static_cast<Intel_IA64_CPU_Infos*>(thread->vendorInfos);
    EXPECT_EQ(vendor->palAVersion, -1);
    EXPECT_EQ(thread->coresPerPackage, 1);
    EXPECT_EQ(thread->apicId, 0);
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f);
    EXPECT_EQ(thread->cacheDescriptors->GetCount(), 0);
    CReportGenerator_Buffer report;
    vendor->Report(&report);
    EXPECT_EQ(report.text, "\tArchitecture Revision\t0\n");
    EXPECT_STREQ(thread->name, "Intel Itanium 2");
}

TEST_F(IA64Test, FirmwareAnswersThatCannotBeTrustedAreBounded) {
    Itanium(Identity(31, 1, 5));
    Pal(14, 0, 0, uint64_t{12} << 32);
    // Two cores in bits 32 and up, but 0 threads per core in bits 16 and up. Taken as they are,
    // they would make a package of no threads.
    Pal(42, ANY_PROCESSOR, 0, uint64_t{2} << 32, 0);
    // A count of 2^32 - 1 levels must not drive the loop over the caches.
    Pal(4, 0, 0, 0xFFFFFFFF);
    // Eight levels do answer, so finding four descriptors shows that the count is limited, and not
    // that the firmware fell silent. Each answer is a unified cache of 4096 bytes with 0 ways and
    // a line shift of 40.
    for (uint64_t level = 0; level < 8; ++level) {
        Pal(2, level, 1, 1 | 0 << 8 | 40u << 16, 4096);
    }
    // PAL level 0 is shared by 0 threads and level 1 by 2^32 - 1. Both are expected to fall back
    // to 1.
    Pal(43, 0, 1, 0);
    Pal(43, 1, 1, 0xFFFFFFFF);
    std::unique_ptr<IA64_CPUThread> thread = Identified();
    EXPECT_FLOAT_EQ(thread->GetMultiplier(), -1.0f) << "a ratio over 0";
    EXPECT_EQ(thread->coresPerPackage, 1) << "no threads per core";
    ASSERT_EQ(thread->cacheDescriptors->GetCount(), 4) << "at most four levels";
    CCacheDescriptor* first = thread->FindCacheDescriptor(1, CACHE_TYPE_UNIFIED);
    ASSERT_NE(first, nullptr);
    // 0 ways is taken as fully associative.
    EXPECT_EQ(first->ways, CACHE_WAYS_FULLY_ASSOCIATIVE);
    // 2^40 does not fit in an int, so the line size stays unknown.
    EXPECT_EQ(first->lineSize, -1) << "a line of 2^40 bytes";
    EXPECT_EQ(first->size, 4);
    EXPECT_EQ(first->threadsSharing, 1) << "shared by no thread";
    CCacheDescriptor* second = thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->threadsSharing, 1) << "shared by 2^32 - 1 threads";
}

TEST_F(IA64Test, PalCallsTravelThroughTheDriverWithTheirResults) {
    Montecito();
    std::unique_ptr<IA64_CPUThread> thread = Identified();
    // The four 64-bit values of a call as eight 32-bit halves, with the procedure index in the
    // first.
    const uint32_t version[8] = {20, 0, 0, 0, 0, 0, 0, 0};
    PAL_Procedure* call = thread->FindPALProcedure(version);
    ASSERT_NE(call, nullptr) << "kept for the dump";
    // Index 0 is the status and 1 the first result, so 2 is the second result, where Montecito()
    // puts both versions.
    EXPECT_EQ(call->GetResult(2), uint64_t{0x0716} << 32 | 0x0721);
    const uint32_t debug[8] = {12, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(thread->FindPALProcedure(debug), nullptr) << "unimplemented here: status -1";
    CReportGenerator_Buffer report;
    thread->ReportCPUIDRegisters(&report);
    // The 64-bit register is printed as two halves, the high one first: family 0x20, model 0,
    // revision 7 and the low byte 4.
    EXPECT_NE(report.text.find("\tFunction 0x00000003\t\t0x00000000\t0x20000704\n"), std::string::npos)
        << report.text;
}

using IA64MachineTest = SimMachineTest;

// On an IA-64 system the processor interface makes Itanium threads, each identified through
// the driver on its own processor: a Montvale of two cores, one thread each.
TEST_F(IA64MachineTest, TheProcessorInterfaceNamesEveryItanium) {
    auto machine = std::make_unique<sim::Machine>(2);
    uint64_t vendor[2] = {};
    std::memcpy(vendor, "GenuineIntel", 12);
    for (unsigned index = 0; index < 2; ++index) {
        // Both processors report two cores of one thread in package 0 and differ only in their
        // core number, index << 32. With one thread per core the thread part takes no bits, so the
        // APIC id equals that core number.
        machine->ProcessorAt(index)
            .SetIa64Cpuid({vendor[0], vendor[1], 0, Identity(32, 1, 1), 0})
            .SetPalProcedure({42, ANY_PROCESSOR, 0, 0},
                             {PAL_STATUS_OK, uint64_t{2} << 32 | 1 << 16, uint64_t{index} << 32, 0});
    }
    // The machine is handed over here, so its processors have to be set up before this.
    Boot(std::move(machine));
    // Must precede CreateCPUInterface, which depends on the processor architecture to make IA-64
    // threads.
    platform::SetWindowsVersion({.processorArchitecture = PROCESSOR_ARCHITECTURE_IA64, .wow64 = FALSE});
    ASSERT_EQ(sdk->CreateCPUInterface(0), 1);
    const std::vector<CCPUThread*> threads = Walk(sdk->cpuInterface->threads);
    // Stops the test on a wrong count, since the expectations below are for exactly two cores.
    ASSERT_EQ(threads.size(), 2u);
    for (size_t index = 0; index < threads.size(); ++index) {
        ASSERT_NE(dynamic_cast<IA64_CPUThread*>(threads[index]), nullptr);
        EXPECT_STREQ(threads[index]->name, "Intel Dual-Core Itanium 2");
        EXPECT_STREQ(threads[index]->codename, "Montvale");
        EXPECT_STREQ(threads[index]->steppingText, "A1");
        EXPECT_EQ(threads[index]->apicId, static_cast<int>(index)) << "core " << index << " of its package";
        EXPECT_EQ(threads[index]->coresPerPackage, 2);
    }
}

}  // namespace
