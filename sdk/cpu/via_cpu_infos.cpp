/*
 * Fills a thread's record for Centaur processors from CPUID leaves, model-specific registers and
 * the brand string: name, class, process size, package, clocks and caches. VIA_CPU_Infos is the
 * vendor level; for models 10, 13 and 15 of family 6 its Identify installs a family-level object
 * that refines what the vendor level wrote. Results travel through the CCPUThread fields, and the
 * family objects also keep the highest Centaur leaf that their Initialize reads. That makes
 * Initialize the first call they need, before multiplier, temperature or dump. A multiplier or
 * measured clock that cannot be had is -1.
 */
#include "sdk/cpu/via_cpu_infos.h"

#include <initializer_list>
#include <iterator>
#include <utility>

#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"
#include "sdk/cpu/vendor_provider_tools.h"

namespace {

constexpr int POWER_ON_MSR = 0x2A;
constexpr int WINCHIP_FCR_MSR = 0x10A;
constexpr int WINCHIP_RATIO_MSR = 0x147;
constexpr int C7_BRAND_A_MSR = 0x1153;
constexpr int C7_BRAND_D_MSR = 0x1154;
constexpr int NANO_BUS_MSR = 0xCD;
constexpr int TSC_MSR = 0x10;

constexpr uint32_t CENTAUR_LEAVES = 0xC0000000;
constexpr uint32_t CENTAUR_CLOCK_LEAF = 0xC0000002;
constexpr uint32_t CENTAUR_TEMPERATURE_LEAF = 0xC0000004;
constexpr uint32_t EXTENDED_LEAVES = 0x80000000;
constexpr uint32_t LEVEL2_LEAF = 0x80000006;

constexpr int CLASS_WINCHIP = CPU_CLASS_VIA + 0x400;
constexpr int CLASS_C3 = CPU_CLASS_VIA + 0x801;
constexpr int CLASS_C7 = CPU_CLASS_VIA_C7 + 0x01;
constexpr int CLASS_C7_M = CPU_CLASS_VIA_C7 + 0x02;
constexpr int CLASS_EDEN = CPU_CLASS_VIA_C7 + 0x03;
constexpr int CLASS_C7_D = CPU_CLASS_VIA_C7 + 0x04;
constexpr int CLASS_NANO_X2 = CPU_CLASS_VIA_CNA + 0x01;
constexpr int CLASS_EDEN_X2 = CPU_CLASS_VIA_CNA + 0x02;
constexpr int CLASS_NANO_X3 = CPU_CLASS_VIA_CNA + 0x03;
constexpr int CLASS_EDEN_X4 = CPU_CLASS_VIA_CNA + 0x04;
constexpr int CLASS_QUADCORE = CPU_CLASS_VIA_CNA + 0x05;

constexpr int SOCKET_7 = 0x10004;
constexpr int SOCKET_370_CPGA = 0x1000D;
constexpr int SOCKET_NANOBGA2 = 0x10014;

constexpr int LEVEL2_WAYS_OF_CODE_8 = 32;
constexpr int C7_LEVEL2_WAYS = 32;
constexpr int NEHEMIAH_EARLY_LEVEL2_WAYS = 16;
constexpr int VIA_BUS_MULTIPLIER = 4;

// Serves both as a ratio code without a ratio and as a part without a TDP. The users of both test
// for a value above 0, so the two meanings do not collide.
constexpr float NONE = -1.0f;

// MSR 0x2A bits 22-25 of the Samuel and Ezra cores; the early steppings differ in three codes.
constexpr float SAMUEL_RATIOS[16] = {5, 3, 4, 10, 5.5f, 3.5f, 4.5f, 9.5f, 9, 7, 8, 6, 12, 7.5f, 8.5f, 6.5f};
// Code 1 has no ratio here, code 7 gives 11 instead of 9.5, and code 14 gives 13 instead of 8.5.
constexpr float SAMUEL_EARLY_RATIOS[16] = {5, NONE, 4, 10, 5.5f, 3.5f, 4.5f, 11,
                                           9, 7,    8, 6,  12,   7.5f, 13,   6.5f};
// Bit 27 above bits 22-25 of the Ezra-T and Nehemiah cores.
constexpr float EZRA_T_RATIOS[32] = {5,     3,     4,    10,   5.5f, 3.5f, 4.5f, 9.5f,  9,    7,     8,
                                     6,     12,    7.5f, 8.5f, 6.5f, NONE, 11,   12,    NONE, 13.5f, 11.5f,
                                     12.5f, 10.5f, 13,   15,   16,   14,   NONE, 15.5f, NONE, 14.5f};

// MSR 0x2A bits 18-19.
int C3BusClock(uint32_t code) {
    // Codes 0 and 3 give -1, on which Initialize leaves ratedBusClock as it was.
    return code == 1 ? 133 : code == 2 ? 100 : -1;
}

// Leaf 0xC0000002 EDX bits 18-19.
constexpr int C7_BUS_CLOCKS[4] = {100, 133, 200, 166};
// MSR 0xCD bits 0-2; code 7 names none.
constexpr int NANO_BUS_CLOCKS[7] = {266, 133, 200, 166, 333, 100, 400};

// Overwrites the class along with the text. A branch that only refines the wording and must keep
// the class set earlier, such as the WinChip C6 one, calls SetThreadText alone.
void Name(CCPUThread* thread, const char* name, int classCode) {
    SetThreadText(thread->name, name);
    thread->classCode = classCode;
}

// Folds 0 and negative ratios, NONE among them, into the single answer -1.
float RatioOf(float ratio) {
    return ratio > 0.0f ? ratio : -1.0f;
}

// The early model 8 steppings hold the whole ratio in one register; the other parts that come here
// split it into a numerator and a divisor held in two registers.
float WinChipMultiplier(CCPUThread* thread) {
    MSR_Register* fcr = thread->GetMSR(WINCHIP_FCR_MSR);
    if (fcr == nullptr) {
        return -1.0f;
    }
    const int divisor = MSRBits(fcr->low, 0, 1);
    // Below stepping 7 the two bits give the ratio itself: code 2 means 4.
    if (thread->model == 8 && thread->stepping < 7) {
        return static_cast<float>(divisor + 2);
    }
    MSR_Register* ratio = thread->GetMSR(WINCHIP_RATIO_MSR);
    if (ratio == nullptr) {
        return -1.0f;
    }
    // Adding 2 keeps the divisor between 2 and 5, so it cannot be 0. Ratio code 8 with divisor
    // code 1 gives 10 / 3, about 3.33.
    return static_cast<float>(MSRBits(ratio->low, 23, 26) + 2) / static_cast<float>(divisor + 2);
}

// An emulator's 0 or a failed read's all ones is no power-on configuration.
float C3Multiplier(CCPUThread* thread) {
    MSR_Register* powerOn = ReadMeaningfulMSR(thread, POWER_ON_MSR);
    if (powerOn == nullptr) {
        return -1.0f;
    }
    const int code = MSRBits(powerOn->low, 22, 25);
    // Models 6 and 7 ignore bit 27 and have two tables, parted at stepping 8.
    if (thread->model == 6 || thread->model == 7) {
        return RatioOf(thread->stepping > 7 ? SAMUEL_RATIOS[code] : SAMUEL_EARLY_RATIOS[code]);
    }
    // Bit 27 selects the upper half of the table: set, with code 5, it gives index 21 and a ratio
    // of 11.5. The entries without a ratio come out as -1.
    return RatioOf(EZRA_T_RATIOS[MSRBits(powerOn->low, 27, 27) * 16 + code]);
}

// The Samuel 2, Ezra, Ezra-T and Nehemiah cores report their level-2 size in other bits of
// leaf 0x80000006.
void FixC3Level2(CCPUThread* thread) {
    // A leaf above the processor's own maximum returns nothing that can be read as a size, so the
    // caches stay as they are.
    if (thread->maxExtendedLeaf < LEVEL2_LEAF) {
        return;
    }
    const uint32_t ecx = ReadCPUID(LEVEL2_LEAF).ecx;
    // The size is the top byte of ECX, and the comparison is true just when that byte is not 0, so
    // a missing size neither adds a cache nor overwrites one. ECX 0x40000000 gives 64.
    if ((thread->model == 7 || thread->model == 8) && ecx >= 0x1000000) {
        FindOrAddCache(thread, 2, CACHE_TYPE_UNIFIED)->size = static_cast<int>(ecx >> 24);
    } else if (thread->model == 9 && ecx > 0xFFFFF) {
        CCacheDescriptor* level2 = FindOrAddCache(thread, 2, CACHE_TYPE_UNIFIED);
        // Model 9 counts in units of 16 in the top twelve bits: ECX 0x00400000 gives 4 * 16 = 64.
        level2->size = static_cast<int>(ecx >> 20) * 16;
        // Later steppings keep the ways already in the record.
        if (thread->stepping <= 7) {
            level2->ways = NEHEMIAH_EARLY_LEVEL2_WAYS;
        }
    }
}

// The leaf number has its top bit set and so is negative as an int; users cast it back to uint32_t
// before comparing.
int HighestCentaurLeaf() {
    return static_cast<int>(ReadCPUID(CENTAUR_LEAVES).eax);
}

// The second test refuses a highest leaf that lies implausibly far above the range, which also
// covers the members' initial -1: 0xFFFFFFFF - 0xC0000000 is far over the limit of 0x100. A
// highest leaf of 0xC0000004 passes for leaf 0xC0000002, and a highest of 0 fails the first test.
bool HasCentaurLeaf(int highest, uint32_t leaf) {
    return static_cast<uint32_t>(highest) >= leaf &&
           static_cast<uint32_t>(highest) - CENTAUR_LEAVES < VENDOR_LEAF_LIMIT;
}

// No upper bound is tested here because ReportCPUIDLeaves limits the number of lines itself.
void ReportCentaurLeaves(CReportGenerator* report, int highest) {
    if (static_cast<uint32_t>(highest) >= CENTAUR_LEAVES) {
        ReportCPUIDLeaves(report, CENTAUR_LEAVES, static_cast<uint32_t>(highest));
    }
}

// A Nano part named by its number in the brand string, with its TDP in watts (-1 for none).
struct stNanoPart {
    const char* number;
    float tdp;
};

// The first part whose number the brand string holds: " number" appended and its TDP.
bool AppendNanoPart(CCPUThread* thread, std::initializer_list<stNanoPart> parts) {
    // The number is appended to whatever name is there, so callers set the name first.
    for (const stNanoPart& part : parts) {
        if (BrandHas(thread, part.number)) {
            AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, " %s", part.number);
            // A part without a TDP, such as U4025, still gets its number but leaves thread->tdp
            // alone.
            if (part.tdp > 0.0f) {
                thread->tdp = part.tdp;
            }
            return true;
        }
    }
    return false;
}

// A stepping that is not in the list leaves the text as it was.
void Stepping(CCPUThread* thread, std::initializer_list<std::pair<int, const char*>> steppings) {
    for (const auto& [stepping, text] : steppings) {
        if (stepping == thread->stepping) {
            SetThreadText(thread->steppingText, text);
        }
    }
}

// Shared by the six-thread parts and by the eight-thread parts whose brand string says X3.
void IdentifyNanoX3(CCPUThread* thread) {
    Name(thread, "VIA Nano X3", CLASS_NANO_X3);
    thread->processSize = 0.04f;
    AppendNanoPart(thread, {{"L4500", 60}});
}

// The thread count, which Initialize takes from leaf 1, picks the product. With a count other than
// 4, 6 or 8 the thread keeps the name "VIA Nano" from the vendor level and gets no process size
// here.
void IdentifyNano40nm(CCPUThread* thread) {
    SetThreadText(thread->codename, "CNQ");
    const int threads = thread->threadsPerPackage;
    if (threads == 4) {
        SetThreadText(thread->codename, "CNC");
        thread->processSize = 0.04f;
        if (BrandHas(thread, "Eden")) {
            Name(thread, "VIA Eden X2", CLASS_EDEN_X2);
            AppendNanoPart(thread, {{"U4100", 6}, {"U4200", 9}});
        } else {
            Name(thread, "VIA Nano X2", CLASS_NANO_X2);
            AppendNanoPart(thread, {{"L4350", 27}, {"U4300", 13}, {"U4025", NONE}, {"L4050", 27}});
        }
    } else if (threads == 6) {
        IdentifyNanoX3(thread);
    } else if (threads == 8) {
        // Eight threads alone do not settle the product, so the brand string decides between Nano
        // X3 and QuadCore.
        if (BrandHas(thread, "X3")) {
            IdentifyNanoX3(thread);
        } else {
            Name(thread, "VIA QuadCore", CLASS_QUADCORE);
            thread->processSize = 0.04f;
            AppendNanoPart(thread, {{"L4800", 45}, {"L4700", 27}, {"L4650", 18}, {"L4600", 60}});
        }
    }
    Stepping(thread, {{12, "A1"}, {13, "A2"}});
}

// Codename and process size are set before the brand is looked at, so a part with an unknown brand
// still has them, together with the vendor level's name.
void IdentifyNano28nm(CCPUThread* thread) {
    SetThreadText(thread->codename, "CNR");
    thread->processSize = 0.028f;
    if (BrandHas(thread, "Eden X4")) {
        Name(thread, "VIA Eden X4", CLASS_EDEN_X4);
        AppendNanoPart(thread, {{"C4450", 9}, {"C4250", 6}});
    } else if (BrandHas(thread, "Eden X1")) {
        // There is no class of its own for this part; it keeps CPU_CLASS_VIA_CNA, which
        // VIA_CNA_Infos::Identify sets before calling here.
        SetThreadText(thread->name, "VIA Eden X1");
        thread->tdp = 2;
    } else if (BrandHas(thread, "QuadCore")) {
        Name(thread, "VIA QuadCore", CLASS_QUADCORE);
        AppendNanoPart(thread, {{"C4650", 18}});
    }
}

}  // namespace

VIA_CPU_Infos::VIA_CPU_Infos() : CCPUInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_VIA) {}

void VIA_CPU_Infos::Initialize(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 1) {
        // Bit 5 of ECX in leaf 1 is the VMX flag.
        thread->virtualization = static_cast<int>(CPUIDBits(ReadCPUID(1).ecx, 5, 5));
    }
    if (thread->maxExtendedLeaf > EXTENDED_LEAVES) {
        // The extended signature goes into the display fields only; the tests below still use
        // family and model. A signature of 0x6A9 gives display family 6 and display model 10.
        const uint32_t signature = ReadCPUID(EXTENDED_LEAVES + 1).eax;
        thread->displayFamily = static_cast<int>(CPUIDBits(signature, 8, 11));
        thread->displayModel = static_cast<int>(CPUIDBits(signature, 4, 7));
    }
    CopyBrandString(thread, false);
    // These are the C3 models. The bus code is used only when it names a clock: code 1 stores 133,
    // code 2 stores 100, and the others change nothing.
    if (thread->family == 6 && thread->model >= 6 && thread->model <= 9) {
        MSR_Register* powerOn = ReadMeaningfulMSR(thread, POWER_ON_MSR);
        if (powerOn != nullptr && C3BusClock(MSRBits(powerOn->low, 18, 19)) > 0) {
            thread->ratedBusClock = C3BusClock(MSRBits(powerOn->low, 18, 19));
        }
    }
    // For the C7 and Nano this gives -1, so their stock clock is not set at this level.
    const float multiplier = GetMultiplier(thread);
    const float busClock = thread->SnapBusClock();
    if (multiplier > 0.0f && busClock > 0.0f) {
        // The product is truncated: 7.5 times 133 is stored as 997.
        thread->stockClock = static_cast<int>(multiplier * busClock);
    }
}

// Covers only the parts whose ratio is read from model-specific registers here. The WinChip C6,
// model 4, gets -1, and the C7 and Nano classes override the method.
float VIA_CPU_Infos::GetMultiplier(CCPUThread* thread) {
    if (thread->family == 5 && (thread->model == 8 || thread->model == 9)) {
        return WinChipMultiplier(thread);
    }
    if (thread->family == 6 && thread->model >= 6 && thread->model <= 9) {
        return C3Multiplier(thread);
    }
    return -1.0f;
}

// Leaf 4 lists the caches one by one and is preferred; processors that stop below it are read
// through the extended leaves. The Nano comes here too, through VIA_CNA_Infos.
void VIA_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 4) {
        ReadDeterministicCaches(thread, 4);
    } else {
        ReadExtendedLeafCaches(thread, LEVEL2_WAYS_OF_CODE_8);
    }
}

void VIA_CPU_Infos::Identify(CCPUThread* thread) {
    if (thread->family == 5) {
        // A general name and the class come first; the model branches then replace only the text,
        // so an unlisted model still has both.
        Name(thread, "IDT Winchip", CLASS_WINCHIP);
        thread->packageCode = SOCKET_7;
        if (thread->model == 4) {
            SetThreadText(thread->name, "IDT WinChip C6");
        } else if (thread->model == 8) {
            // Steppings up to 6 are WinChip 2, 7 to 9 are 2A and later ones 2B. The first boundary
            // is the one at which WinChipMultiplier changes its formula.
            SetThreadText(thread->name, thread->stepping <= 6   ? "IDT WinChip 2"
                                        : thread->stepping <= 9 ? "IDT WinChip 2A"
                                                                : "IDT WinChip 2B");
        } else if (thread->model == 9) {
            SetThreadText(thread->name, "IDT WinChip 3");
        }
        // Decided by the stepping alone, whatever the model: 4 gives 0.35 and 5 gives 0.25.
        thread->processSize = thread->stepping <= 4 ? 0.35f : 0.25f;
    } else if (thread->family == 6) {
        // Stays in place for a model that IdentifyC3 does not list.
        Name(thread, "VIA Processor", CPU_CLASS_VIA);
        IdentifyC3(thread);
    }
}

void VIA_CPU_Infos::IdentifyC3(CCPUThread* thread) {
    // Models 6 to 9 share name, class and package and differ only in these three values.
    const auto c3 = [thread](const char* codename, const char* stepping, float process) {
        Name(thread, "VIA C3", CLASS_C3);
        SetThreadText(thread->codename, codename);
        SetThreadText(thread->steppingText, stepping);
        thread->processSize = process;
        thread->packageCode = SOCKET_370_CPGA;
    };
    switch (thread->model) {
        case 6:
            c3("Samuel", "C5A", 0.18f);
            break;
        case 7:
            if (thread->stepping <= 7) {
                c3("Samuel 2", "C5B", 0.15f);
            } else {
                c3("Ezra", "C5C", 0.13f);
            }
            FixC3Level2(thread);
            break;
        case 8:
            c3("Ezra-T", "C5N", 0.13f);
            FixC3Level2(thread);
            break;
        case 9:
            c3("Nehemiah", thread->stepping > 7 ? "C5P" : "C5XL", 0.13f);
            FixC3Level2(thread);
            break;
        case 10:
        case 13:
            SetThreadText(thread->name, "VIA C7");
            SetThreadText(thread->steppingText, thread->model == 10 ? "C5J" : "C5R");
            // The stepping text set above has to come from here, since VIA_C7_Infos::Identify
            // writes name, class and codename but no stepping.
            thread->InstallFamilyInfos(new VIA_C7_Infos);
            break;
        case 15:
            SetThreadText(thread->name, "VIA Nano");
            SetThreadText(thread->codename, "Isaiah");
            // The family object replaces the codename, but "VIA Nano" remains the name wherever
            // its own tests match nothing.
            thread->InstallFamilyInfos(new VIA_CNA_Infos);
            break;
        default:
            break;
    }
}

VIA_C7_Infos::VIA_C7_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_VIA_C7) {}

// The highest leaf is read first because the test for the clock leaf depends on it. The brand
// registers are read before the early return, so Identify has them even on a processor without
// that leaf.
void VIA_C7_Infos::Initialize(CCPUThread* thread) {
    highestCentaurLeaf = HighestCentaurLeaf();
    const bool clockLeaf = HasCentaurLeaf(highestCentaurLeaf, CENTAUR_CLOCK_LEAF);
    if (clockLeaf) {
        thread->apicId = static_cast<int>(CPUIDBits(ReadCPUID(CENTAUR_CLOCK_LEAF).edx, 20, 21));
    }
    if (MSR_Register* brandA = thread->GetMSR(C7_BRAND_A_MSR)) {
        // The brand ID is the exclusive or of bits 18-19 and 20-21: 3 and 1 give 2, which Identify
        // names Eden. When the register cannot be read the ID stays 1, the plain C7.
        brandIdA = static_cast<int>(((brandA->low >> 18) ^ (brandA->low >> 20)) & 3);
    }
    if (MSR_Register* brandD = thread->GetMSR(C7_BRAND_D_MSR)) {
        // The same folding for model 13, from bits 2-3 and 4-5.
        brandIdD = static_cast<int>(((brandD->low >> 2) ^ (brandD->low >> 4)) & 3);
    }
    if (!clockLeaf) {
        return;
    }
    const stCPUIDResult clocks = ReadCPUID(CENTAUR_CLOCK_LEAF);
    // Two bits cannot index past the four entries; code 1 gives 133.
    thread->ratedBusClock = C7_BUS_CLOCKS[CPUIDBits(clocks.edx, 18, 19)];
    // An emulator's 0 is no rated ratio.
    const float ratio = RatioOf(static_cast<float>(CPUIDBits(clocks.ecx, 8, 15)));
    if (ratio < 0.0f) {
        return;
    }
    thread->stockRatio = ratio;
    const float busClock = thread->SnapBusClock();
    if (busClock > 0.0f) {
        // A ratio of 15 on a 100 MHz bus gives 1500, the kind of figure Identify looks up in its
        // C7-M table.
        thread->stockClock = static_cast<int>(busClock * thread->stockRatio);
    }
}

// EBX holds the present ratio, while Initialize takes the rated one from ECX of the same leaf.
float VIA_C7_Infos::GetMultiplier(CCPUThread*) {
    if (!HasCentaurLeaf(highestCentaurLeaf, CENTAUR_CLOCK_LEAF)) {
        return -1.0f;
    }
    return RatioOf(static_cast<float>(CPUIDBits(ReadCPUID(CENTAUR_CLOCK_LEAF).ebx, 8, 15)));
}

// Only corrects a level-2 cache that is already described; it adds none, so the vendor level has
// to have read the caches first.
void VIA_C7_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (CCacheDescriptor* level2 = thread->FindCacheDescriptor(2, CACHE_TYPE_UNIFIED)) {
        level2->ways = C7_LEVEL2_WAYS;
    }
}

void VIA_C7_Infos::Identify(CCPUThread* thread) {
    // The plain C7 is the starting point; IDs 0, 2 and 3 below replace its name and class, and ID
    // 1 keeps them.
    Name(thread, "VIA C7", CLASS_C7);
    SetThreadText(thread->codename, "Esther");
    thread->processSize = 0.09f;
    thread->packageCode = SOCKET_NANOBGA2;
    thread->busMultiplier = VIA_BUS_MULTIPLIER;
    // Each model has its ID in a different register, so the other member is ignored.
    const int brandId = thread->model == 10 ? brandIdA : thread->model == 13 ? brandIdD : 1;
    switch (brandId) {
        case 0: {
            Name(thread, "VIA C7-M", CLASS_C7_M);
            thread->mobile = 1;
            // A bus of -1 fits any bus clock. The clock must match exactly: 1600 on a 133 bus
            // gives 765, on a 100 bus 764, and a clock not listed leaves the name without a
            // number.
            const struct {
                int mhz;
                int bus;
                int number;
            } numbers[] = {{1500, -1, 754}, {1600, 100, 764}, {1600, 133, 765}, {1800, -1, 784},
                           {1866, -1, 785}, {2000, 100, 794}, {2000, 133, 795}};
            for (const auto& each : numbers) {
                if (each.mhz == thread->stockClock && (each.bus == -1 || each.bus == thread->ratedBusClock)) {
                    AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, " %d", each.number);
                    break;
                }
            }
            break;
        }
        case 2:
            Name(thread, "VIA Eden", CLASS_EDEN);
            break;
        case 3:
            Name(thread, "VIA C7-D", CLASS_C7_D);
            break;
        default:
            break;
    }
}

void VIA_C7_Infos::ReportThreadDump(CReportGenerator* report) {
    // The IDs shown are the folded values, and 1 also stands for a register that could not be
    // read.
    ReportSetFields(
        report, {{"\tVIA Brand ID (A)", "\t", "%d", brandIdA}, {"\tVIA Brand ID (D)", "\t", "%d", brandIdD}});
    ReportCentaurLeaves(report, highestCentaurLeaf);
}

VIA_CNA_Infos::VIA_CNA_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_VIA_CNA) {}

void VIA_CNA_Infos::Initialize(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 1) {
        const uint32_t ebx = ReadCPUID(1).ebx;
        // A count of 0 is none: the package then holds this one processor.
        if (const auto count = static_cast<int>(CPUIDBits(ebx, 16, 23)); count > 0) {
            // Cores and threads get the same number, and IdentifyNano40nm later chooses the
            // product by it.
            thread->coresPerPackage = count;
            thread->threadsPerPackage = count;
        }
        thread->apicId = static_cast<int>(CPUIDBits(ebx, 24, 31));
    }
    highestCentaurLeaf = HighestCentaurLeaf();
    fidvidControl = new CNA_FIDVID_Control;
    // The maximum ratio is asked for only after the state was read. GetBusClock divides by the
    // stockRatio stored here.
    if (fidvidControl->ReadState() && fidvidControl->GetMaxRatio() > 0.0f) {
        thread->stockRatio = fidvidControl->GetMaxRatio();
    }
    if (MSR_Register* bus = thread->GetMSR(NANO_BUS_MSR)) {
        const int code = MSRBits(bus->low, 0, 2);
        // Three bits can also give 7, one past the end of the table, so that code must not be used
        // as an index.
        if (code < static_cast<int>(std::size(NANO_BUS_CLOCKS))) {
            thread->ratedBusClock = NANO_BUS_CLOCKS[code];
        }
    }
    thread->coreTemperatureSensor = new CTemperatureSensor(0);
    // The thread and the SDK's sensor list are given the same object, so a value that
    // UpdateTemperatures sets through the thread is the one in the list.
    ORVIKSDK::GetInstance()->sensors->AddTail(thread->coreTemperatureSensor);
}

void VIA_CNA_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    // The Nano has no cache rules of its own and hands the work to the vendor-level object.
    thread->vendorInfos->ReadCacheDescriptors(thread);
}

float VIA_CNA_Infos::GetMultiplier(CCPUThread*) {
    // The state is read anew on each call, so the ratio follows the processor's present speed.
    return fidvidControl->ReadState() ? RatioOf(fidvidControl->GetCurrentRatio()) : -1.0f;
}

// The reading is in whole degrees; a processor without the leaf has none, and an emulator
// that answers the leaf with 0 has none either.
float VIA_CNA_Infos::UpdateTemperatures(CCPUThread* thread) {
    CSensor* sensor = thread->coreTemperatureSensor;
    // On each failure path the sensor keeps its last value and only the return value says -1.
    if (sensor == nullptr || !HasCentaurLeaf(highestCentaurLeaf, CENTAUR_TEMPERATURE_LEAF)) {
        return -1.0f;
    }
    const uint32_t reading = ReadCPUID(CENTAUR_TEMPERATURE_LEAF).eax;
    if (reading == 0) {
        return -1.0f;
    }
    sensor->raw = static_cast<int>(reading);
    sensor->SetValue(static_cast<float>(reading), 1);
    return sensor->value;
}

float VIA_CNA_Infos::GetBusClock(CCPUThread* thread) {
    const float tscClock = MeasureClockOnAcpiTimer(TSC_MSR);
    // The time-stamp counter is taken to run at the rated ratio, so dividing gives the bus clock:
    // 1600 MHz at a ratio of 8 is 200. Without a stock ratio there is no answer.
    return tscClock > 0.0f && thread->stockRatio > 0.0f ? tscClock / thread->stockRatio : -1.0f;
}

void VIA_CNA_Infos::Identify(CCPUThread* thread) {
    // These values hold for the whole family; the helpers for steppings 11 and up replace the
    // class and codename where they know a finer one.
    thread->classCode = CPU_CLASS_VIA_CNA;
    thread->packageCode = SOCKET_NANOBGA2;
    thread->busMultiplier = VIA_BUS_MULTIPLIER;
    SetThreadText(thread->codename, "CN");
    // The stepping selects the generation: up to 7, 8 to 10, 11 to 13, and 14 upward. The tests
    // build on each other, so their order matters.
    if (thread->stepping <= 7) {
        SetThreadText(thread->name, "VIA Nano 1000/2000");
        thread->processSize = 0.065f;
        if (BrandHas(thread, "L2007")) {
            SetThreadText(thread->name, "VIA Nano L2007");
            thread->tdp = 25;
        }
        Stepping(thread, {{3, "A3"}});
    } else if (thread->stepping <= 10) {
        SetThreadText(thread->name, "VIA Nano 3000");
        thread->processSize = 0.065f;
        const struct {
            const char* number;
            const char* name;
            float tdp;
        } parts[] = {
            {"U3300", "VIA Nano U3300", 7}, {"U3100", "VIA Nano U3100", 9}, {"L3050", "VIA Nano L3050", 20}};
        // The whole name is replaced rather than extended, since "VIA Nano 3000" is only the
        // fallback for an unlisted number.
        for (const auto& part : parts) {
            if (BrandHas(thread, part.number)) {
                SetThreadText(thread->name, part.name);
                thread->tdp = part.tdp;
                break;
            }
        }
        // Stepping 9 falls in this range but has no text.
        Stepping(thread, {{8, "A1"}, {10, "A2"}});
    } else if (thread->stepping <= 13) {
        IdentifyNano40nm(thread);
    } else {
        IdentifyNano28nm(thread);
    }
}

void VIA_CNA_Infos::ReportThreadDump(CReportGenerator* report) {
    ReportCentaurLeaves(report, highestCentaurLeaf);
}
