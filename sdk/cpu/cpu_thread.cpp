/*
 * Identifies one logical processor from CPUID and its model-specific registers, then answers
 * questions about its features, caches, clocks and sensors. Identify runs first, on the processor
 * it describes: it records the leaf limits that the later steps test, then installs a vendor
 * provider. A family provider may be installed beside that one, and clock, power and topology
 * questions go to the family provider before the vendor's. Registers read through GetMSR stay in a
 * per-thread list, which DumpCPUID reads again when it builds its text. WriteCPUIDDump later
 * copies that text into a report without touching the processor.
 */
#include "sdk/cpu/cpu_thread.h"

#include <cstring>

#include "platform/kernel/clock.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/amd_cpu_infos.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/counter.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_infos.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/cyrix_cpu_infos.h"
#include "sdk/cpu/dmp_cpu_infos.h"
#include "sdk/cpu/fidvid_control.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/transmeta_cpu_infos.h"
#include "sdk/cpu/via_cpu_infos.h"

namespace {

constexpr uint32_t EXTENDED_LEAVES = 0x80000000;
constexpr uint32_t FEATURE_LEAF = 1;
constexpr uint32_t STRUCTURED_FEATURE_LEAF = 7;
constexpr uint32_t EXTENDED_FEATURE_LEAF = 0x80000001;
constexpr uint32_t AMD_CACHE_TOPOLOGY_LEAF = 0x8000001D;
constexpr int APIC_BASE_MSR = 0x1B;
constexpr uint32_t APIC_GLOBAL_ENABLE = 1 << 11;
constexpr uint32_t APIC_X2_MODE = 1 << 10;
constexpr uint32_t APIC_WINDOW_SIZE = 4096;
constexpr int TSC_MSR = 0x10;
// Counted in ticks of the system timer, not in milliseconds; MeasureTSCClock scales the result by
// the timer's frequency.
constexpr double SYSTEM_TIMER_SPAN = 100.0;
constexpr int SYSTEM_TIMER_POLLS = 1000;
constexpr DWORD SYSTEM_TIMER_POLL_MS = 1;
// Leaves and subleaves a dump lists at most, whatever the processor claims.
constexpr uint32_t DUMP_LEAF_LIMIT = 0x100;
constexpr uint32_t DUMP_SUBLEAF_LIMIT = 64;
constexpr int LABEL_SIZE = 64;
constexpr int VALUE_SIZE = 128;

// These number the entries of the array in Register, so their order must match it.
enum : int { REG_EAX, REG_EBX, REG_ECX, REG_EDX };

// Pairs a nominal bus clock, as a whole number of MHz, with the value to calculate with.
struct stBusClock {
    int rated;
    float exact;
};

// SnapBusClock compares the first column for equality, so a nominal clock without a row here gets
// no exact value.
constexpr stBusClock BUS_CLOCKS[] = {{25, 25.0f},    {33, 33.34f},   {50, 50.0f},   {66, 66.67f},
                                     {80, 80.0f},    {83, 83.34f},   {100, 100.0f}, {116, 116.67f},
                                     {133, 133.34f}, {166, 166.67f}, {200, 200.0f}, {266, 266.67f},
                                     {333, 333.34f}, {400, 400.0f}};

// Says where CPUID reports a feature: the leaf, the output register and the bit. ReadFeatures uses
// it to fill the features array, HasFeature to turn a query number into an index of that array.
struct stFeatureBit {
    int feature;
    uint32_t leaf;
    int reg;
    int bit;
    // The package's feature query number; 0 for none.
    int query;
};

// HasFeature takes the first row that matches, so a non-zero query number must appear once. A row
// may stand anywhere, but its leaf decides which limit ReadFeatures tests: the extended one from
// 0x80000000 up, else the standard one.
constexpr stFeatureBit FEATURE_BITS[] = {
    {CPU_FEATURE_MMX, FEATURE_LEAF, REG_EDX, 23, 1},
    {CPU_FEATURE_MMX_EXTENSIONS, EXTENDED_FEATURE_LEAF, REG_EDX, 22, 2},
    {CPU_FEATURE_3DNOW, EXTENDED_FEATURE_LEAF, REG_EDX, 31, 3},
    {CPU_FEATURE_3DNOW_EXTENSIONS, EXTENDED_FEATURE_LEAF, REG_EDX, 30, 4},
    {CPU_FEATURE_SSE, FEATURE_LEAF, REG_EDX, 25, 5},
    {CPU_FEATURE_SSE2, FEATURE_LEAF, REG_EDX, 26, 6},
    {CPU_FEATURE_SSE3, FEATURE_LEAF, REG_ECX, 0, 7},
    {CPU_FEATURE_SSSE3, FEATURE_LEAF, REG_ECX, 9, 8},
    {CPU_FEATURE_SSE41, FEATURE_LEAF, REG_ECX, 19, 9},
    {CPU_FEATURE_SSE42, FEATURE_LEAF, REG_ECX, 20, 12},
    {CPU_FEATURE_SSE4A, EXTENDED_FEATURE_LEAF, REG_ECX, 6, 13},
    {CPU_FEATURE_XOP, EXTENDED_FEATURE_LEAF, REG_ECX, 11, 14},
    {CPU_FEATURE_X86_64, EXTENDED_FEATURE_LEAF, REG_EDX, 29, 16},
    {CPU_FEATURE_POPCNT, FEATURE_LEAF, REG_ECX, 23, 0},
    {CPU_FEATURE_AES, FEATURE_LEAF, REG_ECX, 25, 19},
    {CPU_FEATURE_AVX, FEATURE_LEAF, REG_ECX, 28, 20},
    {CPU_FEATURE_AVX2, STRUCTURED_FEATURE_LEAF, REG_EBX, 5, 21},
    {CPU_FEATURE_AVX512F, STRUCTURED_FEATURE_LEAF, REG_EBX, 16, 26},
    {CPU_FEATURE_AVX512DQ, STRUCTURED_FEATURE_LEAF, REG_EBX, 17, 28},
    {CPU_FEATURE_AVX512BW, STRUCTURED_FEATURE_LEAF, REG_EBX, 30, 29},
    {CPU_FEATURE_AVX512VL, STRUCTURED_FEATURE_LEAF, REG_EBX, 31, 30},
    {CPU_FEATURE_FMA3, FEATURE_LEAF, REG_ECX, 12, 22},
    {CPU_FEATURE_FMA4, EXTENDED_FEATURE_LEAF, REG_ECX, 16, 23},
    {CPU_FEATURE_RTM, STRUCTURED_FEATURE_LEAF, REG_EBX, 11, 24},
    {CPU_FEATURE_HLE, STRUCTURED_FEATURE_LEAF, REG_EBX, 4, 25},
    {CPU_FEATURE_SHA, STRUCTURED_FEATURE_LEAF, REG_EBX, 29, 27},
};

// reg must be REG_EAX to REG_EDX, as it indexes the array without a check.
uint32_t Register(const stCPUIDResult& result, int reg) {
    const uint32_t registers[4] = {result.eax, result.ebx, result.ecx, result.edx};
    return registers[reg];
}

// Vendor strings compared whole, in this order; a name without provider gets none.
enum VendorProvider {
    PROVIDER_NONE,
    PROVIDER_INTEL,
    PROVIDER_AMD,
    PROVIDER_CYRIX,
    PROVIDER_VIA,
    PROVIDER_TRANSMETA,
    PROVIDER_DMP,
};

// The vendor text must be exactly 12 characters, since IdentifyVendor compares 12 bytes; trailing
// spaces count. A classCode of 0 leaves the thread's class code as it is.
struct stVendor {
    const char* vendor;
    const char* name;
    VendorProvider provider;
    int classCode;
};

constexpr stVendor VENDORS[] = {
    {"GenuineIntel", "Intel Processor", PROVIDER_INTEL, 0},
    {"GenuineIotel", "Intel Processor", PROVIDER_INTEL, 0},
    {"AuthenticAMD", "AMD Processor", PROVIDER_AMD, 0},
    {"CyrixInstead", "Cyrix Processor", PROVIDER_CYRIX, CPU_CLASS_CYRIX},
    {"CentaurHauls", "VIA Processor", PROVIDER_VIA, 0},
    {"GenuineTMx86", "Transmeta Processor", PROVIDER_TRANSMETA, 0},
    {"UMC UMC UMC ", "UMC Processor", PROVIDER_NONE, 0},
    {"NexGenDriven", "NexGen Processor", PROVIDER_NONE, 0},
    {"RiseRiseRise", "Rise Processor", PROVIDER_NONE, 0},
    {"SiS SiS SiS ", "SiS Processor", PROVIDER_NONE, 0},
    {"Geode by NSC", "National Semiconductor Processor", PROVIDER_NONE, 0},
    {"Vortex86 SoC", "DM&P Processor", PROVIDER_DMP, 0},
};

// The caller receives a new object to hand on. Null for PROVIDER_NONE is an expected result, which
// InstallVendorInfos turns down.
CCPUInfos* NewVendorInfos(VendorProvider provider) {
    switch (provider) {
        case PROVIDER_INTEL:
            return new Intel_CPU_Infos;
        case PROVIDER_AMD:
            return new AMD_CPU_Infos;
        case PROVIDER_CYRIX:
            return new Cyrix_CPU_Infos;
        case PROVIDER_VIA:
            return new VIA_CPU_Infos;
        case PROVIDER_TRANSMETA:
            return new Transmeta_CPU_Infos;
        case PROVIDER_DMP:
            return new DMP_CPU_Infos;
        case PROVIDER_NONE:
            break;
    }
    return nullptr;
}

ORVIKSDK* Sdk() {
    return ORVIKSDK::GetInstance();
}

// Known types return a literal and leave the buffer alone; other values are written to it in
// hexadecimal. The result may therefore point into the caller's buffer, which must outlive its
// use. The longest text is 10 characters and the terminator.
const char* CacheTypeText(int type, char* buffer, int size) {
    switch (type) {
        case CACHE_TYPE_DATA:
            return ", D";
        case CACHE_TYPE_INSTRUCTION:
            return ", I";
        case CACHE_TYPE_UNIFIED:
            return ", U";
        case CACHE_TYPE_TRACE:
            return ", T";
        case -1:
            return ", ?";
        default:
            FormatToBuffer(buffer, size, ", %X", static_cast<unsigned>(type));
            return buffer;
    }
}

}  // namespace

// The SDK instance and its sensor list must exist before a thread is created. The clock sensor
// joins that list at once, before Identify has found anything.
CCPUThread::CCPUThread()
    : msrCache(new CTList<MSR_Register>),
      cacheDescriptors(new CTList<CCacheDescriptor>),
      idleTime(new CCounter),
      kernelTime(new CCounter),
      userTime(new CCounter),
      clockSensor(new CClockSpeedSensor(0)) {
    Sdk()->sensors->AddTail(clockSensor);
}

// DeleteAll frees the entries, and the delete after it frees the list itself. The clock sensor and
// the TSC counter are not deleted here, as both were put into lists of the SDK.
CCPUThread::~CCPUThread() {
    cacheDescriptors->DeleteAll();
    delete cacheDescriptors;
    msrCache->DeleteAll();
    delete msrCache;
    delete familyInfos;
    delete vendorInfos;
    delete idleTime;
    delete kernelTime;
    delete userTime;
    delete cpuidDump;
}

// Must run on the processor being described, because CPUID answers for the processor that executes
// it. Run it once per object, since each run can add another TSC counter to the SDK's timers.
// Returns 0 when leaf 0 cannot be read, leaving the fields as they were.
int CCPUThread::Identify() {
    stCPUIDResult leaf0;
    if (!ExecuteCPUID(0, 0, &leaf0)) {
        return 0;
    }
    // The vendor text comes in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". The terminator
    // added below lets the name of an unknown vendor be printed with %s.
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    vendor[12] = '\0';
    maxStandardLeaf = leaf0.eax;
    if (maxStandardLeaf > 0) {
        const stCPUIDResult leaf1 = ReadCPUID(FEATURE_LEAF);
        // Bit 4 of EDX reports the time-stamp counter; without it tscCounter stays unset and
        // MeasureTSCClock gives -1.0.
        if ((leaf1.edx & (1 << 4)) != 0) {
            tscCounter = new CTSCCounter;
            // The counter must be assigned before this call, because MeasureTSCClock reads it
            // through tscCounter. The clock comes back in MHz and the frequency is kept in Hz.
            tscCounter->frequency = GetTSCClock() * 1000000.0;
            Sdk()->timers->AddTail(tscCounter);
        }
        // These are the base fields alone, without the extended family and model. EAX 0x000906EA
        // gives family 6, model 14, stepping 10 and signature 0x6EA.
        family = static_cast<int>(CPUIDBits(leaf1.eax, 8, 11));
        model = static_cast<int>(CPUIDBits(leaf1.eax, 4, 7));
        stepping = static_cast<int>(CPUIDBits(leaf1.eax, 0, 3));
        signature = static_cast<int>(CPUIDBits(leaf1.eax, 0, 11));
        localAPICPresent = static_cast<int>(CPUIDBits(leaf1.edx, 9, 9));
    }
    maxExtendedLeaf = ReadCPUID(EXTENDED_LEAVES).eax;
    // A processor without extended leaves can return an unrelated lower value here, and a value
    // equal to the base means that no leaf follows it. Either way the extended feature leaf is not
    // read.
    if (maxExtendedLeaf > EXTENDED_LEAVES) {
        noExecute = static_cast<int>(CPUIDBits(ReadCPUID(EXTENDED_FEATURE_LEAF).edx, 20, 20));
    }
    // The order matters: ReadFeatures needs both leaf limits, MapLocalAPIC needs localAPICPresent,
    // and the provider installed last is handed a thread whose basic fields are filled in.
    ReadFeatures();
    MapLocalAPIC();
    IdentifyVendor();
    return 1;
}

void CCPUThread::ReadFeatures() {
    for (const stFeatureBit& bit : FEATURE_BITS) {
        // Asking for a leaf above the limit is not harmless: Intel processors answer with the data
        // of their highest standard leaf, whose bits would be taken for features. With a limit of
        // 6, for instance, the rows of leaf 7 are skipped and their entries keep their earlier
        // value.
        const bool present =
            bit.leaf >= EXTENDED_LEAVES ? maxExtendedLeaf >= bit.leaf : maxStandardLeaf >= bit.leaf;
        if (present) {
            features[bit.feature] =
                static_cast<int>(CPUIDBits(Register(ReadCPUID(bit.leaf), bit.reg), bit.bit, bit.bit));
        }
    }
}

// The first row that matches settles both name and provider. A provider may replace the generic
// name, as it is installed after the name is written. A vendor not in the table gets its own text
// as name and no provider.
void CCPUThread::IdentifyVendor() {
    for (const stVendor& entry : VENDORS) {
        if (std::memcmp(vendor, entry.vendor, 12) != 0) {
            continue;
        }
        FormatToBuffer(name, CPU_NAME_SIZE, "%s", entry.name);
        if (entry.classCode != 0) {
            classCode = entry.classCode;
        }
        InstallVendorInfos(NewVendorInfos(entry.provider));
        return;
    }
    FormatToBuffer(name, CPU_NAME_SIZE, "%s Processor", vendor);
}

// Finds how the local APIC is reached. localAPIC stays unset if the APIC is absent or disabled, if
// its base register cannot be read, or in x2APIC mode, where the registers are reached as MSRs and
// not through memory.
void CCPUThread::MapLocalAPIC() {
    if (!localAPICPresent) {
        return;
    }
    MSR_Register* base = GetMSR(APIC_BASE_MSR);
    if (base == nullptr || (base->low & APIC_GLOBAL_ENABLE) == 0) {
        return;
    }
    if ((base->low & APIC_X2_MODE) != 0) {
        x2APICMode = 1;
        return;
    }
    // The low 12 bits hold flags, not address: 0xFEE00900 gives the window 0xFEE00000.
    const uint32_t address = base->low & ~uint32_t{0xFFF};
    // Processors usually share one base address, so a window already in the SDK's list is used
    // again. The cast below relies on the search asking for memory spaces.
    CIOSpace* window = Sdk()->FindIOSpace(0, address, IOSPACE_MEMORY);
    if (window == nullptr) {
        window = new CMemoryIOSpace(0, address, APIC_WINDOW_SIZE);
        Sdk()->ioSpaces->AddTail(window);
    }
    localAPIC = static_cast<CMemoryIOSpace*>(window);
}

// Takes ownership of an accepted provider and returns 1; null or a provider of another level gives
// 0 and changes nothing. The provider must be a new object, because the one installed before is
// deleted first. It is stored before its three steps run, so calls they make back into the thread
// already reach it.
int CCPUThread::InstallVendorInfos(CCPUInfos* infos) {
    if (infos == nullptr || infos->level != CPU_INFOS_LEVEL_VENDOR) {
        return 0;
    }
    classCode = infos->classCode;
    delete vendorInfos;
    vendorInfos = infos;
    infos->Initialize(this);
    infos->ReadCacheDescriptors(this);
    infos->Identify(this);
    return 1;
}

// Works as InstallVendorInfos does, but for the family slot. The vendor provider stays installed
// and serves as fallback, while the class code is now the family provider's.
int CCPUThread::InstallFamilyInfos(CCPUInfos* infos) {
    if (infos == nullptr || infos->level != CPU_INFOS_LEVEL_FAMILY) {
        return 0;
    }
    classCode = infos->classCode;
    delete familyInfos;
    familyInfos = infos;
    infos->Initialize(this);
    infos->ReadCacheDescriptors(this);
    infos->Identify(this);
    return 1;
}

// A positive answer from the family provider ends the search. Otherwise the vendor's answer is
// returned whatever it is: family 0.0 and vendor 36.0 give 36.0, family 0.0 and vendor -1.0 give
// -1.0. Without a vendor provider the family's answer stands, and with neither the result is -1.0.
// Callers should take a result of zero or less as no reading.
template <class Ask>
float CCPUThread::AskProviders(Ask ask) {
    float answer = -1.0f;
    if (familyInfos != nullptr) {
        answer = ask(familyInfos);
        if (answer > 0.0f) {
            return answer;
        }
    }
    if (vendorInfos != nullptr) {
        answer = ask(vendorInfos);
    }
    return answer;
}

float CCPUThread::GetMultiplier() {
    return AskProviders([this](CCPUInfos* infos) { return infos->GetMultiplier(this); });
}

// Both providers may do their update in one call, since the vendor's runs whenever the family's
// gives no positive value.
float CCPUThread::UpdateTemperatures() {
    return AskProviders([this](CCPUInfos* infos) { return infos->UpdateTemperatures(this); });
}

float CCPUThread::UpdatePower() {
    return AskProviders([this](CCPUInfos* infos) { return infos->UpdatePower(this); });
}

float CCPUThread::MeasureEffectiveClock() {
    return AskProviders([this](CCPUInfos* infos) { return infos->MeasureEffectiveClock(this); });
}

float CCPUThread::GetBusClock() {
    return AskProviders([this](CCPUInfos* infos) { return infos->GetBusClock(this); });
}

// The vendor provider is not asked once the family provider has answered with a non-zero value.
int CCPUThread::QueryReserved11() {
    return (familyInfos != nullptr && familyInfos->Reserved11(this) != 0) ||
                   (vendorInfos != nullptr && vendorInfos->Reserved11(this) != 0)
               ? 1
               : 0;
}

// Here -1 is the mark for no answer, unlike in AskProviders, so a provider's 0 is returned as it
// is. The thread's own count is used when neither provider has one.
int CCPUThread::GetCoresPerPackage() {
    if (familyInfos != nullptr && familyInfos->GetCoresPerPackage() != -1) {
        return familyInfos->GetCoresPerPackage();
    }
    if (vendorInfos != nullptr && vendorInfos->GetCoresPerPackage() != -1) {
        return vendorInfos->GetCoresPerPackage();
    }
    return coresPerPackage;
}

int CCPUThread::GetThreadsPerPackage() {
    if (familyInfos != nullptr && familyInfos->GetThreadsPerPackage() != -1) {
        return familyInfos->GetThreadsPerPackage();
    }
    if (vendorInfos != nullptr && vendorInfos->GetThreadsPerPackage() != -1) {
        return vendorInfos->GetThreadsPerPackage();
    }
    return threadsPerPackage;
}

// The control belongs to a provider, so ask again after an install, which replaces that provider.
// Null when neither has one.
FIDVID_Control* CCPUThread::GetFIDVIDControl() {
    if (familyInfos != nullptr && familyInfos->fidvidControl != nullptr) {
        return familyInfos->fidvidControl;
    }
    return vendorInfos != nullptr ? vendorInfos->fidvidControl : nullptr;
}

// Searches the list without reading the processor, so the values found are those of the last read.
MSR_Register* CCPUThread::FindMSR(int index) {
    CTListIterator<MSR_Register> iterator(msrCache);
    for (MSR_Register* reg = iterator.GetFirst(); reg != nullptr; reg = iterator.GetNext()) {
        if (reg->index == index) {
            return reg;
        }
    }
    return nullptr;
}

// Reads the register on every call, whether or not it is listed, and returns null if the read
// fails. The list owns the object: callers must not delete it, and a later call for the same index
// overwrites the values they hold.
MSR_Register* CCPUThread::GetMSR(int index) {
    MSR_Register* cached = FindMSR(index);
    if (cached != nullptr) {
        return cached->Read() ? cached : nullptr;
    }
    auto* fresh = new MSR_Register(index);
    // A register joins the list after a first successful read, so an index that cannot be read
    // leaves no entry for DumpCPUID to report.
    if (!fresh->Read()) {
        delete fresh;
        return nullptr;
    }
    msrCache->AddTail(fresh);
    return fresh;
}

CCacheDescriptor* CCPUThread::FindCacheDescriptor(int level, int type) {
    CTListIterator<CCacheDescriptor> iterator(cacheDescriptors);
    for (CCacheDescriptor* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        if (each->level == level && each->type == type) {
            return each;
        }
    }
    return nullptr;
}

// Returns the first descriptor of the level whatever its type. Where a level has separate data and
// instruction caches, use FindCacheDescriptor to choose between them.
CCacheDescriptor* CCPUThread::FindCacheDescriptorByLevel(int level) {
    CTListIterator<CCacheDescriptor> iterator(cacheDescriptors);
    for (CCacheDescriptor* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        if (each->level == level) {
            return each;
        }
    }
    return nullptr;
}

// In KB, the unit Report prints; 0 when no descriptor of the level is known.
int CCPUThread::GetL2CacheSize() {
    CCacheDescriptor* descriptor = FindCacheDescriptorByLevel(2);
    return descriptor != nullptr ? descriptor->size : 0;
}

int CCPUThread::GetL3CacheSize() {
    CCacheDescriptor* descriptor = FindCacheDescriptorByLevel(3);
    return descriptor != nullptr ? descriptor->size : 0;
}

// In MHz. The driver measures against the ACPI timer if there is one and by its own means if not.
// Without a driver, or when it returns a negative clock, the slower measurement against the system
// timer takes over.
float CCPUThread::GetTSCClock() {
    CKMDriver* driver = Sdk()->GetDriver();
    if (driver == nullptr) {
        return MeasureTSCClock();
    }
    auto* acpiTimer = static_cast<CACPITimer*>(Sdk()->GetACPITimer());
    const float clock = acpiTimer != nullptr ? driver->MeasureClock(acpiTimer->frequency,
                                                                    acpiTimer->ioSpace->GetBaseLow(), TSC_MSR)
                                             : driver->MeasureMSRClock(TSC_MSR);
    return clock < 0.0f ? MeasureTSCClock() : clock;
}

// The system timer is polled with a short sleep rather than spun on, and for a bounded time:
// a timer that stands still ends the measurement instead of holding the caller's locks.
float CCPUThread::MeasureTSCClock() {
    CTimer* systemTimer = Sdk()->GetSystemTimer();
    if (tscCounter == nullptr || systemTimer == nullptr || systemTimer->frequency <= 0.0) {
        return -1.0f;
    }
    // Allows for one wrap of the timer: with a period of 1000, a start of 950 and a reading of 20,
    // 70 ticks have passed.
    auto elapsed = [&](double start, double now) {
        return now >= start ? now - start : now + systemTimer->wrapPeriod - start;
    };
    const double t0 = tscCounter->ReadCounter();
    const double s0 = systemTimer->ReadCounter();
    double s1 = s0;
    for (int poll = 0; poll < SYSTEM_TIMER_POLLS && elapsed(s0, s1) < SYSTEM_TIMER_SPAN; ++poll) {
        Sleep(SYSTEM_TIMER_POLL_MS);
        s1 = systemTimer->ReadCounter();
    }
    // The end is read in the same order as the start, TSC first, so that the delay between the two
    // reads falls on both ends and largely cancels out. This is why the system timer is read again
    // after the loop.
    const double t1 = tscCounter->ReadCounter();
    s1 = systemTimer->ReadCounter();
    const double span = elapsed(s0, s1);
    if (span < SYSTEM_TIMER_SPAN) {
        return -1.0f;
    }
    // Ticks per second, scaled to MHz. If the TSC advances 300,000,000 while a 1000 Hz timer
    // advances 100, the result is 300,000,000 * 1000 / 100 / 1,000,000 = 3000.
    return static_cast<float>((t1 - t0) * systemTimer->frequency / span / 1000000.0);
}

// Turns the rated clock into its exact value, so 133 gives 133.34. There is no rounding to the
// nearest row: 134 gives -1.0.
float CCPUThread::SnapBusClock() const {
    for (const stBusClock& bus : BUS_CLOCKS) {
        if (bus.rated == ratedBusClock) {
            return bus.exact;
        }
    }
    return -1.0f;
}

// Keeps the latest multipliers in a ring, overwriting the oldest once it is full. After the last
// slot is written the position returns to 0.
void CCPUThread::PushMultiplier(float value) {
    if (multiplierRingPosition < CPU_MULTIPLIER_RING_SIZE) {
        multiplierRing[multiplierRingPosition] = value;
    }
    multiplierRingPosition =
        multiplierRingPosition >= CPU_MULTIPLIER_RING_SIZE - 1 ? 0 : multiplierRingPosition + 1;
}

// Returns 0 both for a feature the processor lacks and for a query number that is not known.
// No-execute and virtualization have fields of their own and are not in the table.
int CCPUThread::HasFeature(int query) const {
    if (query == CPU_QUERY_NO_EXECUTE) {
        return noExecute;
    }
    if (query == CPU_QUERY_VIRTUALIZATION) {
        return virtualization;
    }
    for (const stFeatureBit& bit : FEATURE_BITS) {
        // Query 0 marks rows that cannot be asked for; without this test a query of 0 would match
        // the POPCNT row.
        if (bit.query != 0 && bit.query == query) {
            return features[bit.feature];
        }
    }
    return 0;
}

void CCPUThread::OnWorkerExit() {
    if (vendorInfos != nullptr) {
        vendorInfos->OnWorkerExit();
    }
    if (familyInfos != nullptr) {
        familyInfos->OnWorkerExit();
    }
}

void CCPUThread::DumpLeaf(uint32_t leaf, uint32_t subleaf) {
    WriteDumpLine(leaf, ReadCPUID(leaf, subleaf));
}

// Takes a result already read, so that leaf 2 can be written without executing it once more.
// DumpCPUID must have created the buffer.
void CCPUThread::WriteDumpLine(uint32_t leaf, const stCPUIDResult& result) {
    char label[LABEL_SIZE];
    FormatToBuffer(label, LABEL_SIZE, "\t0x%08X", leaf);
    cpuidDump->WriteLine(label, "\t\t", "0x%08X\t0x%08X\t0x%08X\t0x%08X", result.eax, result.ebx, result.ecx,
                         result.edx);
}

// Rebuilds the whole text, so it must run on the processor being dumped. The class code decides
// which leaves have subleaves, which is why Identify has to come first.
void CCPUThread::DumpCPUID() {
    if (cpuidDump == nullptr) {
        cpuidDump = new CReportGenerator_Buffer;
    }
    cpuidDump->text.clear();
    cpuidDump->WriteLine("\tCPUID", "\t\t", " ");
    const int vendorByte = CPUClassVendor(classCode);
    const bool intel = vendorByte == CPU_VENDOR_INTEL;
    const bool intelOrVia = intel || vendorByte == CPU_VENDOR_VIA;
    const bool amd = vendorByte == CPU_VENDOR_AMD;
    // Writes subleaves below firstTested without a test, then goes on until one fails it; the
    // failing subleaf is not written. The limit ends the loop if the test never fails.
    auto dumpWhile = [&](uint32_t leaf, uint32_t firstTested, auto more) {
        for (uint32_t subleaf = 0; subleaf < DUMP_SUBLEAF_LIMIT; ++subleaf) {
            if (subleaf >= firstTested && !more(ReadCPUID(leaf, subleaf))) {
                return;
            }
            DumpLeaf(leaf, subleaf);
        }
    };
    // The low five bits hold the cache type, and 0 means that there are no more caches.
    auto typed = [](const stCPUIDResult& result) { return (result.eax & 0x1F) != 0; };
    auto withEbx = [](const stCPUIDResult& result) { return result.ebx != 0; };
    if (maxStandardLeaf > 0) {
        // Caps the last leaf at 0xFF: a limit of 0x16 is used as it is, while 0x1000 becomes 0xFF.
        const uint32_t last = maxStandardLeaf < DUMP_LEAF_LIMIT ? maxStandardLeaf : DUMP_LEAF_LIMIT - 1;
        for (uint32_t leaf = 0; leaf <= last; ++leaf) {
            if (leaf == 2 && intel) {
                stCPUIDResult result = ReadCPUID(2);
                // The low byte of EAX tells how many times leaf 2 must be executed. A 3 leads to
                // two more reads, of which the last is written; a 1 to none.
                for (uint32_t repeat = result.eax & 0xFF; repeat > 1; --repeat) {
                    result = ReadCPUID(2);
                }
                WriteDumpLine(leaf, result);
            } else if (leaf == 4 && intelOrVia) {
                dumpWhile(leaf, 0, typed);
            } else if (leaf == 11 && intelOrVia) {
                dumpWhile(leaf, 0, withEbx);
            } else if (leaf == 13 && (intel || amd)) {
                // Subleaves 0 and 1 describe the state area as a whole, so their EBX does not mark
                // an end; the test starts at 2.
                dumpWhile(leaf, 2, withEbx);
            } else {
                DumpLeaf(leaf, 0);
            }
        }
    }
    if (maxExtendedLeaf > EXTENDED_LEAVES) {
        // The subtraction cannot wrap, because the limit was found to be above the base just
        // before.
        const uint32_t last = maxExtendedLeaf - EXTENDED_LEAVES < DUMP_LEAF_LIMIT
                                  ? maxExtendedLeaf
                                  : EXTENDED_LEAVES + DUMP_LEAF_LIMIT - 1;
        for (uint32_t leaf = EXTENDED_LEAVES; leaf <= last; ++leaf) {
            if (leaf == AMD_CACHE_TOPOLOGY_LEAF && amd) {
                dumpWhile(leaf, 0, typed);
            } else {
                DumpLeaf(leaf, 0);
            }
        }
    }
    cpuidDump->NewLine();
    CTListIterator<MSR_Register> iterator(msrCache);
    for (MSR_Register* reg = iterator.GetFirst(); reg != nullptr; reg = iterator.GetNext()) {
        // Reads each register again, so the dump shows its value now and not the one from when it
        // was first used.
        reg->Read();
        reg->Report(cpuidDump);
    }
    FIDVID_Control* control = GetFIDVIDControl();
    if (control != nullptr) {
        control->ReadState();
        control->ReportRegisters(cpuidDump);
    }
}

// Copies the text of the last DumpCPUID and reads nothing from the processor, so it may run on any
// of them. Writes nothing if no dump has been taken.
void CCPUThread::WriteCPUIDDump(CReportGenerator* report) {
    if (cpuidDump != nullptr) {
        report->WriteRaw(cpuidDump->text.c_str(), static_cast<int>(cpuidDump->text.size()));
    }
}

void CCPUThread::ReportTopology(CReportGenerator* report) {
    char label[LABEL_SIZE];
    FormatToBuffer(label, LABEL_SIZE, "CPU Thread %d", threadNumber);
    report->WriteLine(label, "\t", "%s", "");
    report->WriteLine("\tAPIC ID", "\t\t\t", "%d", apicId);
    report->WriteLine("\tTopology", "\t\t", "Processor ID %d, Core ID %d, Thread ID %d", packageId, coreId,
                      smtId);
    if (vendorInfos != nullptr) {
        vendorInfos->ReportThreadDump(report);
    }
    if (familyInfos != nullptr) {
        familyInfos->ReportThreadDump(report);
    }
    report->NewLine();
}

void CCPUThread::Report(CReportGenerator* report) {
    if (maxStandardLeaf != 0) {
        report->WriteLine("\tMax CPUID level", "\t\t", "%08Xh", maxStandardLeaf);
    }
    if (maxExtendedLeaf > EXTENDED_LEAVES) {
        report->WriteLine("\tMax CPUID ext. level", "\t", "%08Xh", maxExtendedLeaf);
    }
    CTListIterator<CCacheDescriptor> iterator(cacheDescriptors);
    for (CCacheDescriptor* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        char value[VALUE_SIZE];
        char typeText[16];
        FormatToBuffer(value, VALUE_SIZE, "Level %d", each->level);
        AppendFormatToBuffer(value, VALUE_SIZE, "%s", CacheTypeText(each->type, typeText, sizeof(typeText)));
        // Sizes are in KB and become MB when nothing is lost: 8192 prints as 8 MB, but 1280 stays
        // 1280 KB. A full line reads "Level 3, U, 8 MB, 16 thread(s)".
        if (each->size >= 1024 && each->size % 1024 == 0) {
            AppendFormatToBuffer(value, VALUE_SIZE, ", %d MB", each->size / 1024);
        } else {
            AppendFormatToBuffer(value, VALUE_SIZE, ", %d KB", each->size);
        }
        AppendFormatToBuffer(value, VALUE_SIZE, ", %d thread(s)", each->threadsSharing);
        report->WriteLine("\tCache descriptor", "\t", "%s", value);
    }
    FIDVID_Control* control = GetFIDVIDControl();
    report->WriteLine("\tFID/VID Control", "\t\t", "%s", control != nullptr ? "yes" : "no");
    if (control != nullptr) {
        control->Report(report);
    }
    report->NewLine();
    if (vendorInfos != nullptr) {
        vendorInfos->Report(report);
    }
    if (familyInfos != nullptr) {
        familyInfos->Report(report);
    }
    report->NewLine();
}
