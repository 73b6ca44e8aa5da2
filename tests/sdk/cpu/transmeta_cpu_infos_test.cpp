#include "sdk/cpu/transmeta_cpu_infos.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/msr_register.h"
#include "tests/sdk/cpu/cpu_fixture.h"

namespace {

// One processor as CPUID shows it: leaf 1 signature, the hardware revision of leaf 0x80860001
// EBX (the processor revision the kernel prints as its four bytes), and the level-2 size of
// leaf 0x80000006 in KB.
struct stPart {
    uint32_t signature;
    uint32_t revision;
    uint32_t level2;
    const char* brand;
};

struct stProcessor {
    stPart part;
    const char* name;
    const char* codename;
    int classCode;
    int packageCode;
    float process;
};

// Revisions as the kernel reports them ("Processor revision 1.4.1.0"); the names carry the
// ANSI e with diaeresis.
const stProcessor PROCESSORS[] = {
    {{0x542, 0x01010400, 0, "Transmeta(tm) Crusoe(tm) Processor TM3200"},
     "Transmeta Cruso\xEB TM3200",
     "",
     0x10000001,
     0x10012,
     0.22f},
    {{0x543, 0x01020100, 256, "Transmeta(tm) Crusoe(tm) Processor TM5400"},
     "Transmeta Cruso\xEB TM5400",
     "",
     0x10000001,
     0x10012,
     0.18f},
    {{0x543, 0x01030100, 256, "Transmeta(tm) Crusoe(tm) Processor TM5400"},
     "Transmeta Cruso\xEB TM5400",
     "",
     0x10000001,
     0x10012,
     0.18f},
    {{0x543, 0x01030100, 512, "Transmeta(tm) Crusoe(tm) Processor TM5600"},
     "Transmeta Cruso\xEB TM5600",
     "",
     0x10000001,
     0x10012,
     0.18f},
    {{0x543, 0x01030000, 256, "Transmeta(tm) Crusoe(tm) Processor TM5500"},
     "Transmeta Cruso\xEB TM5500",
     "",
     0x10000001,
     0x10012,
     0.13f},
    {{0x543, 0x01040100, 512, "Transmeta(tm) Crusoe(tm) Processor TM5800"},
     "Transmeta Cruso\xEB TM5800",
     "",
     0x10000001,
     0x10012,
     0.13f},
    {{0x543, 0x01050200, 512, "Transmeta(tm) Crusoe(tm) Processor TM5800"},
     "Transmeta Cruso\xEB TM5800",
     "",
     0x10000001,
     0x10012,
     0.13f},
    {{0x543, 0x01040100, 128, "Transmeta(tm) Crusoe(tm) Processor"},
     "Transmeta Processor",
     "",
     0x10000001,
     0x10012,
     -1.0f},
    {{0xF24, 0x02000000, 1024, "Transmeta Efficeon(tm) Processor TM8600"},
     "Transmeta Efficeon TM8000",
     "Astro",
     0x10000002,
     0x10032,
     0.13f},
    {{0xF34, 0x02010000, 1024, "Transmeta Efficeon(tm) Processor TM8800"},
     "Transmeta Efficeon TM8000",
     "Astro",
     0x10000002,
     0x10032,
     0.09f},
};

class TransmetaTest : public CPUTest {
protected:
    void Build(const stPart& part) {
        Vendor("GenuineTMx86", 1);
        Leaf(1, part.signature, 0, 0, 0x0080893F);
        Leaf(0x80000000, 0x80000006);
        Leaf(0x80000001, part.signature);
        Brand(part.brand);
        // 64 KB 8-way instruction and data caches, the level 2 4-way with 128-byte lines.
        Leaf(0x80000005, 0, 0, 0x40080120, 0x40080120);
        Leaf(0x80000006, 0, 0, part.level2 << 16 | 0x4080, 0);
        Leaf(0x80860000, 0x80860007);
        Leaf(0x80860001, part.signature, part.revision);
    }
};

TEST_F(TransmetaTest, ProcessorsAreNamedByTheirHardwareRevisionAndLevel2) {
    for (const stProcessor& processor : PROCESSORS) {
        const stPart& part = processor.part;
        Build(part);
        std::unique_ptr<CCPUThread> thread = Identified();
        SCOPED_TRACE(testing::Message() << std::hex << part.signature << " " << part.revision);
        ASSERT_NE(dynamic_cast<Transmeta_CPU_Infos*>(thread->vendorInfos), nullptr);
        EXPECT_STREQ(thread->name, processor.name);
        EXPECT_STREQ(thread->codename, processor.codename);
        EXPECT_STREQ(thread->specification, part.brand);
        EXPECT_EQ(thread->classCode, processor.classCode);
        EXPECT_EQ(thread->packageCode, processor.packageCode);
        EXPECT_FLOAT_EQ(thread->processSize, processor.process);
        EXPECT_EQ(thread->displayFamily, static_cast<int>(part.signature >> 8 & 0xF));
        EXPECT_EQ(thread->displayModel, static_cast<int>(part.signature >> 4 & 0xF));
    }
}

TEST_F(TransmetaTest, WithoutTheRevisionLeafTheVendorNameStays) {
    Build(PROCESSORS[5].part);
    Leaf(0x80860000, 0x80860000);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(static_cast<Transmeta_CPU_Infos*>(thread->vendorInfos)->hardwareRevision, -1);
    EXPECT_STREQ(thread->name, "Transmeta Processor");
    EXPECT_EQ(thread->classCode, 0x10000001);
}

TEST_F(TransmetaTest, CachesWithTheStandardWaysCodes) {
    Build(PROCESSORS[5].part);
    Leaf(0x80000006, 0, 0, 0x02008080, 0);
    std::unique_ptr<CCPUThread> thread = Identified();
    CCacheDescriptor* level2 = thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->size, 512);
    EXPECT_EQ(level2->ways, 16) << "code 8";
    EXPECT_EQ(level2->lineSize, 128);
    CCacheDescriptor* instructions = thread->FindCacheDescriptor(1, CACHE_TYPE_INSTRUCTION);
    ASSERT_NE(instructions, nullptr);
    EXPECT_EQ(instructions->size, 64);
    EXPECT_EQ(instructions->ways, 8);
}

TEST_F(TransmetaTest, RegistersJoinTheDumpAndTheVendorLeavesAreListed) {
    Build(PROCESSORS[5].part);
    Cpu().SetMsr(0x80860000, 0x1234).SetMsr(0x80868010, 0x5678);
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->FindMSR(static_cast<int>(0x80860000)), nullptr);
    ASSERT_NE(thread->FindMSR(static_cast<int>(0x80868010)), nullptr);
    EXPECT_EQ(thread->FindMSR(static_cast<int>(0x80868011)), nullptr) << "a register that faults is not kept";
    CReportGenerator_Buffer dump;
    thread->vendorInfos->ReportThreadDump(&dump);
    EXPECT_EQ(std::count(dump.text.begin(), dump.text.end(), '\n'), 8);
    EXPECT_EQ(dump.text.substr(0, dump.text.find('\n') + 1),
              "\t0x80860000\t\t0x80860007\t0x00000000\t0x00000000\t0x00000000\n");
}

}  // namespace
