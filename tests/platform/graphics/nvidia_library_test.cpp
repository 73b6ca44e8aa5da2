#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "platform/graphics/simulated_nvidia_library.h"

namespace {

namespace nv = platform::graphics;

// A library loaded and started with one GPU, and a structure of the layout given that ends
// in a guard the functions must leave alone.
class NvidiaLibraryTest : public testing::Test {
protected:
    void Start(nv::stNvGpu gpu) {
        library.AddGpu(std::move(gpu));
        library.SetPresent(true);
        ASSERT_TRUE(library.Load());
        ASSERT_EQ(Function<nv::NvInitialize>(nv::NV_INITIALIZE)(), nv::NV_OK);
        uint32_t count = 0;
        ASSERT_EQ(Function<nv::NvEnumPhysicalGpus>(nv::NV_ENUM_PHYSICAL_GPUS)(handles, &count), nv::NV_OK);
        ASSERT_EQ(count, 1u);
    }
    void TearDown() override { library.Free(); }
    template <class Type>
    Type Function(uint32_t id) {
        return reinterpret_cast<Type>(library.QueryInterface(id));
    }
    std::vector<uint8_t> Structure(uint32_t size, uint32_t word) {
        std::vector<uint8_t> structure(size + GUARD, 0xA5);
        std::memset(structure.data(), 0, size);
        std::memcpy(structure.data(), &word, sizeof word);
        return structure;
    }
    static bool GuardKept(const std::vector<uint8_t>& structure) {
        for (size_t i = structure.size() - GUARD; i < structure.size(); ++i) {
            if (structure[i] != 0xA5) {
                return false;
            }
        }
        return true;
    }
    static uint32_t Word(const std::vector<uint8_t>& structure, size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, structure.data() + offset, sizeof value);
        return value;
    }

    static constexpr size_t GUARD = 64;
    nv::SimulatedNvidiaLibrary library;
    nv::NvPhysicalGpuHandle handles[nv::NV_MAX_PHYSICAL_GPUS] = {};
};

TEST_F(NvidiaLibraryTest, AStructureOfAnotherVersionOrSizeIsRefused) {
    nv::stNvGpu gpu;
    gpu.power = {{true, 1000}};
    ASSERT_NO_FATAL_FAILURE(Start(gpu));
    auto power = Function<nv::NvGetStructure>(nv::NV_GET_POWER_STATUS);
    for (uint32_t word : {nv::NvStructVersion(72, 2), nv::NvStructVersion(64, 1), 0u}) {
        std::vector<uint8_t> structure = Structure(72, word);
        EXPECT_EQ(power(handles[0], structure.data()), nv::NV_INCOMPATIBLE_STRUCT_VERSION)
            << std::hex << word;
    }
    std::vector<uint8_t> structure = Structure(72, nv::NV_POWER_STATUS.Word());
    EXPECT_EQ(power(handles[0], structure.data()), nv::NV_OK);
    EXPECT_EQ(power(nullptr, structure.data()), nv::NV_INVALID_ARGUMENT);
}

// The driver counts what it knows and writes what fits.
TEST_F(NvidiaLibraryTest, ListsLongerThanTheirStructureAreCountedInFullAndWrittenAsFarAsTheyFit) {
    nv::stNvGpu gpu;
    gpu.power = std::vector<nv::stNvPower>(9, {true, 5000});
    gpu.fanRpms = std::vector<uint32_t>(50, 1200);
    gpu.pstates =
        std::vector<nv::stNvPstate>(15, {0, 0, 900, std::vector<nv::stNvClock>(40, {0, 1, 1, 1, 1})});
    ASSERT_NO_FATAL_FAILURE(Start(gpu));
    std::vector<uint8_t> power = Structure(nv::NV_POWER_STATUS.size, nv::NV_POWER_STATUS.Word());
    ASSERT_EQ(Function<nv::NvGetStructure>(nv::NV_GET_POWER_STATUS)(handles[0], power.data()), nv::NV_OK);
    EXPECT_EQ(Word(power, 4), 9u);
    EXPECT_TRUE(GuardKept(power));
    std::vector<uint8_t> fans = Structure(nv::NV_FAN_COOLERS.size, nv::NV_FAN_COOLERS.Word());
    ASSERT_EQ(Function<nv::NvGetStructure>(nv::NV_GET_FAN_COOLERS)(handles[0], fans.data()), nv::NV_OK);
    EXPECT_EQ(Word(fans, 4), 50u);
    EXPECT_TRUE(GuardKept(fans));
    std::vector<uint8_t> table = Structure(nv::NV_PSTATE_TABLE.size, nv::NV_PSTATE_TABLE.Word());
    ASSERT_EQ(
        Function<nv::NvGetPstateTable>(nv::NV_GET_PSTATE_TABLE)(handles[0], nv::NV_ALL_PSTATES, table.data()),
        nv::NV_OK);
    EXPECT_EQ(Word(table, 4), 15u);
    EXPECT_EQ(Word(table, 12), 40u);
    EXPECT_TRUE(GuardKept(table));
    std::vector<uint8_t> voltages = Structure(nv::NV_PSTATE_VOLTAGES.size, nv::NV_PSTATE_VOLTAGES.Word());
    ASSERT_EQ(Function<nv::NvGetStructure>(nv::NV_GET_PSTATE_VOLTAGES)(handles[0], voltages.data()),
              nv::NV_OK);
    EXPECT_TRUE(GuardKept(voltages));
}

TEST_F(NvidiaLibraryTest, OmittedFunctionsAreNotHandedOutAndNoneBeforeLoad) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    library.Omit(nv::NV_GET_FAN_COOLERS);
    EXPECT_EQ(library.QueryInterface(nv::NV_GET_FAN_COOLERS), nullptr);
    EXPECT_NE(library.QueryInterface(nv::NV_GET_THERMAL_SETTINGS), nullptr);
    EXPECT_EQ(library.QueryInterface(nv::NV_SET_PSTATE_TABLE), nullptr) << "no clock writes";
    nv::SimulatedNvidiaLibrary absent;
    EXPECT_FALSE(absent.Load());
    EXPECT_EQ(absent.QueryInterface(nv::NV_INITIALIZE), nullptr);
}

}  // namespace
