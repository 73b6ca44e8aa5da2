#include "sdk/cpu/cpu_interface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/devices/library_loader.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/windows_version.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/counter.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_core.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/fidvid_control.h"
#include "sdk/cpu/ia64_cpu_thread.h"
#include "sdk/cpu/processor.h"

namespace {

// Set by Close, cleared by the constructor; every worker reads it once a period.
std::atomic<bool> g_stop{false};

constexpr DWORD POLL_PERIOD_MS = 500;
constexpr DWORD POLL_SDK_TIMEOUT_MS = 100;
constexpr DWORD POLL_DRIVER_TIMEOUT_MS = 50;
constexpr DWORD SYSTEM_PERIOD_MS = 1000;
constexpr DWORD SYSTEM_SDK_TIMEOUT_MS = 100;
constexpr DWORD SYSTEM_DRIVER_TIMEOUT_MS = 2000;
constexpr DWORD GROUP_PERIOD_MS = 1000;
constexpr DWORD GROUP_SDK_TIMEOUT_MS = 100;
constexpr DWORD BUS_CLOCK_MUTEX_TIMEOUT_MS = 500;
constexpr DWORD PROCESSOR_INFORMATION_START = 76;
// A buffer that must grow more often than this is not worth the wait.
constexpr int PROCESSOR_INFORMATION_ATTEMPTS = 4;
constexpr int NAME_SIZE = 32;

constexpr uint32_t BIOS_AREA_START = 0xC0000;
constexpr uint32_t BIOS_AREA_END = 0x100000;
constexpr uint32_t BIOS_CHUNK_SIZE = 0x10000;
constexpr uint32_t POWERNOW_STEP = 16;
constexpr char POWERNOW_SIGNATURE[] = "AMDK7PNOW!";
constexpr size_t POWERNOW_SIGNATURE_SIZE = sizeof(POWERNOW_SIGNATURE) - 1;
constexpr int POWERNOW_COUNT_OFFSET = 23;

// The AMD family 17h controller hub: its SMBus function, and the register whose bit 14 says
// whether the ACPI timer runs at its nominal rate.
constexpr uint32_t FCH_SMBUS_BUS = 0;
constexpr uint32_t FCH_SMBUS_DEVICE = 0x14;
constexpr uint32_t FCH_SMBUS_ID = 0x790B1022;
constexpr uint32_t FCH_TIMER_CONTROL = 0xFED80E40;
constexpr uint32_t FCH_TIMER_NOMINAL_BIT = 1 << 14;
constexpr double ACPI_TIMER_NOMINAL_HZ = 3579545.0;
constexpr double ACPI_TIMER_SLOW_HZ = 3000000.0;

constexpr int UNMEASURED_BUS_CLASSES[] = {
    CPU_CLASS_INTEL_I486,     CPU_CLASS_INTEL_P5,      CPU_CLASS_INTEL_P6,
    CPU_CLASS_INTEL_GOLDMONT, CPU_CLASS_INTEL_SKYLAKE, CPU_CLASS_AMD_AM486,
    CPU_CLASS_AMD_K5,         CPU_CLASS_AMD_K6,        CPU_CLASS_VIA | 0x800};
constexpr int HALVED_BUS_CLASSES[] = {CPU_CLASS_AMD_K7, CPU_CLASS_AMD_K12, CPU_CLASS_AMD_K14};
constexpr int TSC_BUS_CLASSES[] = {CPU_CLASS_INTEL_I486, CPU_CLASS_INTEL_P5,   CPU_CLASS_INTEL_P6,
                                   CPU_CLASS_AMD_AM486,  CPU_CLASS_AMD_K5,     CPU_CLASS_AMD_K6,
                                   CPU_CLASS_AMD_K7,     CPU_CLASS_VIA | 0x800};

template <size_t N>
bool InFamilies(int classCode, const int (&families)[N]) {
    return std::find(std::begin(families), std::end(families), CPUClassFamily(classCode)) !=
           std::end(families);
}

ORVIKSDK* Sdk() {
    return ORVIKSDK::GetInstance();
}

CCPUThread* FirstThread(const CTList<CCPUThread>* threads) {
    CTListIterator<CCPUThread> iterator(threads);
    return iterator.GetFirst();
}

KAFFINITY Bit(int index) {
    return KAFFINITY{1} << index;
}

// Pinned to its processor, before any worker runs; the scan holds the SDK and driver locks.
DWORD IdentifyBody(void* argument) {
    auto* thread = static_cast<CCPUThread*>(argument);
    thread->Identify();
    thread->effectiveClock = thread->MeasureEffectiveClock();
    thread->multiplier = thread->GetMultiplier();
    thread->tscClock = thread->GetTSCClock();
    thread->DumpCPUID();
    if ((thread->flags & CPU_FLAG_UTILIZATION) != 0) {
        thread->coreTemperature = thread->UpdateTemperatures();
        thread->UpdatePower();
        thread->QueryReserved11();
    }
    return 0;
}

void Poll(CCPUThread* thread) {
    const float multiplier = thread->GetMultiplier();
    thread->multiplier = multiplier;
    thread->PushMultiplier(multiplier);
    if (multiplier > thread->highestMultiplier) {
        thread->highestMultiplier = multiplier;
    }
    if (multiplier <= 0.0f) {
        thread->effectiveClock = thread->MeasureEffectiveClock();
        if (thread->effectiveClock <= 0.0f) {
            thread->tscClock = thread->GetTSCClock();
        }
    }
    if ((thread->flags & CPU_FLAG_UTILIZATION) != 0) {
        thread->coreTemperature = thread->UpdateTemperatures();
        thread->UpdatePower();
        thread->QueryReserved11();
    }
}

DWORD PollBody(void* argument) {
    auto* thread = static_cast<CCPUThread*>(argument);
    while (!g_stop.load()) {
        ORVIKSDK* sdk = Sdk();
        int error = 0;
        const bool sdkLocked = sdk->Lock(&error, POLL_SDK_TIMEOUT_MS) != 0;
        CKMDriver* driver = sdkLocked ? sdk->GetDriver() : nullptr;
        if (driver != nullptr && driver->Lock(&error, POLL_DRIVER_TIMEOUT_MS)) {
            Poll(thread);
            driver->Unlock();
        }
        if (sdkLocked) {
            sdk->Unlock();
        }
        Sleep(POLL_PERIOD_MS);
    }
    thread->OnWorkerExit();
    return 0;
}

DWORD SystemBody(void* argument) {
    auto* cpu = static_cast<CCPUInterface*>(argument);
    while (!g_stop.load()) {
        ORVIKSDK* sdk = Sdk();
        int error = 0;
        if (sdk->Lock(&error, SYSTEM_SDK_TIMEOUT_MS)) {
            CKMDriver* driver = sdk->GetDriver();
            if (driver != nullptr && driver->Lock(&error, SYSTEM_DRIVER_TIMEOUT_MS)) {
                cpu->UpdateBusClocks();
                driver->Unlock();
            }
            sdk->Unlock();
        }
        Sleep(SYSTEM_PERIOD_MS);
    }
    return 0;
}

DWORD GroupBody(void* argument) {
    auto* group = static_cast<stProcessorGroup*>(argument);
    while (!g_stop.load()) {
        CCPUInterface* cpu = Sdk()->cpuInterface;
        if (cpu != nullptr) {
            cpu->UpdateUtilisation(group);
        }
        Sleep(GROUP_PERIOD_MS);
    }
    return 0;
}

void StopAndJoin(HANDLE& slot) {
    if (slot == nullptr) {
        return;
    }
    WaitForSingleObject(slot, INFINITE);
    CloseHandle(slot);
    slot = nullptr;
}

}  // namespace

// The kernel32 functions Init uses when Windows has them.
struct CCPUInterface::stKernelFunctions {
    void (*getNativeSystemInfo)(SYSTEM_INFO*) = nullptr;
    BOOL(*getLogicalProcessorInformationEx)
    (LOGICAL_PROCESSOR_RELATIONSHIP, SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*, DWORD*) = nullptr;
    WORD (*getActiveProcessorGroupCount)() = nullptr;
    DWORD (*getActiveProcessorCount)(WORD) = nullptr;
    BOOL (*getThreadGroupAffinity)(HANDLE, GROUP_AFFINITY*) = nullptr;
    BOOL (*setThreadGroupAffinity)(HANDLE, const GROUP_AFFINITY*, GROUP_AFFINITY*) = nullptr;
    HRESULT (*setThreadDescription)(HANDLE, const char16_t*) = nullptr;

    bool Grouped() const {
        return getActiveProcessorGroupCount != nullptr && getActiveProcessorCount != nullptr;
    }
    bool GroupAffinity() const {
        return getThreadGroupAffinity != nullptr && setThreadGroupAffinity != nullptr;
    }
};

namespace {

template <class Function>
void Take(HMODULE module, const char* name, Function** function) {
    *function = module != nullptr ? reinterpret_cast<Function*>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace

CCPUInterface::CCPUInterface(int flags)
    : CInterface(INTERFACE_TYPE_CPU),
      flags(flags),
      processors(new CTList<CDevice>),
      cores(new CTList<CCPUCore>),
      threads(new CTList<CCPUThread>) {
    ORVIKSDK* sdk = Sdk();
    busClockMutex = sdk->FindOrCreateAccessMutex(ACCESS_MUTEX_APIC_CLK_MEASURE);
    g_stop.store(false);
}

// A scan that never closed its workers stops them here: they use what is deleted below.
CCPUInterface::~CCPUInterface() {
    Close();
    for (int group = 0; group < groupCount; ++group) {
        delete groups[group].threads;
    }
    delete[] groups;
    delete processors;
    cores->DeleteAll();
    delete cores;
    threads->DeleteAll();
    delete threads;
    delete[] powerNowHeader;
    delete[] powerNowPairs;
}

CCPUThread* CCPUInterface::CreateThreadObject(int architecture) {
    CCPUThread* thread = nullptr;
    switch (architecture) {
        case 0:
        case 2:
        case 9:
        case 10:
            thread = new CCPUThread;
            break;
        case 6:
            thread = new IA64_CPUThread;
            break;
        default:
            return nullptr;
    }
    thread->flags = flags;
    return thread;
}

int CCPUInterface::Init() {
    HMODULE ntdll = LoadLibraryA("NtDll.dll");
    Take(ntdll, "NtQuerySystemInformation", &ntQuerySystemInformation);
    HMODULE kernel32 = LoadLibraryA("kernel32.dll");
    stKernelFunctions kernel;
    Take(kernel32, "GetNativeSystemInfo", &kernel.getNativeSystemInfo);
    Take(kernel32, "GetLogicalProcessorInformationEx", &kernel.getLogicalProcessorInformationEx);
    Take(kernel32, "GetActiveProcessorGroupCount", &kernel.getActiveProcessorGroupCount);
    Take(kernel32, "GetActiveProcessorCount", &kernel.getActiveProcessorCount);
    Take(kernel32, "GetThreadGroupAffinity", &kernel.getThreadGroupAffinity);
    Take(kernel32, "SetThreadGroupAffinity", &kernel.setThreadGroupAffinity);
    Take(kernel32, "SetThreadDescription", &kernel.setThreadDescription);
    if (kernel.setThreadDescription != nullptr) {
        kernel.setThreadDescription(GetCurrentThread(), u"Main");
    }

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    if (kernel.getNativeSystemInfo != nullptr) {
        kernel.getNativeSystemInfo(&system);
    }
    logicalProcessorCount = static_cast<int>(system.dwNumberOfProcessors);

    FindGroups(kernel);
    ReadNumaMasks(kernel);
    ORVIKSDK* sdk = Sdk();
    sdk->timers->AddTail(new CWin32PerformanceTimer);
    sdk->timers->AddTail(new CWin32SystemTimer);
    CreateIdentificationThreads(kernel, system.wProcessorArchitecture);
    RunIdentificationThreads();
    BuildTopology();
    CopyPowerNowTable();
    StartWorkers(kernel);
    return 1;
}

// At most 64 groups, as Windows has.
void CCPUInterface::FindGroups(const stKernelFunctions& kernel) {
    if (kernel.Grouped()) {
        groupCount = std::min<int>(kernel.getActiveProcessorGroupCount() & 0xFFFF, CPU_GROUP_LIMIT);
        groups = new stProcessorGroup[groupCount];
        for (int group = 0; group < groupCount; ++group) {
            groups[group].threads = new CTList<CCPUThread>;
            groups[group].activeCount =
                static_cast<int>(kernel.getActiveProcessorCount(static_cast<WORD>(group)));
        }
        return;
    }
    groupCount = 1;
    groups = new stProcessorGroup[1];
    groups[0].threads = new CTList<CCPUThread>;
    groups[0].activeCount = logicalProcessorCount;
    groups[0].mask = 0xFFFF;
}

// A later node of a group replaces an earlier one's mask.
void CCPUInterface::ReadNumaMasks(const stKernelFunctions& kernel) {
    if (kernel.getLogicalProcessorInformationEx == nullptr) {
        return;
    }
    std::vector<BYTE> buffer(PROCESSOR_INFORMATION_START);
    DWORD length = PROCESSOR_INFORMATION_START;
    bool read = false;
    for (int attempt = 0; attempt < PROCESSOR_INFORMATION_ATTEMPTS && !read; ++attempt) {
        read = kernel.getLogicalProcessorInformationEx(
                   RelationAll, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data()),
                   &length) != 0;
        if (!read && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return;
        }
        if (!read) {
            buffer.resize(length);
        }
    }
    if (!read) {
        return;
    }
    constexpr size_t HEADER = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, NumaNode);
    for (size_t offset = 0; offset + HEADER <= length;) {
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX record;
        std::memcpy(&record, buffer.data() + offset, std::min<size_t>(sizeof(record), length - offset));
        if (record.Size < HEADER || record.Size > length - offset) {
            return;
        }
        if (record.Relationship == RelationNumaNode &&
            record.Size >= HEADER + sizeof(NUMA_NODE_RELATIONSHIP) &&
            record.NumaNode.GroupMask.Group < groupCount) {
            groups[record.NumaNode.GroupMask.Group].mask = record.NumaNode.GroupMask.Mask;
        }
        offset += record.Size;
    }
}

// A processor its thread cannot be pinned to is not identified: every answer would come from
// another processor. At most 512 processors, 64 a group.
void CCPUInterface::CreateIdentificationThreads(const stKernelFunctions& kernel, int architecture) {
    auto name = [&](HANDLE handle, int number) {
        if (kernel.setThreadDescription != nullptr) {
            char16_t text[NAME_SIZE];
            FormatToBufferW(text, NAME_SIZE, u"InitThread %d", number);
            kernel.setThreadDescription(handle, text);
        }
    };
    if (kernel.Grouped() && kernel.GroupAffinity()) {
        int count = 0;
        for (int group = 0; group < groupCount; ++group) {
            const int active = std::min(groups[group].activeCount, CPU_GROUP_LIMIT);
            for (int index = 0; index < active && count < CPU_THREAD_LIMIT; ++index, ++count) {
                CCPUThread* thread = CreateThreadObject(architecture);
                if (thread == nullptr) {
                    continue;
                }
                HANDLE handle = CreateThread(nullptr, 0, IdentifyBody, thread, CREATE_SUSPENDED, nullptr);
                if (handle != nullptr) {
                    name(handle, count);
                    GROUP_AFFINITY affinity{};
                    kernel.getThreadGroupAffinity(handle, &affinity);
                    affinity.Group = static_cast<WORD>(group);
                    affinity.Mask = Bit(index);
                    kernel.setThreadGroupAffinity(handle, &affinity, nullptr);
                    GROUP_AFFINITY pinned{};
                    if (kernel.getThreadGroupAffinity(handle, &pinned) && pinned.Group == group &&
                        pinned.Mask == Bit(index)) {
                        thread->threadNumber = index;
                        SetThreadPriority(handle, THREAD_PRIORITY_NORMAL);
                        identificationThreads[count] = handle;
                    } else {
                        CloseHandle(handle);
                    }
                }
                threads->AddTail(thread);
                groups[group].threads->AddTail(thread);
            }
        }
        logicalProcessorCount = count;
        return;
    }
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) {
        SetProcessAffinityMask(GetCurrentProcess(), systemMask);
    }
    for (int index = 0; index < logicalProcessorCount && index < CPU_UNGROUPED_LIMIT; ++index) {
        CCPUThread* thread = CreateThreadObject(architecture);
        if (thread == nullptr) {
            continue;
        }
        thread->threadNumber = index;
        thread->apicId = index;
        HANDLE handle = CreateThread(nullptr, 0, IdentifyBody, thread, CREATE_SUSPENDED, nullptr);
        if (handle != nullptr) {
            if (SetThreadAffinityMask(handle, DWORD_PTR{1} << index) != 0) {
                SetThreadPriority(handle, THREAD_PRIORITY_NORMAL);
                identificationThreads[index] = handle;
            } else {
                thread->threadNumber = -1;
                CloseHandle(handle);
            }
        }
        threads->AddTail(thread);
        groups[0].threads->AddTail(thread);
    }
}

void CCPUInterface::RunIdentificationThreads() {
    for (HANDLE handle : identificationThreads) {
        if (handle != nullptr) {
            ResumeThread(handle);
            WaitForSingleObject(handle, INFINITE);
        }
    }
    for (HANDLE& handle : identificationThreads) {
        if (handle != nullptr) {
            CloseHandle(handle);
            handle = nullptr;
        }
    }
}

// The firmware's P-states of a K7 or K8 processor replace the tables of every P-state control.
void CCPUInterface::CopyPowerNowTable() {
    CProcessor* first = FindProcessor(0);
    if (first == nullptr) {
        return;
    }
    const int family = CPUClassFamily(first->GetClassCode());
    if ((family != CPU_CLASS_AMD_K7 && family != CPU_CLASS_AMD_K8) || !ReadPowerNowTable() ||
        powerNowHeader == nullptr) {
        return;
    }
    const int count = powerNowHeader[POWERNOW_COUNT_OFFSET];
    CTListIterator<CCPUThread> iterator(threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        FIDVID_Control* control = thread->GetFIDVIDControl();
        if (control == nullptr) {
            continue;
        }
        delete[] control->pStates;
        control->pStates = new stPStateEntry[count];
        control->pStateCount = count;
        for (int index = 0; index < count; ++index) {
            control->pStates[index] = {-1, powerNowPairs[2 * index], powerNowPairs[2 * index + 1], -1};
        }
    }
}

HANDLE CCPUInterface::CreateWorker(const stKernelFunctions& kernel, DWORD (*body)(void*), void* argument,
                                   const char16_t* name) {
    HANDLE handle = CreateThread(nullptr, 0, body, argument, CREATE_SUSPENDED, nullptr);
    if (handle != nullptr && kernel.setThreadDescription != nullptr) {
        kernel.setThreadDescription(handle, name);
    }
    return handle;
}

// A processor that was not pinned for its identification gets no poller either. A group whose
// node the firmware does not name has its utilisation thread on the whole group: the times it
// reads are those of its own group.
void CCPUInterface::StartWorkers(const stKernelFunctions& kernel) {
    const bool grouped = kernel.Grouped() && kernel.GroupAffinity();
    HANDLE system = CreateWorker(kernel, SystemBody, this, u"System");
    if (system != nullptr) {
        GROUP_AFFINITY affinity{};
        affinity.Mask = 1;
        if (grouped) {
            kernel.setThreadGroupAffinity(system, &affinity, nullptr);
        } else {
            SetThreadAffinityMask(system, 1);
        }
        SetThreadPriority(system, THREAD_PRIORITY_TIME_CRITICAL);
        workerThreads[0] = system;
        workerThreadCount = 1;
    }
    int running = 0;
    for (int group = 0; group < groupCount; ++group) {
        char16_t name[NAME_SIZE];
        FormatToBufferW(name, NAME_SIZE, u"Group %d", group);
        HANDLE worker = CreateWorker(kernel, GroupBody, &groups[group], name);
        if (worker != nullptr) {
            GROUP_AFFINITY affinity{};
            affinity.Group = static_cast<WORD>(group);
            affinity.Mask = groups[group].mask != 0
                                ? groups[group].mask
                                : ~KAFFINITY{0} >> (64 - std::clamp(groups[group].activeCount, 1, 64));
            if (grouped) {
                kernel.setThreadGroupAffinity(worker, &affinity, nullptr);
            } else {
                SetThreadAffinityMask(worker, 1);
            }
            SetThreadPriority(worker, THREAD_PRIORITY_NORMAL);
            workerThreads[1 + group] = worker;
            ++workerThreadCount;
        }
        CTListIterator<CCPUThread> iterator(groups[group].threads);
        for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr && running < CPU_THREAD_LIMIT;
             thread = iterator.GetNext(), ++running) {
            if (thread->threadNumber < 0) {
                continue;
            }
            FormatToBufferW(name, NAME_SIZE, u"CPU %d", running);
            HANDLE poller = CreateWorker(kernel, PollBody, thread, name);
            if (poller == nullptr) {
                continue;
            }
            GROUP_AFFINITY affinity{};
            affinity.Group = static_cast<WORD>(group);
            affinity.Mask = Bit(thread->threadNumber);
            const bool pinned = grouped ? kernel.setThreadGroupAffinity(poller, &affinity, nullptr) != 0
                                        : SetThreadAffinityMask(poller, DWORD_PTR{1} << running) != 0;
            if (!pinned) {
                CloseHandle(poller);
                continue;
            }
            SetThreadPriority(poller, THREAD_PRIORITY_NORMAL);
            pollingThreads[running] = poller;
        }
    }
    for (HANDLE handle : workerThreads) {
        if (handle != nullptr) {
            ResumeThread(handle);
        }
    }
    for (HANDLE handle : pollingThreads) {
        if (handle != nullptr) {
            ResumeThread(handle);
        }
    }
}

void CCPUInterface::Close() {
    g_stop.store(true);
    for (HANDLE& slot : workerThreads) {
        StopAndJoin(slot);
    }
    for (HANDLE& slot : pollingThreads) {
        StopAndJoin(slot);
    }
}

int CCPUInterface::ReadPowerNowTable() {
    CKMDriver* driver = Sdk()->GetDriver();
    if (driver == nullptr) {
        return 0;
    }
    std::vector<uint8_t> chunk(BIOS_CHUNK_SIZE);
    for (uint32_t base = BIOS_AREA_START; base < BIOS_AREA_END; base += BIOS_CHUNK_SIZE) {
        if (!driver->ReadPhysicalMemory(0, base, BIOS_CHUNK_SIZE, chunk.data())) {
            continue;
        }
        for (uint32_t offset = 0; offset + POWERNOW_SIGNATURE_SIZE <= BIOS_CHUNK_SIZE;
             offset += POWERNOW_STEP) {
            if (std::memcmp(chunk.data() + offset, POWERNOW_SIGNATURE, POWERNOW_SIGNATURE_SIZE) != 0) {
                continue;
            }
            // The header and the pairs are read where they are, also past the chunk; a table
            // without P-states or one running past the BIOS area is none.
            const uint32_t table = base + offset;
            uint8_t header[CPU_POWERNOW_HEADER_SIZE];
            if (table + CPU_POWERNOW_HEADER_SIZE > BIOS_AREA_END ||
                !driver->ReadPhysicalMemory(0, table, CPU_POWERNOW_HEADER_SIZE, header)) {
                continue;
            }
            const uint32_t pairBytes = 2u * header[POWERNOW_COUNT_OFFSET];
            std::vector<uint8_t> pairs(pairBytes);
            if (pairBytes == 0 || table + CPU_POWERNOW_HEADER_SIZE + pairBytes > BIOS_AREA_END ||
                !driver->ReadPhysicalMemory(0, table + CPU_POWERNOW_HEADER_SIZE, pairBytes, pairs.data())) {
                continue;
            }
            delete[] powerNowHeader;
            delete[] powerNowPairs;
            powerNowHeader = new uint8_t[CPU_POWERNOW_HEADER_SIZE];
            std::memcpy(powerNowHeader, header, CPU_POWERNOW_HEADER_SIZE);
            powerNowPairs = new uint8_t[pairBytes];
            std::memcpy(powerNowPairs, pairs.data(), pairBytes);
            return 1;
        }
    }
    return 1;
}

// The family 17h timer rate is taken from the controller hub only where the hub answers with
// its own id and the register reads neither 0 nor all ones: elsewhere (virtual machines) the
// register reads 0 and would slow the timer by a fifth.
float CCPUInterface::MeasureBusClock() {
    CCPUThread* first = FirstThread(threads);
    if (first == nullptr || CPUClassVendor(first->classCode) == CPU_VENDOR_DMP ||
        InFamilies(first->classCode, UNMEASURED_BUS_CLASSES)) {
        return -1.0f;
    }
    const DWORD wait = busClockMutex != nullptr
                           ? WaitForSingleObject(busClockMutex, BUS_CLOCK_MUTEX_TIMEOUT_MS)
                           : WAIT_FAILED;
    if (wait != WAIT_OBJECT_0) {
        if (wait == WAIT_ABANDONED) {
            ReleaseMutex(busClockMutex);
        }
        return -1.0f;
    }
    ORVIKSDK* sdk = Sdk();
    CKMDriver* driver = sdk->GetDriver();
    auto* acpiTimer = static_cast<CACPITimer*>(sdk->GetACPITimer());
    const int family = CPUClassFamily(first->classCode);
    if (driver != nullptr && acpiTimer != nullptr && family == CPU_CLASS_AMD_K17) {
        uint32_t hub = 0;
        uint32_t control = 0;
        if (driver->ReadPCIConfig(FCH_SMBUS_BUS, FCH_SMBUS_DEVICE, 0, 0, 4, &hub) && hub == FCH_SMBUS_ID &&
            driver->ReadPhysicalDword(0, FCH_TIMER_CONTROL, 0, &control) && control != 0 &&
            control != 0xFFFFFFFF) {
            acpiTimer->frequency =
                (control & FCH_TIMER_NOMINAL_BIT) != 0 ? ACPI_TIMER_NOMINAL_HZ : ACPI_TIMER_SLOW_HZ;
        }
    }
    float clock = -1.0f;
    if (driver != nullptr && acpiTimer != nullptr) {
        const uint32_t port = acpiTimer->ioSpace->GetBaseLow();
        if (first->x2APICMode) {
            clock = driver->MeasureX2APICClock(acpiTimer->frequency, port);
        } else if (first->localAPIC != nullptr) {
            clock = driver->MeasureAPICClock(acpiTimer->frequency, port, first->localAPIC->GetBaseLow());
        }
    }
    if (clock > 0.0f) {
        if (InFamilies(first->classCode, HALVED_BUS_CLASSES)) {
            clock /= 2.0f;
        } else if (family == CPU_CLASS_AMD_K17 && (first->displayModel >> 4) == 1) {
            clock *= 4.0f;
        }
    }
    ReleaseMutex(busClockMutex);
    return clock;
}

void CCPUInterface::UpdateBusClocks() {
    CCPUThread* first = FirstThread(threads);
    if (first == nullptr) {
        return;
    }
    float external = -1.0f;
    float cores = -1.0f;
    if ((flags & CPU_FLAG_MEASURE_BUS_CLOCK) != 0) {
        external = MeasureBusClock();
        if (external <= 0.0f) {
            cores = first->GetBusClock();
            external = cores;
        }
    } else {
        cores = first->GetBusClock();
        external = cores;
    }
    if (CPUClassFamily(first->classCode) == CPU_CLASS_AMD_K17 && first->displayModel == 8) {
        if (cores <= 0.0f) {
            cores = first->GetBusClock();
        }
    } else {
        cores = external;
    }
    if (InFamilies(first->classCode, TSC_BUS_CLASSES) && external <= 0.0f) {
        const float tsc = first->GetTSCClock();
        const float multiplier = first->GetMultiplier();
        if (tsc > 0.0f && multiplier > 0.0f) {
            cores = tsc / multiplier;
            external = cores;
        }
    }
    if (external > 0.0f) {
        externalBusClock = external;
    }
    if (cores > 0.0f) {
        coresBusClock = cores;
    }
}

// The records are those of the calling thread's group in group order, so each thread takes
// the one at its own index in the group rather than at its place in the list. The counters
// and sensors change under the SDK lock, which the readers of both hold.
int CCPUInterface::UpdateUtilisation(stProcessorGroup* group) {
    if ((flags & CPU_FLAG_UTILIZATION) == 0) {
        return 0;
    }
    if (ntQuerySystemInformation == nullptr) {
        return 1;
    }
    std::vector<SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION> records(std::max(threads->GetCount(), 1));
    ULONG returned = 0;
    if (ntQuerySystemInformation(SystemProcessorPerformanceInformation, records.data(),
                                 static_cast<ULONG>(records.size() * sizeof(records[0])),
                                 &returned) != STATUS_SUCCESS) {
        return 1;
    }
    const auto available = static_cast<int>(returned / sizeof(records[0]));
    ORVIKSDK* sdk = Sdk();
    int error = 0;
    if (!sdk->Lock(&error, GROUP_SDK_TIMEOUT_MS)) {
        return 1;
    }
    CTListIterator<CCPUThread> iterator(group->threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        if (thread->threadNumber < 0 || thread->threadNumber >= available) {
            continue;
        }
        const SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION& record = records[thread->threadNumber];
        thread->idleTime->Update(static_cast<double>(record.IdleTime.QuadPart));
        thread->kernelTime->Update(static_cast<double>(record.KernelTime.QuadPart));
        thread->userTime->Update(static_cast<double>(record.UserTime.QuadPart));
        if (thread->utilizationSensor == nullptr) {
            thread->utilizationSensor = new CUtilizationSensor(0);
            sdk->sensors->AddTail(thread->utilizationSensor);
        }
        const float idle = thread->idleTime->delta;
        const float kernel = thread->kernelTime->delta;
        const float user = thread->userTime->delta;
        float load = 0.0f;
        if (idle >= 0.0f && kernel >= 0.0f && user >= 0.0f) {
            load = static_cast<float>((kernel + user - idle) * 100 / (kernel + user + 0.001));
        }
        load = std::isnan(load) ? 100.0f : std::clamp(load, 0.0f, 100.0f);
        thread->utilizationSensor->SetValue(load, 1);
    }
    sdk->Unlock();
    return 1;
}

void CCPUInterface::ReportThreadDumps(CReportGenerator* report) {
    report->WriteSection("Thread dumps");
    CTListIterator<CCPUThread> iterator(threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        thread->ReportTopology(report);
        thread->WriteCPUIDDump(report);
        report->NewLine();
    }
    report->NewLine();
}
