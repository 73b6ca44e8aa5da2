#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "tests/sdk/access/sim_sdk_fixture.h"
#include "tests/sdk/cpu/cpuid_dump.h"
#include "tests/sdk/cpu/cpuid_tool.h"
#include "tests/sdk/list_walk.h"

namespace {

// The Netburst provider decodes leaf 2 itself and takes the level-1 data byte from EAX too.
enum CacheSource { CACHES_DETERMINISTIC, CACHES_LEAF2, CACHES_NETBURST_LEAF2, CACHES_AMD_LEGACY };

struct stFixture {
    const char* dump;
    const char* name;
    int classCode;
    int threadsPerPackage;
    int coresPerPackage;
    CacheSource caches;
};

// Names and codes as the vendor levels give them where no family provider refines them, and
// as the P6, Netburst, Core 2, Nehalem, Skylake, K7 and K8 providers name their models from
// CPUID alone (the Coppermine's brand id 2 is the Pentium III E; the family 10h provider needs
// the northbridge's core count for more than the generation); counts as the
// vendor level reads them (the Alder Lake count divides the core level of leaf 0xB by the SMT
// count, though its E-cores have no SMT).
const stFixture FIXTURES[] = {
    {"intel-pentium-iii-coppermine", "Intel Pentium III E", CPU_CLASS_INTEL_P6 + 6, 1, 1, CACHES_LEAF2},
    {"intel-pentium-4-northwood", "Intel Pentium 4", CPU_CLASS_INTEL_NETBURST + 1, 1, 1,
     CACHES_NETBURST_LEAF2},
    {"intel-core-2-duo-conroe", "Intel Core 2 Duo", CPU_CLASS_INTEL_CORE_2 + 1, 2, 2, CACHES_DETERMINISTIC},
    {"intel-core-i7-bloomfield", "Intel Core i7", CPU_CLASS_INTEL_NEHALEM + 1, 8, 4, CACHES_DETERMINISTIC},
    {"intel-core-i5-skylake", "Intel Core i5", CPU_CLASS_INTEL_SKYLAKE + 3, 4, 4, CACHES_DETERMINISTIC},
    {"intel-core-i9-alder-lake", "Intel Processor", CPU_CLASS_INTEL, 24, 12, CACHES_DETERMINISTIC},
    {"amd-athlon-xp-thoroughbred", "AMD Athlon XP", CPU_CLASS_AMD_K7 + 2, 1, 1, CACHES_AMD_LEGACY},
    {"amd-athlon-64-venice", "AMD Athlon 64 3000+", CPU_CLASS_AMD_K8 + 1, 1, 1, CACHES_AMD_LEGACY},
    {"amd-phenom-ii-x6-thuban", "AMD K10", CPU_CLASS_AMD_K10, 6, 6, CACHES_AMD_LEGACY},
    {"amd-ryzen-7-5700x3d", "AMD Processor", CPU_CLASS_AMD, 16, 16, CACHES_DETERMINISTIC},
    {"amd-epyc-milan-kvm", "AMD Processor", CPU_CLASS_AMD, 16, 15, CACHES_DETERMINISTIC},
};

// The tool's section and label of each feature, AMD's and Intel's where they differ.
struct stFeatureLabel {
    int query;
    const char* section;
    const char* label;
    const char* intelLabel;
};

const stFeatureLabel FEATURE_LABELS[] = {
    {1, "(1/edx)", "MMX Technology", nullptr},
    {2, "(0x80000001/edx)", "AMD multimedia instruction extensions", nullptr},
    {3, "(0x80000001/edx)", "3DNow! instructions", nullptr},
    {4, "(0x80000001/edx)", "3DNow! instruction extensions", nullptr},
    {5, "(1/edx)", "SSE extensions", nullptr},
    {6, "(1/edx)", "SSE2 extensions", nullptr},
    {7, "(1/ecx)", "PNI/SSE3: Prescott New Instructions", nullptr},
    {8, "(1/ecx)", "SSSE3 extensions", nullptr},
    {9, "(1/ecx)", "SSE4.1 extensions", nullptr},
    {12, "(1/ecx)", "SSE4.2 extensions", nullptr},
    {13, "(0x80000001/ecx)", "SSE4A support", nullptr},
    {14, "(0x80000001/ecx)", "XOP support", nullptr},
    {16, "(0x80000001/edx)", "long mode (AA-64)", "64-bit extensions technology available"},
    {17, "(0x80000001/edx)", "no-execute page protection", "execution disable"},
    {19, "(1/ecx)", "AES instruction", nullptr},
    {20, "(1/ecx)", "AVX: advanced vector extensions", nullptr},
    {21, "(7)", "AVX2: advanced vector extensions 2", nullptr},
    {22, "(1/ecx)", "FMA instruction", nullptr},
    {23, "(0x80000001/ecx)", "4-operand FMA instruction", nullptr},
    {24, "(7)", "RTM: restricted transactional memory", nullptr},
    {25, "(7)", "HLE hardware lock elision", nullptr},
    {26, "(7)", "AVX512F: AVX-512 foundation instructions", nullptr},
    {27, "(7)", "SHA instructions", nullptr},
    {28, "(7)", "AVX512DQ: double & quadword instructions", nullptr},
    {29, "(7)", "AVX512BW: byte & word instructions", nullptr},
    {30, "(7)", "AVX512VL: vector length", nullptr},
};

struct stCache {
    int level;
    int type;
    int size;
    int ways;
    int lineSize;
    int threadsSharing;

    friend bool operator==(const stCache&, const stCache&) = default;
};

std::ostream& operator<<(std::ostream& out, const stCache& cache) {
    return out << "L" << cache.level << " type " << cache.type << ' ' << cache.size << " KB " << cache.ways
               << "-way " << cache.lineSize << " B shared by " << cache.threadsSharing;
}

std::vector<stCache> Sorted(std::vector<stCache> caches) {
    std::sort(caches.begin(), caches.end(), [](const stCache& a, const stCache& b) {
        return std::tie(a.level, a.type) < std::tie(b.level, b.type);
    });
    return caches;
}

std::vector<stCache> Ours(CCPUThread& thread) {
    std::vector<stCache> caches;
    for (CCacheDescriptor* each : Walk(thread.cacheDescriptors)) {
        caches.push_back(
            {each->level, each->type, each->size, each->ways, each->lineSize, each->threadsSharing});
    }
    return caches;
}

// The tool's account of leaf 4 or 0x8000001D, block by block.
std::vector<stCache> ToolDeterministic(const CpuidTool& tool) {
    const bool intel =
        !tool.CacheBlocks("deterministic cache parameters (4)").empty() &&
        CpuidTool::NumberOf(tool.CacheBlocks("deterministic cache parameters (4)")[0]["cache type"]) > 0;
    const std::vector<std::map<std::string, std::string>> blocks =
        tool.CacheBlocks(intel ? "deterministic cache parameters (4)" : "Cache Properties (0x8000001d)");
    std::vector<stCache> caches;
    for (std::map<std::string, std::string> block : blocks) {
        const long type = CpuidTool::NumberOf(block[intel ? "cache type" : "type"]);
        if (type <= 0) {
            continue;
        }
        const long level = CpuidTool::NumberOf(block[intel ? "cache level" : "level"]);
        const long bytes = std::strtol(block[intel ? "(size synth)" : "(synth size)"].c_str(), nullptr, 10);
        const bool full = block[intel ? "fully associative cache" : "fully associative"] == "true";
        const long ways =
            full ? 255 : CpuidTool::NumberOf(block[intel ? "ways of associativity" : "number of ways"]);
        const long line =
            CpuidTool::NumberOf(block[intel ? "system coherency line size" : "line size in bytes"]);
        const long sharing =
            CpuidTool::NumberOf(
                block[intel ? "maximum IDs for CPUs sharing cache" : "extra cores sharing this cache"]) +
            1;
        caches.push_back({static_cast<int>(level), static_cast<int>(type), static_cast<int>(bytes / 1024),
                          static_cast<int>(ways), static_cast<int>(line), static_cast<int>(sharing)});
    }
    return caches;
}

// Leaf 2 lines such as "0x7b: L2 cache: 512K, 8-way, sectored, 64 byte lines". The tool also
// decodes the bytes of EAX above the repeat count; the identification takes EBX, ECX and EDX
// alone, and withEaxData EAX's highest byte, so the others are left out.
std::vector<stCache> ToolLeaf2(const CpuidTool& tool, uint32_t eax, bool withEaxData) {
    struct stKind {
        const char* prefix;
        int level;
        int type;
    };
    const stKind KINDS[] = {{"L1 data cache:", 1, CACHE_TYPE_DATA},
                            {"L1 instruction cache:", 1, CACHE_TYPE_INSTRUCTION},
                            {"Trace cache:", 1, CACHE_TYPE_TRACE},
                            {"L2 cache:", 2, CACHE_TYPE_UNIFIED},
                            {"L3 cache:", 3, CACHE_TYPE_UNIFIED}};
    std::vector<stCache> caches;
    for (const std::string& entry : tool.Leaf2Lines()) {
        const auto byte = static_cast<uint32_t>(std::strtoul(entry.c_str(), nullptr, 16));
        if (byte == ((eax >> 8) & 0xFF) || byte == ((eax >> 16) & 0xFF) ||
            (!withEaxData && byte == eax >> 24)) {
            continue;
        }
        const std::string line = entry.substr(entry.find(": ") + 2);
        for (const stKind& kind : KINDS) {
            if (line.rfind(kind.prefix, 0) != 0) {
                continue;
            }
            std::istringstream rest(line.substr(std::strlen(kind.prefix)));
            long size = 0;
            char unit = 'K';
            rest >> size >> unit;
            stCache cache{kind.level, kind.type, static_cast<int>(unit == 'M' ? size * 1024 : size),
                          -1,         -1,        1};
            const size_t way = line.find("-way");
            cache.ways = std::atoi(line.substr(line.rfind(' ', way) + 1).c_str());
            const size_t bytes = line.find(" byte lines");
            if (bytes != std::string::npos) {
                cache.lineSize = std::atoi(line.substr(line.rfind(' ', bytes - 1) + 1).c_str());
            }
            caches.push_back(cache);
        }
    }
    return caches;
}

// Leaves 0x80000005 and 0x80000006: sizes and lines always, ways where the tool gives a count.
// The tool gives no sharing for these leaves: the level 3 is the node's, l3Threads of them.
std::vector<stCache> ToolAMDLegacy(const CpuidTool& tool, const std::vector<stCache>& ours, int l3Threads) {
    std::vector<stCache> caches;
    auto waysOf = [&](int level, int type) {
        for (const stCache& each : ours) {
            if (each.level == level && each.type == type) {
                return each.ways;
            }
        }
        return -2;
    };
    const char* l1Data = "L1 data cache information (0x80000005/ecx)";
    const char* l1Code = "L1 instruction cache information (0x80000005/edx)";
    caches.push_back({1, CACHE_TYPE_INSTRUCTION, static_cast<int>(tool.Number(l1Code, "size (KB)")),
                      static_cast<int>(tool.Number(l1Code, "associativity")),
                      static_cast<int>(tool.Number(l1Code, "line size (bytes)")), 1});
    caches.push_back({1, CACHE_TYPE_DATA, static_cast<int>(tool.Number(l1Data, "size (KB)")),
                      static_cast<int>(tool.Number(l1Data, "associativity")),
                      static_cast<int>(tool.Number(l1Data, "line size (bytes)")), 1});
    const char* l2 = "L2 unified cache information (0x80000006/ecx)";
    caches.push_back({2, CACHE_TYPE_UNIFIED, static_cast<int>(tool.Number(l2, "size (KB)")),
                      waysOf(2, CACHE_TYPE_UNIFIED), static_cast<int>(tool.Number(l2, "line size (bytes)")),
                      1});
    const char* l3 = "L3 cache information (0x80000006/edx)";
    const long l3Units = tool.Number(l3, "size (in 512KB units)");
    if (l3Units > 0) {
        caches.push_back({3, CACHE_TYPE_UNIFIED, static_cast<int>(l3Units * 512),
                          waysOf(3, CACHE_TYPE_UNIFIED),
                          static_cast<int>(tool.Number(l3, "line size (bytes)")), l3Threads});
    }
    return caches;
}

class CPUIdentificationTest : public SimSdkTest, public testing::WithParamInterface<stFixture> {};

TEST_P(CPUIdentificationTest, VendorLevelMatchesTheToolsDecodingOfTheSameLeaves) {
    const stFixture& fixture = GetParam();
    ASSERT_TRUE(LoadCpuidDump(DumpPath(fixture.dump), pc.ProcessorAt(0)));
    CCPUThread thread;
    ASSERT_EQ(thread.Identify(), 1);
    EXPECT_STREQ(thread.name, fixture.name);
    EXPECT_EQ(thread.classCode, fixture.classCode);
    EXPECT_EQ(thread.GetThreadsPerPackage(), fixture.threadsPerPackage);
    EXPECT_EQ(thread.GetCoresPerPackage(), fixture.coresPerPackage);
    const int family = CPUClassFamily(thread.classCode);
    EXPECT_EQ(thread.familyInfos != nullptr,
              family == CPU_CLASS_INTEL_SKYLAKE || family == CPU_CLASS_INTEL_NEHALEM ||
                  family == CPU_CLASS_INTEL_CORE_2 || family == CPU_CLASS_INTEL_P6 ||
                  family == CPU_CLASS_INTEL_NETBURST || family == CPU_CLASS_AMD_K7 ||
                  family == CPU_CLASS_AMD_K8 || family == CPU_CLASS_AMD_K10);
    ASSERT_NE(thread.vendorInfos, nullptr);

    if (!CpuidTool::Available()) {
        GTEST_SKIP() << "the cpuid tool is not installed (tools/common.sh installs it)";
    }
    CpuidTool tool;
    ASSERT_TRUE(tool.Decode(DumpPath(fixture.dump)));
    const bool amd = CPUClassVendor(thread.classCode) == CPU_VENDOR_AMD;
    EXPECT_EQ(thread.vendor, tool.Quoted("vendor_id"));
    EXPECT_EQ(thread.family, tool.Number("(1/eax)", "family"));
    EXPECT_EQ(thread.model, tool.Number("(1/eax)", "model"));
    EXPECT_EQ(thread.stepping, tool.Number("(1/eax)", "stepping id"));
    const char* signature = amd ? "(0x80000001/eax)" : "(1/eax)";
    EXPECT_EQ(thread.displayFamily, tool.Number(signature, "(family synth)"));
    EXPECT_EQ(thread.displayModel, tool.Number(signature, "(model synth)"));

    std::string brand = tool.Quoted("brand");
    if (!amd) {
        brand.erase(0, brand.find_first_not_of(' '));
        std::erase(brand, '%');
    }
    EXPECT_EQ(thread.specification, brand);

    for (const stFeatureLabel& feature : FEATURE_LABELS) {
        const char* label = !amd && feature.intelLabel != nullptr ? feature.intelLabel : feature.label;
        EXPECT_EQ(thread.HasFeature(feature.query), tool.Flag(feature.section, label) ? 1 : 0)
            << "query " << feature.query << ": " << label;
    }

    const std::vector<stCache> ours = Sorted(Ours(thread));
    switch (fixture.caches) {
        case CACHES_DETERMINISTIC:
            EXPECT_EQ(ours, Sorted(ToolDeterministic(tool)));
            break;
        case CACHES_LEAF2:
        case CACHES_NETBURST_LEAF2:
            EXPECT_EQ(ours, Sorted(ToolLeaf2(tool, pc.ProcessorAt(0).Cpuid(2, 0)[0],
                                             fixture.caches == CACHES_NETBURST_LEAF2)));
            break;
        case CACHES_AMD_LEGACY:
            EXPECT_EQ(ours, Sorted(ToolAMDLegacy(tool, ours,
                                                 family == CPU_CLASS_AMD_K10 ? fixture.coresPerPackage : 1)));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Dumps, CPUIdentificationTest, testing::ValuesIn(FIXTURES),
                         [](const testing::TestParamInfo<stFixture>& info) {
                             std::string name = info.param.dump;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
