#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hw/host/machine.h"
#include "platform/hw/host/scheduler.h"
#include "platform/kernel/processor_topology.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_core.h"
#include "sdk/cpu/cpu_infos.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/processor.h"
#include "tests/sdk/access/km_driver_fixture.h"
#include "tests/sdk/list_walk.h"
#include "tests/thread_census.h"

// This machine's processors identified through the host backend and compared with what the
// kernel says of them in /proc/cpuinfo and sysfs. The driver is used when it loads; nothing is
// written to a register.
namespace {

namespace host = platform::hw::host;

using CpuInfo = std::map<std::string, std::string>;

// /proc/cpuinfo by processor number.
std::map<unsigned, CpuInfo> ReadCpuInfo() {
    std::map<unsigned, CpuInfo> processors;
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    CpuInfo current;
    auto flush = [&] {
        if (current.count("processor")) {
            processors[static_cast<unsigned>(std::stoul(current["processor"]))] = current;
        }
        current.clear();
    };
    while (std::getline(file, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            flush();
            continue;
        }
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        current[key] = value;
    }
    flush();
    return processors;
}

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// The brand string as /proc/cpuinfo shows it; a processor without one is shown by its family
// and model in hex ("06/05"), which CPUID does not hold.
std::string KernelBrand(CpuInfo& info) {
    char unnamed[16];
    std::snprintf(unnamed, sizeof(unnamed), "%02x/%02x", std::stoi(info["cpu family"]),
                  std::stoi(info["model"]));
    const std::string brand = Trimmed(info["model name"]);
    return brand == unnamed ? "" : brand;
}

struct stFlag {
    int query;
    const char* flag;
};

const stFlag FLAGS[] = {
    {1, "mmx"},       {2, "mmxext"},    {3, "3dnow"},  {4, "3dnowext"}, {5, "sse"},     {6, "sse2"},
    {7, "pni"},       {8, "ssse3"},     {9, "sse4_1"}, {12, "sse4_2"},  {13, "sse4a"},  {14, "xop"},
    {16, "lm"},       {17, "nx"},       {19, "aes"},   {20, "avx"},     {21, "avx2"},   {22, "fma"},
    {23, "fma4"},     {24, "rtm"},      {25, "hle"},   {26, "avx512f"}, {27, "sha_ni"}, {28, "avx512dq"},
    {29, "avx512bw"}, {30, "avx512vl"},
};

class HostProcessorTest : public testing::Test {
protected:
    void SetUp() override {
        selected = std::make_unique<platform::Platform>(machine);
        if (!machine.CpuidPresent()) {
            GTEST_SKIP() << "CPUID faults on this thread";
        }
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        NameImageResources(driver);
        int error = 0;
        if (driver.Load("C:\\Temp", &error, 1) && driver.Lock(&error, 2000)) {
            sdk->SetDriver(&driver);
            driverLocked = true;
        }
        ASSERT_EQ(sdk->Lock(&error, 4000), 1);
    }
    void TearDown() override {
        ORVIKSDK::DeleteInstance();
        if (driverLocked) {
            driver.Unlock();
        }
        driver.Unload(1, 1, 1);
    }

    host::Machine machine;
    std::unique_ptr<platform::Platform> selected;
    CKMDriver driver;
    ORVIKSDK* sdk = nullptr;
    bool driverLocked = false;
};

TEST_F(HostProcessorTest, EveryProcessorIsIdentifiedAsTheKernelKnowsIt) {
    const std::set<std::string> before = ThreadIds();
    ASSERT_EQ(sdk->CreateCPUInterface(CPU_FLAG_UTILIZATION | CPU_FLAG_MEASURE_BUS_CLOCK), 1);
    CCPUInterface* cpu = sdk->cpuInterface;
    const std::vector<std::vector<unsigned>> groups = platform::ProcessorGroups();
    std::map<unsigned, CpuInfo> kernel = ReadCpuInfo();
    ASSERT_EQ(static_cast<size_t>(cpu->threads->GetCount()), kernel.size());

    for (int group = 0; group < cpu->groupCount; ++group) {
        for (CCPUThread* thread : Walk(cpu->groups[group].threads)) {
            ASSERT_GE(thread->threadNumber, 0) << "every processor was pinned";
            const unsigned id = groups[group][thread->threadNumber];
            CpuInfo& info = kernel[id];
            SCOPED_TRACE("cpu" + std::to_string(id));
            // The VM scenarios check the identification by this line.
            std::printf("cpu%u: %s %d/%d/%d \"%s\"\n", id, thread->vendor, thread->displayFamily,
                        thread->displayModel, thread->stepping, thread->name);
            EXPECT_EQ(thread->apicId, std::stoi(info["apicid"])) << "identified on its own processor";
            EXPECT_EQ(thread->vendor, info["vendor_id"]);
            EXPECT_EQ(thread->displayFamily, std::stoi(info["cpu family"]));
            EXPECT_EQ(thread->displayModel, std::stoi(info["model"]));
            EXPECT_EQ(thread->stepping, std::stoi(info["stepping"]));
            EXPECT_EQ(Trimmed(thread->specification), KernelBrand(info));
            EXPECT_STRNE(thread->name, "Unknown Processor");
            const unsigned long microcode =
                info["microcode"].empty() ? 0 : std::stoul(info["microcode"], nullptr, 16);
            // AMD parts before family 0Fh have no patch-level register to read it from.
            const bool patchLevel = info["vendor_id"] != "AuthenticAMD" || thread->displayFamily >= 15;
            if (driverLocked && microcode != 0 && patchLevel) {
                EXPECT_EQ(thread->microcodeRevision, static_cast<int>(microcode))
                    << "as the kernel reports it";
            }

            std::set<std::string> flags;
            std::istringstream words(info["flags"]);
            for (std::string word; words >> word;) {
                flags.insert(word);
            }
            for (const stFlag& flag : FLAGS) {
                EXPECT_EQ(thread->HasFeature(flag.query), flags.count(flag.flag) ? 1 : 0) << flag.flag;
            }

            const std::string caches = "/sys/devices/system/cpu/cpu" + std::to_string(id) + "/cache/index";
            int listed = 0;
            for (int index = 0; !FirstLine(caches + std::to_string(index) + "/level").empty(); ++index) {
                const std::string folder = caches + std::to_string(index) + "/";
                const std::string type = FirstLine(folder + "type");
                const int typeCode = type == "Data"          ? CACHE_TYPE_DATA
                                     : type == "Instruction" ? CACHE_TYPE_INSTRUCTION
                                                             : CACHE_TYPE_UNIFIED;
                const int level = std::stoi(FirstLine(folder + "level"));
                CCacheDescriptor* ours = thread->FindCacheDescriptor(level, typeCode);
                ASSERT_NE(ours, nullptr) << folder;
                EXPECT_EQ(ours->size, std::stoi(FirstLine(folder + "size"))) << folder;
                // Without leaf 8000001Dh the kernel derives AMD's level-1 caches from leaf
                // 80000005h and looks the way count up in the table of the 4-bit level-2
                // codes, though level 1 gives the count itself (8 ways become 16).
                const bool kernelMisreadsWays =
                    info["vendor_id"] == "AuthenticAMD" && level == 1 && !flags.count("topoext");
                if (!kernelMisreadsWays) {
                    EXPECT_EQ(ours->ways, std::stoi(FirstLine(folder + "ways_of_associativity"))) << folder;
                }
                EXPECT_EQ(ours->lineSize, std::stoi(FirstLine(folder + "coherency_line_size"))) << folder;
                EXPECT_EQ(static_cast<size_t>(ours->threadsSharing),
                          host::ParseProcessorList(FirstLine(folder + "shared_cpu_list")).size())
                    << folder;
                ++listed;
            }
            // Without leaf 4 the kernel lists no caches; ours come from leaf 2 or the model.
            if (listed > 0 || thread->maxStandardLeaf >= 4) {
                EXPECT_EQ(thread->cacheDescriptors->GetCount(), listed);
            }

            const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(id) + "/topology/";
            if (host::ParseProcessorList(FirstLine(topology + "thread_siblings_list")).size() == 1) {
                const size_t packageThreads =
                    host::ParseProcessorList(FirstLine(topology + "package_cpus_list")).size();
                EXPECT_EQ(static_cast<size_t>(thread->GetCoresPerPackage()), packageThreads)
                    << "one thread a core: the package's cores";
            }
        }
    }

    sdk->Unlock();
    if (driverLocked) {
        driver.Unlock();
        driverLocked = false;
    }
    EXPECT_EQ(ThreadsSince(before), cpu->workerThreadCount + cpu->threads->GetCount());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    sdk->Close();
    EXPECT_EQ(ThreadsSinceOnceSettledAt(before, 0), 0) << "every worker joined";

    // An update that could not have the machine-wide SDK lock at once skips its tick, as the
    // pollers' do; another copy of the program may hold it for a moment.
    auto everyThreadHasItsLoad = [&] {
        for (CCPUThread* thread : Walk(cpu->threads)) {
            if (thread->utilizationSensor == nullptr) {
                return false;
            }
        }
        return true;
    };
    for (int pass = 0; pass < 50 && (pass < 2 || !everyThreadHasItsLoad()); ++pass) {
        for (int group = 0; group < cpu->groupCount; ++group) {
            cpu->UpdateUtilisation(&cpu->groups[group]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pass == 0 ? 300 : 10));
    }
    for (CCPUThread* thread : Walk(cpu->threads)) {
        ASSERT_NE(thread->utilizationSensor, nullptr);
        EXPECT_GE(thread->utilizationSensor->value, 0.0f);
        EXPECT_LE(thread->utilizationSensor->value, 100.0f);
    }
}

// Packages and cores as the kernel groups them: one processor per physical package, one core
// per core id of a package, the same logical processors in each. The time-stamp counter's
// rate agrees with the kernel's calibration.
TEST_F(HostProcessorTest, TopologyGroupsTheProcessorsAsSysfsDoes) {
    ASSERT_EQ(sdk->CreateCPUInterface(0), 1);
    CCPUInterface* cpu = sdk->cpuInterface;
    cpu->Close();
    const std::vector<std::vector<unsigned>> groups = platform::ProcessorGroups();
    std::map<unsigned, CpuInfo> kernel = ReadCpuInfo();
    std::map<CProcessor*, std::set<std::string>> packagesSeen;
    std::map<std::string, CProcessor*> processorOfPackage;
    std::map<std::pair<std::string, std::string>, CCPUCore*> coreOfKernelCore;
    for (int group = 0; group < cpu->groupCount; ++group) {
        for (CCPUThread* thread : Walk(cpu->groups[group].threads)) {
            ASSERT_GE(thread->threadNumber, 0);
            const unsigned id = groups[group][thread->threadNumber];
            SCOPED_TRACE("cpu" + std::to_string(id));
            const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(id) + "/topology/";
            const std::string package = FirstLine(topology + "physical_package_id");
            const std::string coreId = FirstLine(topology + "core_id");
            CProcessor* processor = cpu->FindProcessorByPackage(thread->packageId);
            ASSERT_NE(processor, nullptr);
            auto known = processorOfPackage.emplace(package, processor);
            EXPECT_EQ(known.first->second, processor) << "one package, one processor";
            packagesSeen[processor].insert(package);
            CCPUCore* core = processor->FindCore(thread->coreId);
            ASSERT_NE(core, nullptr);
            auto knownCore = coreOfKernelCore.emplace(std::make_pair(package, coreId), core);
            EXPECT_EQ(knownCore.first->second, core) << "one core id, one core";
            EXPECT_EQ(static_cast<size_t>(core->threads->GetCount()),
                      host::ParseProcessorList(FirstLine(topology + "thread_siblings_list")).size());
            // 2 % on hardware (0.5 % holds there). Under a hypervisor the VM scenarios run this
            // test in TCG beside a machine full of other tests, where a short window strays by
            // several per cent; there only a gross error (no rate, a wrong factor) fails.
            const double kernelMHz = std::stod(kernel[id]["cpu MHz"]);
            const bool emulated = (" " + kernel[id]["flags"] + " ").find(" hypervisor ") != std::string::npos;
            EXPECT_NEAR(thread->tscClock, kernelMHz, kernelMHz * (emulated ? 0.25 : 0.02))
                << "the time-stamp counter's rate";
        }
    }
    EXPECT_EQ(static_cast<size_t>(cpu->socketCount), processorOfPackage.size());
    for (const auto& [processor, packages] : packagesSeen) {
        EXPECT_EQ(packages.size(), 1u) << "a processor holds one package";
    }
    EXPECT_EQ(static_cast<size_t>(cpu->cores->GetCount()), coreOfKernelCore.size());
    cpu->UpdateProcessors();
    EXPECT_NEAR(cpu->FindProcessor(0)->GetCoreClock(0), Walk(cpu->threads)[0]->tscClock, 1.0f)
        << "without a bus clock a core runs at its measured clock";
    CReportGenerator_Buffer report;
    cpu->Report(&report);
    EXPECT_NE(report.text.find("Number of sockets\t\t" + std::to_string(processorOfPackage.size()) + "\n"),
              std::string::npos);
    EXPECT_NE(report.text.find("Socket 1\t\t\tID = "), std::string::npos);
    EXPECT_NE(report.text.find("\tSpecification\t\t" + KernelBrand(kernel.begin()->second)),
              std::string::npos);
}

// An emulated PC has no AMD root complex, so the network the family providers read their
// temperatures from is not there: every update answers nothing, without a sensor or a fault.
TEST_F(HostProcessorTest, WithoutAnAmdRootComplexNoPackageTemperatureAppears) {
    if (sdk->CreatePCIInterface() != 1) {
        GTEST_SKIP() << "no PCI configuration access";
    }
    sdk->pciInterface->ScanDevices();
    CTList<CDevice> found;
    for (const uint32_t id : {0x1450u, 0x15D0u, 0x1480u, 0x1630u, 0x1410u, 0x1422u, 0x1536u, 0x1566u}) {
        if (sdk->pciInterface->FindDevices(0x1022, id, &found) > 0) {
            GTEST_SKIP() << "an AMD root complex: its temperatures are real";
        }
    }
    ASSERT_EQ(sdk->CreateCPUInterface(0), 1);
    for (CCPUThread* thread : Walk(sdk->cpuInterface->threads)) {
        if (thread->familyInfos == nullptr || std::string(thread->vendor) != "AuthenticAMD") {
            continue;
        }
        EXPECT_FLOAT_EQ(thread->familyInfos->UpdateTemperatures(thread), -1.0f) << thread->name;
        EXPECT_EQ(thread->packageTemperatureSensor, nullptr) << thread->name;
    }
}

// A guest's processor has no digital thermal sensor and no energy counters behind its
// model-specific registers (the emulator answers 0 or faults): the Intel family providers
// make no temperature and give no power.
TEST_F(HostProcessorTest, InAGuestIntelTemperaturesAndPowerStayUnset) {
    uint32_t leaf1[4] = {};
    machine.Cpuid(1, 0, leaf1);
    if ((leaf1[2] >> 31 & 1) == 0) {
        GTEST_SKIP() << "not a guest: its registers are real";
    }
    ASSERT_EQ(sdk->CreateCPUInterface(0), 1);
    for (CCPUThread* thread : Walk(sdk->cpuInterface->threads)) {
        if (thread->familyInfos == nullptr || std::string(thread->vendor) != "GenuineIntel") {
            continue;
        }
        EXPECT_FLOAT_EQ(thread->familyInfos->UpdateTemperatures(thread), -1.0f) << thread->name;
        EXPECT_EQ(thread->coreTemperatureSensor, nullptr) << thread->name;
        EXPECT_EQ(thread->packageTemperatureSensor, nullptr) << thread->name;
        for (int poll = 0; poll < 2; ++poll) {
            thread->familyInfos->UpdatePower(thread);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (CSensor* power :
             {thread->packagePowerSensor, thread->coresPowerSensor, thread->graphicsPowerSensor}) {
            if (power != nullptr) {
                EXPECT_FLOAT_EQ(power->value, -1.0f) << thread->name << " " << power->name;
            }
        }
        EXPECT_FLOAT_EQ(thread->tdp, -1.0f) << thread->name;
    }
}

}  // namespace
