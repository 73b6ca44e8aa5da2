#pragma once

#include <array>
#include <cstdint>

#include "platform/kernel/processor_topology.h"
#include "platform/kernel/system_information.h"
#include "platform/win32_types.h"
#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class CCPUCore;
class CCPUThread;
class CDevice;
class CProcessor;
class CReportGenerator;

enum : int {
    CPU_FLAG_UTILIZATION = 0x400,
    CPU_FLAG_MEASURE_BUS_CLOCK = 0x8000,
};

constexpr int CPU_THREAD_LIMIT = 512;
constexpr int CPU_GROUP_LIMIT = 64;
constexpr int CPU_UNGROUPED_LIMIT = 32;
constexpr int CPU_POWERNOW_HEADER_SIZE = 24;

// One processor group: its logical processors (not owned), how many it has active, and
// the processors of its NUMA node.
struct stProcessorGroup {
    CTList<CCPUThread>* threads = nullptr;
    int activeCount = 0;
    KAFFINITY mask = 0;
};

// The processor scanner: finds the logical processors, identifies each on a thread pinned to
// it, one at a time, and runs the workers that keep their sensors current: a poller per
// logical processor, the bus-clock thread on processor 0 and a utilisation thread per
// group. Close stops and joins them all.
class CCPUInterface : public CInterface {
public:
    explicit CCPUInterface(int flags);
    CCPUInterface(const CCPUInterface&) = delete;
    CCPUInterface& operator=(const CCPUInterface&) = delete;
    ~CCPUInterface() override;

    // Always 1.
    int Init() override;
    void Close() override;

    // Null for an architecture that gets none.
    CCPUThread* CreateThreadObject(int architecture);
    // 0 without a driver or memory for the search, else 1, found or not.
    int ReadPowerNowTable();
    // The bus clock against a timer, in MHz; -1.0 when it cannot be measured.
    float MeasureBusClock();
    void UpdateBusClocks();
    // 0 without CPU_FLAG_UTILIZATION, else 1.
    int UpdateUtilisation(stProcessorGroup* group);
    void ReportThreadDumps(CReportGenerator* report);
    void Report(CReportGenerator* report);

    // Groups the identified threads into packages, nodes, complexes and cores, and gives
    // the packages and cores their sensors.
    void BuildTopology();
    // Into the interface's list and the SDK's device list, which owns it.
    void AddProcessor(CProcessor* processor);
    CProcessor* FindProcessor(int socketIndex) const;
    CProcessor* FindProcessorByPackage(int packageId) const;
    void UpdateProcessors();

    using NtQuerySystemInformationFunction = NTSTATUS (*)(SYSTEM_INFORMATION_CLASS, void*, ULONG, ULONG*);
    NtQuerySystemInformationFunction ntQuerySystemInformation = nullptr;
    HANDLE busClockMutex;
    int groupCount = 0;
    stProcessorGroup* groups = nullptr;
    int socketCount = 0;
    int logicalProcessorCount = 0;
    int flags;
    int workerThreadCount = 0;
    std::array<HANDLE, CPU_THREAD_LIMIT> identificationThreads = {};
    std::array<HANDLE, CPU_THREAD_LIMIT> pollingThreads = {};
    std::array<HANDLE, CPU_GROUP_LIMIT + 1> workerThreads = {};
    CTList<CDevice>* processors;
    CTList<CCPUCore>* cores;
    CTList<CCPUThread>* threads;
    uint8_t* powerNowHeader = nullptr;
    uint8_t* powerNowPairs = nullptr;
    float externalBusClock = -1.0f;
    float coresBusClock = -1.0f;

private:
    struct stKernelFunctions;

    void FindGroups(const stKernelFunctions& kernel);
    void ReadNumaMasks(const stKernelFunctions& kernel);
    void CreateIdentificationThreads(const stKernelFunctions& kernel, int architecture);
    void RunIdentificationThreads();
    void CopyPowerNowTable();
    void RemoveProcessors();
    void BuildCores();
    void AttachSensors(CProcessor* processor);
    void ReportAPICs(CReportGenerator* report);
    void StartWorkers(const stKernelFunctions& kernel);
    HANDLE CreateWorker(const stKernelFunctions& kernel, DWORD (*body)(void*), void* argument,
                        const char16_t* name);
};
