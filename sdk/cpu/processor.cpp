#include "sdk/cpu/processor.h"

#include <algorithm>
#include <cmath>

#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_core.h"
#include "sdk/cpu/cpu_thread.h"

namespace {

constexpr int PER_CORE_MASK = 0xFFFF000;
constexpr int PER_CORE_POWER = SENSOR_ROLE_CORES_POWER << SENSOR_ROLE_SHIFT | SENSOR_CLASS_POWER;
constexpr int PER_CORE_VID = SENSOR_ROLE_VID << SENSOR_ROLE_SHIFT | SENSOR_CLASS_VOLTAGE;
// "Processor" and "Cores": the package's load (role CPU utilisation) and its cores' power.
constexpr int PACKAGE_LOAD_ID = 0x40E00;
constexpr int PACKAGE_CORES_POWER_ID = 0x80500;
constexpr float NO_RATIO_YET = 1e35f;

struct stPackageName {
    int code;
    const char* name;
};

constexpr stPackageName PACKAGE_NAMES[] = {
    {0x10001, "Socket 4 (273)"},
    {0x10002, "Socket 5 (296)"},
    {0x10003, "TCP Mobile"},
    {0x10004, "Socket 7 (321)"},
    {0x10005, "Socket 8 (387)"},
    {0x10006, "Socket A (462)"},
    {0x10007, "Socket 754"},
    {0x10008, "Socket 939"},
    {0x10009, "Socket 940"},
    {0x1000A, "Socket AM2 (940)"},
    {0x1000B, "Socket S1 (638)"},
    {0x1000C, "Socket Fr4 (1207)"},
    {0x1000D, "Socket 370 CPGA"},
    {0x1000E, "Socket 370 PPGA"},
    {0x1000F, "Socket 370 FC-PGA"},
    {0x10010, "Socket 370 FC-PGA2"},
    {0x10011, "Socket 352 BGA"},
    {0x10012, "Socket 474 BGA"},
    {0x10013, "Socket 495 BGA"},
    {0x10014, "Socket nanoBGA2"},
    {0x10015, "Socket 479 FCBGA"},
    {0x10016, "Socket 423 mPGA"},
    {0x10017, "Socket 478 mPGA"},
    {0x10018, "Socket 479 mPGA"},
    {0x10019, "Socket 479 mBGA"},
    {0x1001A, "Socket 603 mPGA"},
    {0x1001B, "Socket 604 mPGA"},
    {0x1001C, "Socket 775 LGA"},
    {0x1001D, "Socket 771 LGA"},
    {0x1001E, "Socket P (478)"},
    {0x1001F, "Socket 481 BGU"},
    {0x10020, "Socket 418 PAC"},
    {0x10021, "Socket 611 FC-PGA4"},
    {0x10022, "Socket AM2+ (940)"},
    {0x10023, "Socket G34 (1974)"},
    {0x10024, "Socket AM3 (938)"},
    {0x10025, "Socket 441 FCBGA8"},
    {0x10026, "Socket 437 FCBGA8"},
    {0x10027, "Socket 1156 LGA"},
    {0x10028, "Socket 1366 LGA"},
    {0x10029, "Socket 989 rPGA"},
    {0x1002A, "Socket 196 PGA"},
    {0x1002B, "Socket Fr6 (1207)"},
    {0x1002C, "Socket 1567 LGA"},
    {0x1002D, "Socket 1155 LGA"},
    {0x1002E, "Socket 2011 LGA"},
    {0x1002F, "Socket FCMBA3"},
    {0x10030, "Socket C32 (1207)"},
    {0x10031, "Socket ASB2"},
    {0x10032, "Socket 783 BGA"},
    {0x10033, "Socket 592 BGA"},
    {0x10034, "Socket FT1 BGA"},
    {0x10035, "Socket 988B rPGA"},
    {0x10036, "Socket AM3+ (942)"},
    {0x10037, "Socket 559 FCBGA8"},
    {0x10038, "Socket FM1 (905)"},
    {0x10039, "Socket FS1 (905)"},
    {0x10040, "Socket 1150 LGA"},
    {0x10041, "Socket 947 rPGA"},
    {0x10042, "Socket FM2 (904)"},
    {0x10043, "Socket FP2 (827)"},
    {0x10044, "Socket 1356 LGA"},
    {0x10045, "Socket FT3 (BGA769)"},
    {0x10046, "Socket AM1 (721)"},
    {0x10047, "Socket 1364 BGA"},
    {0x10048, "Socket 1168 BGA"},
    {0x10049, "Socket 1170 BGA"},
    {0x1004A, "Socket 1380 BGA"},
    {0x1004B, "Socket FM2+ (906)"},
    {0x1004C, "Socket FP3 (906)"},
    {0x1004D, "Socket 1283 FCBGA"},
    {0x1004E, "Socket 1023 FCBGA"},
    {0x1004F, "Socket ASB1 (BGA812)"},
    {0x10050, "Socket 1234 FCBGA"},
    {0x10051, "Socket FP4 (968)"},
    {0x10052, "Socket 1667 FCBGA"},
    {0x10053, "Socket 1151 LGA"},
    {0x10054, "Socket 1440 FCBGA"},
    {0x10055, "Socket 1356 FCBGA"},
    {0x10056, "Socket AM4 (1331)"},
    {0x10057, "Socket FT4"},
    {0x10058, "Socket SP3 (4094)"},
    {0x10059, "Socket SP4"},
    {0x1005A, "Socket FP5"},
    {0x1005B, "Socket 720 BGA"},
    {0x1005C, "Socket 1296 FCBGA"},
    {0x1005D, "Socket 2066 LGA"},
    {0x1005E, "Socket 3647 LGA"},
    {0x1005F, "Socket SP3r2 (4094)"},
    {0x10060, "Socket 2270 BGA"},
    {0x10061, "Socket 1528 FCBGA"},
    {0x20001, "Slot 1 SECC"},
    {0x20002, "Slot 1 SECC2"},
    {0x20003, "Slot 1 SEPP"},
    {0x20004, "Slot 2 SECC"},
    {0x20005, "MC"},
    {0x20006, "MMC"},
    {0x20007, "Slot A"},
};

ORVIKSDK* Sdk() {
    return ORVIKSDK::GetInstance();
}

// A new package-level sensor of the class, named, in the package and the SDK's list.
template <class Sensor>
CSensor* CreatePackageSensor(CProcessor* processor, int idBits, const char* name) {
    CSensor* sensor = new Sensor(0);
    sensor->id |= idBits;
    FormatToBuffer(sensor->name, sizeof(sensor->name), "%s", name);
    processor->AddSensor(sensor);
    Sdk()->sensors->AddTail(sensor);
    return sensor;
}

}  // namespace

bool IsPerCorePower(const CSensor* sensor) {
    return sensor != nullptr && (sensor->id & PER_CORE_MASK) == PER_CORE_POWER;
}

bool IsPerCoreVID(const CSensor* sensor) {
    return sensor != nullptr && (sensor->id & PER_CORE_MASK) == PER_CORE_VID;
}

CProcessor::CProcessor()
    : CCompositeDevice(DEVICE_TYPE_PROCESSOR),
      cores(new CTList<CCPUCore>),
      threads(new CTList<CCPUThread>),
      cacheInstances(new CTList<CCacheDescriptor>) {}

CProcessor::~CProcessor() {
    if (nodes != nullptr) {
        nodes->DeleteAll();
        delete nodes;
    }
    delete cores;
    delete threads;
    delete cacheInstances;
}

const char* CProcessor::GetName() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->name : "";
}

CCPUCore* CProcessor::GetCore(int n) const {
    CTListIterator<CCPUCore> iterator(cores);
    CCPUCore* core = iterator.GetFirst();
    for (int index = 0; core != nullptr && index < n; ++index) {
        core = iterator.GetNext();
    }
    return n >= 0 ? core : nullptr;
}

CCPUCore* CProcessor::FindCore(int id) const {
    CTListIterator<CCPUCore> iterator(cores);
    for (CCPUCore* core = iterator.GetFirst(); core != nullptr; core = iterator.GetNext()) {
        if (core->coreId == id) {
            return core;
        }
    }
    return nullptr;
}

CCPUNode* CProcessor::FindNode(int id) const {
    CTListIterator<CCPUNode> iterator(nodes);
    for (CCPUNode* node = iterator.GetFirst(); node != nullptr; node = iterator.GetNext()) {
        if (node->nodeId == id) {
            return node;
        }
    }
    return nullptr;
}

CCPUThread* CProcessor::GetFirstThread() {
    if (firstThread == nullptr) {
        CTListIterator<CCPUThread> iterator(threads);
        firstThread = iterator.GetFirst();
    }
    return firstThread;
}

int CProcessor::GetClassCode() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->classCode : -1;
}

const char* CProcessor::GetCodename() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->codename : "";
}

const char* CProcessor::GetSpecification() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->specification : "";
}

const char* CProcessor::GetSteppingText() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->steppingText : "";
}

int CProcessor::GetMicrocodeRevision() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->microcodeRevision : -1;
}

int CProcessor::IsEngineeringSample() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->engineeringSample : 0;
}

float CProcessor::GetProcessSize() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->processSize : -1.0f;
}

int CProcessor::GetBrandId() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->brandId : -1;
}

int CProcessor::GetFamily() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->family : -1;
}

int CProcessor::GetModel() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->model : -1;
}

int CProcessor::GetStepping() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->stepping : -1;
}

int CProcessor::GetDisplayFamily() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->displayFamily : -1;
}

int CProcessor::GetDisplayModel() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->displayModel : -1;
}

float CProcessor::GetTDP() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->tdp : -1.0f;
}

float CProcessor::GetTjMax() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->tjMax : -1.0f;
}

int CProcessor::GetStockClock() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->stockClock : -1;
}

int CProcessor::GetMaxClock() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->maxClock : -1;
}

int CProcessor::GetCoresPerPackage() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->GetCoresPerPackage() : -1;
}

int CProcessor::GetThreadsPerPackage() {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->GetThreadsPerPackage() : -1;
}

int CProcessor::HasFeature(int query) {
    CCPUThread* first = GetFirstThread();
    return first != nullptr ? first->HasFeature(query) : 0;
}

const char* CProcessor::GetPackageName() {
    CCPUThread* first = GetFirstThread();
    if (socketName[0] != '\0' || first == nullptr) {
        return socketName;
    }
    for (const stPackageName& package : PACKAGE_NAMES) {
        if (package.code == first->packageCode) {
            FormatToBuffer(socketName, sizeof(socketName), "%s", package.name);
            break;
        }
    }
    return socketName;
}

float CProcessor::GetRatedBusClock() {
    CCPUThread* first = GetFirstThread();
    if (first == nullptr || first->busMultiplier == -1 || coresBusClock <= 0.0f) {
        return -1.0f;
    }
    return coresBusClock * static_cast<float>(first->busMultiplier);
}

float CProcessor::GetCoreClock(int n) const {
    CCPUCore* core = GetCore(n);
    return core != nullptr ? core->clock : -1.0f;
}

float CProcessor::GetCoreMultiplier(int n) const {
    CCPUCore* core = GetCore(n);
    return core != nullptr ? core->multiplier : -1.0f;
}

CCacheDescriptor* CProcessor::FindCacheInstance(int level, int type) const {
    CTListIterator<CCacheDescriptor> iterator(cacheInstances);
    for (CCacheDescriptor* cache = iterator.GetFirst(); cache != nullptr; cache = iterator.GetNext()) {
        if (cache->level == level && cache->type == type) {
            return cache;
        }
    }
    return nullptr;
}

int CProcessor::CountCacheInstances(int level, int type) const {
    int count = 0;
    CTListIterator<CCacheDescriptor> iterator(cacheInstances);
    for (CCacheDescriptor* cache = iterator.GetFirst(); cache != nullptr; cache = iterator.GetNext()) {
        count += cache->level == level && cache->type == type ? 1 : 0;
    }
    return count;
}

int CProcessor::FindPreferredCores(CTList<CCPUCore>* out) {
    float lowest = NO_RATIO_YET;
    CTListIterator<CCPUCore> iterator(cores);
    for (CCPUCore* core = iterator.GetFirst(); core != nullptr; core = iterator.GetNext()) {
        CCPUThread* first = core->GetFirstThread();
        if (first != nullptr && first->maxRatio > 0.0f && first->maxRatio < lowest) {
            lowest = first->maxRatio;
        }
    }
    int count = 0;
    for (CCPUCore* core = iterator.GetFirst(); core != nullptr; core = iterator.GetNext()) {
        CCPUThread* first = core->GetFirstThread();
        if (first != nullptr && first->maxRatio > 0.0f && first->maxRatio > lowest) {
            if (out != nullptr) {
                out->AddTail(core);
            }
            ++count;
        }
    }
    return count;
}

// The package's load is the mean of its threads' loads; a mean that is no number counts as
// full load, as each thread's does.
void CProcessor::UpdateSensors(int flags) {
    CTListIterator<CCPUCore> coreIterator(cores);
    for (CCPUCore* core = coreIterator.GetFirst(); core != nullptr; core = coreIterator.GetNext()) {
        core->busClock = coresBusClock;
        core->Update(flags);
    }
    float load = 0.0f;
    float coresPower = 0.0f;
    float hits = 0.0f;
    float misses = 0.0f;
    bool cacheCounters = false;
    CTListIterator<CCPUThread> iterator(threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        if (thread->utilizationSensor != nullptr) {
            if (utilizationSensor == nullptr) {
                utilizationSensor = CreatePackageSensor<CUtilizationSensor>(
                    this, ((packageId & 0xFF) | PACKAGE_LOAD_ID) << 4, "Processor");
            }
            load += thread->utilizationSensor->value;
            if (FindSensor(thread->utilizationSensor) == nullptr) {
                thread->utilizationSensor->id |= CPUSensorIndex(thread->apicId);
                FormatToBuffer(thread->utilizationSensor->name, sizeof(thread->utilizationSensor->name),
                               "CPU #%d", thread->threadOrdinal);
                AddSensor(thread->utilizationSensor);
            }
        }
        if (IsPerCorePower(thread->coresPowerSensor) && thread->smtId == 0) {
            coresPower += thread->coresPowerSensor->value;
            if (coresPowerSensor == nullptr) {
                coresPowerSensor = CreatePackageSensor<CPowerSensor>(
                    this, ((packageId & 0xFF) | PACKAGE_CORES_POWER_ID) << 4, "Cores");
            }
        }
        if (thread->cacheHitsSensor != nullptr && thread->cacheMissesSensor != nullptr) {
            hits += thread->cacheHitsSensor->value;
            misses += thread->cacheMissesSensor->value;
            cacheCounters = true;
            if (cacheHitRateSensor == nullptr) {
                cacheHitRateSensor =
                    CreatePackageSensor<CPerformanceSensor>(this, CPUSensorIndex(packageId), "LLC Hit Rate");
            }
        }
    }
    const int threadCount = threads->GetCount();
    if (utilizationSensor != nullptr && threadCount > 0) {
        const float mean = load / static_cast<float>(threadCount);
        utilizationSensor->SetValue(std::isnan(mean) ? 100.0f : std::clamp(mean, 0.0f, 100.0f), 1);
    }
    if (coresPowerSensor != nullptr && coresPower > 0.0f) {
        coresPowerSensor->SetValue(coresPower, 1);
    }
    const float rate = cacheCounters ? CacheHitRate(hits, misses) : -1.0f;
    if (cacheHitRateSensor != nullptr && rate >= 0.0f) {
        cacheHitRateSensor->SetValue(rate, 1);
    }
}
