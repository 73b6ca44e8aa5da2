#include "sdk/cpu/cyrix_cpu_infos.h"

#include <gtest/gtest.h>

#include "platform/hw/sim/monitor_registers.h"
#include "sdk/access/register_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/cpu/cache_descriptor.h"
#include "tests/sdk/cpu/cpu_fixture.h"

namespace {

namespace sim = platform::hw::sim;

// A Cyrix processor: its leaf 1 signature, the leaf-2 EDX byte, and the device identification
// registers DIR0 and DIR1 of its configuration space (none: the ports float).
struct stPart {
    uint32_t signature;
    uint32_t leaf2Edx;
    bool configSpace;
    uint8_t dir0;
    uint8_t dir1;
};

struct stProcessor {
    const char* why;
    stPart part;
    const char* name;
    const char* codename;
    int packageCode;
};

// DIR0 values from the Cyrix data books (high nibble: the family of the part, low nibble
// its clock ratio); signatures as their CPUID reports them.
const stProcessor PROCESSORS[] = {
    {"Cx486DX2, DIR0 0x1B", {0x000, 0, true, 0x1B, 0x00}, "Cyrix 486", "", -1},
    {"5x86, DIR0 0x29", {0x000, 0, true, 0x29, 0x00}, "Cyrix 5x86", "", -1},
    {"6x86 PR166+, DIR0 0x31", {0x520, 0, true, 0x31, 0x14}, "Cyrix 6x86", "", -1},
    {"MediaGX, DIR1 names no Geode", {0x440, 0, true, 0x41, 0x10}, "Cyrix MediaGX", "", -1},
    {"MediaGX GXm, DIR1 0x31", {0x540, 0x80, true, 0x41, 0x31}, "Cyrix Geode GXm", "", -1},
    {"Geode GXLV, DIR1 0x63", {0x540, 0x80, true, 0x44, 0x63}, "Cyrix Geode GXLV", "", 0x10011},
    {"Geode GX1, DIR1 0x82", {0x542, 0x80, true, 0x44, 0x82}, "Cyrix Geode GX1", "", 0x10011},
    {"6x86MX PR233, DIR0 0x51", {0x600, 0x80, true, 0x51, 0x08}, "Cyrix 6x86MX", "M2", 0x10002},
    {"MII 300, DIR0 0x59", {0x601, 0x80, true, 0x59, 0x08}, "Cyrix 6x86MX", "M2", 0x10002},
    {"DIR0 0xFF: the 6x86 by CPUID", {0x520, 0, true, 0xFF, 0xFF}, "Cyrix 6x86", "M1", 0x10002},
    {"no configuration space: the GXm by CPUID", {0x540, 0x80, false, 0, 0}, "Cyrix GX", "M1", 0x10002},
    {"no configuration space: the MediaGX by CPUID", {0x440, 0, false, 0, 0}, "Cyrix Media GX", "", -1},
    {"no configuration space: the 6x86MX by CPUID",
     {0x600, 0x80, false, 0, 0},
     "Cyrix 6x86MX",
     "M2",
     0x10002},
    {"no configuration space, a model CPUID does not list",
     {0x530, 0, false, 0, 0},
     "Cyrix Processor",
     "",
     -1},
};

class CyrixTest : public CPUTest {
protected:
    void Build(const stPart& part) {
        Vendor("CyrixInstead", 2);
        Leaf(1, part.signature, 0, 0, 0x0080A135);
        Leaf(2, 0x00000001, 0, 0, part.leaf2Edx);
        if (part.configSpace) {
            registers.banks[0][0xFE] = part.dir0;
            registers.banks[0][0xFF] = part.dir1;
            if (!windowPlaced) {
                registers.RemoveBankSelect();
                pc.Ports().Add<sim::IndexDataWindow>(0x22, 2, registers, 0x22);
                windowPlaced = true;
            }
        }
    }

    sim::BankedRegisterFile registers;
    bool windowPlaced = false;
};

TEST_F(CyrixTest, ProcessorsAreNamedByTheirIdentificationRegistersElseByCpuid) {
    // The parts without configuration space first: the window stays once placed.
    for (bool withSpace : {false, true}) {
        for (const stProcessor& processor : PROCESSORS) {
            if (processor.part.configSpace != withSpace) {
                continue;
            }
            Build(processor.part);
            std::unique_ptr<CCPUThread> thread = Identified();
            ASSERT_NE(dynamic_cast<Cyrix_CPU_Infos*>(thread->vendorInfos), nullptr) << processor.why;
            EXPECT_EQ(thread->familyInfos, nullptr) << processor.why;
            EXPECT_STREQ(thread->name, processor.name) << processor.why;
            EXPECT_STREQ(thread->codename, processor.codename) << processor.why;
            EXPECT_EQ(thread->packageCode, processor.packageCode) << processor.why;
            EXPECT_EQ(thread->classCode, 0x4000000) << processor.why;
        }
    }
}

TEST_F(CyrixTest, TheConfigurationSpaceIsTheSdksAndReadThroughPort0x22) {
    Build({0x600, 0x80, true, 0x51, 0x08});
    std::unique_ptr<CCPUThread> first = Identified();
    std::unique_ptr<CCPUThread> second = Identified();
    auto* one = static_cast<Cyrix_CPU_Infos*>(first->vendorInfos);
    auto* other = static_cast<Cyrix_CPU_Infos*>(second->vendorInfos);
    ASSERT_NE(one->configSpace, nullptr);
    EXPECT_EQ(one->configSpace, other->configSpace) << "one register space for every processor";
    EXPECT_EQ(sdk->FindRegisterSpace(0, 0x22, REGSPACE_LPC), static_cast<CRegisterSpace*>(one->configSpace));
    const std::vector<sim::stAccess> accesses = Traced([&] {
        uint8_t value = 0;
        EXPECT_TRUE(one->ReadConfigRegister(0xFE, &value));
        EXPECT_EQ(value, 0x51);
    });
    const std::vector<sim::stAccess> expected = {{sim::ACCESS_PORT_WRITE, 0x22, 1, 0xFE},
                                                 {sim::ACCESS_PORT_READ, 0x23, 1, 0x51}};
    EXPECT_EQ(accesses, expected);
}

TEST_F(CyrixTest, UnifiedLevel1FromTheLeaf2Descriptor) {
    const struct {
        uint32_t maxLeaf;
        uint32_t edx;
        bool cache;
    } cases[] = {{2, 0x80, true}, {2, 0x8000, false}, {1, 0x80, false}};
    for (const auto& each : cases) {
        Build({0x600, each.edx, false, 0, 0});
        Vendor("CyrixInstead", each.maxLeaf);
        std::unique_ptr<CCPUThread> thread = Identified();
        CCacheDescriptor* level1 = thread->FindCacheDescriptor(1, CACHE_TYPE_UNIFIED);
        ASSERT_EQ(level1 != nullptr, each.cache) << std::hex << each.edx << " max " << each.maxLeaf;
        if (level1 != nullptr) {
            EXPECT_EQ(level1->size, 16);
            EXPECT_EQ(level1->ways, 4);
            EXPECT_EQ(level1->lineSize, 16);
            EXPECT_EQ(thread->cacheDescriptors->GetCount(), 1);
        }
    }
}

TEST_F(CyrixTest, ReportShowsTheRegistersThatRead) {
    Build({0x542, 0x80, true, 0x44, 0x82});
    std::unique_ptr<CCPUThread> thread = Identified();
    CReportGenerator_Buffer report;
    thread->vendorInfos->Report(&report);
    EXPECT_EQ(report.text, "\tDIR0\t\t0x44\n\tDIR1\t\t0x82\n");
}

TEST_F(CyrixTest, BrandStringWhereTheExtendedLeavesReachIt) {
    Build({0x600, 0x80, false, 0, 0});
    Leaf(0x80000000, 0x80000005);
    Brand("Cyrix MII 300");
    EXPECT_STREQ(Identified()->specification, "Cyrix MII 300");
    Leaf(0x80000000, 0x80000003);
    EXPECT_STREQ(Identified()->specification, "");
}

}  // namespace
