#pragma once

#include <cstdint>

#include "sdk/core/list.h"

class CCacheDescriptor;
class CCounter;
class CCPUInfos;
class CMemoryIOSpace;
class CReportGenerator;
class CReportGenerator_Buffer;
class CSensor;
class CTSCCounter;
struct stCPUIDResult;
class FIDVID_Control;
class MSR_Register;

// The instruction-set features identification reads, one flag each.
enum : int {
    CPU_FEATURE_MMX,
    CPU_FEATURE_MMX_EXTENSIONS,
    CPU_FEATURE_3DNOW,
    CPU_FEATURE_3DNOW_EXTENSIONS,
    CPU_FEATURE_SSE,
    CPU_FEATURE_SSE2,
    CPU_FEATURE_SSE3,
    CPU_FEATURE_SSSE3,
    CPU_FEATURE_SSE41,
    CPU_FEATURE_SSE42,
    CPU_FEATURE_SSE4A,
    CPU_FEATURE_XOP,
    CPU_FEATURE_X86_64,
    CPU_FEATURE_POPCNT,
    CPU_FEATURE_AES,
    CPU_FEATURE_AVX,
    CPU_FEATURE_AVX2,
    CPU_FEATURE_AVX512F,
    CPU_FEATURE_AVX512DQ,
    CPU_FEATURE_AVX512BW,
    CPU_FEATURE_AVX512VL,
    CPU_FEATURE_FMA3,
    CPU_FEATURE_FMA4,
    CPU_FEATURE_RTM,
    CPU_FEATURE_HLE,
    CPU_FEATURE_SHA,
    CPU_FEATURE_COUNT,
};

// The feature queries of the package that are no instruction set.
enum : int {
    CPU_QUERY_NO_EXECUTE = 17,
    CPU_QUERY_VIRTUALIZATION = 18,
};

constexpr int CPU_NAME_SIZE = 128;
constexpr int CPU_MULTIPLIER_RING_SIZE = 10;
constexpr int CPU_VOLTAGE_OFFSET_SENSORS = 4;

// One logical processor: its identity read with CPUID on a thread pinned to it, what its
// providers know of it, its register cache and the sensors the providers make. Its vendor
// provider is chosen from the CPUID vendor string, its family provider by the vendor's.
class CCPUThread {
public:
    CCPUThread();
    CCPUThread(const CCPUThread&) = delete;
    CCPUThread& operator=(const CCPUThread&) = delete;

    // 0 when the processor has no CPUID; runs pinned to it.
    virtual int Identify();
    virtual void OnWorkerExit();
    virtual void DumpCPUID();
    virtual ~CCPUThread();

    // Take a provider of their own level only; one of the other level is refused and kept
    // by the caller. Run its Initialize, ReadCacheDescriptors and Identify.
    int InstallVendorInfos(CCPUInfos* infos);
    int InstallFamilyInfos(CCPUInfos* infos);

    // The family provider's answer when above 0, else the vendor provider's; -1.0 without
    // either.
    float GetMultiplier();
    float UpdateTemperatures();
    float UpdatePower();
    float MeasureEffectiveClock();
    float GetBusClock();
    int QueryReserved11();
    int GetCoresPerPackage();
    int GetThreadsPerPackage();
    FIDVID_Control* GetFIDVIDControl();

    MSR_Register* FindMSR(int index);
    // Reads the register again; a register read for the first time is cached only when the
    // read succeeds, and a failed read keeps the cached one but answers null.
    MSR_Register* GetMSR(int index);

    CCacheDescriptor* FindCacheDescriptor(int level, int type);
    CCacheDescriptor* FindCacheDescriptorByLevel(int level);
    int GetL2CacheSize();
    int GetL3CacheSize();

    // MHz of the time-stamp counter: the driver's measurement, else the thread's own.
    float GetTSCClock();
    // Against at least 100 ticks of the system timer, waited for in polls of 1 ms; -1.0
    // without the counter or the timer, or when the timer does not advance.
    float MeasureTSCClock();
    // The rated bus clock (whole MHz) as the exact clock it stands for: 33 is 33.34, 66 is
    // 66.67; -1.0 for a rate that is none of the usual ones.
    float SnapBusClock() const;
    void PushMultiplier(float value);
    // 1 or 0 for a feature query number of the package report.
    int HasFeature(int query) const;
    void MapLocalAPIC();

    void Report(CReportGenerator* report);
    void ReportTopology(CReportGenerator* report);
    void WriteCPUIDDump(CReportGenerator* report);

    CCPUInfos* vendorInfos = nullptr;
    CCPUInfos* familyInfos = nullptr;
    CMemoryIOSpace* localAPIC = nullptr;
    CTList<MSR_Register>* msrCache;
    int apicId = 0;
    int threadNumber = -1;
    int packageId = 0;
    int coreId = 0;
    int smtId = 0;
    int computeUnitId = 0;
    int nodeId = -1;
    int complexId = -1;
    int threadOrdinal = 0;
    int coreOrdinal = 0;
    CTList<CCacheDescriptor>* cacheDescriptors;
    int threadsPerPackage = 1;
    int coresPerPackage = 1;
    char vendor[13] = {};
    char name[CPU_NAME_SIZE] = "Unknown Processor";
    char specification[CPU_NAME_SIZE] = {};
    char codename[CPU_NAME_SIZE] = {};
    char steppingText[CPU_NAME_SIZE] = {};
    int classCode = 0;
    uint32_t maxStandardLeaf = 0;
    uint32_t maxExtendedLeaf = 0;
    int brandId = 0;
    int packageCode = -1;
    int platformId = -1;
    int family = -1;
    int model = -1;
    int stepping = -1;
    int displayFamily = -1;
    int displayModel = -1;
    int signature = 0;
    int stockClock = -1;
    int maxClock = -1;
    int ratedBusClock = -1;
    int localAPICPresent = 0;
    int x2APICMode = 0;
    int engineeringSample = 0;
    int hyperThreading = 0;
    int mobile = 0;
    int virtualization = 0;
    int noExecute = 0;
    int modelRating = -1;
    float processSize = -1.0f;
    int busMultiplier = -1;
    int microcodeRevision = -1;
    float currentRatio = -1.0f;
    float stockRatio = -1.0f;
    float maxRatio = -1.0f;
    float highestMultiplier = -1.0f;
    float tdp = -1.0f;
    float tjMax = -1.0f;
    int packageShiftOverride = -1;
    int flags = 0;
    int features[CPU_FEATURE_COUNT] = {};
    CTSCCounter* tscCounter = nullptr;
    CCounter* idleTime;
    CCounter* kernelTime;
    CCounter* userTime;
    CSensor* coreTemperatureSensor = nullptr;
    CSensor* packageTemperatureSensor = nullptr;
    CSensor* graphicsTemperatureSensor = nullptr;
    CSensor* packageTemperature2Sensor = nullptr;
    CSensor* packageTemperature3Sensor = nullptr;
    CSensor* packagePowerSensor = nullptr;
    CSensor* coresPowerSensor = nullptr;
    CSensor* graphicsPowerSensor = nullptr;
    CSensor* uncorePowerSensor = nullptr;
    CSensor* memoryPowerSensor = nullptr;
    CSensor* coreVoltageSensor = nullptr;
    CSensor* voltageOffsetSensors[CPU_VOLTAGE_OFFSET_SENSORS] = {};
    CSensor* packagePower2Sensor = nullptr;
    CSensor* packagePower3Sensor = nullptr;
    CSensor* utilizationSensor = nullptr;
    CSensor* clockSensor;
    CSensor* cacheHitsSensor = nullptr;
    CSensor* cacheMissesSensor = nullptr;
    float multiplier = -1.0f;
    float effectiveClock = -1.0f;
    float tscClock = -1.0f;
    float coreTemperature = -1.0f;
    int multiplierRingPosition = 0;
    float multiplierRing[CPU_MULTIPLIER_RING_SIZE] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                                      -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    CReportGenerator_Buffer* cpuidDump = nullptr;

private:
    // The name as the vendor table gives it, then the vendor provider installed.
    void IdentifyVendor();
    void ReadFeatures();
    void DumpLeaf(uint32_t leaf, uint32_t subleaf);
    void WriteDumpLine(uint32_t leaf, const stCPUIDResult& result);
    template <class Ask>
    float AskProviders(Ask ask);
};
