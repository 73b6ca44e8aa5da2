/*
 * Exercises CCPUThread, together with the register, counter and PAL classes it sits beside, on a
 * simulated machine where every input is set by the test. Some tests build a bare thread and fill
 * its fields or attach ScriptedInfos providers; others program CPUID leaves and model-specific
 * registers first and then call Identified(), which gives back a thread that has read them. That
 * order matters, because identification takes its facts from the simulated processor at that
 * moment. Dumps and reports are compared as exact text, tabs included, so a change of layout shows
 * up here as a failure.
 */
#include "sdk/cpu/cpu_thread.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "sdk/access/io_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/counter.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_infos.h"
#include "sdk/cpu/fidvid_control.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/pal_procedure.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/cpu/cpuid_dump.h"
#include "tests/sdk/list_walk.h"

namespace {

namespace sim = platform::hw::sim;

// A provider whose answers the test chooses, and which records what it was asked to do.
class ScriptedInfos : public CCPUInfos {
public:
    // Both pointers are optional and stay the caller's, so the log and the flag have to outlive
    // the provider.
    ScriptedInfos(int level, int classCode, std::vector<std::string>* log = nullptr, bool* deleted = nullptr)
        : CCPUInfos(level, classCode), m_log(log), m_deleted(deleted) {}
    // Sets the flag at destruction, which is how a test tells a provider the thread has deleted
    // from one it has left alone.
    ~ScriptedInfos() override {
        if (m_deleted != nullptr) {
            *m_deleted = true;
        }
    }
    void Initialize(CCPUThread*) override { Note("Initialize"); }
    void ReadCacheDescriptors(CCPUThread*) override { Note("ReadCacheDescriptors"); }
    // Installs the family provider from inside this call, so the family's own steps run before the
    // vendor's Identify returns. A null family ends the nesting, as it does for the family
    // provider itself.
    void Identify(CCPUThread* thread) override {
        Note("Identify");
        if (family != nullptr) {
            thread->InstallFamilyInfos(family);
        }
    }
    // Shares one scripted value with GetBusClock, so a single expected number per table row covers
    // both queries.
    float GetMultiplier(CCPUThread*) override { return answer; }
    float GetBusClock(CCPUThread*) override { return answer; }
    int GetCoresPerPackage() override { return cores; }
    int Reserved11(CCPUThread*) override { return reserved; }

    // A new provider starts with -1 here and in cores, so it gives no usable answer until the test
    // sets one.
    float answer = -1.0f;
    int cores = -1;
    int reserved = 0;
    CCPUInfos* family = nullptr;

private:
    // Puts the level before the step name, so steps of the vendor (1) and of the family (2) can
    // share one log and still be told apart.
    void Note(const char* step) {
        if (m_log != nullptr) {
            m_log->push_back(std::to_string(level) + " " + step);
        }
    }
    std::vector<std::string>* m_log;
    bool* m_deleted;
};

// The lines of a CPUID dump that list the leaf.
int DumpLines(const std::string& text, const std::string& leaf) {
    // The newline and tab pin the match to the first column, and the two tabs after it rule out an
    // equal register value, which is followed by one tab or the line's end. A leaf on the very
    // first line would not be counted, but a dump opens with its CPUID heading.
    const std::string start = "\n\t" + leaf + "\t\t";
    int count = 0;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        ++count;
    }
    return count;
}

class CPUThreadTest : public CPUTest {};

// A positive family answer wins; otherwise the vendor's answer is returned whatever it is. With 0
// from the family and 7 from the vendor the result is 7, while -1 from both stays -1.
TEST_F(CPUThreadTest, QueryChainPrefersAPositiveFamilyAnswerElseTheVendorsLast) {
    struct stCase {
        bool family;
        float familyAnswer;
        bool vendor;
        float vendorAnswer;
        float expected;
    };
    // The rows with one side absent fix the edges: a family answering 0 with no vendor gives 0,
    // not -1, and no provider at all gives -1.
    const stCase cases[] = {
        {true, 5, true, 7, 5},    {true, 0, true, 7, 7},  {true, -1, true, -1, -1}, {true, 0, true, 0, 0},
        {false, 0, false, 0, -1}, {true, 0, false, 0, 0}, {false, 0, true, 3, 3},
    };
    for (const stCase& each : cases) {
        CCPUThread thread;
        if (each.vendor) {
            // Assigning the field directly skips InstallVendorInfos, so no install step runs and
            // the query is tested alone.
            thread.vendorInfos = new ScriptedInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_INTEL);
            static_cast<ScriptedInfos*>(thread.vendorInfos)->answer = each.vendorAnswer;
        }
        if (each.family) {
            thread.familyInfos = new ScriptedInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_P6);
            static_cast<ScriptedInfos*>(thread.familyInfos)->answer = each.familyAnswer;
        }
        EXPECT_EQ(thread.GetMultiplier(), each.expected) << each.familyAnswer << " / " << each.vendorAnswer;
        EXPECT_EQ(thread.GetBusClock(), each.expected);
        EXPECT_EQ(thread.UpdatePower(), each.family || each.vendor ? -1.0f : -1.0f) << "the base answers -1";
    }
}

// The core count follows another rule than the multiplier: here 0 is a real answer and just -1
// passes the question on, first from family to vendor and at last to the thread's own field.
TEST_F(CPUThreadTest, CountsAndReservedQueryFallBackLevelByLevel) {
    CCPUThread thread;
    thread.coresPerPackage = 6;
    EXPECT_EQ(thread.GetCoresPerPackage(), 6);
    EXPECT_EQ(thread.QueryReserved11(), 0);
    auto* vendor = new ScriptedInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_INTEL);
    auto* family = new ScriptedInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_P6);
    thread.vendorInfos = vendor;
    thread.familyInfos = family;
    // Both providers still hold their default -1, so the thread's own 6 shows through.
    EXPECT_EQ(thread.GetCoresPerPackage(), 6);
    vendor->cores = 0;
    EXPECT_EQ(thread.GetCoresPerPackage(), 0) << "only -1 means no answer";
    family->cores = 4;
    EXPECT_EQ(thread.GetCoresPerPackage(), 4);
    // The family's 0 does not settle this query, so the vendor is asked, and its 2 comes back as
    // 1: callers get a yes or no, not the provider's number.
    vendor->reserved = 2;
    EXPECT_EQ(thread.QueryReserved11(), 1);
    EXPECT_EQ(thread.GetFIDVIDControl(), nullptr);
    // The control is looked up on the family first and then on the vendor, so the vendor's is
    // found until the family gets one too.
    vendor->fidvidControl = new FIDVID_Control;
    EXPECT_EQ(thread.GetFIDVIDControl(), vendor->fidvidControl);
    family->fidvidControl = new FIDVID_Control;
    EXPECT_EQ(thread.GetFIDVIDControl(), family->fidvidControl);
}

TEST_F(CPUThreadTest, InstallRunsTheThreeStepsWithTheFamilyNestedInTheVendorsIdentify) {
    std::vector<std::string> log;
    bool replacedDeleted = false;
    CCPUThread thread;
    // Gives the next install something to replace. It has no log, so its own steps cannot mix with
    // those checked below.
    ASSERT_EQ(thread.InstallVendorInfos(
                  new ScriptedInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_INTEL, nullptr, &replacedDeleted)),
              1);
    auto* vendor = new ScriptedInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_INTEL, &log);
    vendor->family = new ScriptedInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_CORE_2 | 3, &log);
    ASSERT_EQ(thread.InstallVendorInfos(vendor), 1);
    EXPECT_TRUE(replacedDeleted);
    EXPECT_EQ(log, (std::vector<std::string>{"1 Initialize", "1 ReadCacheDescriptors", "1 Identify",
                                             "2 Initialize", "2 ReadCacheDescriptors", "2 Identify"}));
    // The family is installed during the vendor's Identify, after the vendor's code is in place,
    // so the more specific code is the one that remains.
    EXPECT_EQ(thread.classCode, CPU_CLASS_INTEL_CORE_2 | 3);

    bool refusedDeleted = false;
    // Lives on the stack and has the vendor level, so the family slot must refuse it without
    // keeping or deleting it; a delete would be undefined behaviour.
    ScriptedInfos wrongLevel(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_AMD, nullptr, &refusedDeleted);
    EXPECT_EQ(thread.InstallFamilyInfos(&wrongLevel), 0);
    EXPECT_EQ(thread.InstallVendorInfos(nullptr), 0);
    EXPECT_FALSE(refusedDeleted);
    EXPECT_EQ(thread.classCode, CPU_CLASS_INTEL_CORE_2 | 3) << "a refused provider changes nothing";
    EXPECT_EQ(thread.familyInfos, vendor->family);
}

TEST_F(CPUThreadTest, RegisterCacheKeepsOnlyRegistersThatRead) {
    Cpu().SetMsr(0x1A2, 0x00640000);
    CCPUThread thread;
    // No value was set for this register, so its first read fails.
    EXPECT_EQ(thread.GetMSR(0x19C), nullptr);
    EXPECT_EQ(thread.FindMSR(0x19C), nullptr) << "a failed first read caches nothing";
    MSR_Register* target = thread.GetMSR(0x1A2);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->low, 0x00640000u);
    // The fault hits a single read: the next GetMSR fails and the one after it succeeds.
    pc.InjectMsrFault(0x1A2, {sim::FAULT_FAIL, 1});
    EXPECT_EQ(thread.GetMSR(0x1A2), nullptr) << "a failed re-read answers null";
    EXPECT_EQ(thread.FindMSR(0x1A2), target) << "but keeps the register";
    Cpu().SetMsr(0x1A2, 0x00550000);
    // The same object comes back with fresh contents, so a pointer from an earlier call keeps
    // pointing at the cached register.
    EXPECT_EQ(thread.GetMSR(0x1A2), target);
    EXPECT_EQ(target->low, 0x00550000u) << "read again every time";
    // One entry proves both halves of the rule: the failed 0x19C left nothing behind, and reading
    // 0x1A2 again added no duplicate.
    EXPECT_EQ(thread.msrCache->GetCount(), 1);
}

TEST_F(CPUThreadTest, RingOfTenWrapsAndCounterNeedsTwoSamples) {
    CCPUThread thread;
    // Value n lands in slot (n - 1) % 10, so 10 fills slot 9, 11 goes back to slot 0 and the
    // position is left at 1.
    for (int value = 1; value <= 11; ++value) {
        thread.PushMultiplier(static_cast<float>(value));
    }
    EXPECT_EQ(thread.multiplierRing[0], 11.0f) << "the 11th overwrites the first";
    EXPECT_EQ(thread.multiplierRing[9], 10.0f);
    EXPECT_EQ(thread.multiplierRingPosition, 1);

    CCounter counter;
    // The first sample has nothing to be compared with, so delta stays -1. Its value of 0 must
    // still count as a sample, which means 0 cannot serve as the mark for an empty counter.
    counter.Update(0.0);
    EXPECT_EQ(counter.delta, -1.0f);
    counter.Update(250.0);
    EXPECT_EQ(counter.delta, 250.0f) << "a counter starting at 0 still gives a delta";
    EXPECT_EQ(counter.current, 250.0);
}

TEST_F(CPUThreadTest, RegisterBitsSplitAtTheDwordAndNothingIsWrittenAfterAFailedRead) {
    Cpu().SetMsr(0x199, 0x00000010'00001F00);
    MSR_Register control(0x199);
    // Bit 35 is 35 - 32 = 3 in the high dword, so 0x10 becomes 0x10 | 0x8 = 0x18.
    ASSERT_TRUE(control.SetBit(35, 1));
    EXPECT_EQ(control.high, 0x18u) << "bit 35 is bit 3 of the high dword";
    int bit = -1;
    ASSERT_TRUE(control.GetBit(8, &bit));
    EXPECT_EQ(bit, 1);
    // Clearing bit 8 turns the low dword from 0x1F00 into 0x1E00 and must leave the 0x18 written
    // before it in the high dword.
    ASSERT_TRUE(control.SetBit(8, 0));
    uint64_t value = 0;
    // Reads past MSR_Register straight from the simulated machine, to show that the changes
    // reached the register and not just the object's fields.
    ASSERT_TRUE(pc.ReadMsr(0x199, &value));
    EXPECT_EQ(value, 0x00000018'00001E00u);

    pc.InjectMsrFault(0x199, {sim::FAULT_FAIL, 1});
    // SetBit reads, changes and writes back. After a failed read the halves hold all ones, so
    // carrying on would store those in the register; the empty trace shows it stops first.
    const auto accesses = Traced([&] { EXPECT_FALSE(control.SetBit(0, 1)); });
    EXPECT_EQ(accesses.size(), 0u) << "no write of the all-ones halves";
    EXPECT_EQ(control.high, 0xFFFFFFFFu) << "a failed read leaves its preset";
    EXPECT_FALSE(MSR_Register(-1).Read());
    // The fault is used up, so this read replaces the all-ones halves before the report prints
    // them, high dword first.
    ASSERT_TRUE(control.Read());
    CReportGenerator_Buffer report;
    control.Report(&report);
    EXPECT_EQ(report.text, "\tMSR 0x00000199\t\t0x00000018\t0x00001E00\n");
}

TEST_F(CPUThreadTest, PalProcedureWithoutFirmwareFailsAndReportsItsArguments) {
    // Arguments come as pairs of dwords, low half first: 20 and 0 print as 0x14, and 0x89ABCDEF
    // with 0x01234567 prints as 0x0123456789ABCDEF.
    PAL_Procedure procedure(20, 0, 1, 0, 0x89ABCDEF, 0x01234567, 0, 0);
    // There are four results, 0 to 3, so index 4 is out of range and answers all ones.
    EXPECT_EQ(procedure.GetResult(4), ~uint64_t{0});
    EXPECT_EQ(procedure.Call(), 0) << "the simulated driver has no PAL";
    CReportGenerator_Buffer report;
    procedure.Report(&report);
    EXPECT_EQ(report.text,
              "PAL Procedure\t20\n"
              "IN\t\t0x0000000000000014 0x0000000000000001 0x0123456789ABCDEF 0x0000000000000000\n"
              "OUT\t\t0x0000000000000000 0x0000000000000000 0x0000000000000000 0x0000000000000000\n");
}

TEST_F(CPUThreadTest, NoCpuidLeavesTheProcessorUnknown) {
    Cpu().SetCpuidPresent(false);
    CCPUThread thread;
    // Identification fails, yet the thread stays usable: it has a name, a class code of 0 and no
    // provider, so queries fall through to -1.
    EXPECT_EQ(thread.Identify(), 0);
    EXPECT_STREQ(thread.name, "Unknown Processor");
    EXPECT_EQ(thread.classCode, 0);
    EXPECT_EQ(thread.vendorInfos, nullptr);
    EXPECT_EQ(thread.GetMultiplier(), -1.0f);
}

TEST_F(CPUThreadTest, VendorStringsAreComparedWholeInTableOrder) {
    struct stCase {
        const char* vendor;
        const char* name;
        int classCode;
        bool provider;
    };
    // A known maker without a provider still gets its proper name but class code 0. A string
    // outside the table becomes its own name with " Processor" added; the last row differs from
    // the UMC entry in its final character alone, which a shorter comparison would miss.
    const stCase cases[] = {
        {"GenuineIotel", "Intel Processor", CPU_CLASS_INTEL, true},
        {"AuthenticAMD", "AMD Processor", CPU_CLASS_AMD, true},
        {"CyrixInstead", "Cyrix Processor", CPU_CLASS_CYRIX, true},
        {"CentaurHauls", "VIA Processor", CPU_CLASS_VIA, true},
        {"GenuineTMx86", "Transmeta Processor", CPU_CLASS_TRANSMETA, true},
        {"UMC UMC UMC ", "UMC Processor", 0, false},
        {"NexGenDriven", "NexGen Processor", 0, false},
        {"RiseRiseRise", "Rise Processor", 0, false},
        {"SiS SiS SiS ", "SiS Processor", 0, false},
        {"Geode by NSC", "National Semiconductor Processor", 0, false},
        {"Vortex86 SoC", "DM&P Processor", CPU_CLASS_DMP, true},
        {"HygonGenuine", "HygonGenuine Processor", 0, false},
        {"UMC UMC UMCX", "UMC UMC UMCX Processor", 0, false},
    };
    for (const stCase& each : cases) {
        // A maximum leaf of 0 leaves the vendor string as the sole input to the choice.
        Vendor(each.vendor, 0);
        std::unique_ptr<CCPUThread> thread = Identified();
        EXPECT_STREQ(thread->vendor, each.vendor);
        EXPECT_STREQ(thread->name, each.name) << each.vendor;
        EXPECT_EQ(thread->classCode, each.classCode) << each.vendor;
        EXPECT_EQ(thread->vendorInfos != nullptr, each.provider) << each.vendor;
    }
}

TEST_F(CPUThreadTest, ExtendedRangeEndingAt0x80000000HasNoNoExecuteBrandOrExtendedDump) {
    Vendor("GenuineIntel", 1);
    // Register values are given in the order EAX, EBX, ECX, EDX. Bit 23 of EDX is MMX, the one
    // feature that query 1 finds below.
    Leaf(1, 0x6F6, 0, 0, 1 << 23);
    Leaf(0x80000000, 0x80000000);
    // This leaf and the brand string are filled in although the maximum of 0x80000000 puts them
    // out of range, so the test fails if identification reads them without checking that maximum.
    Leaf(0x80000001, 0, 0, 0, 0xFFFFFFFF);
    Brand("Intel(R) Core(TM)2 CPU");
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->noExecute, 0);
    EXPECT_EQ(thread->HasFeature(16), 0);
    EXPECT_EQ(thread->HasFeature(1), 1);
    EXPECT_STREQ(thread->specification, "");
    thread->DumpCPUID();
    EXPECT_EQ(thread->cpuidDump->text,
              "\tCPUID\t\t \n"
              "\t0x00000000\t\t0x00000001\t0x756E6547\t0x6C65746E\t0x49656E69\n"
              "\t0x00000001\t\t0x000006F6\t0x00000000\t0x00000000\t0x00800000\n"
              "\n");
}

TEST_F(CPUThreadTest, LeafSevenIsReadOnlyWhenTheMaximumReachesIt) {
    Vendor("GenuineIntel", 6);
    // Bit 28 of ECX reports AVX, and it lies in a leaf within the maximum of 6.
    Leaf(1, 0x306C3, 0, 1 << 28, 0);
    // Every feature bit of EBX is set here, so a read of leaf 7 despite the maximum would turn on
    // AVX2 and SHA at once.
    Subleaf(7, 0, 0, 0xFFFFFFFF);
    std::unique_ptr<CCPUThread> thread = Identified();
    EXPECT_EQ(thread->HasFeature(20), 1) << "AVX from leaf 1";
    EXPECT_EQ(thread->HasFeature(21), 0) << "AVX2 stays 0 below leaf 7";
    EXPECT_EQ(thread->features[CPU_FEATURE_SHA], 0);
    // These query numbers answer 0 on this processor, the negative one included, so a caller need
    // not check its number first.
    for (int query : {10, 11, 15, 31, -1}) {
        EXPECT_EQ(thread->HasFeature(query), 0) << query;
    }
}

TEST_F(CPUThreadTest, TimeStampCounterJoinsTheTimersAtTheDriversRate) {
    Vendor("AuthenticAMD", 1);
    // Bit 4 of EDX announces the time stamp counter; tscCounter is expected once it is set.
    Leaf(1, 0xA00F11, 0, 0, 1 << 4);
    Cpu().SetTscFrequency(2445000000);
    std::unique_ptr<CCPUThread> thread = Identified();
    ASSERT_NE(thread->tscCounter, nullptr);
    EXPECT_EQ(thread->tscCounter->frequency, 2445e6);
    EXPECT_EQ(Walk(sdk->timers).back(), thread->tscCounter);
    EXPECT_EQ(thread->GetTSCClock(), 2445.0f);

    // The measurement compares the counter with a system timer from the SDK's list, so one has to
    // be added before the call.
    sdk->timers->AddTail(new CWin32SystemTimer);
    const float own = thread->MeasureTSCClock();
    EXPECT_NEAR(own, 2445.0f, 2445.0f * 0.02f) << "against 100 ms of the system timer";
    CCPUThread bare;
    EXPECT_EQ(bare.MeasureTSCClock(), -1.0f) << "no counter";
    // timeGetTime counts milliseconds in 32 bits. Moving the clock to 30 ms before 2^32 ms makes
    // the 100 ms measurement run over the wrap, where a plain difference in wider numbers would
    // come out negative.
    pc.Time().Advance((uint64_t{1} << 32) * 1000000 - 30000000 - pc.Time().NowNanoseconds());
    ASSERT_GT(timeGetTime(), 0xFFFFFFFFu - 31);
    EXPECT_NEAR(thread->MeasureTSCClock(), 2445.0f, 2445.0f * 0.02f) << "across the wrap of the system timer";
    // A small reading proves that the wrap did happen during the measurement: about 100 - 30 = 70
    // ms have passed since.
    EXPECT_LT(timeGetTime(), 200u);
}

// A system timer that stands still ends the measurement after its bounded polls.
TEST_F(CPUThreadTest, TimeStampCounterAgainstAStoppedSystemTimerGivesUp) {
    class CStoppedTimer : public CTimer {
    public:
        CStoppedTimer() : CTimer(TIMER_KIND_SYSTEM) { frequency = 1000.0; }
        // A constant reading means no elapsed time is ever seen, so a loop waiting for 100 ms to
        // pass needs a limit of its own.
        double ReadCounter() override { return 42.0; }
    };
    Vendor("AuthenticAMD", 1);
    Leaf(1, 0xA00F11, 0, 0, 1 << 4);
    Cpu().SetTscFrequency(2445000000);
    std::unique_ptr<CCPUThread> thread = Identified();
    sdk->timers->AddTail(new CStoppedTimer);
    const uint64_t start = pc.Time().NowNanoseconds();
    EXPECT_EQ(thread->MeasureTSCClock(), -1.0f);
    // Simulated nanoseconds: 1.1 seconds leaves a tenth of a second of slack above the limit.
    EXPECT_LE(pc.Time().NowNanoseconds() - start, 1100000000u) << "about a second of polls at most";
}

TEST_F(CPUThreadTest, SnapBusClockGivesTheExactClockOfARatedOne) {
    // The results are compared for exact equality, so 33 must give the very float 33.34. The last
    // two rows, 34 and the unset -1, match no rated clock and give -1.
    const std::pair<int, float> rows[] = {{25, 25.0f},    {33, 33.34f},   {50, 50.0f},   {66, 66.67f},
                                          {80, 80.0f},    {83, 83.34f},   {100, 100.0f}, {116, 116.67f},
                                          {133, 133.34f}, {166, 166.67f}, {200, 200.0f}, {266, 266.67f},
                                          {333, 333.34f}, {400, 400.0f},  {34, -1.0f},   {-1, -1.0f}};
    CCPUThread thread;
    for (const auto& [rated, exact] : rows) {
        thread.ratedBusClock = rated;
        EXPECT_EQ(thread.SnapBusClock(), exact) << rated;
    }
}

TEST_F(CPUThreadTest, LocalApicWindowOrX2ApicModeFromTheBaseRegister) {
    Vendor("GenuineIntel", 1);
    Leaf(1, 0x106A4, 0, 0, 1 << 9);
    // Bit 11 (0x800) enables the local APIC and bit 8 (0x100) marks the boot processor. Both lie
    // below the 4096-byte page, so masking leaves the base 0xFEE00000.
    Cpu().SetMsr(0x1B, 0xFEE00900);
    std::unique_ptr<CCPUThread> first = Identified();
    ASSERT_NE(first->localAPIC, nullptr);
    EXPECT_EQ(first->localAPIC->GetBaseLow(), 0xFEE00000u);
    EXPECT_EQ(first->localAPIC->size, 4096u);
    EXPECT_EQ(first->x2APICMode, 0);
    std::unique_ptr<CCPUThread> second = Identified();
    EXPECT_EQ(second->localAPIC, first->localAPIC) << "one window for the SDK";
    EXPECT_NE(second->FindMSR(0x1B), nullptr) << "the register joins the cache";

    // 0xD00 adds bit 10 (0x400) to the enable bit, which selects x2APIC mode. Registers are then
    // reached as MSRs, so no memory window is expected.
    Cpu().SetMsr(0x1B, 0xFEE00D00);
    std::unique_ptr<CCPUThread> x2 = Identified();
    EXPECT_EQ(x2->x2APICMode, 1);
    EXPECT_EQ(x2->localAPIC, nullptr);
    // Here bit 11 is clear, so the APIC is off although a base address is still present.
    Cpu().SetMsr(0x1B, 0xFEE00100);
    EXPECT_EQ(Identified()->localAPIC, nullptr) << "globally disabled";
}

TEST_F(CPUThreadTest, DumpListsSubleavesByVendorRulesAndStopsRunawayOnes) {
    Vendor("GenuineIntel", 0xD);
    Leaf(1, 0x106A4);
    Leaf(2, 0x02);
    // Makes this register readable as 0 and lets writes to it succeed without effect.
    Cpu().SetMsrModel(
        0x8B, [] { return 0; }, [](uint64_t) {});
    // The low five bits of EAX are the cache type: 1 and 2 for these two. Subleaf 2 is not set, so
    // its type is 0 and the walk ends after two lines.
    Subleaf(4, 0, 0x121);
    Subleaf(4, 1, 0x122);
    // EBX is 1 + subleaf and so not 0 in any of the 100 subleaves. The usual end of the walk does
    // not come, and the limit of 64 lines has to stop it.
    for (uint32_t subleaf = 0; subleaf < 100; ++subleaf) {
        Subleaf(0xB, subleaf, 0, 1 + subleaf, subleaf);
    }
    // Subleaves 0 and 1 are listed even with EBX at 0; from 2 on EBX decides. Subleaf 2 has 0x240
    // and is listed, subleaf 3 has 0 and stops the walk, which makes three lines.
    Subleaf(0xD, 0, 7, 0);
    Subleaf(0xD, 1, 1, 0);
    Subleaf(0xD, 2, 0x100, 0x240);
    Leaf(0x80000000, 0x80000001);
    Cpu().SetMsr(0x1A0, 0x850089);
    std::unique_ptr<CCPUThread> thread = Identified();
    // Brings the register into the thread's cache before the dump, whose text is then expected to
    // hold a line for it.
    thread->GetMSR(0x1A0);
    thread->DumpCPUID();
    const std::string& text = thread->cpuidDump->text;
    // Searching backwards from position 0 can match at the start alone, so this is a test of the
    // prefix.
    EXPECT_EQ(text.rfind("\tCPUID\t\t \n\t0x00000000\t\t0x0000000D", 0), 0u);
    auto lines = [&](const char* leaf) { return DumpLines(text, leaf); };
    EXPECT_EQ(lines("0x00000004"), 2) << "while the type is not 0";
    EXPECT_EQ(lines("0x0000000B"), 64) << "a walk that never ends stops";
    EXPECT_EQ(lines("0x0000000D"), 3) << "0 and 1, then while EBX is not 0";
    EXPECT_EQ(lines("0x80000001"), 1);
    EXPECT_NE(text.find("\n\tMSR 0x000001A0\t\t0x00000000\t0x00850089\n"), std::string::npos);

    CReportGenerator_Buffer report;
    thread->WriteCPUIDDump(&report);
    EXPECT_EQ(report.text, text);
}

TEST_F(CPUThreadTest, DumpOfThisMachineFollowsTheAMDRules) {
    ASSERT_TRUE(LoadCpuidDump(DumpPath("amd-epyc-milan-kvm"), Cpu()));
    std::unique_ptr<CCPUThread> thread = Identified();
    thread->DumpCPUID();
    const std::string& text = thread->cpuidDump->text;
    auto count = [&](const char* leaf) { return DumpLines(text, leaf); };
    EXPECT_EQ(count("0x0000000B"), 1) << "no topology walk on AMD";
    EXPECT_EQ(count("0x0000000D"), 3);
    EXPECT_EQ(count("0x8000001D"), 4);
    EXPECT_EQ(count("0x80000022"), 1);
    // This line is the level 3 unified cache: 16 ways of 64 bytes in 0x7FFF + 1 = 32768 sets make
    // 32 MB.
    EXPECT_NE(text.find("\t0x8000001D\t\t0x00038163\t0x03C0003F\t0x00007FFF\t0x00000001\n"),
              std::string::npos);
}

TEST_F(CPUThreadTest, ReportsLevelsCachesAndTopology) {
    CCPUThread thread;
    thread.maxStandardLeaf = 0x16;
    thread.maxExtendedLeaf = 0x80000008;
    // Sizes are in KB. The report changes to MB for whole multiples of 1024, so 2048 prints as 2
    // MB while 1536 stays in KB.
    const int sizes[] = {32, 1536, 2048, 16384};
    for (int level = 1; level <= 4; ++level) {
        auto* cache = new CCacheDescriptor;
        cache->level = level;
        // Type 7 at level 4 has no letter of its own, so the report prints the bare number.
        cache->type = level == 1 ? CACHE_TYPE_DATA : level == 4 ? 7 : CACHE_TYPE_UNIFIED;
        cache->size = sizes[level - 1];
        cache->threadsSharing = level == 3 ? 8 : 2;
        thread.cacheDescriptors->AddTail(cache);
    }
    CReportGenerator_Buffer report;
    thread.Report(&report);
    EXPECT_EQ(report.text,
              "\tMax CPUID level\t\t00000016h\n"
              "\tMax CPUID ext. level\t80000008h\n"
              "\tCache descriptor\tLevel 1, D, 32 KB, 2 thread(s)\n"
              "\tCache descriptor\tLevel 2, U, 1536 KB, 2 thread(s)\n"
              "\tCache descriptor\tLevel 3, U, 2 MB, 8 thread(s)\n"
              "\tCache descriptor\tLevel 4, 7, 16 MB, 2 thread(s)\n"
              "\tFID/VID Control\t\tno\n"
              "\n\n");
    // The processor and thread numbers of the topology are left unset and are expected to print as
    // 0.
    thread.threadNumber = 3;
    thread.apicId = 6;
    thread.coreId = 3;
    CReportGenerator_Buffer topology;
    thread.ReportTopology(&topology);
    EXPECT_EQ(topology.text,
              "CPU Thread 3\t\n"
              "\tAPIC ID\t\t\t6\n"
              "\tTopology\t\tProcessor ID 0, Core ID 3, Thread ID 0\n"
              "\n");
    // Picks the cache by its level and answers in KB, unlike the report. A thread without such a
    // descriptor answers 0.
    EXPECT_EQ(thread.GetL2CacheSize(), 1536);
    EXPECT_EQ(thread.GetL3CacheSize(), 2048);
    EXPECT_EQ(CCPUThread().GetL3CacheSize(), 0);
}

}  // namespace
