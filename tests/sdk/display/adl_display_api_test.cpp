#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "platform/graphics/simulated_amd_library.h"
#include "sdk/display/display_adapter.h"
#include "sdk/display/display_interface.h"
#include "tests/sdk/display/api_queries.h"
#include "tests/sdk/display/register_api_fixture.h"

namespace {

namespace adl = platform::graphics;

// A Radeon RX 580 (Polaris, class 0x2140001) at 1:0.0 as the library lists it, index 3.
adl::stAdlAdapter Rx580() {
    adl::stAdlAdapter adapter;
    adapter.index = 3;
    adapter.bus = 1;
    adapter.name = "Radeon RX 580 Series";
    adapter.temperature = 61000;
    adapter.fanRpm = 1100;
    adapter.fanPercent = 30;
    adapter.engineClock = 134000;
    adapter.memoryClock = 200000;
    adapter.voltage = 1150;
    adapter.activity = 97;
    adapter.levelCount = 3;
    adapter.levels = {{30000, 30000, 750}, {60000, 100000, 900}, {134000, 200000, 1150}};
    adapter.power = 300;
    adapter.memorySize = 8LL << 30;
    return adapter;
}

// The simulated PC's AMD library, present under its second file name only.
class AdlTest : public RegisterDisplayApiTest {
protected:
    void SetUp() override {
        RegisterDisplayApiTest::SetUp();
        library().SetPresentAs({"atiadlxy.dll"});
    }
    adl::SimulatedAmdLibrary& library() { return pc.AmdLibrary(); }
    CDisplayAdapter* ScanRx580(const std::function<void(adl::stAdlAdapter&)>& change = {},
                               stGpu gpu = {0x1002, 0x67DF}) {
        AddGpu(gpu, 1, 0, 0);
        adl::stAdlAdapter adapter = Rx580();
        if (change) {
            change(adapter);
        }
        library().AddAdapter(adapter);
        return Scan(DISPLAY_OPTION_VENDOR_SDKS);
    }
    CDisplayAPI* adl() { return Api(DISPLAY_API_ADL); }
};

TEST_F(AdlTest, TheListedAdapterJoinsItsAdapterUnderTheLibrarysIndexAndName) {
    CDisplayAdapter* adapter = ScanRx580();
    EXPECT_EQ(library().LoadedName(), "atiadlxy.dll");
    ASSERT_NE(adl(), nullptr);
    EXPECT_STREQ(adl()->name, "AMD ADL");
    EXPECT_EQ(adapter->GetAPIIndex(adl()), 3);
    EXPECT_STREQ(adapter->name, "Radeon RX 580 Series");
    EXPECT_EQ(adapter->classCode, 0x2140001) << "identified by the register API first";
}

struct stVegaCase {
    uint8_t revision;
    const char* name;
};

class AdlVegaTest : public AdlTest, public testing::WithParamInterface<stVegaCase> {};

TEST_P(AdlVegaTest, VegaIsNamedByItsPciRevision) {
    CDisplayAdapter* adapter = ScanRx580([](adl::stAdlAdapter& a) { a.name = "Radeon RX Vega"; },
                                         {0x1002, 0x687F, GetParam().revision});
    EXPECT_STREQ(adapter->name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Revisions, AdlVegaTest,
                         testing::Values(stVegaCase{0xC1, "AMD Radeon RX Vega 64"},
                                         stVegaCase{0xC3, "AMD Radeon RX Vega 56"},
                                         stVegaCase{0xC0, "Radeon RX Vega"}),
                         [](const auto& info) { return TestName(info.param.name); });

struct stAttachCase {
    const char* why;
    std::function<void(adl::SimulatedAmdLibrary&)> arrange;
    bool kept;
    bool attached;
};

const stAttachCase ATTACH_CASES[] = {
    {"no library", [](adl::SimulatedAmdLibrary& l) { l.SetPresentAs({}); }, false, false},
    {"the first file name", [](adl::SimulatedAmdLibrary& l) { l.SetPresentAs({"atiadlxx.dll"}); }, true,
     true},
    {"no main control", [](adl::SimulatedAmdLibrary& l) { l.Omit("ADL_Main_Control_Create"); }, false, false},
    {"main control fails", [](adl::SimulatedAmdLibrary& l) { l.Fail("ADL_Main_Control_Create"); }, false,
     false},
    {"no adapter count", [](adl::SimulatedAmdLibrary& l) { l.Fail("ADL_Adapter_NumberOfAdapters_Get"); },
     false, false},
    {"the records are not read", [](adl::SimulatedAmdLibrary& l) { l.Fail("ADL_Adapter_AdapterInfo_Get"); },
     true, false},
    {"the activity is not read", [](adl::SimulatedAmdLibrary& l) { l.Fail("ADL_Adapter_Active_Get"); }, true,
     false},
};

class AdlAttachTest : public AdlTest, public testing::WithParamInterface<stAttachCase> {};

TEST_P(AdlAttachTest, TheLibraryServesOnceItListsAdaptersAndAnAdapterOnceItIsActive) {
    GetParam().arrange(library());
    CDisplayAdapter* adapter = ScanRx580();
    ASSERT_EQ(adl() != nullptr, GetParam().kept);
    EXPECT_EQ(GetParam().kept && adapter->HasAPI(adl()), GetParam().attached);
    EXPECT_STREQ(adapter->name, GetParam().attached ? "Radeon RX 580 Series" : "Adapter");
}

INSTANTIATE_TEST_SUITE_P(Libraries, AdlAttachTest, testing::ValuesIn(ATTACH_CASES), NAMED_BY_WHY);

TEST_F(AdlTest, ARecordAtAnotherVendorsAdapterIsNotAttachedAndTheFirstAtALocationWins) {
    AddGpu({0x1002, 0x67DF}, 1, 0, 0);
    AddGpu({0x10DE, 0x1B80}, 2, 0, 0);
    library().AddAdapter(Rx580());
    adl::stAdlAdapter secondOutput = Rx580();
    secondOutput.index = 4;
    library().AddAdapter(secondOutput);
    adl::stAdlAdapter atNvidia = Rx580();
    atNvidia.index = 7;
    atNvidia.bus = 2;
    atNvidia.name = "Not this one";
    library().AddAdapter(atNvidia);
    Scan(DISPLAY_OPTION_VENDOR_SDKS);
    CTListIterator<CDevice> iterator(sdk->displayInterface->adapters);
    auto* amd = static_cast<CDisplayAdapter*>(iterator.GetFirst());
    auto* nvidia = static_cast<CDisplayAdapter*>(iterator.GetNext());
    ASSERT_NE(nvidia, nullptr);
    EXPECT_EQ(amd->GetAPIIndex(adl()), 3);
    EXPECT_EQ(nvidia->GetVendorID(), 0x10DE);
    EXPECT_FALSE(nvidia->HasAPI(adl()));
    EXPECT_STRNE(nvidia->name, "Not this one");
}

struct stQueryCase {
    const char* why;
    int classCode;
    std::function<void(adl::stAdlAdapter&)> change;
    ApiQuery query;
    int answers;
    float value;
    const char* failing = nullptr;
};

int LevelCount(CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
    *value = static_cast<float>(api->GetPerformanceLevelCount(adapter));
    return 1;
}

constexpr int POLARIS = 0x2140001;
constexpr int VEGA = 0x2150002;

const stQueryCase QUERY_CASES[] = {
    {"temperature", POLARIS, {}, QueryTemperature, 1, 61.0f},
    {"Kaveri's offset is added", 0x2120000, {}, QueryTemperature, 1, 103.0f},
    {"failing temperature", POLARIS, {}, QueryTemperature, 0, 0, "ADL_Overdrive5_Temperature_Get"},
    {"fan speed in rpm", POLARIS, {}, QueryFan(0), 1, 1100.0f},
    {"one fan only", POLARIS, {}, QueryFan(1), 0, 0},
    {"a fan without a tachometer", POLARIS, [](adl::stAdlAdapter& a) { a.fanRpm = -1; }, QueryFan(0), 0, 0},
    {"voltage", POLARIS, {}, QueryVoltage, 1, 1.15f},
    {"101 mV", POLARIS, [](adl::stAdlAdapter& a) { a.voltage = 101; }, QueryVoltage, 1, 0.101f},
    {"3999 mV", POLARIS, [](adl::stAdlAdapter& a) { a.voltage = 3999; }, QueryVoltage, 1, 3.999f},
    {"100 mV is none", POLARIS, [](adl::stAdlAdapter& a) { a.voltage = 100; }, QueryVoltage, 0, 0},
    {"4000 mV is none", POLARIS, [](adl::stAdlAdapter& a) { a.voltage = 4000; }, QueryVoltage, 0, 0},
    {"graphics load", POLARIS, {}, QueryUtilization(0), 1, 97.0f},
    {"no memory load", POLARIS, {}, QueryUtilization(7), 0, 0},
    {"a load the library did not read", POLARIS, [](adl::stAdlAdapter& a) { a.activity = -1; },
     QueryUtilization(0), 0, 0},
    {"a load above 100 %", POLARIS, [](adl::stAdlAdapter& a) { a.activity = 101; }, QueryUtilization(0), 0,
     0},
    {"power in 8.8 watts", POLARIS, {}, QueryPower(0), 1, 1.171875f},
    {"Vega's power in percent", VEGA, {}, QueryPower(0), 1, -300.0f},
    {"Vega's power above 510 in watts", VEGA, [](adl::stAdlAdapter& a) { a.power = 0xB400; }, QueryPower(0),
     1, 180.0f},
    {"no power", POLARIS, [](adl::stAdlAdapter& a) { a.power = 0; }, QueryPower(0), 0, 0},
    {"failing power", POLARIS, {}, QueryPower(0), 0, 0, "ADL2_Overdrive6_CurrentPower_Get"},
    {"no second context", POLARIS, {}, QueryPower(0), 0, 0, "ADL2_Main_Control_Create"},
    {"level count", POLARIS, {}, LevelCount, 1, 3.0f},
    {"a failing level count is one", POLARIS, {}, LevelCount, 1, 1.0f, "ADL_Overdrive5_ODParameters_Get"},
    {"a count no levels buffer can hold is one", POLARIS,
     [](adl::stAdlAdapter& a) { a.levelCount = INT_MAX; }, LevelCount, 1, 1.0f},
    {"current engine clock", POLARIS, {}, QueryGraphicsClock(-1), 1, 1340.0f},
    {"current memory clock", POLARIS, {}, QueryMemoryClock(-1), 1, 2000.0f},
    {"a level's engine clock", POLARIS, {}, QueryGraphicsClock(1), 1, 600.0f},
    {"a level's memory clock", POLARIS, {}, QueryMemoryClock(2), 1, 2000.0f},
    {"a level beyond the library's count", POLARIS, {}, QueryGraphicsClock(3), 0, 0},
    {"a counted level the library left empty", POLARIS, [](adl::stAdlAdapter& a) { a.levelCount = 4; },
     QueryGraphicsClock(3), 0, 0},
    {"an engine clock the library did not read", POLARIS, [](adl::stAdlAdapter& a) { a.engineClock = -1; },
     QueryGraphicsClock(-1), 0, 0},
    {"a memory clock of 0", POLARIS, [](adl::stAdlAdapter& a) { a.memoryClock = 0; }, QueryMemoryClock(-1), 0,
     0},
    {"failing levels", POLARIS, {}, QueryGraphicsClock(1), 0, 0, "ADL_Overdrive5_ODPerformanceLevels_Get"},
    {"memory size", POLARIS, {}, QueryInteger<&CDisplayAPI::GetMemorySize>, 1, 8192.0f},
    {"no memory", POLARIS, [](adl::stAdlAdapter& a) { a.memorySize = 0; },
     QueryInteger<&CDisplayAPI::GetMemorySize>, 0, 0},
    {"less than a megabyte", POLARIS, [](adl::stAdlAdapter& a) { a.memorySize = 1000; },
     QueryInteger<&CDisplayAPI::GetMemorySize>, 0, 0},
    {"more megabytes than an int holds", POLARIS, [](adl::stAdlAdapter& a) { a.memorySize = INT64_MAX; },
     QueryInteger<&CDisplayAPI::GetMemorySize>, 0, 0},
};

class AdlQueryTest : public AdlTest, public testing::WithParamInterface<stQueryCase> {};

TEST_P(AdlQueryTest, EachQueryReadsItsRecord) {
    const stQueryCase& c = GetParam();
    CDisplayAdapter* adapter = ScanRx580(c.change ? c.change : [](adl::stAdlAdapter&) {});
    ASSERT_NE(adl(), nullptr);
    adapter->classCode = c.classCode;
    adapter->temperatureOffset = c.classCode == 0x2120000 ? 42.0f : -1.0f;
    if (c.failing != nullptr) {
        library().Fail(c.failing);
    }
    ExpectAnswer(c.query, adl(), adapter, c.answers, c.value);
}

INSTANTIATE_TEST_SUITE_P(Queries, AdlQueryTest, testing::ValuesIn(QUERY_CASES), NAMED_BY_WHY);

// The levels are read from the library at every update; the report and the levels follow.
TEST_F(AdlTest, TheAdaptersLevelsComeFromTheLibrary) {
    CDisplayAdapter* adapter = ScanRx580();
    EXPECT_EQ(adapter->levelCount, 3);
    EXPECT_FLOAT_EQ(adapter->levels[0].clocks.graphicsClock, 300.0f);
    EXPECT_FLOAT_EQ(adapter->levels[2].clocks.memoryClock, 2000.0f);
    EXPECT_EQ(adapter->memorySize, 8192);
}

// Released, the API holds nothing of the library: a second release or a query finds no
// function to call.
TEST_F(AdlTest, AfterReleaseTheApiAnswersNothingAndReleasesOnce) {
    CDisplayAdapter* adapter = ScanRx580();
    adl()->Release();
    adl()->Release();
    float value = 0.0f;
    EXPECT_EQ(adl()->GetTemperature(adapter, &value), 0);
    EXPECT_EQ(library().GetProc("ADL_Overdrive5_Temperature_Get"), nullptr) << "freed";
}

}  // namespace
