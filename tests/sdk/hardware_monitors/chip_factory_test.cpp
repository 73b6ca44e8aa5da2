#include "sdk/hardware_monitors/chip_factory.h"

#include <gtest/gtest.h>
#include <memory>

#include "sdk/access/io_request.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/hardware_monitors/board_tables.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/hardware_monitors/lpcio.h"
#include "tests/sdk/hardware_monitors/register_space_fake.h"

namespace {

TEST(ChipClassTest, VendorAndChipChooseTheClass) {
    const struct {
        uint32_t vendor;
        uint32_t code;
        int chipClass;
    } cases[] = {
        {0x5CA3, 0xC100A0, CHIP_CLASS_W83627DHG},
        {0x5CA3, 0xC100C4, CHIP_CLASS_NCT6106},
        {0x5CA3, 0xC100D4, CHIP_CLASS_NCT6776},
        {0x5CA3, 0xC100B4, CHIP_CLASS_NCT6776},
        {0x5CA3, 0x880000, CHIP_CLASS_W83627EHF},
        {0x5CA3, 0xA10088, CHIP_CLASS_W83627EHF},
        {0x5CA3, 0x310000, CHIP_CLASS_AS99127F},
        {0x5CA3, 0x720000, CHIP_CLASS_W83791D},
        {0x5CA3, 0x7B0000, CHIP_CLASS_W83793},
        {0x5CA3, 0x500000, CHIP_CLASS_NONE},
        {0x90, 0x128721, CHIP_CLASS_IT87},
        {0x90, 0x008705, CHIP_CLASS_IT87},
        {0x90, 0x208721, CHIP_CLASS_NONE},
        {0x694, 0x310000, CHIP_CLASS_AS99127F},
        {0x12C3, 0x400000, CHIP_CLASS_ASUS_ROG_40},
        {0xA1, 0x05, CHIP_CLASS_NONE},
        {0x41, 0x42, CHIP_CLASS_ADM1021},
        {0x41, 0x76, CHIP_CLASS_ADT7475},
        {0x41, 0x3298, CHIP_CLASS_ASP0800},
        {0x41, 0x30, CHIP_CLASS_NONE},
        {0x4D, 0x16, CHIP_CLASS_MAX1617},
        {0x50, 0xC7, CHIP_CLASS_NCT6683},
        {0x50, 0x1C3, CHIP_CLASS_MSI_NCT7802},
        {0x50, 0x1C8, CHIP_CLASS_NCT6791},
        {0x55, 0x25, CHIP_CLASS_LPC47M192},
        {0x55, 0x6A, CHIP_CLASS_EMC6D10X},
        {0x55, 0xB4, CHIP_CLASS_EMC6W201},
        {0x55, 1, CHIP_CLASS_EMCT03},
        {0x55, 2, CHIP_CLASS_LPC47B397},
        {0x55, 3, CHIP_CLASS_LPC47M10X},
        {0x55, 0x8A, CHIP_CLASS_DME1737},
        {0x55, 0x8B, CHIP_CLASS_NONE},
        {0x61, 0x6D, CHIP_CLASS_ASC7621},
        {0x1106, 0x1211, CHIP_CLASS_VT1211},
        {0x1934, 0x1106, CHIP_CLASS_F71882F},
        {0x1934, 0x0903, CHIP_CLASS_F8000},
        {0x1934, 0x1010, CHIP_CLASS_F81865F},
        {0x1934, 0x1001, CHIP_CLASS_F71808E},
        {0x1934, 0x1210, CHIP_CLASS_NONE},
        {0xC001, 0x0701, CHIP_CLASS_CHL8326},
        {0xFF02, 0x87, CHIP_CLASS_LM87},
        {0xFF02, 0xE9, CHIP_CLASS_NONE},
    };
    for (const auto& chip : cases) {
        EXPECT_EQ(SelectChipClass(chip.vendor, chip.code), chip.chipClass)
            << std::hex << chip.vendor << " " << chip.code;
    }
}

TEST(ChipClassTest, ProcessorCodeOfTheFamilyByModel) {
    EXPECT_EQ(ChipFactoryCPUCode(0x1040000, 0x9E), CPU_CODE_MODEL_9E);
    EXPECT_EQ(ChipFactoryCPUCode(0x1040007, 0x55), CPU_CODE_MODEL_55);
    EXPECT_EQ(ChipFactoryCPUCode(0x10400FF, 0x3C), CPU_CODE_NONE);
    EXPECT_EQ(ChipFactoryCPUCode(0x1050000, 0x9E), CPU_CODE_NONE);
    EXPECT_EQ(ChipFactoryCPUCode(0x2100000, 0x9E), CPU_CODE_NONE);
}

TEST(ChipClassTest, ProcessorCodeIsProcessorZerosFirstThread) {
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    EXPECT_EQ(GetChipFactoryCPUCode(), CPU_CODE_NONE) << "no processor interface";
    CCPUInterface cpu(0);
    for (int apicId : {0, 1}) {
        auto* thread = new CCPUThread;
        thread->apicId = apicId;
        thread->threadsPerPackage = 2;
        thread->coresPerPackage = 2;
        thread->classCode = 0x1040000;
        thread->model = 0x0E;
        thread->displayModel = apicId == 0 ? 0x9E : 0x55;
        cpu.threads->AddTail(thread);
    }
    cpu.BuildTopology();
    sdk->cpuInterface = &cpu;
    EXPECT_EQ(GetChipFactoryCPUCode(), CPU_CODE_MODEL_9E);
    sdk->cpuInterface = nullptr;
    ORVIKSDK::DeleteInstance();
}

class ChipFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
    }
    void TearDown() override { ORVIKSDK::DeleteInstance(); }

    FakeRegisterSpace space;
    ORVIKSDK* sdk = nullptr;
    CHardwareMonitorInterface monitors{-1, -1, 0};
};

TEST_F(ChipFactoryTest, ChipWithoutBuiltClassBecomesThePlainMonitorWithEverythingInstalled) {
    auto* board = new CMainboard("Board");
    board->boardKey = 0x56C;
    sdk->SetMainboard(board);
    auto request = std::make_unique<CSMBusRequest>(1, 0x2E);
    CIORequest* given = request.get();
    CHardwareMonitor* monitor =
        monitors.CreateChipMonitor(board, 0x90, 0x208721, &space, std::move(request), nullptr);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->chipId, 0xB08721);
    EXPECT_STREQ(monitor->name, "Hardware monitor ID=0xB08721");
    EXPECT_EQ(monitor->kind, SOURCE_KIND_CHIP);
    EXPECT_EQ(monitor->registerSpace, &space);
    EXPECT_EQ(monitor->request, given);
    EXPECT_EQ(monitor->boardId, 0x56C);
    EXPECT_EQ(monitor->owningDevice, board);
    EXPECT_EQ(monitors.monitors->GetCount(), 1);

    CHardwareMonitor* second = monitors.CreateChipMonitor(board, 0x5CA3, 0x5000A0, &space, nullptr, nullptr);
    EXPECT_EQ(second->chipId, 0x5CF300A0) << "the block id shares bits with the vendor";
    EXPECT_EQ(second->request, nullptr);
    CTListIterator<CHardwareMonitor> order(monitors.monitors);
    EXPECT_EQ(order.GetFirst(), monitor);
    EXPECT_EQ(order.GetNext(), second);
}

TEST_F(ChipFactoryTest, OnlyAMainboardGivesBoardIdAndOwner) {
    CLPCIO superIO;
    CHardwareMonitor* fromSuperIO =
        monitors.CreateChipMonitor(&superIO, 0x41, 0x75, &space, nullptr, nullptr);
    EXPECT_EQ(fromSuperIO->boardId, -1);
    EXPECT_EQ(fromSuperIO->owningDevice, nullptr);
    CHardwareMonitor* withoutDevice =
        monitors.CreateChipMonitor(nullptr, 0x41, 0x75, &space, nullptr, nullptr);
    EXPECT_EQ(withoutDevice->boardId, -1);
    EXPECT_EQ(withoutDevice->owningDevice, nullptr);
}

constexpr stVoltageLabelEntry CHIP_VOLTAGES[] = {{"VIN0", SENSOR_CLASS_VOLTAGE, 1, 1, 1},
                                                 {nullptr, -1, 0, 0, 0}};
constexpr stSensorLabelEntry CHIP_TEMPERATURES[] = {{"TMPIN0", SENSOR_CLASS_TEMPERATURE, 1},
                                                    {nullptr, -1, 0}};
constexpr stSensorLabelEntry CHIP_FANS[] = {{"FANIN0", SENSOR_CLASS_FAN, 1}, {nullptr, -1, 0}};
constexpr stVoltageLabelEntry V1[] = {{"CPU VCORE", SENSOR_CLASS_VOLTAGE, 1, 1, 1}, {nullptr, -1, 0, 0, 0}};
constexpr stVoltageLabelEntry V2[] = {{"VCORE", SENSOR_CLASS_VOLTAGE, 1, 1, 1}, {nullptr, -1, 0, 0, 0}};
constexpr stVoltageLabelEntry V3[] = {{"Vcore", SENSOR_CLASS_VOLTAGE, 1, 1, 1}, {nullptr, -1, 0, 0, 0}};
constexpr stSensorLabelEntry T1[] = {{"CPU", SENSOR_CLASS_TEMPERATURE, 1}, {nullptr, -1, 0}};
constexpr stSensorLabelEntry HIDDEN[] = {{nullptr, -1, 0}};

constexpr uint32_t BOARD = 0x9275F120;
constexpr uint32_t OTHER_BOARD = 0x12345;

constexpr stBoardTableEntry BOARDS[] = {
    {OTHER_BOARD, BOARD_ANY, BOARD_ANY, BOARD_ANY, V3, nullptr, nullptr},
    {BOARD, BoardValueIs(CPU_CODE_MODEL_9E), BOARD_ANY, BOARD_ANY, V1, nullptr, nullptr},
    {BOARD, BoardValueIsNot(CPU_CODE_MODEL_9E), BOARD_ANY, BOARD_ANY, V2, nullptr, nullptr},
    {BOARD, BOARD_ANY, BOARD_ANY, BOARD_ANY, nullptr, T1, HIDDEN},
    {BOARD, BOARD_ANY, BoardValueIs(0x4E), BOARD_ANY, V3, nullptr, nullptr},
    {BOARD, BOARD_ANY, BOARD_ANY, BoardValueIs(0x662), nullptr, CHIP_TEMPERATURES, nullptr},
    {BOARD, BOARD_ANY, BOARD_ANY, BoardValueIsNot(0x662, 0x4A5), nullptr, nullptr, CHIP_FANS},
};

struct stBoardCase {
    const char* why;
    stBoardContext board;
    const stVoltageLabelEntry* voltages;
    const stSensorLabelEntry* temperatures;
    const stSensorLabelEntry* fans;
};

TEST(BoardTablesTest, LaterEntriesOverrideEarlierOnesTableByTable) {
    const stBoardCase cases[] = {
        {"unlisted board keeps the chip's tables",
         {0x777, 0x662, CPU_CODE_MODEL_9E, 0x2E},
         CHIP_VOLTAGES,
         CHIP_TEMPERATURES,
         CHIP_FANS},
        {"processor variant", {static_cast<int>(BOARD), 0x4A5, CPU_CODE_MODEL_9E, 0x2E}, V1, T1, HIDDEN},
        {"other processors", {static_cast<int>(BOARD), 0x4A5, CPU_CODE_NONE, 0x2E}, V2, T1, HIDDEN},
        {"port variant comes later",
         {static_cast<int>(BOARD), 0x4A5, CPU_CODE_MODEL_9E, 0x4E},
         V3,
         T1,
         HIDDEN},
        {"board sum variant",
         {static_cast<int>(BOARD), 0x662, CPU_CODE_NONE, 0x2E},
         V2,
         CHIP_TEMPERATURES,
         HIDDEN},
        {"any other sum", {static_cast<int>(BOARD), 0x111, CPU_CODE_NONE, -1}, V2, T1, CHIP_FANS},
        {"a voltage-only entry",
         {static_cast<int>(OTHER_BOARD), 0x111, CPU_CODE_NONE, -1},
         V3,
         CHIP_TEMPERATURES,
         CHIP_FANS},
    };
    for (const stBoardCase& boardCase : cases) {
        SCOPED_TRACE(boardCase.why);
        CHardwareMonitor monitor(SOURCE_KIND_CHIP, 1);
        monitor.voltageTable = CHIP_VOLTAGES;
        monitor.temperatureTable = CHIP_TEMPERATURES;
        monitor.fanTable = CHIP_FANS;
        ApplyBoardTables(&monitor, BOARDS, std::size(BOARDS), boardCase.board);
        EXPECT_EQ(monitor.voltageTable, boardCase.voltages);
        EXPECT_EQ(monitor.temperatureTable, boardCase.temperatures);
        EXPECT_EQ(monitor.fanTable, boardCase.fans);
    }
}

}  // namespace
