#include "sdk/cpu/dmp_cpu_infos.h"

#include <gtest/gtest.h>

#include "sdk/cpu/cache_descriptor.h"
#include "tests/sdk/cpu/cpu_fixture.h"

namespace {

// The host bridge's part marks, "DMPn" in memory order.
constexpr uint32_t Mark(char n) {
    return uint32_t{'D'} | uint32_t{'M'} << 8 | uint32_t{'P'} << 16 | uint32_t(n) << 24;
}

struct stProcessor {
    const char* why;
    uint32_t signature;
    // 0: no host bridge at 0:0.0.
    uint32_t mark;
    const char* name;
    int classCode;
    int level2;
    int level1;
};

const stProcessor PROCESSORS[] = {
    {"Vortex86 SX by its mark", 0x522, Mark('1'), "DM&P Vortex86 SX", 0x20000000, 0, 16},
    {"Vortex86 DX by its mark", 0x522, Mark('2'), "DM&P Vortex86 DX", 0x20000000, 512, 16},
    {"Vortex86 DX by CPUID", 0x522, 0, "DM&P Vortex86 DX", 0x20000000, 0, 16},
    {"Vortex86 MX by its mark", 0x582, Mark('3'), "DM&P Vortex86 MX", 0x20000000, 0, 16},
    {"Vortex86 MX by CPUID", 0x582, 0, "DM&P Vortex86 MX", 0x20000000, 0, 16},
    {"Vortex86 MX+: caches by the mark, name by CPUID", 0x582, Mark('6'), "DM&P Vortex86 MX", 0x20000000, 512,
     32},
    {"Vortex86 DX3", 0x611, Mark('7'), "DM&P Vortex86 DX3", 0x20000005, 0, 16},
    {"a DX3 whose mark reads DMP2 ends as a DX", 0x611, Mark('2'), "DM&P Vortex86 DX", 0x20000005, 512, 16},
    {"another model of family 6", 0x621, 0, "DM&P Vortex86", 0x20000000, 0, 16},
};

class DMPTest : public CPUTest {
protected:
    void Build(const stProcessor& processor) {
        Vendor("Vortex86 SoC", 1);
        Leaf(1, processor.signature, 5u << 24, 0, 0x0080A135);
        Leaf(0x80000000, 0x80000004);
        Brand("   Vortex86DX3 SoC");
        pc.RemovePciFunction(0, 0, 0);
        if (processor.mark != 0) {
            pc.AddPciFunction(0, 0, 0).SetId(0x17F3, 0x6021).SetDword(0x90, processor.mark);
        }
        ScanPci();
    }
};

TEST_F(DMPTest, ProcessorsAreNamedByCpuidAndTheHostBridgeMark) {
    for (const stProcessor& processor : PROCESSORS) {
        Build(processor);
        std::unique_ptr<CCPUThread> thread = Identified();
        SCOPED_TRACE(processor.why);
        ASSERT_NE(dynamic_cast<DMP_CPU_Infos*>(thread->vendorInfos), nullptr);
        EXPECT_STREQ(thread->name, processor.name);
        EXPECT_EQ(thread->classCode, processor.classCode);
        EXPECT_STREQ(thread->specification, "Vortex86DX3 SoC") << "from its first non-blank character";
        EXPECT_EQ(thread->apicId, 5);
        CCacheDescriptor* data = thread->FindCacheDescriptor(1, CACHE_TYPE_DATA);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->size, processor.level1);
        ASSERT_NE(thread->FindCacheDescriptor(1, CACHE_TYPE_INSTRUCTION), nullptr);
        EXPECT_EQ(thread->FindCacheDescriptor(1, CACHE_TYPE_INSTRUCTION)->size, processor.level1);
        EXPECT_EQ(thread->GetL2CacheSize(), processor.level2);
    }
}

TEST_F(DMPTest, TheDX3HasTwoCoresAndItsBusClock) {
    Build(PROCESSORS[6]);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_STREQ(thread->codename, "A9126");
    EXPECT_EQ(thread->packageCode, 0x1005B);
    EXPECT_FLOAT_EQ(thread->processSize, 0.04f);
    EXPECT_EQ(thread->coresPerPackage, 2);
    EXPECT_EQ(thread->threadsPerPackage, 2);
    EXPECT_EQ(thread->ratedBusClock, 100);
    EXPECT_FLOAT_EQ(thread->GetBusClock(), 100.0f);
    Build(PROCESSORS[0]);
    std::unique_ptr<CCPUThread> sx = Identified();
    EXPECT_FLOAT_EQ(sx->GetBusClock(), -1.0f);
    EXPECT_EQ(sx->ratedBusClock, -1);
}

TEST_F(DMPTest, WithoutThePciInterfaceOnlyCpuidNames) {
    Vendor("Vortex86 SoC", 1);
    Leaf(1, 0x522);
    pc.AddPciFunction(0, 0, 0).SetId(0x17F3, 0x6021).SetDword(0x90, Mark('1'));
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_STREQ(thread->name, "DM&P Vortex86 DX");
    EXPECT_EQ(thread->GetL2CacheSize(), 0);
}

}  // namespace
