#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hw/sim/machine.h"
#include "platform/platform.h"
#include "sdk/access/acpi_node.h"
#include "sdk/access/km_driver.h"
#include "tests/sdk/access/km_driver_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint32_t Code(uint32_t function) {
    return 0x9C400000u | function << 2;
}

uint32_t High(const void* buffer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer) >> 32);
}

uint32_t Low(const void* buffer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
}

// A PC whose driver device is already there: the manager finds it at the first open, and
// every request passes through the recorder to the driver and the machine.
class KMDriverRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RegisterDevice(platform::driver::KernelDriver::NAME, device);
        NameImageResources(driver);
        int error = -1;
        ASSERT_TRUE(driver.Load("C:\\Temp", &error, 1));
        ASSERT_TRUE(driver.Lock(&error, 2000));
        ASSERT_EQ(error, 0);
        device->requests.clear();
    }
    void TearDown() override {
        driver.Unlock();
        driver.Unload(1, 1, 1);
        platform::UnregisterDevice(platform::driver::KernelDriver::NAME);
    }
    // The one request the last call sent.
    stRecordedRequest Sent() {
        EXPECT_EQ(device->requests.size(), 1u);
        return device->requests.empty() ? stRecordedRequest{} : device->requests.back();
    }
    void FailEveryRequest() {
        device->script = [](uint32_t, const std::vector<uint32_t>&, uint32_t*) {
            return int{ERROR_GEN_FAILURE};
        };
    }
    void Answer(std::vector<uint32_t> words) {
        device->script = [words](uint32_t, const std::vector<uint32_t>&, uint32_t* reply) {
            std::copy(words.begin(), words.end(), reply);
            return 0;
        };
    }

    sim::Machine pc{2};
    platform::Platform platform{pc};
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>(pc);
    CKMDriver driver;
};

struct stWireCase {
    const char* wrapper;
    std::function<void()> call;
    uint32_t code;
    std::vector<uint32_t> input;
    uint32_t replySize;
    // Words that carry a buffer of the manager's own, whose address the test cannot know.
    std::vector<size_t> ownBufferWords = {};
};

class KMDriverWireTest : public KMDriverRequestTest {
protected:
    std::vector<stWireCase> Cases() {
        uint8_t* b = block;
        return {
            {"GetDriverVersion", [&] { driver.GetDriverVersion(&i); }, Code(0x900), {}, 4},
            {"ReadMSR", [&] { driver.ReadMSR(0x1B, &u, &v); }, Code(0x910), {0x1B}, 8},
            {"WriteMSR",
             [&] { driver.WriteMSR(0x1B, 0x12, 0xFEE00900); },
             Code(0x911),
             {0x1B, 0x12, 0xFEE00900},
             8},
            {"CallOCMailbox",
             [&] { driver.CallOCMailbox(0x80000010, 5, &u, &v); },
             Code(0x912),
             {0x80000010, 5},
             8},
            {"ReadPortByte", [&] { driver.ReadPortByte(0x2E, &byte); }, Code(0x920), {0x2E}, 8},
            {"ReadPortWord", [&] { driver.ReadPortWord(0x2E, &word); }, Code(0x921), {0x2E}, 8},
            {"ReadPortDword", [&] { driver.ReadPortDword(0xCFC, &u); }, Code(0x922), {0xCFC}, 8},
            {"WritePortByte", [&] { driver.WritePortByte(0x2E, 0x87); }, Code(0x930), {0x2E, 0x87}, 8},
            {"WritePortWord", [&] { driver.WritePortWord(0x2E, 0xBEEF); }, Code(0x931), {0x2E, 0xBEEF}, 8},
            {"WritePortDword",
             [&] { driver.WritePortDword(0xCF8, 0x80000000); },
             Code(0x932),
             {0xCF8, 0x80000000},
             8},
            {"ReadIndexedPort",
             [&] { driver.ReadIndexedPort(0x295, 0x296, 0x40, &byte); },
             Code(0x940),
             {0x295, 0x296, 0x40},
             4},
            {"WriteIndexedPort",
             [&] { driver.WriteIndexedPort(0x295, 0x296, 0x40, 0x01); },
             Code(0x941),
             {0x295, 0x296, 0x40, 0x01},
             4},
            {"ReadPhysicalMemory",
             [&, b] { driver.ReadPhysicalMemory(1, 0xF0000, 16, b); },
             Code(0x950),
             {1, 0xF0000, 16, High(b), Low(b)},
             8},
            {"ReadPhysicalByte",
             [&] { driver.ReadPhysicalByte(0, 0xFED10000, 0x10, &byte); },
             Code(0x950),
             {0, 0xFED10010, 4, 0, 0},
             8,
             {3, 4}},
            {"ReadPhysicalDword",
             [&] { driver.ReadPhysicalDword(0, 0xFED10000, 0x5948, &u); },
             Code(0x950),
             {0, 0xFED15948, 4, 0, 0},
             8,
             {3, 4}},
            {"ReadPhysicalQword",
             [&] { driver.ReadPhysicalQword(0, 0xFED10000, 0x5948, &u, &v); },
             Code(0x950),
             {0, 0xFED15948, 8, 0, 0},
             8,
             {3, 4}},
            {"ReadPhysicalValue",
             [&] { driver.ReadPhysicalValue(0xFED00000, 1, 4, pair); },
             Code(0x954),
             {1, 0xFED00000, 4},
             8},
            {"ReadBARMemory",
             [&] { driver.ReadBARMemory(0x80000000, 0x48, 0xFFFFC000, 0x59C0, &u, &v); },
             Code(0x951),
             {0x80000000, 0x48, 0xFFFFC000, 0x59C0},
             8},
            {"ReadBARDword",
             [&] { driver.ReadBARDword(0x80000000, 0x48, 0xFFFFC000, 0x5980, &u); },
             Code(0x951),
             {0x80000000, 0x48, 0xFFFFC000, 0x5980},
             8},
            {"ReadRCBARegister",
             [&] { driver.ReadRCBARegister(0x8000F800, 0x3418, &u); },
             Code(0x952),
             {0x8000F800, 0x3418},
             4},
            {"WriteRCBARegister",
             [&] { driver.WriteRCBARegister(0x8000F800, 0x3418, 0x19); },
             Code(0x953),
             {0x8000F800, 0x3418, 0x19},
             4},
            {"ReadSMNRegister",
             [&] { driver.ReadSMNRegister(0x80000000, 0, 0x00059800, &u); },
             Code(0x961),
             {0x80000000, 0, 0x00059800},
             4},
            {"GetACPIRootNode",
             [&] { delete driver.GetACPIRootNode(pair); },
             Code(0x970),
             {0, 0},
             52,
             {0, 1}},
            {"GetACPINode",
             [&] { delete driver.GetACPINode(&node, ACPI_NODE_NEXT_SIBLING); },
             Code(0x971),
             {0x15, 0x2, 3},
             44},
            {"ControlACPIGlobalLock",
             [&] { driver.ControlACPIGlobalLock(1, 0, 0x7FFE0000, 0xFFFFFFFF, 0x8086, 10000); },
             Code(0x973),
             {0, 0x7FFE0000, 0, 10000u << 16 | 1, 0x8086},
             8},
            {"EvaluateACPIMethod",
             [&] { driver.EvaluateACPIMethod(root, &node, &methods); },
             Code(0x974),
             {0x1, 0x0, 0x15, 0x2, 0, 0, 1024},
             8,
             {4, 5}},
            {"MeasureMSRClockACPI",
             [&] { driver.MeasureMSRClockACPI(3579545.0, 0x808, 0x10); },
             Code(0x980),
             {0x808, 0x10},
             8},
            {"MeasureMSRClock", [&] { driver.MeasureMSRClock(0xC0010004); }, Code(0x982), {0xC0010004}, 8},
            {"MeasureEffectiveClock", [&] { driver.MeasureEffectiveClock(2500.0f); }, Code(0x983), {}, 8},
            {"MeasureAPICClock",
             [&] { driver.MeasureAPICClock(3579545.0, 0x808, 0xFEE00000); },
             Code(0x990),
             {0x808, 0xFEE00000},
             16},
            {"MeasureX2APICClock",
             [&] { driver.MeasureX2APICClock(3579545.0, 0x808); },
             Code(0x992),
             {0x808},
             16},
            {"ReadSMBusByteICH",
             [&] { driver.ReadSMBusByteICH(0xF040, 0x50, 0x02, &byte); },
             Code(0x9A0),
             {0xF040, 0x50, 0x02},
             16},
            {"ReadSMBusByteSNBE",
             [&] { driver.ReadSMBusByteSNBE(0x8007D000, 0x180, 0xA, 0x1, 0x02, &byte); },
             Code(0x9A1),
             {0x8007D000, 0x180, 0xA, 0x1, 0x02},
             16},
            {"ReadSMBusByteNVidia",
             [&] { driver.ReadSMBusByteNVidia(0x4C00, 0x51, 0x03, &byte); },
             Code(0x9A2),
             {0x4C00, 0x51, 0x03},
             16},
            {"ReadSMBusByteSKLX",
             [&] { driver.ReadSMBusByteSKLX(0x80F5D000, 0xA8, 0x9C, 0xB4, 0xA, 0x2, 0x04, &byte); },
             Code(0x9A3),
             {0x80F5D000, 0xA8, 0x9C, 0xB4, 0xA, 0x2, 0x04},
             16},
            {"WriteSMBusByteICH",
             [&] { driver.WriteSMBusByteICH(0xF040, 0x50, 0x02, 0x7F); },
             Code(0x9A4),
             {0xF040, 0x50, 0x02, 0x7F},
             8},
            {"CallSMI", [&] { driver.CallSMI(registers); }, Code(0x9B0), {0xB2, 0x1, 0x2, 0x3}, 16},
            {"ReadPCIConfig",
             [&, b] { driver.ReadPCIConfig(0, 0x1F, 3, 0x40, 16, b); },
             Code(0x9C0),
             {0, 0x1F, 3, 0x40, 16, High(b), Low(b)},
             4},
            {"WritePCIConfig",
             [&, b] { driver.WritePCIConfig(0, 0x1F, 3, 0x40, 4, b); },
             Code(0x9C1),
             {0, 0x1F, 3, 0x40, 4, High(b), Low(b)},
             4},
            {"ReadPCIExpressConfig",
             [&] { driver.ReadPCIExpressConfig(0xE0100100, 0xA808144D, &u); },
             Code(0x9C2),
             {0xE0100100, 0xA808144D},
             4},
            {"WritePCIExpressConfig",
             [&] { driver.WritePCIExpressConfig(0xE0100104, 0xA808144D, 7); },
             Code(0x9C3),
             {0xE0100104, 0xA808144D, 7},
             4},
            {"ReadIA64CPUID",
             [&] { driver.ReadIA64CPUID(ia64, &i); },
             Code(0x9F0),
             {High(ia64), Low(ia64)},
             8},
            {"CallPAL", [&] { driver.CallPAL(ia64); }, Code(0x9F1), {High(ia64), Low(ia64)}, 8},
        };
    }

    void SetUp() override {
        KMDriverRequestTest::SetUp();
        node.handle[0] = 0x15;
        node.handle[1] = 0x2;
    }
    void TearDown() override {
        methods.DeleteAll();
        KMDriverRequestTest::TearDown();
    }

    uint8_t block[64] = {};
    uint64_t ia64[16] = {};
    uint32_t registers[4] = {0xB2, 0x1, 0x2, 0x3};
    uint32_t root[2] = {0x1, 0x0};
    uint32_t pair[2] = {};
    CACPITreeNode node;
    CTList<CACPIMethod> methods;
    uint32_t u = 0;
    uint32_t v = 0;
    uint16_t word = 0;
    uint8_t byte = 0;
    int i = 0;
};

TEST_F(KMDriverWireTest, EveryWrapperBuildsItsRecordWordForWord) {
    for (const stWireCase& wire : Cases()) {
        SCOPED_TRACE(wire.wrapper);
        device->requests.clear();
        wire.call();
        const stRecordedRequest sent = Sent();
        EXPECT_EQ(sent.code, wire.code) << std::hex << sent.code;
        EXPECT_EQ(sent.replySize, wire.replySize);
        std::vector<uint32_t> input = sent.input;
        for (size_t own : wire.ownBufferWords) {
            if (own < input.size()) {
                input[own] = 0;
            }
        }
        std::vector<uint32_t> expected = wire.input;
        for (size_t own : wire.ownBufferWords) {
            expected[own] = 0;
        }
        EXPECT_EQ(input, expected);
    }
}

TEST_F(KMDriverWireTest, OwnBuffersAreRealAddresses) {
    driver.ReadPhysicalDword(0, 0xF0000, 0, &u);
    const stRecordedRequest sent = Sent();
    ASSERT_EQ(sent.input.size(), 5u);
    EXPECT_NE(uint64_t{sent.input[3]} << 32 | sent.input[4], 0u) << "high word first";
}

TEST_F(KMDriverWireTest, OutsideTheLockNothingIsSent) {
    driver.Unlock();
    pc.RecordAccesses(true);
    for (const stWireCase& wire : Cases()) {
        SCOPED_TRACE(wire.wrapper);
        wire.call();
    }
    EXPECT_TRUE(device->requests.empty());
    EXPECT_TRUE(pc.Accesses().empty());
    device->requests.clear();
    int error = -1;
    ASSERT_TRUE(driver.Lock(&error, 2000));
}

// What a reading wrapper leaves in its outputs; two outputs are joined high and low.
struct stRead {
    int result;
    uint64_t value;
    unsigned width;
};

struct stPresetCase {
    const char* wrapper;
    std::function<stRead(CKMDriver&, uint64_t sentinel)> read;
    // Set before the request; none when the wrapper sets its output only on success.
    std::optional<uint64_t> preset;
    int failedResult = 0;
};

template <class T>
T Narrow(uint64_t value) {
    return static_cast<T>(value);
}

const std::vector<stPresetCase>& PresetCases() {
    static const std::vector<stPresetCase> cases = {
        {"GetDriverVersion",
         [](CKMDriver& d, uint64_t s) {
             int value = Narrow<int>(s);
             return stRead{d.GetDriverVersion(&value), static_cast<uint32_t>(value), 4};
         },
         0xFFFFFFFF},
        {"ReadMSR",
         [](CKMDriver& d, uint64_t s) {
             uint32_t high = Narrow<uint32_t>(s >> 32), low = Narrow<uint32_t>(s);
             return stRead{d.ReadMSR(0x1B, &high, &low), uint64_t{high} << 32 | low, 8};
         },
         ~uint64_t{0}},
        {"CallOCMailbox",
         [](CKMDriver& d, uint64_t s) {
             uint32_t high = Narrow<uint32_t>(s >> 32), low = Narrow<uint32_t>(s);
             return stRead{d.CallOCMailbox(0x80000010, 0, &high, &low), uint64_t{high} << 32 | low, 8};
         },
         ~uint64_t{0}},
        {"ReadPortByte",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadPortByte(0x2E, &value), value, sizeof(value)};
         },
         0xFF},
        {"ReadPortWord",
         [](CKMDriver& d, uint64_t s) {
             uint16_t value = Narrow<uint16_t>(s);
             return stRead{d.ReadPortWord(0x2E, &value), value, sizeof(value)};
         },
         0xFFFF},
        {"ReadPortDword",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadPortDword(0x2E, &value), value, sizeof(value)};
         },
         0xFFFFFFFF},
        {"ReadIndexedPort",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadIndexedPort(0x2E, 0x2F, 0x20, &value), value, sizeof(value)};
         },
         0xFF},
        {"ReadPhysicalByte",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadPhysicalByte(0, 0xF0000, 0, &value), value, sizeof(value)};
         },
         0xFF},
        {"ReadPhysicalDword",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadPhysicalDword(0, 0xF0000, 0, &value), value, sizeof(value)};
         },
         0xFFFFFFFF},
        {"ReadPhysicalQword",
         [](CKMDriver& d, uint64_t s) {
             uint32_t high = Narrow<uint32_t>(s >> 32), low = Narrow<uint32_t>(s);
             return stRead{d.ReadPhysicalQword(0, 0xF0000, 0, &high, &low), uint64_t{high} << 32 | low, 8};
         },
         ~uint64_t{0}},
        {"ReadPCIConfigAddress",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadPCIConfigAddress(0x80000000, &value), value, sizeof(value)};
         },
         0xFFFFFFFF},
        {"ReadPCIConfigPorts",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadPCIConfigPorts(0, 0x1F, 0, 0, &value), value, sizeof(value)};
         },
         0xFFFFFFFF},
        {"ReadPCIConfigMech2",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadPCIConfigMech2(0, 3, 0, 0, &value), value, sizeof(value)};
         },
         0xFFFFFFFF},
        {"ReadPhysicalValue",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value[2] = {Narrow<uint32_t>(s), Narrow<uint32_t>(s >> 32)};
             return stRead{d.ReadPhysicalValue(0xF0000, 0, 8, value), uint64_t{value[1]} << 32 | value[0], 8};
         },
         std::nullopt},
        {"ReadBARMemory",
         [](CKMDriver& d, uint64_t s) {
             uint32_t high = Narrow<uint32_t>(s >> 32), low = Narrow<uint32_t>(s);
             return stRead{d.ReadBARMemory(0x80000000, 0x48, 0xFFFFC000, 0x59C0, &high, &low),
                           uint64_t{high} << 32 | low, 8};
         },
         std::nullopt},
        {"ReadRCBARegister",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadRCBARegister(0x8000F800, 0x3418, &value), value, sizeof(value)};
         },
         std::nullopt},
        {"ReadSMNRegister",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadSMNRegister(0x80000000, 0, 0x59800, &value), value, sizeof(value)};
         },
         std::nullopt},
        {"ReadPCIExpressConfig",
         [](CKMDriver& d, uint64_t s) {
             uint32_t value = Narrow<uint32_t>(s);
             return stRead{d.ReadPCIExpressConfig(0xE0000000, 0x29C08086, &value), value, sizeof(value)};
         },
         std::nullopt},
        {"GetACPIRootNode",
         [](CKMDriver& d, uint64_t s) {
             uint32_t root[2] = {Narrow<uint32_t>(s), Narrow<uint32_t>(s >> 32)};
             std::unique_ptr<CACPITreeNode> node(d.GetACPIRootNode(root));
             return stRead{node != nullptr, uint64_t{root[1]} << 32 | root[0], 8};
         },
         std::nullopt},
        {"CallSMI",
         [](CKMDriver& d, uint64_t s) {
             uint32_t registers[4] = {Narrow<uint32_t>(s), Narrow<uint32_t>(s >> 32), 0, 0};
             return stRead{d.CallSMI(registers), uint64_t{registers[1]} << 32 | registers[0], 8};
         },
         std::nullopt},
        {"ReadIA64CPUID",
         [](CKMDriver& d, uint64_t s) {
             uint64_t buffer[16];
             int last = Narrow<int>(s);
             return stRead{d.ReadIA64CPUID(buffer, &last), static_cast<uint32_t>(last), 4};
         },
         std::nullopt},
        {"ReadSMBusByteICH",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadSMBusByteICH(0xF040, 0x50, 0, &value), value, sizeof(value)};
         },
         std::nullopt, 2},
        {"ReadSMBusByteNVidia",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadSMBusByteNVidia(0x4C00, 0x50, 0, &value), value, sizeof(value)};
         },
         std::nullopt, 2},
        {"ReadSMBusByteSNBE",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadSMBusByteSNBE(0x8007D000, 0x180, 0xA, 0, 0, &value), value, sizeof(value)};
         },
         std::nullopt, 2},
        {"ReadSMBusByteSKLX",
         [](CKMDriver& d, uint64_t s) {
             uint8_t value = Narrow<uint8_t>(s);
             return stRead{d.ReadSMBusByteSKLX(0x80F5D000, 0xA8, 0x9C, 0xB4, 0xA, 0, 0, &value), value,
                           sizeof(value)};
         },
         std::nullopt, 2},
    };
    return cases;
}

uint64_t Untouched(uint64_t sentinel, unsigned width) {
    return width >= 8 ? sentinel : sentinel & ((uint64_t{1} << (width * 8)) - 1);
}

TEST_F(KMDriverRequestTest, AFailedRequestLeavesThePresetOrTheCallersValue) {
    FailEveryRequest();
    constexpr uint64_t SENTINEL = 0x5A5A5A5A5A5A5A5A;
    for (const stPresetCase& preset : PresetCases()) {
        SCOPED_TRACE(preset.wrapper);
        const stRead read = preset.read(driver, SENTINEL);
        EXPECT_EQ(read.result, preset.failedResult);
        const uint64_t expected = preset.preset ? *preset.preset : Untouched(SENTINEL, read.width);
        EXPECT_EQ(read.value, expected);
    }
}

TEST_F(KMDriverRequestTest, AClosedDeviceLeavesEveryOutputUntouched) {
    driver.Unlock();
    constexpr uint64_t SENTINEL = 0x5A5A5A5A5A5A5A5A;
    for (const stPresetCase& preset : PresetCases()) {
        SCOPED_TRACE(preset.wrapper);
        const stRead read = preset.read(driver, SENTINEL);
        EXPECT_EQ(read.result, 0) << "closed, not 'use the ports'";
        EXPECT_EQ(read.value, Untouched(SENTINEL, read.width));
    }
    EXPECT_EQ(driver.MeasureMSRClock(0x10), -1.0f);
    EXPECT_EQ(driver.MeasureClock(3579545.0, 0x808, 0x10), -1.0f);
    EXPECT_EQ(driver.MeasureEffectiveClock(1000.0f), -1.0f);
    EXPECT_EQ(driver.MeasureAPICClock(3579545.0, 0x808, 0xFEE00000), -1.0f);
    EXPECT_EQ(driver.MeasureX2APICClock(3579545.0, 0x808), -1.0f);
    EXPECT_EQ(driver.WriteSMBusByteICH(0xF040, 0x50, 0, 0), 0);
    EXPECT_TRUE(device->requests.empty());
    int error;
    ASSERT_TRUE(driver.Lock(&error, 2000));
}

TEST_F(KMDriverRequestTest, MsrReadsAndWritesWithTheirFailureMarks) {
    pc.ProcessorAt(0)
        .SetMsr(0x1A0, ~uint64_t{0})
        .SetMsr(0x1A2, 0x00000000FFFFFFFF)
        .SetMsr(0x199, 0x0000001F00001F00);
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_EQ(driver.ReadMSR(0x1A0, &high, &low), 0) << "a register that holds all ones reads as failed";
    EXPECT_EQ(driver.ReadMSR(0x1A2, &high, &low), 1);
    EXPECT_EQ(driver.ReadMSR(0x199, &high, &low), 1);
    EXPECT_EQ(high, 0x1Fu);
    EXPECT_EQ(low, 0x1F00u);
    EXPECT_EQ(driver.ReadMSR(0x19C, &high, &low), 0);
    EXPECT_EQ(high, 0xFFFFFFFFu);
    EXPECT_EQ(driver.WriteMSR(0x199, 0, 0x2000), 1);
    EXPECT_EQ(driver.WriteMSR(0x19C, 0, 0), 0) << "reply 0xFFFFFFFF marks the faulting write";
    pc.SetCurrentProcessor(1);
    EXPECT_EQ(driver.ReadMSR(0x199, &high, &low), 0) << "the second processor has no such register";
    pc.SetCurrentProcessor(0);
}

TEST_F(KMDriverRequestTest, MailboxAnswersOnceTheRunBitClears) {
    uint64_t mailbox = 0;
    pc.ProcessorAt(0).SetMsrModel(
        0x150, [&] { return mailbox & ~(uint64_t{1} << 63); },
        [&](uint64_t value) { mailbox = value | 0x7; });
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_EQ(driver.CallOCMailbox(0x80000010, 0x100, &high, &low), 1);
    EXPECT_EQ(high, 0x00000010u);
    EXPECT_EQ(low, 0x107u);
}

TEST_F(KMDriverRequestTest, PortsAndIndexedPorts) {
    pc.RecordAccesses(true);
    uint8_t value = 0;
    EXPECT_EQ(driver.WriteIndexedPort(0x2E, 0x2F, 0x07, 0x0B), 1);
    EXPECT_EQ(driver.ReadIndexedPort(0x2E, 0x2F, 0x20, &value), 1);
    EXPECT_EQ(value, 0xFF) << "nothing answers at 0x2F";
    const std::vector<sim::stAccess> expected = {
        {sim::ACCESS_PORT_WRITE, 0x2E, 1, 0x07},
        {sim::ACCESS_PORT_WRITE, 0x2F, 1, 0x0B},
        {sim::ACCESS_PORT_WRITE, 0x2E, 1, 0x20},
        {sim::ACCESS_PORT_READ, 0x2F, 1, 0xFF},
    };
    EXPECT_EQ(pc.Accesses(), expected);
    pc.InjectPortFault(0x2F, 0x2F, {sim::FAULT_FAIL});
    value = 0;
    EXPECT_EQ(driver.ReadIndexedPort(0x2E, 0x2F, 0x20, &value), 0);
    EXPECT_EQ(value, 0xFF);
}

TEST_F(KMDriverRequestTest, PhysicalReadsMoveWholeDwords) {
    std::vector<uint8_t> registers(0x6000);
    const uint8_t qword[8] = {0x48, 0x59, 0x00, 0x00, 0x4C, 0x59, 0x00, 0x00};
    std::memcpy(&registers[0x5948], qword, sizeof(qword));
    pc.Memory().AddImage(0xFED10000, registers);
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_EQ(driver.ReadPhysicalQword(0, 0xFED10000, 0x5948, &high, &low), 1);
    EXPECT_EQ(high, 0x594Cu) << "the dword at 0xFED1594C";
    EXPECT_EQ(low, 0x5948u);
    pc.RecordAccesses(true);
    uint8_t byte = 0;
    EXPECT_EQ(driver.ReadPhysicalByte(0, 0xFED10000, 0x594C, &byte), 1);
    EXPECT_EQ(byte, 0x4C);
    ASSERT_EQ(pc.Accesses().size(), 1u);
    EXPECT_EQ(pc.Accesses()[0].size, 4u) << "a byte read moves four bytes";
    uint8_t buffer[4];
    EXPECT_EQ(driver.ReadPhysicalMemory(0, 0xFED10000, 0, buffer), 0) << "size 0 sends nothing";
    uint32_t value[2] = {};
    EXPECT_EQ(driver.ReadPhysicalValue(0xFED15948, 0, 8, value), 1);
    EXPECT_EQ(value[1], 0x594Cu);
    EXPECT_EQ(driver.ReadPhysicalValue(0xFED15948, 0, 8, nullptr), 1);
}

TEST_F(KMDriverRequestTest, ChipsetWindowsThroughTheBridges) {
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x3E30).SetDword(0x48, 0xFED10001);
    pc.AddPciFunction(0, 0x1F, 0).SetId(0x8086, 0xA305).SetDword(0xF0, 0xFED1C001);
    pc.Memory().AddImage(0xFED159C0, {0x0C, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00});
    pc.Memory().AddImage(0xFED1F418, {0x11, 0x00, 0x00, 0x00});
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_EQ(driver.ReadBARMemory(0x80000000, 0x48, 0xFFFFC000, 0x59C0, &high, &low), 1);
    EXPECT_EQ(high, 0x1234u);
    EXPECT_EQ(low, 0x0Cu);
    uint32_t value = 0;
    EXPECT_EQ(driver.ReadBARDword(0x80000000, 0x48, 0xFFFFC000, 0x59C0, &value), 1);
    EXPECT_EQ(value, 0x0Cu);
    EXPECT_EQ(driver.WriteRCBARegister(0x8000F800, 0x3418, 0x19), 1);
    EXPECT_EQ(driver.ReadRCBARegister(0x8000F800, 0x3418, &value), 1);
    EXPECT_EQ(value, 0x19u);
}

TEST_F(KMDriverRequestTest, SmnReadsFailOnEitherMark) {
    uint32_t index = 0;
    pc.AddPciFunction(0, 0, 0)
        .SetRegisterModel(0x60, nullptr, [&](uint32_t written) { index = written; })
        .SetRegisterModel(
            0x64, [&] { return index + 1; }, nullptr);
    uint32_t value = 0;
    EXPECT_EQ(driver.ReadSMNRegister(0x80000000, 0, 0x00059800, &value), 1);
    EXPECT_EQ(value, 0x00059801u);
    for (const uint32_t mark : {0xAAAAAAAAu, 0xBBBBBBBBu}) {
        Answer({mark});
        value = 7;
        EXPECT_EQ(driver.ReadSMNRegister(0x80000000, 0, 0x00059800, &value), 0) << std::hex << mark;
        EXPECT_EQ(value, 7u);
    }
}

TEST_F(KMDriverRequestTest, SmiFailsWhenNothingHandledIt) {
    uint32_t registers[4] = {0xB2, 1, 2, 3};
    EXPECT_EQ(driver.CallSMI(registers), 0) << "no handler";
    pc.SetSmiHandler([](std::array<uint32_t, 4>&) {});
    EXPECT_EQ(driver.CallSMI(registers), 0) << "registers unchanged";
    pc.SetSmiHandler([](std::array<uint32_t, 4>& r) { r[0] = 0x0000FFFF; });
    EXPECT_EQ(driver.CallSMI(registers), 0) << "EAX 0xFFFF";
    EXPECT_EQ(registers[0], 0xB2u);
    pc.SetSmiHandler([](std::array<uint32_t, 4>& r) { r = {0, 0x80, r[2], 0x55}; });
    EXPECT_EQ(driver.CallSMI(registers), 1);
    EXPECT_EQ(std::vector<uint32_t>(registers, registers + 4), (std::vector<uint32_t>{0, 0x80, 2, 0x55}));
}

TEST_F(KMDriverRequestTest, AcpiNamespaceWalk) {
    pc.Namespace().AddNode("\\_SB.PCI0").AddMethod("\\_TZ.THRM._TMP", {sim::AcpiInteger(3032)});
    uint32_t root[2] = {};
    std::unique_ptr<CACPITreeNode> top(driver.GetACPIRootNode(root));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(root[0], 1u);
    EXPECT_EQ(top->name, 0x5F5F5F5Cu);
    std::unique_ptr<CACPITreeNode> sb(driver.GetACPINode(top.get(), ACPI_NODE_FIRST_CHILD));
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->name, 0x5F42535Fu);
    std::unique_ptr<CACPITreeNode> tz(driver.GetACPINode(sb.get(), ACPI_NODE_NEXT_SIBLING));
    ASSERT_NE(tz, nullptr);
    EXPECT_EQ(tz->handle[0], top->lastChildHandle[0]) << "the root's last child";
    EXPECT_EQ(driver.GetACPINode(tz.get(), ACPI_NODE_NEXT_SIBLING), nullptr);
    std::unique_ptr<CACPITreeNode> thrm(driver.GetACPINode(tz.get(), ACPI_NODE_FIRST_CHILD));
    std::unique_ptr<CACPITreeNode> tmp(driver.GetACPINode(thrm.get(), ACPI_NODE_FIRST_CHILD));
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(driver.GetACPINode(tmp.get(), ACPI_NODE_FIRST_CHILD), nullptr);
    std::unique_ptr<CACPITreeNode> zone(driver.GetACPINode(tmp.get(), ACPI_NODE_PARENT));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->name, 0x4D524854u) << "THRM";
    EXPECT_EQ(driver.GetACPINode(nullptr, ACPI_NODE_FIRST_CHILD), nullptr);

    CTList<CACPIMethod> results;
    EXPECT_EQ(driver.EvaluateACPIMethod(root, tmp.get(), &results), 1);
    ASSERT_EQ(results.GetCount(), 1);
    EXPECT_EQ(results.head->element->value, 3032u);
    EXPECT_EQ(driver.EvaluateACPIMethod(root, zone.get(), &results), 0) << "status: no method";
    EXPECT_EQ(results.GetCount(), 1);
    EXPECT_EQ(driver.EvaluateACPIMethod(root, nullptr, &results), 0);
    results.DeleteAll();
}

TEST_F(KMDriverRequestTest, AcpiNodeMarks) {
    CACPITreeNode node;
    Answer({5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0x5F42535F});
    EXPECT_EQ(driver.GetACPINode(&node, ACPI_NODE_FIRST_CHILD), nullptr) << "both handles equal";
    Answer({0xFFFFFFFF, 0xFFFFFFFF, 0x9, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(driver.GetACPINode(&node, ACPI_NODE_FIRST_CHILD), nullptr) << "all-ones handle";
    Answer({0xFFFFFFFF, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5F5F5F5C});
    uint32_t root[2] = {};
    std::unique_ptr<CACPITreeNode> top(driver.GetACPIRootNode(root));
    EXPECT_NE(top, nullptr) << "only word 2 or 3 decides";
    Answer({0x11, 0x22, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(driver.GetACPIRootNode(root), nullptr);
    EXPECT_EQ(root[0], 0x11u) << "the root handle is copied all the same";
    EXPECT_EQ(root[1], 0x22u);
}

// A fake driver's evaluation: writes the bytes into the caller buffer the request names.
RecordingDevice::Script EvaluationAnswer(std::vector<uint8_t> output) {
    return [output](uint32_t, const std::vector<uint32_t>& input, uint32_t* reply) {
        auto* buffer =
            reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(uint64_t{input[4]} << 32 | input[5]));
        std::memcpy(buffer, output.data(), std::min<size_t>(output.size(), input[6]));
        reply[0] = 0;
        return 0;
    };
}

std::vector<uint8_t> Dwords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(word >> (i * 8)));
        }
    }
    return bytes;
}

TEST_F(KMDriverRequestTest, EvaluationResultsAreReadWithinTheOutput) {
    pc.Namespace().AddMethod("\\_SB.ATKD.TMPR", {sim::AcpiInteger(5), sim::AcpiString("hot")});
    uint32_t root[2] = {1, 0};
    CACPITreeNode method;
    method.handle[0] = static_cast<uint32_t>(pc.Namespace().Find("\\_SB.ATKD.TMPR"));
    CTList<CACPIMethod> results;
    EXPECT_EQ(driver.EvaluateACPIMethod(root, &method, &results), 1);
    ASSERT_EQ(results.GetCount(), 2) << "an integer, then a string";
    EXPECT_EQ(results.head->element->type, 0u);
    EXPECT_EQ(results.head->element->value, 5u);
    EXPECT_EQ(results.head->next->element->type, 1u);
    EXPECT_EQ(results.head->next->element->value, 0u) << "no value for a string";
    results.DeleteAll();

    // A count and a length beyond the buffer; the second argument claims 64 KB of data.
    std::vector<uint8_t> runaway = Dwords({0x426F6541, 0xFFFFFFFF, 0xFFFFFFFF, 0x00040000, 7, 0xFFFF0002});
    device->script = EvaluationAnswer(runaway);
    EXPECT_EQ(driver.EvaluateACPIMethod(root, &method, &results), 1);
    ASSERT_EQ(results.GetCount(), 1);
    EXPECT_EQ(results.head->element->value, 7u);
    results.DeleteAll();

    // The output's own length ends the walk even when the count says more.
    device->script = EvaluationAnswer(Dwords({0x426F6541, 20, 2, 0x00040000, 9, 0x00040000, 10}));
    EXPECT_EQ(driver.EvaluateACPIMethod(root, &method, &results), 1);
    EXPECT_EQ(results.GetCount(), 1);
    results.DeleteAll();

    device->script = EvaluationAnswer(Dwords({0x12345678, 20, 1, 0x00040000, 9}));
    EXPECT_EQ(driver.EvaluateACPIMethod(root, &method, &results), 1) << "success without the signature";
    EXPECT_EQ(results.GetCount(), 0);
}

TEST_F(KMDriverRequestTest, GlobalLockThroughTheFacs) {
    pc.Memory().AddImage(0x7FFE0000, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(driver.ControlACPIGlobalLock(1, 0, 0x7FFE0000, 0xFFFFFFFF, 0x8086, 10000), 1);
    EXPECT_EQ(driver.ControlACPIGlobalLock(1, 0, 0x7FFE0000, 0x400, 0x8086, 20), 0) << "held already";
    EXPECT_EQ(driver.ControlACPIGlobalLock(0, 0, 0x7FFE0000, 0x400, 0x8086, 100), 1);
    EXPECT_EQ(driver.ControlACPIGlobalLock(1, 0, 0x7FFE0000, 0x400, 0x8086, 20), 1);
}

TEST_F(KMDriverRequestTest, ClocksInMegahertz) {
    pc.AddPmTimer(0x808);
    pc.ProcessorAt(0).SetTscFrequency(2500000000).SetMsrRate(0xE7, 2500000000).SetMsrRate(0xE8, 3000000000);
    EXPECT_EQ(driver.MeasureMSRClock(0x10), 2500.0f);
    EXPECT_NEAR(driver.MeasureMSRClockACPI(3579545.0, 0x808, 0x10), 2500.0f, 0.01f);
    // To one PM-timer tick in the driver's 50 ms span: 14 kHz at 2.5 GHz.
    EXPECT_NEAR(driver.MeasureMSRClockACPI(3600000.0, 0x808, 0x10), 2500.0f * 3600000.0f / 3579545.0f, 0.015f)
        << "a measured timer corrects the nominal one";
    EXPECT_EQ(driver.MeasureEffectiveClock(2500.0f), 3000.0f);
    pc.InjectMsrFault(0x10, {sim::FAULT_FAIL, 1});
    EXPECT_NEAR(driver.MeasureClock(3579545.0, 0x808, 0x10), 2500.0f, 0.01f) << "falls back to the PM timer";
    EXPECT_EQ(driver.MeasureClock(3579545.0, 0x808, 0xC1), -1.0f) << "no such counter either way";

    Answer({2500999999, 0});
    EXPECT_EQ(driver.MeasureMSRClock(0x10), 2500.0f) << "whole megahertz";
    Answer({0, 0});
    EXPECT_EQ(driver.MeasureEffectiveClock(2500.0f), -1.0f);
    Answer({2793, 0, 0, 0});
    EXPECT_NEAR(driver.MeasureAPICClock(3579545.0, 0x808, 0xFEE00000), 99.97f, 0.01f);
    EXPECT_NEAR(driver.MeasureX2APICClock(3579545.0, 0x808), 99.97f, 0.01f);
}

TEST_F(KMDriverRequestTest, SmbusFastPathsSendTheCallerToThePorts) {
    uint8_t value = 0x5A;
    EXPECT_EQ(driver.ReadSMBusByteICH(0xF040, 0x50, 0, &value), 2);
    EXPECT_EQ(driver.WriteSMBusByteICH(0xF040, 0x50, 0, 0), 2);
    EXPECT_EQ(driver.ReadSMBusByteNVidia(0x4C00, 0x50, 0, &value), 2);
    EXPECT_EQ(driver.ReadSMBusByteSNBE(0x8007D000, 0x180, 0xA, 0, 0, &value), 2);
    EXPECT_EQ(driver.ReadSMBusByteSKLX(0x80F5D000, 0xA8, 0x9C, 0xB4, 0xA, 0, 0, &value), 2);
    EXPECT_EQ(value, 0x5A);
}

TEST_F(KMDriverRequestTest, SmbusFastPathResults) {
    struct stCase {
        const char* what;
        std::vector<uint32_t> reply;
        std::function<int(uint8_t*)> read;
        int result;
        uint8_t value;
    };
    const auto ich = [&](uint8_t* v) { return driver.ReadSMBusByteICH(0xF040, 0x50, 2, v); };
    const auto nvidia = [&](uint8_t* v) { return driver.ReadSMBusByteNVidia(0x4C00, 0x50, 2, v); };
    const auto snbe = [&](uint8_t* v) { return driver.ReadSMBusByteSNBE(0x8007D000, 0x180, 0xA, 0, 2, v); };
    const auto sklx = [&](uint8_t* v) {
        return driver.ReadSMBusByteSKLX(0x80F5D000, 0xA8, 0x9C, 0xB4, 0xA, 0, 2, v);
    };
    const std::vector<stCase> cases = {
        {"ICH done", {1, 0x92, 0x42, 0}, ich, 1, 0x92},
        {"ICH busy", {0, 0x92, 0x42, 0}, ich, 4, 0xFF},
        {"ICH failed", {0, 0x92, 0x04, 0}, ich, 0, 0xFF},
        {"NVIDIA takes the byte whatever the result", {0, 0x33, 0x42, 0}, nvidia, 0, 0x33},
        {"SNBE failed", {0, 0x33, 0, 0}, snbe, 0, 0xFF},
        {"SKLX another nonzero result", {3, 0x44, 0, 0}, sklx, 3, 0x44},
    };
    for (const stCase& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(c.reply);
        uint8_t value = 0x5A;
        EXPECT_EQ(c.read(&value), c.result);
        EXPECT_EQ(value, c.value);
    }
    Answer({1, 0});
    EXPECT_EQ(driver.WriteSMBusByteICH(0xF040, 0x50, 2, 0x7F), 1);
}

TEST_F(KMDriverRequestTest, ConfigurationBlocksAndTheEnhancedWindow) {
    pc.AddPciFunction(0, 0x1F, 3).SetId(0x8086, 0xA323).SetDword(0x20, 0xEFA1).SetWriteMask(0x40, 0xFF);
    uint32_t dwords[2] = {};
    EXPECT_EQ(driver.ReadPCIConfig(0, 0x1F, 3, 0, 4, dwords), 1);
    EXPECT_EQ(dwords[0], 0xA3238086u);
    EXPECT_EQ(driver.ReadPCIConfig(0, 0x1F, 3, 0xFFC, 8, dwords), 0) << "a short reply";
    const uint8_t enable = 0x09;
    EXPECT_EQ(driver.WritePCIConfig(0, 0x1F, 3, 0x40, 1, &enable), 1);
    EXPECT_EQ(driver.ReadPCIConfig(0, 0x1F, 3, 0x40, 4, dwords), 1);
    EXPECT_EQ(dwords[0], 0x09u);
    EXPECT_EQ(driver.WritePCIConfig(0, 0x1F, 3, 0xFFE, 4, dwords), 0);

    pc.SetEcam(0xE0000000, 1);
    uint32_t value = 7;
    EXPECT_EQ(driver.ReadPCIExpressConfig(0xE00FB020, 0xA3238086, &value), 1);
    EXPECT_EQ(value, 0xEFA1u);
    value = 7;
    EXPECT_EQ(driver.ReadPCIExpressConfig(0xE00FB020, 0x29188086, &value), 0) << "another function";
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(driver.WritePCIExpressConfig(0xE00FB040, 0xA3238086, 0x0B), 1);
    EXPECT_EQ(driver.ReadPCIConfig(0, 0x1F, 3, 0x40, 4, dwords), 1);
    EXPECT_EQ(dwords[0], 0x0Bu);
}

TEST_F(KMDriverRequestTest, MechanismOneKeepsTheAddressRegister) {
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x29C0).SetWriteMask(0x54, 0xFFFFFFFF);
    ASSERT_EQ(driver.WritePortDword(0xCF8, 0x8000F840), 1);
    uint32_t value = 0;
    EXPECT_EQ(driver.ReadPCIConfigAddress(0x80000002, &value), 1);
    EXPECT_EQ(value, 0x29C0u) << "register 0 shifted right by 16";
    uint32_t address = 0;
    ASSERT_EQ(driver.ReadPortDword(0xCF8, &address), 1);
    EXPECT_EQ(address, 0x8000F840u);

    EXPECT_EQ(driver.WritePCIConfigPorts(0, 0, 0, 0x54, 0xFED00001), 1);
    EXPECT_EQ(driver.ReadPCIConfigPorts(0, 0, 0, 0x54, &value), 1);
    EXPECT_EQ(value, 0xFED00001u);
    pc.RecordAccesses(true);
    EXPECT_EQ(driver.WritePCIConfigAddress(0x80000002, 1), 0);
    EXPECT_TRUE(pc.Accesses().empty()) << "an unaligned write touches no port";
}

TEST_F(KMDriverRequestTest, MechanismTwoClosesItsWindowAgain) {
    pc.AddPciFunction(0, 3, 1).SetId(0x10DE, 0x0264);
    uint32_t value = 0;
    EXPECT_EQ(driver.ReadPCIConfigMech2(0, 3, 1, 0, &value), 1);
    EXPECT_EQ(value, 0x026410DEu);
    uint8_t key = 0xFF;
    ASSERT_EQ(driver.ReadPortByte(0xCF8, &key), 1);
    EXPECT_EQ(key, 0) << "the window no longer decodes";
    pc.InjectPortFault(0xC300, 0xC300, {sim::FAULT_FAIL});
    EXPECT_EQ(driver.ReadPCIConfigMech2(0, 3, 1, 0, &value), 0) << "a failed read is a failure";
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST_F(KMDriverRequestTest, VersionAndTheRefusedProcessorRequests) {
    int version = 0;
    EXPECT_EQ(driver.GetDriverVersion(&version), 1);
    EXPECT_EQ(version, 328);
    uint64_t buffer[16];
    int last = -1;
    EXPECT_EQ(driver.ReadIA64CPUID(buffer, &last), 0);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(driver.CallPAL(buffer), 0);
}

}  // namespace
