#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_core.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/processor.h"
#include "tests/sdk/cpu/cpu_fixture.h"
#include "tests/sdk/list_walk.h"

namespace {

// Threads as identification leaves them, grouped without any worker running.
class CPUTopologyTest : public CPUTest {
protected:
    void SetUp() override {
        CPUTest::SetUp();
        cpu = std::make_unique<CCPUInterface>(0);
    }
    void TearDown() override {
        cpu.reset();
        CPUTest::TearDown();
    }
    CCPUThread* AddThread(int apicId, int threadsPerPackage, int coresPerPackage) {
        auto* thread = new CCPUThread;
        thread->apicId = apicId;
        thread->threadsPerPackage = threadsPerPackage;
        thread->coresPerPackage = coresPerPackage;
        cpu->threads->AddTail(thread);
        return thread;
    }
    void AddThreads(const std::vector<int>& apicIds, int threadsPerPackage, int coresPerPackage) {
        for (int apicId : apicIds) {
            AddThread(apicId, threadsPerPackage, coresPerPackage);
        }
    }
    std::vector<CCPUThread*> Threads() { return Walk(cpu->threads); }
    CProcessor* Processor(int socket) { return cpu->FindProcessor(socket); }
    std::string Report(void (CCPUInterface::*write)(CReportGenerator*)) {
        CReportGenerator_Buffer report;
        (cpu.get()->*write)(&report);
        return report.text;
    }

    std::unique_ptr<CCPUInterface> cpu;
};

struct stTopologyCase {
    const char* name;
    std::vector<int> apicIds;
    int threadsPerPackage;
    int coresPerPackage;
    int packageShiftOverride;
    std::vector<int> packageIds;
    std::vector<int> coreIds;
    std::vector<int> smtIds;
    int sockets;
};

const stTopologyCase TOPOLOGY_CASES[] = {
    {"repeated APIC ids are numbered in order",
     {0, 0, 0, 0},
     1,
     1,
     -1,
     {0, 1, 2, 3},
     {0, 0, 0, 0},
     {0, 0, 0, 0},
     4},
    {"six threads, three cores",
     {0, 1, 2, 3, 4, 5},
     6,
     3,
     -1,
     {0, 0, 0, 0, 0, 0},
     {0, 0, 1, 1, 2, 2},
     {0, 1, 0, 1, 0, 1},
     1},
    {"two sockets of four cores with SMT",
     {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23},
     16,
     8,
     -1,
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
     {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3},
     {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
     2},
    {"no core count counts one core", {0, 1, 2, 3}, 2, 0, -1, {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}, 2},
    {"APIC ids beyond 255 keep their high bits in the package",
     {256, 257, 258, 259},
     4,
     2,
     -1,
     {64, 64, 64, 64},
     {0, 0, 1, 1},
     {0, 1, 0, 1},
     1},
    {"package shift override",
     {0, 1, 2, 3, 8, 9, 10, 11},
     2,
     2,
     3,
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 1, 2, 3, 0, 1, 2, 3},
     {0, 0, 0, 0, 0, 0, 0, 0},
     2},
    {"the override below the shift is ignored",
     {0, 1, 2, 3},
     4,
     2,
     1,
     {0, 0, 0, 0},
     {0, 0, 1, 1},
     {0, 1, 0, 1},
     1},
};

TEST_F(CPUTopologyTest, IdsFromTheAPICIdAndCountsPerPackage) {
    for (const stTopologyCase& row : TOPOLOGY_CASES) {
        SCOPED_TRACE(row.name);
        cpu = std::make_unique<CCPUInterface>(0);
        for (int apicId : row.apicIds) {
            AddThread(apicId, row.threadsPerPackage, row.coresPerPackage)->packageShiftOverride =
                row.packageShiftOverride;
        }
        cpu->BuildTopology();
        std::vector<int> packages;
        std::vector<int> cores;
        std::vector<int> smt;
        for (CCPUThread* thread : Threads()) {
            packages.push_back(thread->packageId);
            cores.push_back(thread->coreId);
            smt.push_back(thread->smtId);
        }
        EXPECT_EQ(packages, row.packageIds);
        EXPECT_EQ(cores, row.coreIds);
        EXPECT_EQ(smt, row.smtIds);
        EXPECT_EQ(cpu->socketCount, row.sockets);
        EXPECT_EQ(cpu->processors->GetCount(), row.sockets);
    }
}

TEST_F(CPUTopologyTest, MoreThan32PackagesEachGetTheirProcessor) {
    std::vector<int> apicIds;
    for (int id = 0; id < 40; ++id) {
        apicIds.push_back(id);
    }
    AddThreads(apicIds, 1, 1);
    cpu->BuildTopology();
    EXPECT_EQ(cpu->socketCount, 40);
    ASSERT_NE(Processor(39), nullptr);
    EXPECT_EQ(Processor(39)->packageId, 39);
    EXPECT_EQ(Processor(39)->threads->GetCount(), 1);
}

TEST_F(CPUTopologyTest, OrdinalsNumberEveryThreadAndEachCoreOnce) {
    AddThreads({0, 1, 2, 3, 16, 17, 18, 19}, 16, 8);
    cpu->BuildTopology();
    std::vector<int> threadOrdinals;
    std::vector<int> coreOrdinals;
    for (CCPUThread* thread : Threads()) {
        threadOrdinals.push_back(thread->threadOrdinal);
        coreOrdinals.push_back(thread->coreOrdinal);
    }
    EXPECT_EQ(threadOrdinals, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(coreOrdinals, (std::vector<int>{0, 0, 1, 0, 2, 0, 3, 0}))
        << "only a core's first thread has one";
    EXPECT_EQ(cpu->cores->GetCount(), 4);
    ASSERT_NE(Processor(1), nullptr);
    EXPECT_EQ(Processor(1)->GetCores()->GetCount(), 2);
    EXPECT_EQ(Processor(1)->GetCore(1)->threads->GetCount(), 2);
    EXPECT_EQ(Processor(1)->GetCore(2), nullptr);
    EXPECT_EQ(cpu->FindProcessorByPackage(1), Processor(1));
    EXPECT_EQ(cpu->FindProcessorByPackage(2), nullptr);
    const int devices = sdk->GetDeviceList()->GetCount();
    cpu->BuildTopology();
    EXPECT_EQ(sdk->GetDeviceList()->GetCount(), devices) << "a second build replaces the packages";
    EXPECT_EQ(cpu->cores->GetCount(), 4);
}

// Two nodes of two complexes of two cores with two threads each, as a family 17h part has
// them, and two Intel sockets without nodes.
TEST_F(CPUTopologyTest, APICTreeShowsNodesComplexesCoresAndThreads) {
    for (int apicId = 0; apicId < 16; ++apicId) {
        CCPUThread* thread = AddThread(apicId, 16, 8);
        thread->nodeId = apicId >> 3;
        thread->complexId = apicId >> 2 & 1;
    }
    cpu->BuildTopology();
    const std::string text = Report(&CCPUInterface::Report);
    std::string expected = "Number of sockets\t\t1\nNumber of threads\t\t0\n\nAPICs\n" +
                           std::string(73, '-') + "\n\nSocket 0\t\n";
    for (int node = 0; node < 2; ++node) {
        expected += "\t-- Node " + std::to_string(node) + "\t\n";
        for (int complex = 0; complex < 2; ++complex) {
            expected += "\t\t-- CCX " + std::to_string(complex) + "\t\n";
            for (int core = 0; core < 2; ++core) {
                const int id = node * 4 + complex * 2 + core;
                expected += "\t\t\t-- Core " + std::to_string(id) + " (ID " + std::to_string(id) + ")\t\n";
                for (int smt = 0; smt < 2; ++smt) {
                    const int apic = id * 2 + smt;
                    expected +=
                        "\t\t\t\t-- Thread " + std::to_string(apic) + "\t" + std::to_string(apic) + "\n";
                }
            }
        }
    }
    EXPECT_EQ(text.substr(0, expected.size()), expected);

    cpu = std::make_unique<CCPUInterface>(0);
    AddThreads({0, 1, 2, 3, 16, 17, 18, 19}, 16, 8);
    cpu->BuildTopology();
    EXPECT_NE(Report(&CCPUInterface::Report)
                  .find("Socket 1\t\n"
                        "\t-- Core 2 (ID 0)\t\n"
                        "\t\t-- Thread 4\t16\n"
                        "\t\t-- Thread 5\t17\n"
                        "\t-- Core 3 (ID 1)\t\n"
                        "\t\t-- Thread 6\t18\n"
                        "\t\t-- Thread 7\t19\n"),
              std::string::npos);
}

// An L2 for each pair of threads and an L3 for six threads, rounded up to eight: the package
// of three cores has three L2s and one L3.
TEST_F(CPUTopologyTest, CacheInstancesCountTheGroupsOfSharingThreads) {
    AddThreads({0, 1, 2, 3, 4, 5}, 6, 3);
    CCPUThread* first = Threads()[0];
    auto* level2 = new CCacheDescriptor;
    level2->level = 2;
    level2->type = CACHE_TYPE_UNIFIED;
    level2->size = 256;
    level2->threadsSharing = 2;
    auto* level3 = new CCacheDescriptor;
    level3->level = 3;
    level3->type = CACHE_TYPE_UNIFIED;
    level3->size = 12288;
    level3->threadsSharing = 6;
    first->cacheDescriptors->AddTail(level2);
    first->cacheDescriptors->AddTail(level3);
    cpu->BuildTopology();
    EXPECT_EQ(Processor(0)->CountCacheInstances(2, CACHE_TYPE_UNIFIED), 3);
    EXPECT_EQ(Processor(0)->CountCacheInstances(3, CACHE_TYPE_UNIFIED), 1);
    EXPECT_EQ(Processor(0)->FindCacheInstance(3, CACHE_TYPE_UNIFIED), level3);
    EXPECT_EQ(Processor(0)->FindCacheInstance(1, CACHE_TYPE_DATA), nullptr);
}

TEST_F(CPUTopologyTest, SensorsGoToTheirPackageOrCore) {
    AddThreads({0, 1, 2, 3}, 4, 2);
    std::vector<CCPUThread*> threads = Threads();
    for (CCPUThread* thread : threads) {
        thread->coreTemperatureSensor = new CTemperatureSensor(0);
        thread->coresPowerSensor = new CPowerSensor(0);
        thread->coresPowerSensor->id |= SENSOR_ROLE_CORES_POWER << SENSOR_ROLE_SHIFT;
        thread->cacheHitsSensor = new CPerformanceSensor(0);
        thread->cacheMissesSensor = new CPerformanceSensor(1);
        for (CSensor* sensor : {thread->coreTemperatureSensor, thread->coresPowerSensor,
                                thread->cacheHitsSensor, thread->cacheMissesSensor}) {
            sdk->sensors->AddTail(sensor);
        }
    }
    CCPUThread* first = threads[0];
    first->packagePowerSensor = new CPowerSensor(0);
    first->packagePowerSensor->id |= SENSOR_ROLE_PACKAGE_POWER << SENSOR_ROLE_SHIFT;
    first->coreVoltageSensor = new CVoltageSensor(0);
    first->coreVoltageSensor->id |= SENSOR_ROLE_VID << SENSOR_ROLE_SHIFT;
    sdk->sensors->AddTail(first->packagePowerSensor);
    sdk->sensors->AddTail(first->coreVoltageSensor);
    cpu->BuildTopology();
    CProcessor* processor = Processor(0);
    EXPECT_EQ(processor->FindSensor(first->packagePowerSensor), first->packagePowerSensor);
    EXPECT_EQ(first->packagePowerSensor->name[0], '\0') << "a package sensor keeps its name";
    EXPECT_STREQ(first->coreVoltageSensor->name, "VID #0");
    EXPECT_STREQ(threads[2]->coreTemperatureSensor->name, "Core #1");
    EXPECT_EQ(threads[2]->coreTemperatureSensor->id & SENSOR_INDEX_MASK, 16);
    EXPECT_STREQ(threads[2]->coresPowerSensor->name, "Core #1");
    EXPECT_STREQ(threads[2]->clockSensor->name, "Core #1");
    EXPECT_EQ(processor->FindSensor(threads[1]->coreTemperatureSensor), nullptr) << "a second thread's";
    CCPUCore* core1 = processor->GetCore(1);
    ASSERT_NE(core1->cacheHitRateSensor, nullptr);
    EXPECT_STREQ(core1->cacheHitRateSensor->name, "LLC Hit Rate (Core #1)");

    for (int index = 0; index < 4; ++index) {
        threads[index]->utilizationSensor = new CUtilizationSensor(0);
        threads[index]->utilizationSensor->value = index == 0 ? 150.0f : 10.0f * index;
        sdk->sensors->AddTail(threads[index]->utilizationSensor);
        threads[index]->coresPowerSensor->value = 5.0f + index;
        threads[index]->cacheHitsSensor->value = 30.0f;
        threads[index]->cacheMissesSensor->value = 10.0f;
    }
    cpu->UpdateProcessors();
    ASSERT_NE(processor->utilizationSensor, nullptr);
    EXPECT_STREQ(processor->utilizationSensor->name, "Processor");
    EXPECT_EQ(processor->utilizationSensor->id, SENSOR_CLASS_UTILIZATION | SENSOR_ROLE_CPU_UTILIZATION << 22);
    EXPECT_FLOAT_EQ(processor->utilizationSensor->value, 52.5f) << "the mean, clamped once";
    EXPECT_STREQ(threads[3]->utilizationSensor->name, "CPU #3");
    EXPECT_EQ(threads[3]->utilizationSensor->id & SENSOR_INDEX_MASK, 48);
    ASSERT_NE(processor->coresPowerSensor, nullptr);
    EXPECT_STREQ(processor->coresPowerSensor->name, "Cores");
    EXPECT_FLOAT_EQ(processor->coresPowerSensor->value, 5.0f + 7.0f) << "the first thread of each core";
    ASSERT_NE(processor->cacheHitRateSensor, nullptr);
    EXPECT_FLOAT_EQ(processor->cacheHitRateSensor->value, 75.0f);
    EXPECT_FLOAT_EQ(core1->cacheHitRateSensor->value, 75.0f);
    threads[1]->utilizationSensor->value = std::numeric_limits<float>::quiet_NaN();
    cpu->UpdateProcessors();
    EXPECT_EQ(processor->utilizationSensor->value, 100.0f) << "a load that is no number is full";
    const int count = processor->GetSensorList()->GetCount();
    cpu->UpdateProcessors();
    EXPECT_EQ(processor->GetSensorList()->GetCount(), count) << "each sensor is added once";
}

TEST_F(CPUTopologyTest, PreferredCoresHaveAMaximumRatioAboveTheLowest) {
    const float rows[][4] = {{42, 44, 44, 42}, {42, 42, 42, 42}, {-1, 40, 41, -1}};
    const int found[] = {2, 0, 1};
    for (int row = 0; row < 3; ++row) {
        cpu = std::make_unique<CCPUInterface>(0);
        AddThreads({0, 1, 2, 3}, 4, 4);
        for (int index = 0; index < 4; ++index) {
            Threads()[index]->maxRatio = rows[row][index];
        }
        cpu->BuildTopology();
        EXPECT_EQ(Processor(0)->FindPreferredCores(nullptr), found[row]) << row;
        EXPECT_EQ(Processor(0)->GetCore(1)->flags, row == 0 ? CPU_CORE_FLAG_PREFERRED : 0);
    }
}

TEST_F(CPUTopologyTest, SocketNamesFromThePackageCode) {
    const std::pair<int, const char*> rows[] = {{0x10001, "Socket 4 (273)"},
                                                {0x10039, "Socket FS1 (905)"},
                                                {0x1003A, ""},
                                                {0x10040, "Socket 1150 LGA"},
                                                {0x10061, "Socket 1528 FCBGA"},
                                                {0x10062, ""},
                                                {0x20007, "Slot A"},
                                                {-1, ""}};
    for (const auto& [code, name] : rows) {
        cpu = std::make_unique<CCPUInterface>(0);
        AddThread(0, 1, 1)->packageCode = code;
        cpu->BuildTopology();
        EXPECT_STREQ(Processor(0)->GetPackageName(), name) << std::hex << code;
    }
    CProcessor empty;
    EXPECT_STREQ(empty.GetPackageName(), "");
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_EQ(empty.GetClassCode(), -1);
    EXPECT_EQ(empty.GetTjMax(), -1.0f);
    EXPECT_EQ(empty.GetCoreClock(0), -1.0f);
    EXPECT_EQ(empty.HasFeature(1), 0);
}

struct stClockCase {
    const char* name;
    int classCode;
    float busClock;
    float multiplier;
    float effectiveClock;
    float tscClock;
    float clock;
    float derivedMultiplier;
    float sensorValue;
};

const stClockCase CLOCK_CASES[] = {
    {"bus times multiplier", CPU_CLASS_INTEL_P6, 100.0f, 24.0f, -1.0f, 2449.0f, 2400.0f, 24.0f, 2400.0f},
    {"half steps", CPU_CLASS_INTEL_P6, 100.0f, -1.0f, 2449.0f, -1.0f, 2450.0f, 24.5f, -1.0f},
    {"whole steps", CPU_CLASS_INTEL_SANDY_BRIDGE | 0x12, 100.0f, -1.0f, -1.0f, 2449.0f, 2400.0f, 24.0f,
     -1.0f},
    {"no bus clock", CPU_CLASS_INTEL_P6, -1.0f, -1.0f, -1.0f, 2449.0f, 2449.0f, -1.0f, -1.0f},
    {"nothing measured", CPU_CLASS_INTEL_P6, 100.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f},
    {"a glitched clock has no half step", CPU_CLASS_INTEL_P6, 100.0f, -1.0f, 1e12f, -1.0f, 1e12f, -1.0f,
     -1.0f},
    {"a glitched clock has no whole step", CPU_CLASS_INTEL_SKYLAKE, 100.0f, -1.0f, 1e12f, -1.0f, 1e12f, -1.0f,
     -1.0f},
    {"a clock beyond the raw value's range", CPU_CLASS_INTEL_P6, 1e10f, 24.0f, -1.0f, -1.0f, 2.4e11f, 24.0f,
     2.4e11f},
};

TEST_F(CPUTopologyTest, CoreClockFromBusAndMultiplierOrDerivedFromTheMeasuredClock) {
    for (const stClockCase& row : CLOCK_CASES) {
        SCOPED_TRACE(row.name);
        cpu = std::make_unique<CCPUInterface>(0);
        CCPUThread* thread = AddThread(0, 1, 1);
        thread->classCode = row.classCode;
        thread->multiplier = row.multiplier;
        thread->effectiveClock = row.effectiveClock;
        thread->tscClock = row.tscClock;
        thread->coreTemperature = 51.0f;
        cpu->BuildTopology();
        cpu->coresBusClock = row.busClock;
        cpu->UpdateProcessors();
        CCPUCore* core = Processor(0)->GetCore(0);
        EXPECT_FLOAT_EQ(core->clock, row.clock);
        EXPECT_FLOAT_EQ(core->multiplier, row.derivedMultiplier);
        EXPECT_FLOAT_EQ(thread->clockSensor->value, row.sensorValue);
        EXPECT_EQ(core->temperature, 51.0f);
        EXPECT_EQ(core->clocks[0], row.sensorValue) << "the ring takes only the bus clock's results";
    }
}

TEST_F(CPUTopologyTest, TjMaxIsTheReferenceOfEveryThreadsCoreTemperature) {
    AddThreads({0, 1}, 2, 1);
    auto* sensor = new CTemperatureSensor(0);
    sdk->sensors->AddTail(sensor);
    Threads()[1]->coreTemperatureSensor = sensor;
    cpu->BuildTopology();
    CCPUCore* core = Processor(0)->GetCore(0);
    EXPECT_EQ(core->GetTjMax(), -1.0f) << "the first thread has none";
    EXPECT_EQ(core->SetTjMax(95.0f), 1);
    EXPECT_EQ(sensor->reference, 95.0f);
}

}  // namespace
