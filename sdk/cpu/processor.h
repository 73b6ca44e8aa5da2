#pragma once

#include "sdk/core/device.h"
#include "sdk/core/list.h"

class CCacheDescriptor;
class CCPUCore;
class CCPUNode;
class CCPUThread;
class CReportGenerator;
class CSensor;

constexpr int CPU_SOCKET_NAME_SIZE = 128;

// One processor package: its nodes (owned), cores and threads (owned by the CPU interface)
// and the sensors of the package. What identification knows of it is asked of its first
// thread; without one each accessor gives its unknown value.
class CProcessor : public CCompositeDevice {
public:
    CProcessor();
    CProcessor(const CProcessor&) = delete;
    CProcessor& operator=(const CProcessor&) = delete;
    ~CProcessor() override;

    void Report(CReportGenerator* report) override;
    const char* GetName() override;

    CTList<CCPUCore>* GetCores() const { return cores; }
    CCPUCore* GetCore(int n) const;
    CCPUCore* FindCore(int id) const;
    CCPUNode* FindNode(int id) const;
    CCPUThread* GetFirstThread();

    int GetClassCode();
    const char* GetCodename();
    const char* GetSpecification();
    const char* GetSteppingText();
    int GetMicrocodeRevision();
    int IsEngineeringSample();
    float GetProcessSize();
    int GetBrandId();
    int GetFamily();
    int GetModel();
    int GetStepping();
    int GetDisplayFamily();
    int GetDisplayModel();
    float GetTDP();
    float GetTjMax();
    int GetStockClock();
    int GetMaxClock();
    int GetCoresPerPackage();
    int GetThreadsPerPackage();
    int HasFeature(int query);
    // The socket's name from the first thread's package code; empty for a code without one.
    const char* GetPackageName();
    // The cores' bus clock times the rated bus multiplier; -1.0 without either.
    float GetRatedBusClock();
    float GetCoreClock(int n) const;
    float GetCoreMultiplier(int n) const;

    CCacheDescriptor* FindCacheInstance(int level, int type) const;
    int CountCacheInstances(int level, int type) const;
    // Cores whose maximum ratio is above the lowest one of the package, appended to the
    // list when one is given; the count.
    int FindPreferredCores(CTList<CCPUCore>* out);
    void UpdateSensors(int flags);

    int socketIndex = 0;
    int packageId = -1;
    CTList<CCPUNode>* nodes = nullptr;
    CTList<CCPUCore>* cores;
    CTList<CCPUThread>* threads;
    CTList<CCacheDescriptor>* cacheInstances;
    CCPUThread* firstThread = nullptr;
    char socketName[CPU_SOCKET_NAME_SIZE] = {};
    float externalBusClock = -1.0f;
    float coresBusClock = -1.0f;
    CSensor* utilizationSensor = nullptr;
    CSensor* coresPowerSensor = nullptr;
    CSensor* cacheHitRateSensor = nullptr;

private:
    void ReportIdentity(CReportGenerator* report);
    void ReportClocks(CReportGenerator* report);
    void ReportInstructionSets(CReportGenerator* report);
    void ReportCaches(CReportGenerator* report);
    void ReportPreferredCores(CReportGenerator* report);
    void ReportSensors(CReportGenerator* report);
    void ReportRatios(CReportGenerator* report);
};

// The sensor index of a package or core id: its low byte times 16.
constexpr int CPUSensorIndex(int id) {
    return (id & 0xFF) * 16;
}

// Per-core power (role cores power) and per-core VID (role VID) sensors are attached to
// their core, not to the package.
bool IsPerCorePower(const CSensor* sensor);
bool IsPerCoreVID(const CSensor* sensor);
