#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/amd_cpu_infos.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/list_walk.h"

namespace {

namespace sim = platform::hw::sim;

// Leaf 1 EAX of a display family and model as Intel encodes them.
uint32_t IntelSignature(int family, int model, int stepping = 0) {
    const int base = family > 15 ? 15 : family;
    return static_cast<uint32_t>((family - base) << 20 | (model >> 4) << 16 | base << 8 | (model & 15) << 4 |
                                 stepping);
}

class VendorLevelTest : public CPUTest {
protected:
    Intel_CPU_Infos* IntelOf(CCPUThread& thread) { return static_cast<Intel_CPU_Infos*>(thread.vendorInfos); }
};

TEST_F(VendorLevelTest, IntelFamiliesAndModelsGiveNamesAndCodes) {
    struct stCase {
        int family;
        int model;
        const char* name;
        int classCode;
    };
    const stCase cases[] = {
        {3, 0, "Intel i386", CPU_CLASS_INTEL_I386},
        {4, 8, "Intel iDX4", CPU_CLASS_INTEL_I486},
        {4, 6, "Intel i486", CPU_CLASS_INTEL_I486},
        {5, 2, "Intel Pentium", CPU_CLASS_INTEL_P5 + 1},
        {6, 2, "Intel Processor", CPU_CLASS_INTEL},
        // The family providers rename these by model; without a brand string, a cache or a
        // platform id the Cores are plain Cores and the Prescott a Celeron.
        {6, 11, "Intel Pentium III", CPU_CLASS_INTEL_P6 + 6},
        {6, 13, "Intel Pentium M", CPU_CLASS_INTEL_MOBILE + 1},
        {6, 14, "Intel Core Solo", CPU_CLASS_INTEL_CORE + 1},
        {6, 29, "Intel Xeon", CPU_CLASS_INTEL_CORE_2 + 3},
        {6, 47, "Intel Core i7", CPU_CLASS_INTEL_NEHALEM},
        {6, 54, "Intel Atom", CPU_CLASS_INTEL_BONNELL + 1},
        {6, 77, "Intel Atom", CPU_CLASS_INTEL_SILVERMONT + 1},
        {6, 76, "Intel Atom", CPU_CLASS_INTEL_SILVERMONT + 1},
        {6, 62, "Intel Core", CPU_CLASS_INTEL_SANDY_BRIDGE},
        {6, 86, "Intel Core", CPU_CLASS_INTEL_HASWELL},
        {6, 85, "Intel Core", CPU_CLASS_INTEL_SKYLAKE},
        {6, 158, "Intel Core", CPU_CLASS_INTEL_SKYLAKE},
        {6, 102, "Intel Cannon Lake", CPU_CLASS_INTEL_SKYLAKE},
        {6, 87, "Intel Knights Landing", CPU_CLASS_INTEL_KNL},
        {6, 92, "Intel Goldmont", CPU_CLASS_INTEL_GOLDMONT},
        {6, 95, "Intel Goldmont", CPU_CLASS_INTEL_GOLDMONT},
        {6, 122, "Intel Goldmont", CPU_CLASS_INTEL_GOLDMONT},
        {6, 126, "Intel Ice Lake", CPU_CLASS_INTEL},
        {6, 151, "Intel Processor", CPU_CLASS_INTEL},
        {11, 1, "Intel Knights Corner", CPU_CLASS_INTEL},
        {15, 4, "Intel Celeron", CPU_CLASS_INTEL_NETBURST + 6},
        {7, 0, "Intel Processor", CPU_CLASS_INTEL},
    };
    Vendor("GenuineIntel", 1);
    for (const stCase& each : cases) {
        Leaf(1, IntelSignature(each.family, each.model));
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_EQ(thread->displayFamily, each.family);
        EXPECT_EQ(thread->displayModel, each.model);
        EXPECT_STREQ(thread->name, each.name) << each.family << "/" << each.model;
        EXPECT_EQ(thread->classCode, each.classCode) << each.family << "/" << each.model;
    }
    Leaf(1, IntelSignature(4, 2));
    std::unique_ptr<CCPUThread> sx = Identified();
    EXPECT_STREQ(sx->name, "Intel i486 SX");
    EXPECT_STREQ(sx->codename, "P23");
    EXPECT_EQ(sx->packageCode, 0x1002A);
}

TEST_F(VendorLevelTest, CoresFromLeaf4OrFromRegister0x35FromModel26On) {
    Vendor("GenuineIntel", 4);
    Cpu().SetMsr(0x35, 0x00040008);
    Subleaf(4, 0, 0);
    Leaf(1, IntelSignature(6, 25));
    EXPECT_EQ(Identified()->coresPerPackage, 1) << "leaf 4 gives 0 and the model is below 26";
    Leaf(1, IntelSignature(6, 26));
    EXPECT_EQ(Identified()->coresPerPackage, 4);
    Subleaf(4, 0, 0x0C000121, 0x01C0003F, 0x3F);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->coresPerPackage, 4) << "(EAX >> 26) + 1";
    EXPECT_EQ(thread->cacheDescriptors->GetCount(), 1) << "and the deterministic caches";
}

TEST_F(VendorLevelTest, CpuidLimitIsLiftedForTheCoreCountAndSetAgain) {
    uint64_t miscEnable = 0x00400000;
    Vendor("GenuineIntel", 2);
    Leaf(1, IntelSignature(6, 15));
    Subleaf(4, 0, 0x04000121, 0x01C0003F, 0x3F);
    Subleaf(4, 1, 0x04004143, 0x03C0003F, 0xFFF);
    Cpu().SetMsrModel(
        0x1A0, [&] { return miscEnable; },
        [&](uint64_t value) {
            miscEnable = value;
            Vendor("GenuineIntel", (value & 0x00400000) != 0 ? 2 : 0xA);
        });
    pc.RecordAccesses(true);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->coresPerPackage, 2);
    EXPECT_NE(thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED), nullptr);
    EXPECT_EQ(miscEnable, 0x00400000u) << "the limit is back";
    int writes = 0;
    for (const sim::stAccess& access : pc.Accesses()) {
        writes += access.kind == sim::ACCESS_MSR_WRITE && access.address == 0x1A0 ? 1 : 0;
    }
    EXPECT_EQ(writes, 2);
    miscEnable = 0;
    Vendor("GenuineIntel", 2);
    EXPECT_EQ(Identified()->coresPerPackage, 1) << "no limit set, nothing to lift";
}

TEST_F(VendorLevelTest, ALimitThatDoesNotComeBackIsLogged) {
    struct stCase {
        bool keepsLimit;
        bool logged;
    };
    for (const stCase test : {stCase{true, false}, stCase{false, true}}) {
        uint64_t miscEnable = 0x00400000;
        Vendor("GenuineIntel", 2);
        Leaf(1, IntelSignature(6, 15));
        Subleaf(4, 0, 0x04000121, 0x01C0003F, 0x3F);
        Cpu().SetMsrModel(
            0x1A0, [&] { return miscEnable; },
            [&](uint64_t value) {
                if (test.keepsLimit || (value & 0x00400000) == 0) {
                    miscEnable = value;
                }
            });
        testing::internal::CaptureStderr();
        Identified();
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find("MSR 0x1A0 bit 22") != std::string::npos, test.logged) << logged;
    }
}

TEST_F(VendorLevelTest, TopologyLeafGivesThePackageCounts) {
    Vendor("GenuineIntel", 0xB);
    Leaf(1, IntelSignature(6, 44), 0x00100800, 0, 1 << 28);
    Subleaf(4, 0, 0x1C004121, 0x01C0003F, 0x3F);
    Subleaf(0xB, 0, 1, 2, 0x100);
    Subleaf(0xB, 1, 5, 8, 0x201);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->threadsPerPackage, 16) << "the thread's own from leaf 1";
    EXPECT_EQ(thread->GetThreadsPerPackage(), 8);
    EXPECT_EQ(thread->GetCoresPerPackage(), 4);
}

TEST_F(VendorLevelTest, IntelBrandLosesLeadingBlanksAndPercentSigns) {
    struct stCase {
        const char* brand;
        const char* specification;
    };
    const stCase cases[] = {
        {"      Intel(R) Xeon(TM) CPU 3.00GHz", "Intel(R) Xeon(TM) CPU 3.00GHz"},
        {"Intel 100% Core", "Intel 100 Core"},
        {"                                                ", ""},
    };
    Vendor("GenuineIntel", 1);
    Leaf(1, IntelSignature(15, 4));
    Leaf(0x80000000, 0x80000004);
    for (const stCase& each : cases) {
        Brand(each.brand);
        EXPECT_STREQ(Identified()->specification, each.specification);
    }
    Vendor("AuthenticAMD", 1);
    Brand("   AMD Athlon(tm) 64 Processor 3000+");
    EXPECT_STREQ(Identified()->specification, "   AMD Athlon(tm) 64 Processor 3000+")
        << "AMD's stays as it is";
}

TEST_F(VendorLevelTest, SpeculationControlsFromLeaf7AndTheirRegisters) {
    Vendor("GenuineIntel", 7);
    Leaf(1, IntelSignature(6, 158));
    Subleaf(7, 0, 0, 0, 0, 1u << 26 | 1u << 27 | 1u << 29);
    Cpu().SetMsr(0x48, 0x2).SetMsr(0x10A, 0x3);
    std::unique_ptr<CCPUThread> thread = Identified();
    CReportGenerator_Buffer report;
    IntelOf(*thread)->Report(&report);
    EXPECT_EQ(report.text,
              "\tIBRS\t\t\tsupported, disabled\n"
              "\tIBPB\t\t\tsupported\n"
              "\tSTIBP\t\t\tsupported, enabled\n"
              "\tRDCL_NO\t\t\tyes\n"
              "\tIBRS_ALL\t\tsupported\n");
    Subleaf(7, 0, 0);
    CReportGenerator_Buffer none;
    IntelOf(*Identified())->Report(&none);
    EXPECT_EQ(none.text,
              "\tIBRS\t\t\tnot supported\n"
              "\tIBPB\t\t\tnot supported\n"
              "\tSTIBP\t\t\tnot supported\n"
              "\tRDCL_NO\t\t\tno\n"
              "\tIBRS_ALL\t\tnot supported\n");
}

TEST_F(VendorLevelTest, MicrocodeRevisionLoadsThroughLeaf1) {
    uint64_t signature = 0;
    Vendor("GenuineIntel", 1);
    Leaf(1, IntelSignature(6, 94));
    Cpu().SetMsrModel(
        0x8B, [&] { return signature; },
        [&](uint64_t value) { signature = value == 0 ? 0xD6ull << 32 : value; });
    const auto accesses = Traced([&] { EXPECT_EQ(Identified()->microcodeRevision, 0xD6); });
    std::vector<std::string> order;
    for (const sim::stAccess& access : accesses) {
        if (access.kind == sim::ACCESS_MSR_WRITE && access.address == 0x8B) {
            order.push_back("write");
        } else if (access.kind == sim::ACCESS_CPUID && access.address == 1 && !order.empty()) {
            order.push_back("cpuid 1");
        } else if (access.kind == sim::ACCESS_MSR_READ && access.address == 0x8B) {
            order.push_back("read");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"write", "cpuid 1", "read"}));
    Leaf(1, IntelSignature(5, 2));
    EXPECT_EQ(Identified()->microcodeRevision, -1) << "not before family 6";
}

// The operating system reports the revision: the signature register is not written.
TEST_F(VendorLevelTest, MicrocodeRevisionAsTheOperatingSystemReportsIt) {
    Vendor("GenuineIntel", 1);
    Leaf(1, IntelSignature(6, 94));
    Cpu().SetMsr(0x8B, 0xD6ull << 32).SetReportedMicrocode(0xF0);
    const auto accesses = Traced([&] { EXPECT_EQ(Identified()->microcodeRevision, 0xF0); });
    for (const sim::stAccess& access : accesses) {
        EXPECT_FALSE(access.kind == sim::ACCESS_MSR_WRITE && access.address == 0x8B);
    }

    Vendor("AuthenticAMD", 1);
    Leaf(1, 0xA00F11);
    Leaf(0x80000000, 0x80000001);
    Leaf(0x80000001, 0xA00F11);
    Cpu().SetMsr(0x8B, 0x0A0011D1).SetReportedMicrocode(0x0A0011D7);
    EXPECT_EQ(Identified()->microcodeRevision, 0x0A0011D7) << "the kernel's, after a late load";
}

TEST_F(VendorLevelTest, IntelLevel2OfLeaf0x80000006WhenCoresAreUnknown) {
    Vendor("GenuineIntel", 4);
    Leaf(1, IntelSignature(6, 30), 0x00080000, 0, 1 << 28);
    Subleaf(4, 0, 0);
    Cpu().SetMsr(0x35, 0);
    Leaf(0x80000000, 0x80000006);
    Leaf(0x80000006, 0, 0, 0x01006040);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->coresPerPackage, 0) << "register 0x35 read 0";
    CCacheDescriptor* level2 = thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->size, 256);
    EXPECT_EQ(level2->lineSize, 64);
    EXPECT_EQ(level2->ways, 8);
    EXPECT_EQ(level2->threadsSharing, 8) << "no division by zero cores";
}

TEST_F(VendorLevelTest, AMDFamiliesWithAndWithoutExtendedLeaves) {
    struct stCase {
        uint32_t leaf1;
        uint32_t extended;
        const char* name;
        int classCode;
    };
    const stCase cases[] = {
        {0x4E4, 0, "AMD Am5x86-WT", CPU_CLASS_AMD_AM486},
        {0x484, 0, "AMD Am486DX4-WT", CPU_CLASS_AMD_AM486},
        {0x434, 0, "AMD Processor", CPU_CLASS_AMD_AM486},
        {0x474, 0x474, "AMD Am486 DX2-WB", CPU_CLASS_AMD_AM486},
        {0x454, 0x454, "Am486 or Am5x86", CPU_CLASS_AMD_AM486},
        {0x561, 0x561, "AMD K5", CPU_CLASS_AMD_K5 + 1},
        {0x681, 0x781, "AMD Athlon XP", CPU_CLASS_AMD_K7 + 2},
        {0x100F42, 0x100F42, "AMD Opteron 8300", 0x2004004},
        {0x800F82, 0x800F82, "AMD Ryzen", CPU_CLASS_AMD_K17 + 1},
        {0xA20F12, 0xA20F12, "AMD Processor", CPU_CLASS_AMD},
        {0xB40F40, 0xB40F40, "AMD Processor", CPU_CLASS_AMD},
        {0x1200F00, 0x1200F00, "AMD K21", CPU_CLASS_AMD},
    };
    Vendor("AuthenticAMD", 1);
    for (const stCase& each : cases) {
        Leaf(1, each.leaf1);
        Leaf(0x80000000, each.extended != 0 ? 0x80000001 : 0);
        Leaf(0x80000001, each.extended);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->name, each.name) << std::hex << each.leaf1;
        EXPECT_EQ(thread->classCode, each.classCode) << std::hex << each.leaf1;
    }
}

TEST_F(VendorLevelTest, AMDWithoutFamilyProviderTakesPackageCountsFromCpuid) {
    Vendor("AuthenticAMD", 1);
    Leaf(1, 0xA00F11, 0x03100800, 0, 1 << 28);
    Leaf(0x80000000, 0x80000008);
    Leaf(0x80000001, 0xA00F11);
    Leaf(0x80000008, 0, 0, 0x700E);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->apicId, 3);
    EXPECT_EQ(thread->GetThreadsPerPackage(), 16);
    EXPECT_EQ(thread->GetCoresPerPackage(), 15);
    Leaf(1, 0xA00F11, 0x03100800, 0, 0);
    EXPECT_EQ(Identified()->GetThreadsPerPackage(), 1) << "the count needs the HTT bit";
}

TEST_F(VendorLevelTest, AMDMicrocodeIsTheLowDwordFromFamily15On) {
    Vendor("AuthenticAMD", 1);
    Leaf(1, 0xA00F11);
    Leaf(0x80000000, 0x80000001);
    Leaf(0x80000001, 0xA00F11);
    Cpu().SetMsr(0x8B, 0x0A0011D1);
    EXPECT_EQ(Identified()->microcodeRevision, 0x0A0011D1);
    Cpu().SetMsr(0x8B, 0x00000001'00000000);
    EXPECT_EQ(Identified()->microcodeRevision, -1) << "a zero low dword says nothing";
    Leaf(0x80000001, 0x781);
    Cpu().SetMsr(0x8B, 0x44);
    EXPECT_EQ(Identified()->microcodeRevision, -1) << "not before family 15";
}

TEST_F(VendorLevelTest, AMDLegacyCachesWithTheFirstDuronsLevel2) {
    Vendor("AuthenticAMD", 1);
    Leaf(1, 0x630);
    Leaf(0x80000000, 0x80000006);
    Leaf(0x80000001, 0x730);
    Leaf(0x80000005, 0, 0, 0x40020140, 0x40020140);
    Leaf(0x80000006, 0, 0, 0x00018140, 0);
    std::unique_ptr<CCPUThread> duron = Identified();
    CCacheDescriptor* level2 = duron->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED);
    ASSERT_NE(level2, nullptr) << "whatever the leaf says";
    EXPECT_EQ(level2->size, 64);
    EXPECT_EQ(level2->ways, 16);
    CCacheDescriptor* level1 = duron->FindCacheDescriptor(1, CACHE_TYPE_DATA);
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ(level1->size, 64);
    EXPECT_EQ(level1->ways, 2);
    EXPECT_EQ(Walk(duron->cacheDescriptors)[0]->type, CACHE_TYPE_INSTRUCTION) << "instruction first";

    Leaf(1, 0x631);
    EXPECT_EQ(Identified()->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED), nullptr)
        << "a later stepping says 1 KB";
    Leaf(0x80000005, 0, 0, 0x00FFFFFF, 0x01000000);
    std::unique_ptr<CCPUThread> small = Identified();
    EXPECT_EQ(small->FindCacheDescriptor(1, CACHE_TYPE_DATA), nullptr) << "0xFFFFFF and below describe none";
    EXPECT_NE(small->FindCacheDescriptor(1, CACHE_TYPE_INSTRUCTION), nullptr);
}

TEST_F(VendorLevelTest, AssociativityCodes) {
    struct stCase {
        uint32_t code;
        int amd;
        int intel;
    };
    const stCase cases[] = {{0, -1, -1},  {1, 1, 1},    {2, 2, 2},     {3, -1, -1},   {4, 4, 4},
                            {6, 8, 8},    {8, 16, 16},  {9, -1, -1},   {10, 32, -1},  {11, 48, -1},
                            {12, 64, -1}, {13, 96, -1}, {14, 128, -1}, {15, 255, 255}};
    for (const stCase& each : cases) {
        EXPECT_EQ(AMD_CPU_Infos::DecodeAssociativity(each.code), each.amd) << each.code;
        EXPECT_EQ(DecodeCacheAssociativity(each.code, false), each.intel) << each.code;
    }
}

}  // namespace
