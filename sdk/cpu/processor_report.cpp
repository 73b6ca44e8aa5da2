/*
 * Writes the report section of one processor package. Report sets the order: identity, clocks,
 * instruction sets, microcode, caches, preferred cores, the first thread's own report, sensors and
 * core ratios, with per-thread clock lines added for a buffer report. The helpers ask the
 * package's accessors and lists for values and mostly leave a line out when its value is unknown,
 * which is marked by -1 or a number not above zero. Longer values are composed in a local buffer,
 * where the first write formats and later ones append, and then go out as a single WriteLine.
 */
#include <cmath>
#include <cstring>

#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_core.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/processor.h"

namespace {

constexpr int LABEL_SIZE = 64;
constexpr int VALUE_SIZE = 512;
// Process sizes are held in micrometres. Below this limit they are written in whole nanometres, so
// 0.09 becomes "90 nm" while 0.13 stays "0.13 um".
constexpr float NANOMETRE_LIMIT = 0.1f;

struct stFeatureText {
    int query;
    const char* text;
};

// Table order is output order, and each text carries its own separator. A " (+)" entry has to stay
// directly behind the entry it extends, because it is appended without naming it.
constexpr stFeatureText LEADING_FEATURES[] = {
    {1, "MMX"},    {2, " (+)"},    {3, ", 3DNow!"}, {4, " (+)"},      {5, ", SSE"},    {6, ", SSE2"},
    {7, ", SSE3"}, {8, ", SSSE3"}, {9, ", SSE4.1"}, {12, ", SSE4.2"}, {13, ", SSE4A"},
};
// Appended after the 64-bit and virtualization texts. The order here is that of the output and not
// of the query numbers: XOP comes after AVX512F although its query is lower.
constexpr stFeatureText TRAILING_FEATURES[] = {
    {19, ", AES"}, {20, ", AVX"},  {21, ", AVX2"}, {26, ", AVX512F"},
    {14, ", XOP"}, {22, ", FMA3"}, {23, ", FMA4"},
};
constexpr int QUERY_X86_64 = 16;
constexpr int QUERY_RTM = 24;
constexpr int QUERY_HLE = 25;
constexpr int QUERY_SHA = 27;

struct stCacheLine {
    int level;
    int type;
    const char* label;
    const char* tabs;
};

// One report line per level and type, in output order. Longer labels take fewer tabs so that the
// values line up.
constexpr stCacheLine CACHE_LINES[] = {
    {1, CACHE_TYPE_DATA, "\tL1 Data cache", "\t\t"},
    {1, CACHE_TYPE_INSTRUCTION, "\tL1 Instruction cache", "\t"},
    {1, CACHE_TYPE_TRACE, "\tTrace cache", "\t\t"},
    {2, CACHE_TYPE_INSTRUCTION, "\tL2 Instruction cache", "\t"},
    {2, CACHE_TYPE_DATA, "\tL2 Data cache", "\t\t"},
    {2, CACHE_TYPE_UNIFIED, "\tL2 cache", "\t\t"},
    {3, CACHE_TYPE_UNIFIED, "\tL3 cache", "\t\t"},
    {4, CACHE_TYPE_UNIFIED, "\tL4 cache", "\t\t"},
};

// A sensor's class is held in some bits of its id, so ids have to be masked before they are
// compared with a SENSOR_CLASS constant.
int SensorClass(const CSensor* sensor) {
    return sensor->id & SENSOR_CLASS_MASK;
}

// One decimal when the hundredths are 0, as 24.5 is written; else two. Whole hundredths are
// counted in float, so that no multiplier falls outside the integers.
const char* RatioDecimals(float ratio, const char* one, const char* two) {
    // 24.5 gives 2450, remainder 0, and takes the first format; 24.25 gives 2425, remainder 5, and
    // takes the second.
    return std::fmod(std::trunc(ratio * 100.0f), 10.0f) == 0.0f ? one : two;
}

// Starts the value text, overwriting what the buffer held, so it has to run before anything is
// appended. Three caches of 32 give "3 x 32 KBytes", a single one just "32 KBytes".
void CacheSize(char* value, int count, int size, const char* unit) {
    if (count == 1) {
        FormatToBuffer(value, VALUE_SIZE, "%d %s", size, unit);
    } else {
        FormatToBuffer(value, VALUE_SIZE, "%d x %d %s", count, size, unit);
    }
}

// Appends to the text CacheSize has begun. Ways or a line size of -1 are unknown and add nothing,
// so the line may end after the size.
void Associativity(char* value, const CCacheDescriptor* cache) {
    if (cache->ways == 1) {
        AppendFormatToBuffer(value, VALUE_SIZE, ", Direct mapped");
    } else if (cache->ways == CACHE_WAYS_FULLY_ASSOCIATIVE) {
        AppendFormatToBuffer(value, VALUE_SIZE, ", Fully associative");
    } else if (cache->ways != -1) {
        AppendFormatToBuffer(value, VALUE_SIZE, ", %d-way set associative", cache->ways);
    }
    if (cache->lineSize != -1) {
        AppendFormatToBuffer(value, VALUE_SIZE, ", %d-byte line size", cache->lineSize);
    }
}

// Formats the reading without the sensor's name, which ReportSensors appends. The buffer must hold
// VALUE_SIZE characters, as that size is assumed here and not passed in.
void SensorValue(char* value, const CSensor* sensor) {
    if (!sensor->IsValid()) {
        FormatToBuffer(value, VALUE_SIZE, "n.a.");
        return;
    }
    switch (SensorClass(sensor)) {
        case SENSOR_CLASS_TEMPERATURE:
            // Only the Celsius figure gets half a degree added before its fraction is dropped:
            // 45.6 is written as 46 degC, and its 114.08 degF as 114.
            FormatToBuffer(value, VALUE_SIZE, "%d degC (%d degF)", TruncateToInt(sensor->value + 0.5f),
                           TruncateToInt(sensor->value * 1.8f + 32.0f));
            break;
        case SENSOR_CLASS_VOLTAGE:
            // The plus sign is for sensors flagged as signed; a negative value brings its own
            // minus through the other branch.
            if ((sensor->flags & SENSOR_FLAG_SIGNED) != 0 && sensor->value >= 0.0f) {
                FormatToBuffer(value, VALUE_SIZE, "+%.2f Volts", static_cast<double>(sensor->value));
            } else {
                FormatToBuffer(value, VALUE_SIZE, "%.2f Volts", static_cast<double>(sensor->value));
            }
            break;
        case SENSOR_CLASS_POWER:
            // A unit holding a percent sign is written as "pc"; other units are printed as they
            // stand.
            if (std::strchr(sensor->unit, '%') != nullptr) {
                FormatToBuffer(value, VALUE_SIZE, "%.2f pc", static_cast<double>(sensor->value));
            } else {
                FormatToBuffer(value, VALUE_SIZE, "%.2f %s", static_cast<double>(sensor->value),
                               sensor->unit);
            }
            break;
        // ReportSensors passes four classes, three of which have a case above, so clocks are what
        // arrives here.
        default:
            FormatToBuffer(value, VALUE_SIZE, "%.2f MHz", static_cast<double>(sensor->value));
            break;
    }
}

}  // namespace

void CProcessor::Report(CReportGenerator* report) {
    ReportIdentity(report);
    ReportClocks(report);
    ReportInstructionSets(report);
    // -1 stands for an unknown revision, so it is tested before the cast, which would print it as
    // 0xFFFFFFFF.
    const int microcode = GetMicrocodeRevision();
    if (microcode != -1) {
        report->WriteLine("\tMicrocode Revision", "\t", "0x%X", static_cast<unsigned>(microcode));
    }
    ReportCaches(report);
    ReportPreferredCores(report);
    if (CCPUThread* first = GetFirstThread()) {
        first->Report(report);
    }
    ReportSensors(report);
    ReportRatios(report);
    // These lines go only into a report of the buffer kind. They are numbered by position in the
    // thread list, first all duty lines and then all TSC lines.
    if (report->kind == REPORT_KIND_BUFFER) {
        const int threadCount = threads->GetCount();
        char label[LABEL_SIZE];
        for (int index = 0; index < threadCount; ++index) {
            FormatToBuffer(label, LABEL_SIZE, "\tClock_DUTY %d", index);
            report->WriteLine(label, "\t\t", "%s", "n.a.");
        }
        CTListIterator<CCPUThread> iterator(threads);
        // Moves on in the loop header together with the iterator, so a thread without a TSC clock
        // still takes its number and is written as "n.a.".
        int index = 0;
        for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr;
             thread = iterator.GetNext(), ++index) {
            FormatToBuffer(label, LABEL_SIZE, "\tClock_TSC %d", index);
            if (thread->tscClock > 0.0f) {
                report->WriteLine(label, "\t\t", "%.2f MHz", static_cast<double>(thread->tscClock));
            } else {
                report->WriteLine(label, "\t\t", "%s", "n.a.");
            }
        }
    }
    report->NewLine();
}

void CProcessor::ReportIdentity(CReportGenerator* report) {
    char label[LABEL_SIZE];
    // Sockets are counted from 1 in the text but from 0 in socketIndex; the package id is printed
    // unchanged.
    FormatToBuffer(label, LABEL_SIZE, "Socket %d", socketIndex + 1);
    report->WriteLine(label, "\t\t\t", "ID = %d", packageId);
    report->WriteLine("\tNumber of cores", "\t\t", "%d (max %d)", cores->GetCount(), GetCoresPerPackage());
    report->WriteLine("\tNumber of threads", "\t", "%d (max %d)", threads->GetCount(),
                      GetThreadsPerPackage());
    report->WriteLine("\tName", "\t\t\t", "%s", GetName());
    report->WriteLine("\tCodename", "\t\t", "%s", GetCodename());
    report->WriteLine("\tSpecification", "\t\t", "%s%s", GetSpecification(),
                      IsEngineeringSample() ? " (Engineering Sample)" : "");
    // The platform id is read from the thread itself, so a package without threads has to be
    // caught here and is treated like an unknown id.
    CCPUThread* first = GetFirstThread();
    const int platformId = first != nullptr ? first->platformId : -1;
    if (platformId != -1) {
        report->WriteLine("\tPackage (platform ID)", "\t", "%s (0x%X)", GetPackageName(),
                          static_cast<unsigned>(platformId));
    } else {
        report->WriteLine("\tPackage ", "\t\t", "%s", GetPackageName());
    }
    // The family alone decides whether the line is written; model and stepping are printed along
    // with it without a test of their own.
    if (GetFamily() != -1) {
        report->WriteLine("\tCPUID", "\t\t\t", "%X.%X.%X", static_cast<unsigned>(GetFamily()),
                          static_cast<unsigned>(GetModel()), static_cast<unsigned>(GetStepping()));
    }
    if (GetDisplayFamily() != -1) {
        report->WriteLine("\tExtended CPUID", "\t\t", "%X.%X", static_cast<unsigned>(GetDisplayFamily()),
                          static_cast<unsigned>(GetDisplayModel()));
    }
    // Leaves out both 0 and the unknown -1.
    if (GetBrandId() > 0) {
        report->WriteLine("\tBrand ID", "\t\t", "%d", GetBrandId());
    }
    report->WriteLine("\tCore Stepping", "\t\t", "%s", GetSteppingText());
    const float size = GetProcessSize();
    if (size > 0.0f) {
        if (size < NANOMETRE_LIMIT) {
            const float nanometres = size * 1000.0f;
            report->WriteLine("\tTechnology", "\t\t", "%d nm", static_cast<int>(nanometres));
        } else {
            report->WriteLine("\tTechnology", "\t\t", "%1.2f um", static_cast<double>(size));
        }
    }
    if (GetTDP() > 0.0f) {
        report->WriteLine("\tTDP Limit", "\t\t", "%.1f Watts", static_cast<double>(GetTDP()));
    }
    if (GetTjMax() > 0.0f) {
        // The literal is split after \xB0 because a hexadecimal escape takes in every hex digit
        // that follows: an adjoining C would become part of the character code.
        report->WriteLine("\tTjmax", "\t\t\t",
                          "%.1f \xB0"
                          "C",
                          static_cast<double>(GetTjMax()));
    }
}

// Core 0 speaks for the whole package. Without a clock for it, the multiplier, bus and rated lines
// are all dropped, while the stock and maximum frequencies are still written since they don't
// depend on a measurement.
void CProcessor::ReportClocks(CReportGenerator* report) {
    const float clock = GetCoreClock(0);
    if (clock > 0.0f) {
        report->WriteLine("\tCore Speed", "\t\t", "%.1f MHz", static_cast<double>(clock));
        const float ratio = GetCoreMultiplier(0);
        if (ratio > 0.0f) {
            char value[VALUE_SIZE];
            // With a known bus clock both factors are shown, such as "24.5 x 100.0 MHz"; without
            // it only "x 24.5". RatioDecimals picks the whole format string, so the two formats of
            // a pair must take the same arguments.
            if (coresBusClock > 0.0f) {
                FormatToBuffer(value, VALUE_SIZE, RatioDecimals(ratio, "%.1f x %.1f MHz", "%.2f x %.1f MHz"),
                               static_cast<double>(ratio), static_cast<double>(coresBusClock));
                report->WriteLine("\tMultiplier x Bus Speed", "\t", "%s", value);
            } else {
                FormatToBuffer(value, VALUE_SIZE, RatioDecimals(ratio, "x %.1f", "x %.2f"),
                               static_cast<double>(ratio));
                report->WriteLine("\tMultiplier", "\t\t", "%s", value);
            }
        }
        if (coresBusClock > 0.0f) {
            report->WriteLine("\tBase frequency (cores)", "\t", "%.1f MHz",
                              static_cast<double>(coresBusClock));
        }
        if (externalBusClock > 0.0f) {
            report->WriteLine("\tBase frequency (ext.)", "\t", "%.1f MHz",
                              static_cast<double>(externalBusClock));
        }
        const float rated = GetRatedBusClock();
        if (rated > 0.0f) {
            // For the K8 and K10 classes the rated clock is labelled as that of the HyperTransport
            // link; other classes call it the bus speed.
            const int family = CPUClassFamily(GetClassCode());
            const bool hyperTransport = family == CPU_CLASS_AMD_K8 || family == CPU_CLASS_AMD_K10;
            report->WriteLine(hyperTransport ? "\tHT Link speed" : "\tRated Bus speed", "\t\t", "%.1f MHz",
                              static_cast<double>(rated));
        }
    }
    if (GetStockClock() != -1) {
        report->WriteLine("\tStock frequency", "\t\t", "%d MHz", GetStockClock());
    }
    if (GetMaxClock() != -1) {
        report->WriteLine("\tMax frequency", "\t\t", "%d MHz", GetMaxClock());
    }
}

void CProcessor::ReportInstructionSets(CReportGenerator* report) {
    // Has to start out empty, since from here on text is only appended.
    char value[VALUE_SIZE] = {};
    for (const stFeatureText& feature : LEADING_FEATURES) {
        if (HasFeature(feature.query)) {
            AppendFormatToBuffer(value, VALUE_SIZE, "%s", feature.text);
        }
    }
    // The vendor is tested by bits, and it changes only the wording: the same feature is called
    // EM64T or x86-64, and VT-x or AMD-V.
    const int vendor = CPUClassVendor(GetClassCode());
    const bool intel = (vendor & CPU_VENDOR_INTEL) != 0;
    if (HasFeature(QUERY_X86_64)) {
        AppendFormatToBuffer(value, VALUE_SIZE, "%s", intel ? ", EM64T" : ", x86-64");
    }
    if (HasFeature(CPU_QUERY_VIRTUALIZATION)) {
        AppendFormatToBuffer(value, VALUE_SIZE, "%s",
                             intel || (vendor & CPU_VENDOR_VIA) != 0 ? ", VT-x" : ", AMD-V");
    }
    for (const stFeatureText& feature : TRAILING_FEATURES) {
        if (HasFeature(feature.query)) {
            AppendFormatToBuffer(value, VALUE_SIZE, "%s", feature.text);
        }
    }
    // The two transactional memory features share one entry: both together give TSX, one alone
    // gives its own name.
    const bool rtm = HasFeature(QUERY_RTM) != 0;
    const bool hle = HasFeature(QUERY_HLE) != 0;
    if (rtm || hle) {
        AppendFormatToBuffer(value, VALUE_SIZE, "%s", rtm && hle ? ", TSX" : (rtm ? ", RTM" : ", HLE"));
    }
    if (HasFeature(QUERY_SHA)) {
        AppendFormatToBuffer(value, VALUE_SIZE, "%s", ", SHA");
    }
    report->WriteLine("\tInstructions sets", "\t", "%s", value);
}

void CProcessor::ReportCaches(CReportGenerator* report) {
    // A trace cache is reported only if the package counts no level 1 instruction cache.
    const bool instructionCache = CountCacheInstances(1, CACHE_TYPE_INSTRUCTION) > 0;
    for (const stCacheLine& line : CACHE_LINES) {
        const int count = CountCacheInstances(line.level, line.type);
        // A single descriptor supplies the size, ways and line size for all counted instances, so
        // the line describes them as alike.
        const CCacheDescriptor* cache = FindCacheInstance(line.level, line.type);
        if (count <= 0 || cache == nullptr || cache->size == -1 ||
            (line.type == CACHE_TYPE_TRACE && instructionCache)) {
            continue;
        }
        char value[VALUE_SIZE];
        // A trace cache is measured in thousands of micro-operations, so it takes neither the
        // MByte conversion nor a line size.
        if (line.type == CACHE_TYPE_TRACE) {
            CacheSize(value, count, cache->size, "Kuops");
            AppendFormatToBuffer(value, VALUE_SIZE, ", %d-way set associative", cache->ways);
        } else {
            // Megabytes are used from level 3 up and only for whole ones: 8192 is written as 8
            // MBytes, 1536 stays 1536 KBytes, and a level 2 cache of 1024 stays in KBytes.
            if (line.level >= 3 && cache->size >= 1024 && cache->size % 1024 == 0) {
                CacheSize(value, count, cache->size / 1024, "MBytes");
            } else {
                CacheSize(value, count, cache->size, "KBytes");
            }
            Associativity(value, cache);
        }
        report->WriteLine(line.label, line.tabs, "%s", value);
    }
}

void CProcessor::ReportPreferredCores(CReportGenerator* report) {
    CTList<CCPUCore> preferred;
    if (FindPreferredCores(&preferred) <= 0) {
        return;
    }
    char value[VALUE_SIZE];
    FormatToBuffer(value, VALUE_SIZE, "%d (", preferred.GetCount());
    CTListIterator<CCPUCore> iterator(&preferred);
    // The separator is also the format of the number. It gains its comma after the first core,
    // which gives a text such as "2 (#0, #3)".
    const char* separator = "#%d";
    for (CCPUCore* core = iterator.GetFirst(); core != nullptr; core = iterator.GetNext()) {
        // The ordinal is known to the core's first thread; a core without threads falls back to
        // its core id.
        CCPUThread* first = core->GetFirstThread();
        AppendFormatToBuffer(value, VALUE_SIZE, separator,
                             first != nullptr ? first->coreOrdinal : core->coreId);
        separator = ", #%d";
    }
    AppendFormatToBuffer(value, VALUE_SIZE, ")");
    report->WriteLine("\tPreferred cores", "\t\t", "%s", value);
}

// The package writes its own sensor lines: numbered per class, without the raw values a
// sensor's own report line carries.
void CProcessor::ReportSensors(CReportGenerator* report) {
    // Each pass walks the whole sensor list for one class, so the lines come out grouped by class
    // whatever the order of the list.
    struct stPass {
        int sensorClass;
        const char* label;
    };
    constexpr stPass PASSES[] = {{SENSOR_CLASS_TEMPERATURE, "\tTemperature %d"},
                                 {SENSOR_CLASS_VOLTAGE, "\tVoltage %d"},
                                 {SENSOR_CLASS_POWER, "\tPower %02d"},
                                 {SENSOR_CLASS_CLOCK, "\tClock Speed %d"}};
    for (const stPass& pass : PASSES) {
        // Starts again for every class and advances only on a match, so numbers have no gaps. They
        // depend on list order and are not the sensors' ids.
        int counter = 0;
        CTListIterator<CSensor> iterator(sensors);
        for (CSensor* sensor = iterator.GetFirst(); sensor != nullptr; sensor = iterator.GetNext()) {
            if (SensorClass(sensor) != pass.sensorClass) {
                continue;
            }
            char label[LABEL_SIZE];
            FormatToBuffer(label, LABEL_SIZE, pass.label, counter++);
            char value[VALUE_SIZE];
            SensorValue(value, sensor);
            if (sensor->name[0] != '\0') {
                AppendFormatToBuffer(value, VALUE_SIZE, " (%s)", sensor->name);
            }
            report->WriteLine(label, "\t\t", "%s", value);
        }
    }
}

// Writes the ratio held in maxRatio and the highest multiplier, marked as effective, for each
// core. With 45 and 47.2 the line reads "45.0 (effective 47.2)"; if one is not above zero only the
// other is written, and without both the core gets no line.
void CProcessor::ReportRatios(CReportGenerator* report) {
    int index = 0;
    CTListIterator<CCPUCore> iterator(cores);
    // The index advances in the loop header, so it also counts cores that are skipped, and a label
    // keeps matching the core's place in the list.
    for (CCPUCore* core = iterator.GetFirst(); core != nullptr; core = iterator.GetNext(), ++index) {
        CCPUThread* first = core->GetFirstThread();
        if (first == nullptr) {
            continue;
        }
        char label[LABEL_SIZE];
        FormatToBuffer(label, LABEL_SIZE, "\tCore %d max ratio", index);
        const double highest = first->highestMultiplier;
        if (first->maxRatio > 0.0f) {
            if (highest > 0.0) {
                report->WriteLine(label, "\t", "%.1f (effective %.1f)", static_cast<double>(first->maxRatio),
                                  highest);
            } else {
                report->WriteLine(label, "\t", "%.1f", static_cast<double>(first->maxRatio));
            }
        } else if (highest > 0.0) {
            report->WriteLine(label, "\t", "(effective) %.1f", highest);
        }
    }
}
