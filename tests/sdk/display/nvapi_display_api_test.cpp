#include "sdk/display/nvapi_display_api.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "platform/graphics/nvidia_library.h"
#include "sdk/bus/pci_device.h"
#include "sdk/display/display_adapter.h"
#include "sdk/display/display_interface.h"
#include "tests/sdk/display/api_queries.h"
#include "tests/sdk/display/register_api_fixture.h"

namespace {

namespace nv = platform::graphics;

constexpr uint32_t NVIDIA_BAR = 0xF6000000;

// A GeForce GTX 1080 (MSI subsystem 0x3715) on bus 1 as the library reports it.
nv::stNvGpu Gtx1080() {
    nv::stNvGpu gpu;
    gpu.fullName = "GeForce GTX 1080";
    gpu.deviceId = 0x1B8010DE;
    gpu.subsystemId = 0x37151462;
    gpu.revisionId = 0xA1;
    gpu.externalDeviceId = 0x1B80;
    gpu.bus = 1;
    gpu.serialNumber = "0324117095811";
    gpu.partNumber = "G4101-0010";
    return gpu;
}

// The simulated PC's NVIDIA library with the scan that allows vendor libraries.
class NvapiTest : public RegisterDisplayApiTest {
protected:
    void SetUp() override {
        RegisterDisplayApiTest::SetUp();
        library().SetPresent(true);
    }
    nv::SimulatedNvidiaLibrary& library() { return pc.NvidiaLibrary(); }
    CDisplayAdapter* ScanWithLibraries() { return Scan(DISPLAY_OPTION_VENDOR_SDKS); }
    // The GTX 1080 on the PCI bus and in the library, scanned.
    CDisplayAdapter* ScanGtx1080(const std::function<void(nv::stNvGpu&)>& change = {}) {
        AddGpu({0x10DE, 0x1B80, 0xA1, 0x3715}, 1, 0, NVIDIA_BAR);
        nv::stNvGpu gpu = Gtx1080();
        if (change) {
            change(gpu);
        }
        library().AddGpu(gpu);
        return ScanWithLibraries();
    }
    CDisplayAPI* nvapi() { return Api(DISPLAY_API_NVAPI); }
};

TEST_F(NvapiTest, TheLibrarysGpuJoinsItsAdapterWithNameAndBoardNumbers) {
    CDisplayAdapter* adapter = ScanGtx1080();
    ASSERT_NE(nvapi(), nullptr);
    EXPECT_STREQ(nvapi()->name, "NVIDIA NVAPI");
    EXPECT_EQ(adapter->GetAPIIndex(nvapi()), 0);
    EXPECT_TRUE(adapter->HasAPI(Api(DISPLAY_API_NVIDIA_IO))) << "the register API comes first";
    EXPECT_EQ(sdk->displayInterface->adapters->GetCount(), 1);
    EXPECT_STREQ(adapter->name, "NVIDIA GeForce GTX 1080");
    EXPECT_STREQ(adapter->boardSerialNumber, "0324117095811");
    EXPECT_STREQ(adapter->boardPartNumber, "G4101-0010");
    EXPECT_EQ(library().Calls(nv::NV_GET_GPU_RECORD), 1u);
}

struct stNameCase {
    const char* why;
    std::string fullName;
    std::string serial;
    std::string part;
    uint32_t boardInfoVersion;
    const char* name;
    const char* boardSerial;
    const char* boardPart;
};

const stNameCase NAME_CASES[] = {
    {"the vendor's name is kept", "NVIDIA TITAN X", "S1", "P1", 3, "NVIDIA TITAN X", "S1", "P1"},
    {"mixed case counts as the vendor's name", "NVidia Quadro", "S1", "P1", 3, "NVidia Quadro", "S1", "P1"},
    {"version 2 holds a shorter part number", "GeForce GTX 1080", "S2", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 2,
     "NVIDIA GeForce GTX 1080", "S2", "ABCDEFGHIJKLMNOPQRSTUVWX"},
    {"version 1 holds no part number and a serial of 16", "GeForce GTX 1080", "0123456789ABCDEFGH", "P1", 1,
     "NVIDIA GeForce GTX 1080", "0123456789ABCDEF", ""},
    {"a full-length part number keeps its terminator", "GeForce GTX 1080", "S3",
     "0123456789012345678901234567890123456789", 3, "NVIDIA GeForce GTX 1080", "S3",
     "0123456789012345678901234567890"},
};

class NvapiNameTest : public NvapiTest, public testing::WithParamInterface<stNameCase> {};

TEST_P(NvapiNameTest, NamesAndBoardNumbersFitTheirFields) {
    const stNameCase& c = GetParam();
    CDisplayAdapter* adapter = ScanGtx1080([&](nv::stNvGpu& gpu) {
        gpu.fullName = c.fullName;
        gpu.serialNumber = c.serial;
        gpu.partNumber = c.part;
        gpu.boardInfoVersion = c.boardInfoVersion;
    });
    EXPECT_STREQ(adapter->name, c.name);
    EXPECT_STREQ(adapter->boardSerialNumber, c.boardSerial);
    EXPECT_STREQ(adapter->boardPartNumber, c.boardPart);
}

INSTANTIATE_TEST_SUITE_P(Gpus, NvapiNameTest, testing::ValuesIn(NAME_CASES), NAMED_BY_WHY);

struct stInitCase {
    const char* why;
    bool present;
    uint32_t omitted;
    uint32_t failing;
    bool kept;
    bool attached;
};

const stInitCase INIT_CASES[] = {
    {"no library", false, 0, 0, false, false},
    {"no initialisation", true, nv::NV_INITIALIZE, 0, false, false},
    {"no bus slot query", true, nv::NV_GET_BUS_SLOT_ID, 0, false, false},
    {"initialisation fails", true, 0, nv::NV_INITIALIZE, false, false},
    {"the GPUs are not listed", true, 0, nv::NV_ENUM_PHYSICAL_GPUS, true, false},
    {"the identifiers are not read", true, 0, nv::NV_GET_PCI_IDENTIFIERS, true, false},
    {"without a temperature query the rest still serves", true, nv::NV_GET_THERMAL_SETTINGS, 0, true, true},
};

class NvapiInitTest : public NvapiTest, public testing::WithParamInterface<stInitCase> {};

TEST_P(NvapiInitTest, TheLibraryServesOnlyOnceStartedAndAGpuOnlyWithItsIdentifiers) {
    const stInitCase& c = GetParam();
    library().SetPresent(c.present);
    if (c.omitted != 0) {
        library().Omit(c.omitted);
    }
    if (c.failing != 0) {
        library().Fail(c.failing);
    }
    CDisplayAdapter* adapter = ScanGtx1080();
    ASSERT_EQ(nvapi() != nullptr, c.kept);
    EXPECT_EQ(sdk->displayInterface->adapters->GetCount(), 1);
    EXPECT_EQ(c.kept && adapter->HasAPI(nvapi()), c.attached);
    EXPECT_NE(Api(DISPLAY_API_NVIDIA_IO), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Libraries, NvapiInitTest, testing::ValuesIn(INIT_CASES), NAMED_BY_WHY);

// A GPU the kernel's graphics did not show gets an adapter of its own, numbered after the
// others and identified from its registers.
TEST_F(NvapiTest, AGpuOnAnotherBusGetsANewAdapter) {
    AddGpu({0x10DE, 0x1B80, 0xA1, 0x3715}, 1, 0, NVIDIA_BAR);
    pc.AddPciFunction(2, 0, 0).SetId(0x10DE, 0x1B80).SetDword(0x08, 0x030000A1).SetDword(0x10, 0xF4000000);
    library().AddGpu(Gtx1080());
    nv::stNvGpu second = Gtx1080();
    second.bus = 2;
    second.fullName = "GeForce GTX 1080 Ti";
    library().AddGpu(second);
    ScanWithLibraries();
    ASSERT_EQ(sdk->displayInterface->adapters->GetCount(), 2);
    CTListIterator<CDevice> iterator(sdk->displayInterface->adapters);
    iterator.GetFirst();
    auto* added = static_cast<CDisplayAdapter*>(iterator.GetNext());
    EXPECT_EQ(added->id, 1);
    EXPECT_EQ(added->GetBus(), 2);
    EXPECT_EQ(added->GetAPIIndex(nvapi()), 1);
    EXPECT_STREQ(added->name, "NVIDIA GeForce GTX 1080 Ti");
    EXPECT_EQ(added->classCode, 0x1090304);
    EXPECT_EQ(added->subsystemVendorId, 0x1462);
    EXPECT_EQ(added->subsystemId, 0x3715);
    ASSERT_NE(added->GetPCIDevice(), nullptr);
    EXPECT_EQ(added->GetPCIDevice()->bus, 2);
    EXPECT_EQ(sdk->displayInterface->apis->GetCount(), 4) << "D3D, two register APIs, the library";
}

TEST_F(NvapiTest, TheExternalDeviceIdFindsARebrandedGpu) {
    CDisplayAdapter* adapter = ScanGtx1080([](nv::stNvGpu& gpu) { gpu.deviceId = 0x1B8110DE; });
    EXPECT_EQ(sdk->displayInterface->adapters->GetCount(), 1);
    EXPECT_TRUE(adapter->HasAPI(nvapi()));
}

// Without its bus a GPU would be taken for one on bus 0 and get a second adapter.
TEST_F(NvapiTest, WithoutItsBusAGpuJoinsTheOnlyAdapterWithItsIds) {
    library().Fail(nv::NV_GET_BUS_ID);
    CDisplayAdapter* adapter = ScanGtx1080();
    EXPECT_EQ(sdk->displayInterface->adapters->GetCount(), 1);
    EXPECT_TRUE(adapter->HasAPI(nvapi()));
}

TEST_F(NvapiTest, ALibraryListingMoreGpusThanItsArrayIsReadToTheArraysEnd) {
    AddGpu({0x10DE, 0x1B80, 0xA1, 0x3715}, 1, 0, NVIDIA_BAR);
    for (int i = 0; i < 70; ++i) {
        library().AddGpu(Gtx1080());
    }
    ScanWithLibraries();
    EXPECT_EQ(library().Calls(nv::NV_GET_PCI_IDENTIFIERS), 64u);
}

struct stQueryCase {
    const char* why;
    int classCode;
    std::function<void(nv::stNvGpu&)> gpu;
    ApiQuery query;
    int answers;
    float value;
    uint32_t failing = 0;
};

int ActiveLimits(CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
    int active = 0, supported = 0;
    const int answered = api->GetPerformanceLimits(adapter, &active, &supported);
    *value = static_cast<float>(active);
    return answered && supported == 63;
}

constexpr int OLDER = 0x1050200;
constexpr int LATER = 0x1080204;
constexpr int RAILS = 0x1090304;
constexpr int NEWEST = 0x10A0102;

nv::stNvPstate VoltageState(uint32_t id, uint32_t millivolts) {
    return {id, 0, millivolts, {}};
}

const stQueryCase QUERY_CASES[] = {
    {"temperature", LATER,
     [](nv::stNvGpu& g) {
         g.temperatures = {65, 40};
     },
     QueryTemperature, 1, 65.0f},
    {"a temperature of 0 is none", LATER, [](nv::stNvGpu& g) { g.temperatures = {0}; }, QueryTemperature, 0,
     0},
    {"a temperature of -1 is none", LATER, [](nv::stNvGpu& g) { g.temperatures = {-1}; }, QueryTemperature, 0,
     0},
    {"no sensor", LATER, [](nv::stNvGpu& g) { g.temperatures = {}; }, QueryTemperature, 0, 0},
    {"failing thermal query", LATER, [](nv::stNvGpu& g) { g.temperatures = {65}; }, QueryTemperature, 0, 0,
     nv::NV_GET_THERMAL_SETTINGS},
    {"tachometer", LATER, [](nv::stNvGpu& g) { g.tachometer = 1500; }, QueryFan(0), 1, 1500.0f},
    {"only one tachometer below the newest class", LATER, [](nv::stNvGpu& g) { g.tachometer = 1500; },
     QueryFan(1), 0, 0},
    {"failing tachometer", LATER, [](nv::stNvGpu& g) { g.tachometer = 1500; }, QueryFan(0), 0, 0,
     nv::NV_GET_TACH_READING},
    {"the newest class's second cooler", NEWEST,
     [](nv::stNvGpu& g) {
         g.fanRpms = {1200, 1300};
     },
     QueryFan(1), 1, 1300.0f},
    {"a cooler beyond the count", NEWEST,
     [](nv::stNvGpu& g) {
         g.fanRpms = {1200, 1300};
     },
     QueryFan(2), 0, 0},
    {"a cooler counted beyond the structure", NEWEST,
     [](nv::stNvGpu& g) { g.fanRpms = std::vector<uint32_t>(40, 900); }, QueryFan(35), 0, 0},
    {"fan duty", LATER,
     [](nv::stNvGpu& g) {
         g.coolerLevels = {45, 50};
     },
     QueryInteger<&CDisplayAPI::GetFanDuty>, 1, 45.0f},
    {"no cooler", LATER, [](nv::stNvGpu& g) { g.coolerLevels = {}; }, QueryInteger<&CDisplayAPI::GetFanDuty>,
     0, 0},
    {"no duty on the newest class", NEWEST, [](nv::stNvGpu& g) { g.coolerLevels = {45}; },
     QueryInteger<&CDisplayAPI::GetFanDuty>, 0, 0},
    {"voltage of the current P-state", OLDER,
     [](nv::stNvGpu& g) {
         g.pstates = {VoltageState(8, 850), VoltageState(0, 1050)};
         g.currentPstate = 0;
     },
     QueryVoltage, 1, 1.05f},
    {"a P-state without voltage", LATER,
     [](nv::stNvGpu& g) {
         g.pstates = {VoltageState(0, 0)};
         g.currentPstate = 0;
     },
     QueryVoltage, 0, 0},
    {"a P-state counted beyond the structure", OLDER,
     [](nv::stNvGpu& g) {
         for (uint32_t id = 0; id < 20; ++id) {
             g.pstates.push_back(VoltageState(id, 900));
         }
         g.currentPstate = 18;
     },
     QueryVoltage, 0, 0},
    {"failing current P-state", OLDER,
     [](nv::stNvGpu& g) {
         g.pstates = {VoltageState(0, 1050)};
         g.currentPstate = 0;
     },
     QueryVoltage, 0, 0, nv::NV_GET_CURRENT_PSTATE},
    {"volt rails in microvolts", RAILS, [](nv::stNvGpu& g) { g.microvolts = 1062500; }, QueryVoltage, 1,
     1.0625f},
    {"the newest class's rails", NEWEST, [](nv::stNvGpu& g) { g.microvolts = 800000; }, QueryVoltage, 1,
     0.8f},
    {"rails reading 0 V", RAILS, [](nv::stNvGpu& g) { g.microvolts = 0; }, QueryVoltage, 0, 0},
    {"no voltage on the bare vendor class", GPU_CLASS_NVIDIA, [](nv::stNvGpu& g) { g.microvolts = 800000; },
     QueryVoltage, 0, 0},
    {"graphics engine load", LATER, [](nv::stNvGpu& g) { g.utilization[0] = 37; }, QueryUtilization(0), 1,
     37.0f},
    {"bus interface load", LATER, [](nv::stNvGpu& g) { g.utilization[3] = 4; }, QueryUtilization(3), 1, 4.0f},
    {"a load domain the GPU lacks", LATER, [](nv::stNvGpu& g) { g.utilization[0] = 37; }, QueryUtilization(1),
     0, 0},
    {"memory used", LATER,
     [](nv::stNvGpu& g) {
         g.dedicatedMemory = 8388608;
         g.availableMemory = 2097152;
     },
     QueryUtilization(7), 1, 75.0f},
    {"more memory available than there is", LATER,
     [](nv::stNvGpu& g) {
         g.dedicatedMemory = 2097152;
         g.availableMemory = 8388608;
     },
     QueryUtilization(7), 0, 0},
    {"memory used without dedicated memory", LATER, [](nv::stNvGpu& g) { g.availableMemory = 2097152; },
     QueryUtilization(7), 0, 0},
    {"power in watts", LATER,
     [](nv::stNvGpu& g) {
         g.power = {{true, 180500}, {false, 75000}};
     },
     QueryPower(0), 1, 180.5f},
    {"power in percent", LATER,
     [](nv::stNvGpu& g) {
         g.power = {{true, 180500}, {false, 75000}};
     },
     QueryPower(1), 1, -75.0f},
    {"power beyond the count", LATER,
     [](nv::stNvGpu& g) {
         g.power = {{true, 180500}};
     },
     QueryPower(1), 0, 0},
    {"power counted beyond the structure", LATER,
     [](nv::stNvGpu& g) {
         g.power = std::vector<nv::stNvPower>(6, {true, 1000});
     },
     QueryPower(5), 0, 0},
    {"active limits", LATER, [](nv::stNvGpu& g) { g.activeLimits = 0x5; }, ActiveLimits, 1, 5.0f},
    {"memory size", LATER, [](nv::stNvGpu& g) { g.dedicatedMemory = 8388608; },
     QueryInteger<&CDisplayAPI::GetMemorySize>, 1, 8192.0f},
    {"no memory", LATER, [](nv::stNvGpu& g) { g.dedicatedMemory = 1023; },
     QueryInteger<&CDisplayAPI::GetMemorySize>, 0, 0},
    {"memory type", LATER, [](nv::stNvGpu& g) { g.memoryType = 8; },
     QueryInteger<&CDisplayAPI::GetMemoryType>, 1, 8.0f},
    {"memory maker", LATER, [](nv::stNvGpu& g) { g.memoryMaker = 3; },
     QueryInteger<&CDisplayAPI::GetMemoryVendor>, 1, 3.0f},
    {"failing memory maker", LATER, [](nv::stNvGpu& g) { g.memoryMaker = 3; },
     QueryInteger<&CDisplayAPI::GetMemoryVendor>, 0, 0, nv::NV_GET_MEMORY_MAKER},
};

class NvapiQueryTest : public NvapiTest, public testing::WithParamInterface<stQueryCase> {};

TEST_P(NvapiQueryTest, EachQueryReadsItsStructureWithinItsBounds) {
    const stQueryCase& c = GetParam();
    CDisplayAdapter* adapter = ScanGtx1080(c.gpu);
    ASSERT_NE(nvapi(), nullptr);
    adapter->classCode = c.classCode;
    if (c.failing != 0) {
        library().Fail(c.failing);
    }
    ExpectAnswer(c.query, nvapi(), adapter, c.answers, c.value);
}

INSTANTIATE_TEST_SUITE_P(Queries, NvapiQueryTest, testing::ValuesIn(QUERY_CASES), NAMED_BY_WHY);

TEST_F(NvapiTest, AnAdapterTheLibraryDoesNotServeAnswersNothing) {
    ScanGtx1080([](nv::stNvGpu& g) { g.temperatures = {65}; });
    CDisplayAdapter stranger;
    float value = 0.0f;
    EXPECT_EQ(nvapi()->GetTemperature(&stranger, &value), 0);
    EXPECT_EQ(nvapi()->GetPerformanceLevelCount(&stranger), 1);
}

// A GT200 (an older class) with a 3D and a 2D P-state, ids 0 and 1.
class NvapiPstateTest : public NvapiTest {
protected:
    CDisplayAdapter* ScanGt200(const std::function<void(nv::stNvGpu&)>& change = {}) {
        AddGpu({0x10DE, 0x05E0}, 1, 0, NVIDIA_BAR);
        Registers(NVIDIA_BAR).Set(0, 0x0A0000A2);
        nv::stNvGpu gpu = Gtx1080();
        gpu.deviceId = 0x05E010DE;
        gpu.pstates = {
            {0,
             4,
             0,
             {{0, 600000, 650000, 300000, 700000}, {4, 1100000, 1100000, 0, 0}, {7, 1300000, 0, 0, 0}}},
            {1, 2, 0, {{0, 300000, 300000, 0, 0}}}};
        gpu.currentPstate = 0;
        gpu.clocks[0] = 999000;
        if (change) {
            change(gpu);
        }
        library().AddGpu(gpu);
        return ScanWithLibraries();
    }
};

TEST_F(NvapiPstateTest, OlderGpusLevelsAndClocksComeFromTheirPstateTable) {
    CDisplayAdapter* adapter = ScanGt200();
    ASSERT_EQ(adapter->classCode, 0x1050200);
    EXPECT_EQ(nvapi()->GetPerformanceLevelCount(adapter), 2);
    EXPECT_EQ(nvapi()->GetCurrentPerformanceLevel(adapter), 0);
    char levelName[PERFORMANCE_LEVEL_NAME_SIZE] = {};
    ASSERT_EQ(nvapi()->GetPerformanceLevelName(adapter, 0, levelName), 1);
    EXPECT_STREQ(levelName, "3D Applications");
    ASSERT_EQ(nvapi()->GetPerformanceLevelName(adapter, 1, levelName), 1);
    EXPECT_STREQ(levelName, "2D Desktop");
    EXPECT_EQ(nvapi()->GetPerformanceLevelName(adapter, 3, levelName), 0);
    CClockSet clocks;
    ASSERT_EQ(nvapi()->GetClocks(adapter, PERFORMANCE_LEVEL_CURRENT, &clocks), 1);
    EXPECT_FLOAT_EQ(clocks.graphicsClock, 600.0f) << "not the later GPUs' clock query";
    EXPECT_FLOAT_EQ(clocks.memoryClock, 1100.0f);
    EXPECT_FLOAT_EQ(clocks.processorClock, 1300.0f);
    ASSERT_EQ(nvapi()->GetClocks(adapter, 1, &clocks), 1);
    EXPECT_FLOAT_EQ(clocks.graphicsClock, 300.0f);
    EXPECT_FLOAT_EQ(clocks.memoryClock, CLOCK_UNKNOWN);
    EXPECT_EQ(nvapi()->GetClocks(adapter, 3, &clocks), 0);
    float clock = 0, minimum = 0, maximum = 0;
    ASSERT_EQ(nvapi()->GetGraphicsClock(adapter, 0, &clock, &minimum, &maximum), 1);
    EXPECT_FLOAT_EQ(minimum, 300.0f);
    EXPECT_FLOAT_EQ(maximum, 700.0f);
    ASSERT_EQ(nvapi()->GetGraphicsClockSetting(adapter, 0, &clock), 1);
    EXPECT_FLOAT_EQ(clock, 650.0f);
    EXPECT_EQ(nvapi()->GetProcessorClockSetting(adapter, 1, &clock), 0) << "no processor clock at 1";
    EXPECT_EQ(adapter->levelCount, 2);
    EXPECT_STREQ(adapter->levels[1].name, "2D Desktop");
    EXPECT_FLOAT_EQ(adapter->levels[1].clocks.graphicsClock, 300.0f);
}

TEST_F(NvapiPstateTest, AnOversizedTableIsReadToItsLastEntryAndRecord) {
    CDisplayAdapter* adapter = ScanGt200([](nv::stNvGpu& g) {
        g.pstates.clear();
        for (uint32_t id = 0; id < 14; ++id) {
            nv::stNvPstate pstate{id, 0, 0, std::vector<nv::stNvClock>(40, {1, 1000, 0, 0, 0})};
            pstate.clocks.back() = {0, 500000, 0, 0, 0};
            g.pstates.push_back(pstate);
        }
        g.currentPstate = 13;
    });
    EXPECT_EQ(nvapi()->GetPerformanceLevelCount(adapter), 12);
    CClockSet clocks;
    EXPECT_EQ(nvapi()->GetClocks(adapter, PERFORMANCE_LEVEL_CURRENT, &clocks), 0) << "P-state 13 is not held";
    EXPECT_EQ(nvapi()->GetClocks(adapter, 11, &clocks), 0) << "the graphics record is the 40th";
}

TEST_F(NvapiTest, LaterGpusClocksComeFromTheClockQuery) {
    CDisplayAdapter* adapter = ScanGtx1080([](nv::stNvGpu& g) {
        g.clocks[0] = 1733000;
        g.clocks[4] = 5005000;
    });
    CClockSet clocks;
    ASSERT_EQ(nvapi()->GetClocks(adapter, PERFORMANCE_LEVEL_CURRENT, &clocks), 1);
    EXPECT_FLOAT_EQ(clocks.graphicsClock, 1733.0f);
    EXPECT_FLOAT_EQ(clocks.memoryClock, 5005.0f);
    EXPECT_FLOAT_EQ(clocks.processorClock, CLOCK_UNKNOWN);
    EXPECT_EQ(nvapi()->GetPerformanceLevelCount(adapter), 1);
    EXPECT_EQ(nvapi()->GetCurrentPerformanceLevel(adapter), -1);
    library().Fail(nv::NV_GET_ALL_CLOCK_FREQUENCIES);
    EXPECT_EQ(nvapi()->GetClocks(adapter, PERFORMANCE_LEVEL_CURRENT, &clocks), 0);
}

TEST_F(NvapiTest, CloseUnloadsTheLibraryAndTheStartUpProbeLeavesItFreed) {
    ScanGtx1080();
    sdk->displayInterface->Close();
    EXPECT_FALSE(library().Started());
    EXPECT_NE(library().QueryInterface(nv::NV_INITIALIZE), nullptr) << "loaded until the API goes";
    ORVIKSDK::DeleteInstance();
    sdk = ORVIKSDK::GetInstance();
    sdk->SetDriver(&driver);
    EXPECT_EQ(library().QueryInterface(nv::NV_INITIALIZE), nullptr);

    CDisplayAPI* probe = CreateVendorDisplayAPI(DISPLAY_API_NVAPI);
    ASSERT_NE(probe, nullptr);
    const unsigned identifiersBefore = library().Calls(nv::NV_GET_PCI_IDENTIFIERS);
    probe->Preload();
    EXPECT_TRUE(library().Started());
    EXPECT_EQ(library().Calls(nv::NV_GET_PCI_IDENTIFIERS), identifiersBefore + 1);
    delete probe;
    EXPECT_EQ(library().QueryInterface(nv::NV_INITIALIZE), nullptr);
}

}  // namespace
