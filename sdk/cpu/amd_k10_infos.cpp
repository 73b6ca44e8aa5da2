/*
 * Identifies AMD processors of families 10h and 11h and measures their clocks, temperature and
 * power. Initialize gathers the facts in a fixed order: CPUID fields, the P-state control, the
 * northbridge functions, then the ratios, core count and limits that depend on them. Identify
 * turns the stored brand fields, core count and stock clock into a marketing name, codename, class
 * and stepping, so it needs Initialize to have run. The update methods can be called again later
 * and reuse the attached devices and the P-state control. Failed readings are mostly reported as
 * -1.
 */
#include "sdk/cpu/amd_k10_infos.h"

#include <utility>

#include "sdk/access/amd_k10_ecs_register_space.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/bus/pci_device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/amd_fidvid_control.h"
#include "sdk/cpu/amd_northbridge.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr uint32_t F0_LINK_FREQUENCY = 0x88;
constexpr uint32_t F3_TCTL = 0xA4;
constexpr uint32_t F3_VOLTAGE = 0xD8;
constexpr uint32_t F3_CAPABILITIES = 0xE8;
constexpr uint32_t F4_BOOST = 0x15C;
constexpr uint32_t F4_FIRST_PSTATE = 0x1E0;
constexpr uint32_t PSTATE_ENABLED_BIT = 1u << 27;

constexpr int PSTATE_LIMIT_MSR = 0xC0010061;
constexpr int PSTATE_CONTROL_MSR = 0xC0010062;
constexpr int PSTATE_STATUS_MSR = 0xC0010063;
constexpr int FIRST_PSTATE_MSR = 0xC0010064;
constexpr int PSTATE_MSRS = 5;
constexpr int HARDWARE_CONFIGURATION_MSR = 0xC0010015;
constexpr int TOP_OF_MEMORY_MSR = 0xC001001F;
constexpr int COFVID_STATUS_MSR = 0xC0010071;
constexpr int APERF_MPERF_BIT = 1 << 0;
constexpr uint32_t HARDWARE_PSTATES_BIT = 1u << 7;
constexpr uint32_t CORE_PERFORMANCE_BOOST_BIT = 1u << 9;
// 5 ms of the ACPI timer's 3.579545 MHz.
constexpr double EFFECTIVE_CLOCK_TICKS = 17898.0;

constexpr stNorthbridgeGroup K10_NORTHBRIDGE = {0x1200, 0x1201, 0x1204};
constexpr stNorthbridgeGroup K11_NORTHBRIDGE = {0x1300, 0x1301, 0x1304};

ORVIKSDK* Sdk() {
    return ORVIKSDK::GetInstance();
}

bool IsFunction0(int id) {
    return id == 0x1200 || id == 0x1300;
}

bool IsFunction3(int id) {
    return id == 0x1203 || id == 0x1303;
}

// The current and voltage code fields read as all ones when a register is absent.
bool Readable(uint32_t value) {
    return value != 0 && value != 0xFFFFFFFF;
}

// A null codename leaves the present one in place. Callers pass an empty name when a NameFormat
// call follows and supplies the text.
void Name(CCPUThread* thread, const char* name, const char* codename, int classCode) {
    SetThreadText(thread->name, name);
    if (codename != nullptr) {
        SetThreadText(thread->codename, codename);
    }
    thread->classCode = classCode;
}

// A format without arguments is copied as text.
template <class... Args>
void NameFormat(CCPUThread* thread, const char* format, Args... args) {
    if constexpr (sizeof...(Args) == 0) {
        FormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", format);
    } else {
        FormatToBuffer(thread->name, CPU_NAME_SIZE, format, args...);
    }
}

template <class... Args>
void Append(CCPUThread* thread, const char* format, Args... args) {
    if constexpr (sizeof...(Args) == 0) {
        AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", format);
    } else {
        AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, format, args...);
    }
}

// How a row's format takes the brand model.
enum eArgument { ARG_NN, ARG_NN_LESS_ONE, ARG_TENS };

// A name row of display models 4 to 6: package type, node cores, string 1, the format, the
// codename (null: the level-3 rule) and the class.
struct stBrandRow {
    int packageType;
    int cores;
    int string1;
    const char* format;
    const char* codename;
    int classCode;
    eArgument argument;
};

// A null codename in a row is resolved when the row is applied: Deneb when the thread reports a
// level-3 cache, Propus when it does not.
constexpr const char* L3_RULE = nullptr;

// Identify looks a row up by its first three fields, and no two rows share the same three. Package
// type 1 with two cores and string 2 has no row because its name also depends on the brand page,
// which Identify tests first. Formats without a conversion still receive the argument, which
// printf-style formatting ignores.
constexpr stBrandRow K10_45NM_ROWS[] = {
    {1, 1, 2, "AMD Sempron 1%02d", "Sargas", 0x2004008, ARG_NN},
    {1, 1, 3, "AMD Athlon II 1%02d", "Sargas", 0x2004011, ARG_NN},
    {1, 2, 0, "AMD Opteron 13%02d", "Shanghai", 0x2004004, ARG_NN},
    {1, 2, 1, "AMD Athlon X2 %02d00+", "Regor", 0x200400B, ARG_NN},
    {1, 2, 3, "AMD Athlon II X2 2%02d", "Regor", 0x200400B, ARG_NN},
    {1, 2, 4, "AMD Athlon II X2 B%02d", "Regor", 0x200400B, ARG_NN},
    {1, 2, 8, "AMD Athlon II X2 5%02d", "Regor", 0x200400B, ARG_NN},
    {1, 2, 9, "AMD Athlon II X2 3%02d", "Regor", 0x200400B, ARG_NN},
    {1, 2, 5, "AMD Athlon II X2", "Regor", 0x200400B, ARG_NN},
    {1, 2, 6, "AMD Athlon II Neo X2", "Regor", 0x200400B, ARG_NN},
    {1, 2, 7, "AMD Phenom II X2 5%02d", "Callisto", 0x200400A, ARG_NN},
    {1, 2, 10, "AMD Phenom II X2", "Callisto", 0x200400A, ARG_NN},
    {1, 2, 11, "AMD Phenom II X2 B%02d", "Callisto", 0x200400A, ARG_NN},
    {1, 2, 12, "AMD Sempron X2 1%02d", "Regor", 0x2004008, ARG_NN},
    {1, 3, 1, "AMD Phenom II X3 5%02d", "Heka", 0x2004009, ARG_NN},
    {1, 3, 2, "AMD Phenom II X3 4%02d", "Heka", 0x2004009, ARG_NN},
    {1, 3, 3, "AMD Phenom II X3 B%02d", "Heka", 0x2004009, ARG_NN},
    {1, 3, 4, "AMD Phenom II X3 B%02d", "Heka", 0x2004009, ARG_NN},
    {1, 3, 8, "AMD Phenom II X3 7%02d", "Heka", 0x2004009, ARG_NN},
    {1, 3, 5, "AMD Athlon II X3 3%02d", "Rana", 0x200400D, ARG_NN},
    {1, 3, 6, "AMD Athlon II Neo X3", "Rana", 0x200400D, ARG_NN},
    {1, 3, 7, "AMD Athlon II X3 4%02d", "Rana", 0x200400D, ARG_NN},
    {1, 3, 9, "AMD Athlon II X3", "Rana", 0x200400D, ARG_NN},
    {1, 3, 10, "AMD Athlon II X3", "Rana", 0x200400D, ARG_NN},
    {1, 4, 0, "AMD Opteron 13%02d", "Deneb", 0x2004004, ARG_NN},
    {1, 4, 1, "AMD Phenom FX-%02d00", "Deneb", 0x2004003, ARG_NN},
    {1, 4, 3, "AMD Phenom II X4 9%02d", "Deneb", 0x2004009, ARG_NN},
    {1, 4, 4, "AMD Phenom II X4 8%02d", L3_RULE, 0x2004009, ARG_NN},
    {1, 4, 5, "AMD Phenom II X4 7%02d", L3_RULE, 0x2004009, ARG_NN},
    {1, 4, 6, "AMD Phenom II X4 6%02d", L3_RULE, 0x2004009, ARG_NN},
    {1, 4, 7, "AMD Phenom II X4 B%02d", L3_RULE, 0x2004009, ARG_NN},
    {1, 4, 8, "AMD Phenom II X4", L3_RULE, 0x2004009, ARG_NN},
    {1, 4, 9, "AMD Phenom II Neo X4", L3_RULE, 0x2004009, ARG_NN},
    {1, 4, 10, "AMD Athlon II X4 6%02d", "Propus", 0x200400C, ARG_NN},
    {1, 4, 11, "AMD Athlon II X4 5%02d", "Propus", 0x200400C, ARG_NN},
    {1, 4, 12, "AMD Athlon II Neo X4", "Propus", 0x200400C, ARG_NN},
    {1, 4, 13, "AMD Athlon II X4 %02d0e", "Propus", 0x200400C, ARG_NN},
    {1, 4, 15, "AMD Athlon II X4 %02d0e", "Propus", 0x200400C, ARG_NN},
    {1, 4, 14, "AMD Phenom II FX", "Deneb", 0x2004009, ARG_NN},
    {2, 1, 0, "AMD Sempron II M1%02d", "Caspian", 0x2004008, ARG_TENS},
    {2, 1, 1, "AMD V%02d0", "Champlain", 0x2004000, ARG_NN_LESS_ONE},
    {2, 2, 0, "AMD Turion II Ultra M6%02d", "Caspian", 0x2004006, ARG_TENS},
    {2, 2, 1, "AMD Turion II M5%02d", "Caspian", 0x2004005, ARG_TENS},
    {2, 2, 2, "AMD Athlon II M3%02d", "Caspian", 0x200400B, ARG_TENS},
    {2, 2, 3, "AMD Turion II P%02d0", "Caspian", 0x2004005, ARG_NN_LESS_ONE},
    {2, 3, 2, "AMD Phenom II P%02d0", "Caspian", 0x200400E, ARG_NN_LESS_ONE},
    {2, 3, 3, "AMD Phenom II N%02d0", "Caspian", 0x200400E, ARG_NN_LESS_ONE},
    {2, 4, 1, "AMD Phenom II P%02d0", "Caspian", 0x200400F, ARG_NN_LESS_ONE},
    {2, 4, 2, "AMD Phenom II X%02d0", "Caspian", 0x200400F, ARG_NN_LESS_ONE},
    {2, 4, 3, "AMD Phenom II N%02d0", "Caspian", 0x200400F, ARG_NN_LESS_ONE},
};

// Turns the brand model into the number the row's format prints. With ARG_TENS, 24 becomes 20, so
// "M5%02d" prints M520; with ARG_NN_LESS_ONE, 33 becomes 32, so "P%02d0" prints P320.
int ArgumentOf(eArgument argument, int nn) {
    switch (argument) {
        case ARG_NN_LESS_ONE:
            return nn - 1;
        case ARG_TENS:
            return nn / 10 * 10;
        case ARG_NN:
            break;
    }
    return nn;
}

// Shanghai and Istanbul Opterons: the series by string 1, null for none.
const char* OpteronSeries(int string1, const char* eightWay, const char* twoWay) {
    if (string1 == 0 || string1 == 2) {
        return eightWay;
    }
    if (string1 == 1 || string1 == 3) {
        return twoWay;
    }
    // On null the callers keep the plain "AMD Opteron" name they have already set.
    return string1 == 4 ? "AMD Opteron 13%02d" : nullptr;
}

struct stStepping {
    int model;
    int stepping;
    const char* text;
};

// Keyed by display model and stepping together, since the same stepping number means different
// revisions on different models: stepping 2 is DR-B2 on model 2 but RB-C2 on model 4.
constexpr stStepping K10_STEPPINGS[] = {
    {0, 0, "DR-A0"}, {0, 1, "DR-A1"}, {0, 2, "DR-A2"},  {2, 0, "DR-B0"}, {2, 1, "DR-B1"},
    {2, 2, "DR-B2"}, {2, 3, "DR-B3"}, {2, 10, "DR-BA"}, {4, 0, "RB-C0"}, {4, 2, "RB-C2"},
    {4, 3, "RB-C3"}, {5, 2, "BL-C2"}, {5, 3, "BL-C3"},  {6, 2, "DA-C2"}, {6, 3, "DA-C3"},
    {8, 0, "HY-D0"}, {8, 1, "HY-D1"}, {9, 0, "HY-D0"},  {9, 1, "HY-D1"}, {10, 0, "PH-E0"},
};

}  // namespace

AMD_K10_Infos::AMD_K10_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_AMD_K10) {}

// The 0x1200 nodes count APIC ids in steps of the core-id field's size, the 0x1300 nodes in
// steps of the cores per package; the second group is looked for only without the first.
CTList<CDevice>* AMD_K10_Infos::GetAttachedDevices(CCPUThread* thread) {
    // The search takes its APIC id step from coresPerPackage, so the field is lent to it with the
    // core-id size and put back straight afterwards. The real count must survive, because the
    // power estimate multiplies by it.
    const int cores = thread->coresPerPackage;
    if (apicIdCoreSize != -1) {
        thread->coresPerPackage = apicIdCoreSize;
    }
    attachedDevices = AMD_Northbridge::FindAttachedDevices(thread, attachedDevices, &K10_NORTHBRIDGE, 1);
    thread->coresPerPackage = cores;
    // By now coresPerPackage is the real count again, which is the step the second group needs.
    if (attachedDevices == nullptr || attachedDevices->GetCount() == 0) {
        attachedDevices = AMD_Northbridge::FindAttachedDevices(thread, attachedDevices, &K11_NORTHBRIDGE, 1);
    }
    return attachedDevices;
}

// The order of the steps matters. The P-state control must exist before ReadPStateTable, which
// sorts with it, and the boosted P-state count must be known before ReadRatios, which passes it
// on. The final core count must be set before UpdatePower, which multiplies by it.
void AMD_K10_Infos::Initialize(CCPUThread* thread) {
    const stCPUIDResult leaf1 = ReadCPUID(1);
    thread->apicId = static_cast<int>(CPUIDBits(leaf1.ebx, 24, 31));
    thread->hyperThreading = static_cast<int>(CPUIDBits(leaf1.edx, 28, 28));
    // The logical processor count in EBX is taken only when the hyper-threading flag is set;
    // otherwise threadsPerPackage keeps its earlier value.
    if (thread->hyperThreading) {
        thread->threadsPerPackage = static_cast<int>(CPUIDBits(leaf1.ebx, 16, 23));
    }
    // Leaf 6 is read only when the processor reports it. Its ECX bit 0 announces the APERF and
    // MPERF counters, and MeasureEffectiveClock chooses its method by this flag.
    if (thread->maxStandardLeaf > 5) {
        aperfMperf = (ReadCPUID(6).ecx & APERF_MPERF_BIT) != 0 ? 1 : 0;
    }
    if (thread->maxExtendedLeaf >= 0x80000001) {
        // All the brand fields come from this one word. For example, 0x10001A80 gives package type
        // 1, page 0, string 1 = 3, brand model 40 and string 2 = 0, which Identify names "AMD
        // Phenom II X4 940" on a four-core part of display models 4 to 6. The brandId field
        // overlaps the model and string 1 bits and is stored separately.
        const uint32_t brand = ReadCPUID(0x80000001).ebx;
        brandModel = static_cast<int>(CPUIDBits(brand, 4, 10));
        brandString1 = static_cast<int>(CPUIDBits(brand, 11, 14));
        brandString2 = static_cast<int>(CPUIDBits(brand, 0, 3));
        brandPage = static_cast<int>(CPUIDBits(brand, 15, 15));
        thread->brandId = static_cast<int>(CPUIDBits(brand, 9, 13));
        packageType = static_cast<int>(CPUIDBits(brand, 28, 31));
        // A brand model of zero is taken as the mark of an engineering sample. Many branches of
        // Identify also test for zero and then leave the number out of the name.
        if (brandModel == 0) {
            thread->engineeringSample = 1;
        }
        // Indexed by package type. Entry 1 is a placeholder, because that type's code depends on
        // the display model and is chosen by the branch before the lookup. Types of 6 and above
        // leave packageCode unchanged. Identify replaces the code later for some models.
        constexpr int PACKAGE_CODES[] = {0x1000C, -1, 0x1000B, 0x10023, 0x10031, 0x10030};
        if (packageType == 1) {
            thread->packageCode = thread->displayModel == 0 || thread->displayModel == 2 ? 0x10022 : 0x10024;
        } else if (packageType >= 0 && packageType < 6) {
            thread->packageCode = PACKAGE_CODES[packageType];
        }
    }
    // The P-state registers are touched only when CPUID reports hardware P-states. Without that
    // bit no control is created here, which is why later steps test fidvidControl for null.
    if (thread->maxExtendedLeaf >= 0x80000007 && (ReadCPUID(0x80000007).edx & HARDWARE_PSTATES_BIT) != 0) {
        thread->GetMSR(PSTATE_LIMIT_MSR);
        thread->GetMSR(PSTATE_CONTROL_MSR);
        thread->GetMSR(PSTATE_STATUS_MSR);
        for (int index = 0; index < PSTATE_MSRS; ++index) {
            thread->GetMSR(FIRST_PSTATE_MSR + index);
        }
        // Display family 17 is family 11h in decimal. Its control overrides the FID conversion and
        // inherits the VID conversion and state reading from the K10 one.
        fidvidControl = thread->displayFamily == 17 ? new K11_FIDVID_Control : new K10_FIDVID_Control;
        fidvidControl->ReadState();
    }
    if (thread->maxExtendedLeaf >= 0x80000008) {
        const uint32_t sizes = ReadCPUID(0x80000008).ecx;
        cpuidCmpCap = static_cast<int>(CPUIDBits(sizes, 0, 7));
        // The field is a power of two: 2 gives a step of 1 << 2 = 4 APIC ids per node. When it is
        // zero apicIdCoreSize is not set, and at -1 GetAttachedDevices steps by the core count
        // instead.
        if (CPUIDBits(sizes, 12, 15) != 0) {
            apicIdCoreSize = 1 << CPUIDBits(sizes, 12, 15);
        }
        // The CPUID field holds the core count less one, so 3 means four cores. The same count is
        // entered as the sharers of the level-3 cache. The northbridge count further down replaces
        // coresPerPackage when it can be read.
        thread->coresPerPackage = cpuidCmpCap + 1;
        if (CCacheDescriptor* level3 = thread->FindCacheDescriptor(3, CACHE_TYPE_UNIFIED)) {
            level3->threadsSharing = cpuidCmpCap + 1;
        }
    }
    AMD_Northbridge::AttachMMIOConfigurationWindow(thread);
    // The loop does not stop at the first match, so with several nodes the last suitable function
    // supplies the bus multiplier and the register space.
    CTListIterator<CDevice> each(GetAttachedDevices(thread));
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        const int id = AMD_Northbridge::DeviceId(device);
        auto* function = static_cast<CPCIDevice*>(device);
        uint32_t link = 0;
        if (IsFunction0(id) && function->ReadConfigDword(F0_LINK_FREQUENCY, &link) && link != 0xFFFFFFFF) {
            const int multiplier = AMD_Northbridge::LinkBusMultiplier(CPUIDBits(link, 8, 11));
            // A link code without a known multiplier gives -1, and the thread's earlier multiplier
            // is then kept.
            if (multiplier != -1) {
                thread->busMultiplier = multiplier;
            }
        }
        if (IsFunction3(id)) {
            ecsRegisterSpace = AMD_Northbridge::FindOrCreateECS(function);
        }
    }
    uint32_t boost = 0;
    // Function 3 is what leads to the register space, so without it the P-state table and the
    // boost count are skipped and the later northbridge reads are guarded in the same way.
    if (ecsRegisterSpace != nullptr) {
        ReadPStateTable();
        if (ecsRegisterSpace->ReadConfigDword(4, F4_BOOST, &boost) && boost != 0xFFFFFFFF) {
            boostedPStates = static_cast<int>(CPUIDBits(boost, 2, 4));
        }
    }
    ReadRatios(thread);
    thread->GetMSR(HARDWARE_CONFIGURATION_MSR);
    thread->GetMSR(TOP_OF_MEMORY_MSR);
    uint32_t capabilities = 0;
    if (ecsRegisterSpace != nullptr && ecsRegisterSpace->ReadConfigDword(3, F3_CAPABILITIES, &capabilities) &&
        capabilities != 0xFFFFFFFF) {
        // Builds the core count from the capability bits. The two-bit field holds the count less
        // one; from model 8 on, bit 15 adds four and bit 29 doubles the result. A field of 1 with
        // bit 15 set gives 2 + 4 = 6 cores, and 12 with bit 29 as well. The addition must come
        // before the doubling.
        cmpCap = static_cast<int>(CPUIDBits(capabilities, 12, 13)) + 1;
        if (thread->displayModel >= 8) {
            if ((capabilities & (1u << 15)) != 0) {
                cmpCap += 4;
            }
            if ((capabilities & (1u << 29)) != 0) {
                cmpCap *= 2;
            }
        }
        thread->coresPerPackage = cmpCap;
        uint32_t voltageWord = 0;
        int fid = -1;
        int vid = -1;
        int idd = -1;
        // The limits need a voltage word that reads as real, and a P-state 0 with a positive
        // current. The tests run left to right, so the control is known to exist before it is
        // used.
        if (fidvidControl != nullptr && ecsRegisterSpace->ReadConfigDword(3, F3_VOLTAGE, &voltageWord) &&
            Readable(voltageWord) && fidvidControl->pStateCount > 0 &&
            fidvidControl->GetPState(0, &fid, &vid, &idd) && idd > 0) {
            const float voltage =
                fidvidControl->VIDToVoltage(static_cast<int>(CPUIDBits(voltageWord, 8, 14)));
            // The current limit is P-state 0's current per core times the number of cores, and the
            // power limit multiplies that by the decoded voltage: 4 cores at 25 A give 100 A, and
            // at 1.3 V that is 130 W. If the voltage does not decode to a positive value, the
            // current limit is still kept and the power left as it was.
            tdcLimit = cmpCap * idd;
            if (voltage > 0.0f) {
                thread->tdp = static_cast<float>(tdcLimit) * voltage;
            }
        }
    }
    // The first readings are taken here, after the devices, the control and the core count are
    // settled, so sensors that can be read exist once Initialize returns.
    UpdateTemperatures(thread);
    UpdatePower(thread);
}

// Fills the table from the P-state registers of northbridge function 4 and orders it from the
// highest ratio to the lowest. ecsRegisterSpace must not be null.
void AMD_K10_Infos::ReadPStateTable() {
    // The table is emptied first, so a second read with fewer enabled states leaves no stale
    // entries behind.
    pStateCount = 0;
    for (int index = 0; index < PSTATE_TABLE_SIZE; ++index) {
        pStateTable[index] = stPStateEntry{};
    }
    for (int index = 0; index < PSTATE_TABLE_SIZE; ++index) {
        uint32_t value = 0;
        if (!ecsRegisterSpace->ReadConfigDword(4, F4_FIRST_PSTATE + 4 * static_cast<uint32_t>(index),
                                               &value) ||
            !Readable(value) || (value & PSTATE_ENABLED_BIT) == 0) {
            continue;
        }
        // Enabled entries are packed together, so an index in the table is not necessarily the
        // register's number.
        stPStateEntry& entry = pStateTable[pStateCount++];
        // The divisor in bits 6 to 8 is moved up to bits 8 to 10 and the six FID bits stay at the
        // bottom, giving the one combined code passed to FIDToRatio. For example, 0x08003850
        // yields FID 0x110 (divisor code 1, FID 0x10) and VID 0x1C.
        entry.fid = static_cast<int>(((value >> 6) & 7) << 8 | (value & 0x3F));
        entry.vid = static_cast<int>((value >> 9) & 0x7F);
    }
    // Without a control the ratios cannot be computed, so the entries stay in register order.
    if (fidvidControl == nullptr || pStateCount < 2) {
        return;
    }
    // A bubble sort, which is enough for so few entries. The comparison is strict, so states with
    // equal ratios are never exchanged and the loop is sure to end.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int index = 0; index + 1 < pStateCount; ++index) {
            if (fidvidControl->FIDToRatio(pStateTable[index].fid) <
                fidvidControl->FIDToRatio(pStateTable[index + 1].fid)) {
                std::swap(pStateTable[index], pStateTable[index + 1]);
                swapped = true;
            }
        }
    }
}

// Works out the stock clock, the multiplier limit and the turbo ratios. Identify relies on two of
// its results: unlocked for the "Black Edition" suffix and stockClock for telling six-core names
// apart.
void AMD_K10_Infos::ReadRatios(CCPUThread* thread) {
    corePerformanceBoost = thread->maxExtendedLeaf >= 0x80000007 &&
                           (ReadCPUID(0x80000007).edx & CORE_PERFORMANCE_BOOST_BIT) != 0;
    // A status of all zeros or all ones is an emulator's: no running P-state has either.
    MSR_Register* status = thread->GetMSR(COFVID_STATUS_MSR);
    if (status != nullptr && status->Value() != 0 && status->Value() != ~uint64_t{0}) {
        // Bits 17 to 22 of the high half are bits 49 to 54 of the register. Zero is read as no
        // multiplier limit, which marks the part unlocked and leaves the stock clock alone.
        // Otherwise family 10h counts in 100 MHz, so 30 means 3000 MHz; family 11h adds 8 first,
        // so 12 means a multiplier of 20 and 2000 MHz.
        const int m = static_cast<int>(CPUIDBits(status->high, 17, 22));
        if (m == 0) {
            unlocked = 1;
        } else if (thread->displayFamily == 17) {
            thread->stockClock = m * 100 + 800;
            maxCpuCof = m + 8;
        } else {
            thread->stockClock = m * 100;
            maxCpuCof = m;
        }
    }
    thread->ratedBusClock = 200;
    // The boosted states are passed along so that the highest ordinary ratio and the highest turbo
    // ratio can be told apart.
    if (fidvidControl != nullptr) {
        ReadPStateRatios(thread, fidvidControl, boostedPStates, 200, &maxNonTurboRatio, &maxTurboRatio);
    }
    const float clock = MeasurePerfEventClock();
    // A measurement that is not positive is dropped and perfEventClock keeps its earlier value, so
    // Report prints the line only for a real clock.
    if (clock > 0.0f) {
        perfEventClock = clock;
    }
}

float AMD_K10_Infos::GetMultiplier(CCPUThread*) {
    return ReadControlRatio(fidvidControl);
}

float AMD_K10_Infos::UpdateTemperatures(CCPUThread* thread) {
    // These are the function 3 ids of the two northbridge groups, the same pair IsFunction3
    // accepts.
    return UpdateControlTemperature(thread, attachedDevices, 0x1203, 0x1303);
}

// Reads the temperature register of the first device in the list with either id and returns the
// sensor's value, or -1 when no device matches or the register is unusable. An unreadable first
// match ends the search; later nodes are not tried. The ids are parameters, so the calculation is
// not tied to one pair of them.
float AMD_K10_Infos::UpdateControlTemperature(CCPUThread* thread, CTList<CDevice>* devices, int firstId,
                                              int secondId) {
    CTListIterator<CDevice> each(devices);
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        const int id = AMD_Northbridge::DeviceId(device);
        if (id != firstId && id != secondId) {
            continue;
        }
        uint32_t tctl = 0;
        // An emulated function answers 0 or all ones for a register it lacks.
        if (!static_cast<CPCIDevice*>(device)->ReadConfigDword(F3_TCTL, &tctl) || !Readable(tctl)) {
            return -1.0f;
        }
        // The sensor is created only after a usable reading, so a processor without one gets no
        // empty sensor. Later calls find it on the thread and reuse it.
        if (thread->coreTemperatureSensor == nullptr) {
            thread->coreTemperatureSensor = NewRegisteredSensor<CTemperatureSensor>(0, 0, "");
        }
        auto* sensor = static_cast<CTemperatureSensor*>(thread->coreTemperatureSensor);
        // The reading is the top 11 bits in steps of 0.125 degrees: 0x1E000000 shifted right by 21
        // is 240, which gives 30.0 before the sensor's reference is added. The unscaled count is
        // kept in raw.
        sensor->raw = static_cast<int>(tctl >> 21);
        sensor->SetValue(static_cast<float>(tctl >> 21) * 0.125f + sensor->reference, 1);
        return sensor->value;
    }
    return -1.0f;
}

float AMD_K10_Infos::UpdatePower(CCPUThread* thread) {
    return UpdatePStatePower(thread, fidvidControl);
}

// Estimates package power from the current P-state, as no power meter is read here. It returns -1
// without touching the sensor when there is no control, the P-state has no usable FID, VID or
// current, or the product is not positive.
float AMD_K10_Infos::UpdatePStatePower(CCPUThread* thread, FIDVID_Control* control) {
    if (control == nullptr) {
        return -1.0f;
    }
    // P-state 0 is assumed when the status register cannot be read. The low three bits of the
    // status otherwise give the current state, 0 to 7.
    int current = 0;
    MSR_Register* status = thread->GetMSR(PSTATE_STATUS_MSR);
    if (status != nullptr && status->Read()) {
        current = static_cast<int>(status->low & 7);
    }
    int fid = -1;
    int vid = -1;
    int idd = -1;
    if (!control->GetPState(current, &fid, &vid, &idd) || fid == -1 || vid == -1 || idd <= 0) {
        return -1.0f;
    }
    // Current per core times cores times voltage: 4 cores at 15 A and 1.2 V give 72 W. The result
    // treats all cores as being in the P-state just read, so it is too high when some of them are
    // in a lower one.
    const float power = static_cast<float>(thread->coresPerPackage * idd) * control->VIDToVoltage(vid);
    // Written as a negated comparison so that a NaN is rejected along with zero and negative
    // values.
    if (!(power > 0.0f)) {
        return -1.0f;
    }
    if (thread->packagePowerSensor == nullptr) {
        thread->packagePowerSensor =
            NewRegisteredSensor<CPowerSensor>(0, SENSOR_ROLE_PACKAGE_POWER, "Package");
    }
    thread->packagePowerSensor->SetValue(power, 1);
    return power;
}

// Prefers the APERF and MPERF counters when Initialize found them, and otherwise has a cycle
// counter measured through the driver. Without a driver neither way is possible and the result is
// -1.
float AMD_K10_Infos::MeasureEffectiveClock(CCPUThread*) {
    CKMDriver* driver = Sdk()->GetDriver();
    if (driver == nullptr) {
        return -1.0f;
    }
    if (aperfMperf) {
        return MeasureAperfClock(EFFECTIVE_CLOCK_TICKS);
    }
    return MeasureCycleCounter(driver,
                               [driver](uint32_t counter) { return driver->MeasureMSRClock(counter); });
}

void AMD_K10_Infos::Report(CReportGenerator* report) {
    ReportSetFields(report, {
                                {"\tPackage Type", "\t\t", "0x%X", packageType},
                                {"\tModel", "\t\t\t", "%02d", brandModel},
                                {"\tString 1", "\t\t", "0x%X", brandString1},
                                {"\tString 2", "\t\t", "0x%X", brandString2},
                                {"\tPage", "\t\t\t", "0x%X", brandPage},
                                {"\tCmpCap", "\t\t\t", "%d", cmpCap},
                                {"\tApicIdCoreSize", "\t\t", "%d", apicIdCoreSize},
                                {"\tTDC Limit", "\t\t", "%d Amps", tdcLimit},
                                {"\tBoosted P-States", "\t", "%d", boostedPStates},
                            });
    ReportTurboRatios(report, maxNonTurboRatio, maxTurboRatio);
    ReportSetFields(report, {{"\tMax CPU COF", "\t\t", "%d", maxCpuCof}});
    report->WriteLine("\tCore Performance Boost", "\t", "%s", corePerformanceBoost ? "yes" : "no");
    for (int index = 0; index < pStateCount; ++index) {
        const stPStateEntry& entry = pStateTable[index];
        // The codes are printed even when no control can decode them; ratio and voltage then show
        // as -1.
        const float ratio = fidvidControl != nullptr ? fidvidControl->FIDToRatio(entry.fid) : -1.0f;
        const float voltage = fidvidControl != nullptr ? fidvidControl->VIDToVoltage(entry.vid) : -1.0f;
        report->WriteLine("\tP-State", "\t\t\t", "%d, FID 0x%X - VID 0x%02X (%.2fx - %.3f V)", index,
                          entry.fid, entry.vid, ratio, voltage);
    }
    AMD_Northbridge::ReportAttachedDevices(report, attachedDevices, nullptr);
    if (perfEventClock > 0.0f) {
        report->WriteLine("\tPERFEVT", "\t\t\t", "%.1f MHz", perfEventClock);
    }
}

namespace {

// Athlon II Neo and Turion II Neo of package type 4; argument is NN or NN - 1.
void IdentifyNeo(CCPUThread* thread, int cores, int string1, int string2, int argument) {
    // The single-core name is the starting point; dual-core parts with string 1 of 1 or 4 replace
    // both name and class, while a null codename keeps Champlain.
    Name(thread, "AMD Athlon II Neo", "Champlain", 0x2004011);
    if (cores == 1 && string1 == 1) {
        Append(thread, " K%d", argument);
    } else if (cores == 1 && string1 == 3) {
        Append(thread, " R%d", argument);
    } else if (cores == 2 && string1 == 1) {
        Name(thread, "", nullptr, 0x2004005);
        NameFormat(thread, "Turion II Neo K%d", argument);
    } else if (cores == 2 && string1 == 4) {
        Name(thread, "", nullptr, 0x2004005);
        NameFormat(thread, "Turion II Neo N%d", argument);
    } else if (cores == 2 && string1 == 2) {
        Append(thread, " K%d", argument);
    } else if (cores == 2 && string1 == 5) {
        Append(thread, " N%d", argument);
    }
    // String 2 completes the model number: one core, string 1 = 1, argument 12 and string 2 = 1
    // give "AMD Athlon II Neo K125".
    if (cores == 1 || cores == 2) {
        if (string2 == 1) {
            Append(thread, "5");
        } else if (string2 == 2) {
            Append(thread, "L");
        }
    }
}

}  // namespace

// Works from general to specific: a family name is set first, and each branch that recognises more
// overwrites name, codename, class or package code. Unrecognised combinations therefore keep the
// last general text. It reads only stored values, so the brand fields, cmpCap, unlocked and
// stockClock must already be filled in.
void AMD_K10_Infos::Identify(CCPUThread* thread) {
    Name(thread, "AMD K10", nullptr, CPU_CLASS_AMD_K10);
    const int nn = brandModel;
    const int s1 = brandString1;
    const int s2 = brandString2;
    const int pt = packageType;
    const int c = cmpCap;
    const int model = thread->displayModel;
    // Family 11h is dealt with completely here and returns early, so the family 10h stepping table
    // at the end is not applied to it.
    if (thread->displayFamily == 17) {
        if (model != 3) {
            return;
        }
        if (pt == 2) {
            Name(thread, "AMD Turion", "Griffin", 0x2004005);
            thread->processSize = 0.065f;
            if (nn != 0 && brandPage == 0) {
                if (c == 1) {
                    Name(thread, "", nullptr, 0x2004008);
                    NameFormat(thread, "AMD Sempron SI-%d", nn);
                } else if (c == 2 && s1 >= 0 && s1 <= 2) {
                    // String 1 picks the format and the class from two parallel arrays. The range
                    // test on the branch keeps the index within both, so a new entry needs both
                    // arrays and that test extended.
                    constexpr const char* FORMATS[] = {"AMD Turion X2 Ultra ZM-%d", "AMD Turion X2 RM-%d",
                                                       "AMD Athlon X2 QL-%d"};
                    constexpr int CLASSES[] = {0x2004006, 0x2004005, 0x2004007};
                    thread->classCode = CLASSES[s1];
                    NameFormat(thread, FORMATS[s1], nn);
                }
            }
        }
        if (thread->stepping == 1) {
            SetThreadText(thread->steppingText, "LG-B1");
        }
        return;
    }
    if (thread->displayFamily != 16) {
        return;
    }
    if (model == 0 || model == 2) {
        thread->processSize = 0.065f;
        if (pt == 0) {
            Name(thread, "AMD Opteron", "Barcelona", 0x2004004);
            if (nn != 0 && brandPage == 0) {
                if (const char* series = OpteronSeries(s1, "AMD Opteron 83%02d", "AMD Opteron 23%02d")) {
                    NameFormat(thread, series, nn);
                }
                // The suffix codes start at 10 here: 10 is SE, 11 is HE and 12 is EE. They start
                // at 0 for model 8, so the two tables cannot be merged as they are.
                if (s2 >= 10 && s2 <= 12) {
                    constexpr const char* SUFFIXES[] = {" SE", " HE", " EE"};
                    Append(thread, "%s", SUFFIXES[s2 - 10]);
                }
            } else if (nn != 0 && brandPage == 1 && s2 == 15) {
                Append(thread, " GF HE");
            }
        } else if (pt == 1 && s1 == 0 && c == 4) {
            // Four-core parts with string 1 = 0 share package type 1 with the Phenoms, so they
            // have to be caught before the general branch below.
            Name(thread, "AMD Opteron", "Barcelona", 0x2004004);
            NameFormat(thread, "AMD Opteron 13%02d", nn);
        } else if (pt == 1) {
            Name(thread, "AMD Phenom", nullptr, 0x2004001);
            const int line = nn / 10;
            if (nn != 0 && brandPage == 0) {
                if (line == 6 || line == 7) {
                    Name(thread, "AMD Athlon", nullptr, 0x2004007);
                } else if (line == 8) {
                    Name(thread, "AMD Phenom X3", nullptr, 0x2004002);
                } else if (line == 9) {
                    SetThreadText(thread->name, "AMD Phenom X4");
                }
                constexpr const char* NUMBERS[] = {" %02d00", " %02d00e", " %02d00B",
                                                   " %02d50", " %02d50e", " %02d50B"};
                if (s2 >= 0 && s2 <= 5) {
                    Append(thread, NUMBERS[s2], nn);
                }
                if (unlocked) {
                    Append(thread, " Black Edition");
                }
            }
            // The codename is set apart from the name because it needs only the brand model, not
            // brand page 0.
            if (nn != 0) {
                if (line == 6 || line == 7) {
                    SetThreadText(thread->codename, "Kuma");
                } else if (line == 8) {
                    SetThreadText(thread->codename, "Toliman");
                } else if (line == 9) {
                    SetThreadText(thread->codename, "Agena");
                }
            }
        }
    } else if (model >= 4 && model <= 6) {
        thread->processSize = 0.045f;
        const char* l3Codename = thread->GetL3CacheSize() > 0 ? "Deneb" : "Propus";
        // Set ahead of the row lookup so that a four-core part whose string 1 has no row still
        // gets a codename; a matching row may replace it.
        if (pt == 1 && c == 4) {
            SetThreadText(thread->codename, l3Codename);
        }
        if (pt == 0) {
            Name(thread, "AMD Opteron", "Shanghai", 0x2004004);
            if (const char* series = OpteronSeries(s1, "AMD Opteron 83%02d", "AMD Opteron 23%02d")) {
                NameFormat(thread, series, nn);
            }
        } else if (pt == 4) {
            IdentifyNeo(thread, c, s1, s2, nn - 1);
        } else if (pt == 1 && c == 2 && s1 == 2) {
            // The brand page decides between two names for this one key, which a table row cannot
            // express.
            Name(thread, "", "Regor", 0x200400B);
            NameFormat(thread, brandPage == 1 ? "AMD Athlon II XL V%02d" : "AMD Athlon II X2 4%02d", nn);
        } else {
            for (const stBrandRow& row : K10_45NM_ROWS) {
                if (row.packageType == pt && row.cores == c && row.string1 == s1) {
                    // The empty name is filled in by the next call. A null codename in the row
                    // must be replaced here, because Name would treat it as "leave unchanged".
                    Name(thread, "", row.codename != L3_RULE ? row.codename : l3Codename, row.classCode);
                    NameFormat(thread, row.format, ArgumentOf(row.argument, nn));
                    break;
                }
            }
            // These particular parts get the package code that Initialize gives models 0 and 2, in
            // place of the 0x10024 it chose for them. With the names above they are the Phenom II
            // X3 715, the Phenom FX line and the Phenom II X4 920 and 940.
            if (pt == 1 && ((c == 3 && s1 == 8 && nn == 15) || (c == 4 && s1 == 1) ||
                            (c == 4 && s1 == 3 && (nn == 20 || nn == 40)))) {
                thread->packageCode = 0x10022;
            }
        }
    } else if (model == 8) {
        thread->processSize = 0.045f;
        if (pt == 0) {
            Name(thread, "AMD Opteron", "Istanbul", 0x2004004);
            // Replaces the general code that Initialize took from its table for package type 0.
            thread->packageCode = 0x1002B;
            if (s1 == 0 || s1 == 1) {
                NameFormat(thread, s1 == 0 ? "AMD Opteron 84%02d" : "AMD Opteron 24%02d", nn);
            }
            if (s2 >= 0 && s2 <= 2) {
                constexpr const char* SUFFIXES[] = {" SE", " HE", " EE"};
                Append(thread, "%s", SUFFIXES[s2]);
            }
        } else if (pt == 1) {
            Name(thread, "AMD Phenom II X6", "Thuban", 0x2004010);
            thread->packageCode = 0x10024;
        }
    } else if (model == 9) {
        thread->processSize = 0.045f;
        if (pt == 3) {
            Name(thread, "AMD Opteron", "Magny-Cours", 0x2004004);
            if (nn != 0 && s1 == 0) {
                // The brand model is one more than the printed number: 73 gives "AMD Opteron
                // 6172".
                NameFormat(thread, "AMD Opteron 61%02d", nn - 1);
            }
        }
    } else if (model == 10) {
        thread->processSize = 0.045f;
        if (pt == 1) {
            // The codename is shared by the two-, four- and six-core parts of this package type.
            // Only the class and the name depend on the core count.
            SetThreadText(thread->codename, "Thuban");
            thread->packageCode = 0x10024;
            if (c == 2) {
                thread->classCode = 0x200400A;
                // A zero brand model selects the format without a number, and the argument is then
                // ignored. The four- and six-core branches do the same.
                NameFormat(thread, nn == 0 ? "AMD Phenom II X2" : "AMD Phenom II X2 B%02d", nn);
            } else if (c == 4 && s1 == 10) {
                // String 1 = 10 marks the Athlon II and must be tested before the general
                // four-core case, which would otherwise name it a Phenom II.
                thread->classCode = 0x200400C;
                NameFormat(thread, "AMD Athlon II X4 6%02dT", nn);
            } else if (c == 4) {
                thread->classCode = 0x200400F;
                NameFormat(thread, nn == 0 ? "AMD Phenom II X4" : "AMD Phenom II X4 9%02dT", nn);
            } else if (c == 6) {
                thread->classCode = 0x2004010;
                // The tens digit is the brand model: 1055T and 1075T at up to 3 GHz, 1090T and
                // 1100T from 3.2 GHz on.
                const char* format = nn == 0                      ? "AMD Phenom II X6"
                                     : thread->stockClock >= 3200 ? "AMD Phenom II X6 1%02d0T"
                                                                  : "AMD Phenom II X6 1%02d5T";
                NameFormat(thread, format, nn);
            }
        } else if (pt == 2) {
            Name(thread, "AMD Phenom II", "Champlain", 0x2004009);
            if (c == 2 && s1 == 6) {
                Append(thread, " N%d0", nn - 1);
            }
        } else if (pt == 4) {
            // Here single-core parts print the brand model as it is and the others one less,
            // unlike models 4 to 6, where one is always subtracted.
            IdentifyNeo(thread, c, s1, s2, c == 1 ? nn : nn - 1);
            // Must follow IdentifyNeo, which sets the codename to Champlain.
            SetThreadText(thread->codename, "Sargas");
        }
    }
    // Runs for all family 10h models whether or not a name was matched. Each model and stepping
    // pair occurs once in the table, so going on after a match changes nothing; an unlisted pair
    // leaves the stepping text as it was.
    for (const stStepping& row : K10_STEPPINGS) {
        if (row.model == model && row.stepping == thread->stepping) {
            SetThreadText(thread->steppingText, row.text);
        }
    }
}
