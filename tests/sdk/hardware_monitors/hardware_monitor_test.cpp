/*
 * Tests the common part of a hardware monitor: poll timing, sensor lists, label tables, value
 * formulas, register access and report text. Most tests follow one path: put a raw count or input
 * on a sensor, point the monitor at a label table, call ApplyLabelTables or ComputeValues, then
 * read back the list or value. Register tests instead plug a fake register space and a heap-made
 * request into the monitor, and both must be present before an access goes out. The SDK root is
 * shared by the whole process, so the fixture deletes it around each test. HeldMutex adds a second
 * thread for cases where the register lock is taken.
 */
#include "sdk/hardware_monitors/hardware_monitor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/core/fake_value_writer.h"
#include "tests/sdk/hardware_monitors/register_space_fake.h"
#include "tests/sdk/list_walk.h"

namespace {

// A sensor id joins the class bits with the index in the low bits. The role bits stay zero here,
// so these ids match a labelled sensor only where the lookup masks the role out.
constexpr int VOLTAGE_0 = SENSOR_CLASS_VOLTAGE | 0;
constexpr int VOLTAGE_1 = SENSOR_CLASS_VOLTAGE | 1;
constexpr int VOLTAGE_3 = SENSOR_CLASS_VOLTAGE | 3;

class CountingMonitor : public CHardwareMonitor {
public:
    explicit CountingMonitor(int kind, int chipId = 0x5CA300C1) : CHardwareMonitor(kind, chipId) {}
    // Returns 1, the result the poll tests expect from a PollUpdate that fired; 0 means that no
    // update ran.
    int Update() override {
        ++updates;
        return 1;
    }
    int updates = 0;
};

// One sensor of the class at index 0, in a fresh SDK root.
template <typename Sensor>
struct stOneSensorChip {
    // Members are constructed before this body runs, so chip and sensor already exist when the old
    // root is deleted. AddSensor must come after the deletion, otherwise the sensor would be
    // listed in the root that is going away.
    stOneSensorChip() {
        ORVIKSDK::DeleteInstance();
        chip.AddSensor(sensor);
    }
    CountingMonitor chip{SOURCE_KIND_CHIP};
    Sensor* sensor = new Sensor(0);
};

// A fresh SDK root owns the sensors each test makes.
class HardwareMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ORVIKSDK::DeleteInstance(); }
    void TearDown() override { ORVIKSDK::DeleteInstance(); }

    // The returned pointer is only borrowed: a test may change the sensor but must not delete it.
    // Sensors enter the lists in call order, which the list tests compare exactly.
    template <typename Sensor>
    Sensor* Add(int index) {
        auto* sensor = new Sensor(index);
        monitor.AddSensor(sensor);
        return sensor;
    }

    CountingMonitor monitor{SOURCE_KIND_CHIP};
};

// The id is printed as eight upper-case hex digits of the unsigned value, so -1 becomes
// 0xFFFFFFFF. The two float defaults matter further down: 3.6 enters the negative voltage formula
// and 1350000 the fan count formula.
TEST_F(HardwareMonitorTest, NameAndDividerComeFromChipIdAndKind) {
    EXPECT_STREQ(monitor.name, "Hardware monitor ID=0x5CA300C1");
    EXPECT_STREQ(CHardwareMonitor(SOURCE_KIND_BATTERY, -1).name, "Hardware monitor ID=0xFFFFFFFF");
    EXPECT_EQ(monitor.boardId, -1);
    EXPECT_FLOAT_EQ(monitor.referenceVoltage, 3.6f);
    EXPECT_FLOAT_EQ(monitor.fanConstant, 1350000.0f);
    const struct {
        int kind;
        int divider;
    } cases[] = {
        {SOURCE_KIND_CHIP, 3},
        {SOURCE_KIND_POWER_SUPPLY, 5},
        {SOURCE_KIND_ACPI, 2},
        {SOURCE_KIND_MEMORY_MODULE, 2},
        {SOURCE_KIND_ESA_DEVICE, 2},
        {SOURCE_KIND_COOLER, 5},
        {SOURCE_KIND_BATTERY, 3},
        {SOURCE_KIND_DISPLAY_API, 2},
        {SOURCE_KIND_NETWORK, 2},
        {SOURCE_KIND_ASUS_WMI, 3},
        {0, 2},
        {7, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CHardwareMonitor(c.kind, 1).pollDivider, c.divider) << "kind " << c.kind;
    }
}

// The divider is 5, so periodic updates fall on calls 5, 10 and 15. With the forced one that makes
// four updates.
TEST_F(HardwareMonitorTest, PollFiresOnEveryDividerthCallAndAForcedPollKeepsTheCount) {
    CountingMonitor supply(SOURCE_KIND_POWER_SUPPLY);
    std::vector<int> fired;
    for (int call = 1; call <= 15; ++call) {
        if (call == 7) {
            // Call 6 has left the counter at 1 and the forced poll must not touch it. A reset to 0
            // here would move the next periodic update from call 10 to 11, and an extra count
            // would move it to 9.
            EXPECT_EQ(supply.PollUpdate(1), 1);
            EXPECT_EQ(supply.pollCounter, 1) << "forced between two periodic updates";
        }
        if (supply.PollUpdate(0) == 1) {
            fired.push_back(call);
        }
    }
    EXPECT_EQ(fired, (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(supply.updates, 4);
}

// With a divider of 0 or -1 the periodic path neither updates nor counts, so pollCounter stays 0
// however often it is called. Forcing bypasses the divider altogether.
TEST_F(HardwareMonitorTest, ADividerBelowOneNeverFiresUnlessForced) {
    for (int divider : {0, -1}) {
        CountingMonitor never(SOURCE_KIND_CHIP);
        never.pollDivider = divider;
        for (int call = 0; call < 10; ++call) {
            EXPECT_EQ(never.PollUpdate(0), 0);
        }
        EXPECT_EQ(never.updates, 0);
        EXPECT_EQ(never.pollCounter, 0);
        EXPECT_EQ(never.PollUpdate(1), 1);
        EXPECT_EQ(never.updates, 1);
    }
}

TEST_F(HardwareMonitorTest, AddSensorListsByClassAndReachesTheSdkAndTheOwningComposite) {
    CMainboard board("Mainboard");
    CTList<CSensor> unrelated;
    // The owner is set before the first Add, so each sensor reaches the board's list at the moment
    // it is added to the monitor.
    monitor.SetOwningDevice(&board);
    auto* voltage = Add<CVoltageSensor>(0);
    auto* fan = Add<CFanSensor>(2);
    auto* load = Add<CUtilizationSensor>(0);
    auto* counter = Add<CCounterSensor>(0);
    EXPECT_EQ(Walk(monitor.GetSensorList(-1)), (std::vector<CSensor*>{voltage, fan, load, counter}));
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_VOLTAGE)), (std::vector<CSensor*>{voltage}));
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_FAN)), (std::vector<CSensor*>{fan}));
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_COUNTER)), (std::vector<CSensor*>{counter}));
    // A class without a list gives nullptr, not an empty list, so callers must test the pointer
    // before walking it.
    EXPECT_EQ(monitor.GetSensorList(SENSOR_CLASS_TEMPERATURE), nullptr) << "no such sensor yet";
    EXPECT_EQ(monitor.GetSensorList(SENSOR_CLASS_UTILIZATION), nullptr) << "all-sensors list only";
    EXPECT_EQ(monitor.GetSensorList(0x1234), nullptr);
    EXPECT_EQ(Walk(ORVIKSDK::GetInstance()->sensors), (std::vector<CSensor*>{voltage, fan, load, counter}));
    EXPECT_EQ(Walk(board.GetSensorList()), (std::vector<CSensor*>{voltage, fan, load, counter}));
    // The second argument is a position in the class list, not the sensor's own index: the fan was
    // made with index 2 and is still found at 0. Positions outside the list, negative ones
    // included, give nullptr.
    EXPECT_EQ(monitor.GetSensor(SENSOR_CLASS_FAN, 0), fan);
    EXPECT_EQ(monitor.GetSensor(SENSOR_CLASS_FAN, 1), nullptr);
    EXPECT_EQ(monitor.GetSensor(SENSOR_CLASS_FAN, -1), nullptr);
}

TEST_F(HardwareMonitorTest, OnlyACompositeDeviceBecomesTheOwner) {
    struct CPlainDevice : CDevice {
        CPlainDevice() : CDevice(DEVICE_TYPE_LPCIO) {}
        void Report(CReportGenerator*) override {}
    } plain;
    // The plain device is tried twice: first with no owner set, where the pointer must stay null,
    // and later over an existing owner, where neither it nor nullptr may displace the board.
    monitor.SetOwningDevice(&plain);
    EXPECT_EQ(monitor.owningDevice, nullptr);
    CMainboard board("Mainboard");
    monitor.SetOwningDevice(&board);
    monitor.SetOwningDevice(&plain);
    monitor.SetOwningDevice(nullptr);
    EXPECT_EQ(monitor.owningDevice, &board);
}

TEST_F(HardwareMonitorTest, FindSensorByIdIgnoresTheRoleBits) {
    auto* third = Add<CVoltageSensor>(3);
    // The stored id now carries a role. It must be found both by an id without a role and by one
    // with a different role, since only class and index are compared; the same index in another
    // class must not match.
    third->id = LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_PLUS_12V, 3);
    EXPECT_EQ(monitor.FindSensorById(VOLTAGE_3), third);
    EXPECT_EQ(monitor.FindSensorById(LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_VCORE, 3)), third);
    EXPECT_EQ(monitor.FindSensorById(SENSOR_CLASS_TEMPERATURE | 3), nullptr);
}

TEST_F(HardwareMonitorTest, LabelTablesSetTheRoleRenameOrderAndHideUnnamedInputs) {
    auto* vin0 = Add<CVoltageSensor>(0);
    auto* vin1 = Add<CVoltageSensor>(1);
    auto* vin3 = Add<CVoltageSensor>(3);
    // Input 1 has a name of its own but no row in the table. The row decides whether it is shown,
    // not the name.
    std::strcpy(vin1->name, "VIN1");
    static constexpr stVoltageLabelEntry TABLE[] = {
        {"+12V", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_PLUS_12V, 3), VOLTAGE_FORMULA_SCALE, 1, 1},
        {"Input 7", VOLTAGE_0 + 7, VOLTAGE_FORMULA_SCALE, 1, 1},
        {"CPU VCORE", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1, 1},
        {nullptr, LABEL_TABLE_END, 0, 0, 0},
    };
    monitor.voltageTable = TABLE;
    monitor.ApplyLabelTables();
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_VOLTAGE)), (std::vector<CSensor*>{vin3, vin0}))
        << "table order; the unnamed input 1 is hidden, the missing input 7 skipped";
    EXPECT_EQ(vin3->id, TABLE[0].sensorId);
    EXPECT_STREQ(vin3->name, "+12V");
    EXPECT_STREQ(vin0->name, "CPU VCORE");
    EXPECT_EQ((vin0->id & SENSOR_ROLE_MASK) >> SENSOR_ROLE_SHIFT, SENSOR_ROLE_VCORE);
    // Positions follow the labelled list once a table is applied: position 1 is now the sensor
    // with index 0, because its row comes after the +12V row.
    EXPECT_EQ(monitor.GetSensor(SENSOR_CLASS_VOLTAGE, 1), vin0);

    auto* vin7 = Add<CVoltageSensor>(7);
    // The second application starts again from the table, so input 7 takes its row's place between
    // the other two instead of going to the end. vin3 and vin0 already carry role bits in their
    // ids and are still matched to their rows.
    monitor.ApplyLabelTables();
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_VOLTAGE)), (std::vector<CSensor*>{vin3, vin7, vin0}))
        << "a sensor made later is named at the next application";
}

// Three states are kept apart: an empty table gives a list with no entries, a null table falls
// back to the plain class list, and a class that has no sensor gives nullptr. The fan has no table
// and stays visible throughout.
TEST_F(HardwareMonitorTest, AnEmptyTableHidesTheClassAndANullTableShowsTheClassList) {
    auto* temperature = Add<CTemperatureSensor>(0);
    auto* fan = Add<CFanSensor>(0);
    static constexpr stSensorLabelEntry EMPTY[] = {{nullptr, LABEL_TABLE_END, 0}};
    monitor.temperatureTable = EMPTY;
    monitor.ApplyLabelTables();
    ASSERT_NE(monitor.GetSensorList(SENSOR_CLASS_TEMPERATURE), nullptr);
    EXPECT_EQ(monitor.GetSensorList(SENSOR_CLASS_TEMPERATURE)->GetCount(), 0);
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_FAN)), (std::vector<CSensor*>{fan}));
    monitor.temperatureTable = nullptr;
    monitor.ApplyLabelTables();
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_TEMPERATURE)), (std::vector<CSensor*>{temperature}));
}

// A board row naming the same input twice: listed once, named and valued by the later row,
// so that its minimum and maximum hold values of one formula only.
TEST_F(HardwareMonitorTest, AnInputNamedTwiceIsListedAndValuedOnce) {
    auto* vin3 = Add<CVoltageSensor>(3);
    auto* vin1 = Add<CVoltageSensor>(1);
    // Input 3 has two rows. The first fixes its place in the list, ahead of input 1, while the
    // last fixes its name, id and formula.
    static constexpr stVoltageLabelEntry TABLE[] = {
        {"VIN3", VOLTAGE_3, VOLTAGE_FORMULA_SCALE, 1, 1},
        {"VIN1", VOLTAGE_1, VOLTAGE_FORMULA_SCALE, 1, 1},
        {"+12V", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_PLUS_12V, 3), VOLTAGE_FORMULA_SCALE, 6, 1},
        {nullptr, LABEL_TABLE_END, 0, 0, 0},
    };
    monitor.voltageTable = TABLE;
    monitor.ApplyLabelTables();
    EXPECT_EQ(Walk(monitor.GetSensorList(SENSOR_CLASS_VOLTAGE)), (std::vector<CSensor*>{vin3, vin1}));
    EXPECT_STREQ(vin3->name, "+12V");
    EXPECT_EQ(vin3->id, TABLE[2].sensorId);
    vin3->input = 2.0f;
    vin1->input = 1.0f;
    // Only the +12V row may apply: 2.0 * 6 / 1 = 12. If the VIN3 row were computed as well, its
    // 2.0 * 1 / 1 = 2 would show up as the minimum. Several ticks make sure that no later pass
    // brings it back.
    for (int tick = 0; tick < 3; ++tick) {
        monitor.ComputeValues();
    }
    EXPECT_FLOAT_EQ(vin3->GetValue(), 12.0f);
    EXPECT_FLOAT_EQ(vin3->GetMin(), 12.0f);
    EXPECT_FLOAT_EQ(vin3->GetMax(), 12.0f);
}

// One row of the formula test. A raw of -1 stands for no count; raw only matters where input is 0.
struct stVoltageCase {
    int formula;
    float k1;
    float k2;
    float input;
    int raw;
    float expected;
    const char* why;
};

TEST_F(HardwareMonitorTest, VoltageFormulas) {
    const stVoltageCase cases[] = {
        {VOLTAGE_FORMULA_SCALE, 2, 1, 1.5f, -1, 3.0f, "x2/1 of an internal halving"},
        {VOLTAGE_FORMULA_SCALE, 6, 1, 0.0f, 200, 1200.0f, "no pin voltage: the raw count"},
        {VOLTAGE_FORMULA_DIVIDER, 34, 51, 3.0f, -1, 5.0f, "reference: 1+34/51 of a +5V divider"},
        {VOLTAGE_FORMULA_DIVIDER, 30, 10, 3.0f, -1, 12.0f, "reference: 1+30/10 of a +12V divider"},
        {VOLTAGE_FORMULA_NEGATIVE, 56, 10, 2.0f, -1, -6.96f, "d = 0.848485"},
        {VOLTAGE_FORMULA_NEGATIVE, 232, 56, 2.0f, -1, 5.1429f * 2.0f - 14.914f, "5.143 v - 14.914"},
        {VOLTAGE_FORMULA_NEGATIVE, 120, 56, 1.0f, -1, 3.1429f - 7.7143f, "3.143 v - 7.714"},
        {VOLTAGE_FORMULA_LINEAR, 2.0f, 0.016f, 1.5f, -1, 3.016f, "v k1 + k2"},
    };
    for (const stVoltageCase& c : cases) {
        // A new chip, sensor and root for each case, so that no value, minimum or maximum carries
        // over from the previous formula.
        stOneSensorChip<CVoltageSensor> one;
        one.sensor->input = c.input;
        one.sensor->raw = c.raw;
        const stVoltageLabelEntry table[] = {{"V", VOLTAGE_0, c.formula, c.k1, c.k2},
                                             {nullptr, LABEL_TABLE_END, 0, 0, 0}};
        one.chip.voltageTable = table;
        // ApplyLabelTables is not called first: ComputeValues works from the table itself, so
        // values do not depend on the labels having been applied.
        one.chip.ComputeValues();
        EXPECT_NEAR(one.sensor->GetValue(), c.expected, 0.01f) << c.why;
    }
}

// The row matches the sensor, but its formula number 5 is not handled. The sensor then never
// receives a value and stays invalid, rather than showing its unscaled input.
TEST_F(HardwareMonitorTest, AnUnknownFormulaLeavesTheSensorAlone) {
    auto* sensor = Add<CVoltageSensor>(0);
    sensor->input = 1.0f;
    static constexpr stVoltageLabelEntry TABLE[] = {{"V", VOLTAGE_0, 5, 1, 1},
                                                    {nullptr, LABEL_TABLE_END, 0, 0, 0}};
    monitor.voltageTable = TABLE;
    monitor.ComputeValues();
    EXPECT_FALSE(sensor->IsValid());
}

// Voltages are the one class here with a fallback when there is no table: a non-zero input becomes
// the value, and an input of 0 gives way to the raw count. Temperatures and fans without a table
// get no value.
TEST_F(HardwareMonitorTest, WithoutVoltageTableTheInputOrTheRawCountIsTheValue) {
    auto* pin = Add<CVoltageSensor>(0);
    auto* count = Add<CVoltageSensor>(1);
    pin->input = 1.2f;
    count->input = 0.0f;
    count->raw = 200;
    monitor.ComputeValues();
    EXPECT_FLOAT_EQ(pin->GetValue(), 1.2f);
    EXPECT_FLOAT_EQ(count->GetValue(), 200.0f);
    EXPECT_FLOAT_EQ(pin->GetMin(), 1.2f) << "tracked";
}

struct stTemperatureCase {
    int format;
    int raw;
    float reference;
    float expected;
};

// Signed takes raw as an 8-bit two's complement number and adds the reference: 0x28 is 40, and 40
// - 10 = 30. Half degree takes nine bits in steps of 0.5: 0x1FF is -1 step, or -0.5, and 0x065 is
// 101 steps, so 50.5 + 2 = 52.5. The 7-bit formats drop bit 7, so 0xC5 becomes 0x45 = 69; the
// offset format adds the reference, 69 - 64 = 5, while the plain one ignores it and stays at 69.
TEST_F(HardwareMonitorTest, TemperatureFormats) {
    const stTemperatureCase cases[] = {
        {TEMP_FORMAT_SIGNED, 0x7F, 0, 127},        {TEMP_FORMAT_SIGNED, 0x80, 0, -128},
        {TEMP_FORMAT_SIGNED, 0xFF, 0, -1},         {TEMP_FORMAT_SIGNED, 0x28, -10, 30},
        {TEMP_FORMAT_HALF_DEGREE, 0x064, 0, 50},   {TEMP_FORMAT_HALF_DEGREE, 0x1FF, 0, -0.5f},
        {TEMP_FORMAT_HALF_DEGREE, 0x100, 0, -128}, {TEMP_FORMAT_HALF_DEGREE, 0x065, 2, 52.5f},
        {TEMP_FORMAT_7BIT_OFFSET, 0xC5, 0, 0x45},  {TEMP_FORMAT_7BIT_OFFSET, 0x45, -64, 5},
        {TEMP_FORMAT_7BIT, 0xC5, -64, 0x45},
    };
    for (const stTemperatureCase& c : cases) {
        stOneSensorChip<CTemperatureSensor> one;
        one.sensor->raw = c.raw;
        one.sensor->reference = c.reference;
        // The bare class value serves as the id of index 0, the index that stOneSensorChip gives
        // its sensor.
        const stSensorLabelEntry table[] = {{"T", SENSOR_CLASS_TEMPERATURE, c.format},
                                            {nullptr, LABEL_TABLE_END, 0}};
        one.chip.temperatureTable = table;
        one.chip.ComputeValues();
        EXPECT_FLOAT_EQ(one.sensor->GetValue(), c.expected) << "format " << c.format << " raw " << c.raw;
    }
}

TEST_F(HardwareMonitorTest, ATemperatureWithoutReadingKeepsItsValueAndNoTableComputesNothing) {
    auto* sensor = Add<CTemperatureSensor>(0);
    auto* fan = Add<CFanSensor>(0);
    sensor->raw = 40;
    fan->raw = 135;
    monitor.ComputeValues();
    EXPECT_FALSE(sensor->IsValid()) << "no temperature table";
    EXPECT_FALSE(fan->IsValid()) << "no fan table";
    static constexpr stSensorLabelEntry TABLE[] = {{"CPU", SENSOR_CLASS_TEMPERATURE, TEMP_FORMAT_SIGNED},
                                                   {nullptr, LABEL_TABLE_END, 0}};
    monitor.temperatureTable = TABLE;
    monitor.ComputeValues();
    EXPECT_FLOAT_EQ(sensor->GetValue(), 40.0f);
    // The whole int is -1, which means no reading. It differs from a raw of 0xFF, which the signed
    // format decodes to -1 degree. The earlier 40 must survive instead of being replaced.
    sensor->raw = -1;
    monitor.ComputeValues();
    EXPECT_FLOAT_EQ(sensor->GetValue(), 40.0f);
}

struct stFanCase {
    int format;
    int raw;
    int divisor;
    float expected;
    const char* why;
};

// Count format gives fanConstant / (raw * divisor), so 1350000 / (135 * 2) = 5000, and 0 when
// either factor is 0. A raw of -1 goes through the same division, 1350000 / -2 = -675000, and the
// negative result marks it as invalid. RPM format passes raw through and ignores the divisor.
TEST_F(HardwareMonitorTest, FanFormats) {
    const stFanCase cases[] = {
        {FAN_FORMAT_COUNT, 0, 2, 0.0f, "stopped"},
        {FAN_FORMAT_COUNT, 135, 2, 5000.0f, "1350000 / 270"},
        {FAN_FORMAT_COUNT, 135, 1, 10000.0f, "a divisor the chip set"},
        {FAN_FORMAT_COUNT, 135, 0, 0.0f, "a divisor of 0 reads as stopped, not as a division by zero"},
        {FAN_FORMAT_COUNT, -1, 2, -675000.0f, "no reading: negative, so invalid"},
        {FAN_FORMAT_RPM, 1234, 2, 1234.0f, "the chip counts RPM"},
        {FAN_FORMAT_RPM, -1, 2, -1.0f, "no reading"},
    };
    for (const stFanCase& c : cases) {
        stOneSensorChip<CFanSensor> one;
        one.sensor->raw = c.raw;
        one.sensor->divisor = c.divisor;
        const stSensorLabelEntry table[] = {{"Fan", SENSOR_CLASS_FAN, c.format},
                                            {nullptr, LABEL_TABLE_END, 0}};
        one.chip.fanTable = table;
        one.chip.ComputeValues();
        EXPECT_FLOAT_EQ(one.sensor->GetValue(), c.expected) << c.why;
        // Guards the zero cases: an unchecked division by a raw or divisor of 0 would give
        // infinity in floating point instead of an error.
        EXPECT_TRUE(std::isfinite(one.sensor->GetValue())) << c.why;
    }
}

TEST_F(HardwareMonitorTest, FanCountUsesTheClassConstant) {
    auto* fan = Add<CFanSensor>(0);
    // The divisor is left at its default of 2, so 1500000 / (150 * 2) = 5000. The default constant
    // of 1350000 would give 4500, which shows that the member is read at compute time.
    monitor.fanConstant = 1500000.0f;
    fan->raw = 150;
    static constexpr stSensorLabelEntry TABLE[] = {{"Fan", SENSOR_CLASS_FAN, FAN_FORMAT_COUNT},
                                                   {nullptr, LABEL_TABLE_END, 0}};
    monitor.fanTable = TABLE;
    monitor.ComputeValues();
    EXPECT_FLOAT_EQ(fan->GetValue(), 5000.0f);
}

TEST_F(HardwareMonitorTest, RegisterAccessNeedsBothRequestAndSpace) {
    uint8_t byte = 0x42;
    uint16_t word = 0x4242;
    EXPECT_EQ(monitor.ReadRegister(1, &byte), 0);
    EXPECT_EQ(monitor.ReadRegisterWord(1, &word), 0);
    EXPECT_EQ(monitor.ReadRegisterUnlocked(1, &byte), 0);
    EXPECT_EQ(monitor.WriteRegister(1, 2), 0);
    EXPECT_EQ(monitor.WriteRegisterUnlocked(1, 2), 0);
    EXPECT_EQ(monitor.LockRegisterSpace(), 0);
    // Unlocking without a space has to be harmless, because a caller may reach it after
    // LockRegisterSpace has returned 0.
    monitor.UnlockRegisterSpace();
    FakeRegisterSpace space;
    monitor.registerSpace = &space;
    EXPECT_EQ(monitor.ReadRegister(1, &byte), 0) << "no request";
    // A refused access leaves the caller's variable as it was. This differs from an access that
    // went out and failed, which fills the variable with ones.
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(word, 0x4242);
    EXPECT_TRUE(space.accesses.empty());
}

TEST_F(HardwareMonitorTest, RegisterAccessGoesThroughTheOneRequest) {
    FakeRegisterSpace space;
    auto* request = new CSMBusRequest(1, 0x2D);
    monitor.registerSpace = &space;
    monitor.request = request;
    space.registers[0x40] = 0x5A;
    space.registers[0x41] = 0xC3;
    uint8_t byte = 0;
    uint16_t word = 0;
    EXPECT_EQ(monitor.ReadRegister(0x40, &byte), 1);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(monitor.ReadRegisterWord(0x40, &word), 1);
    // The lower register supplies the low byte: 0x5A at 0x40 and 0xC3 at 0x41 make 0xC35A. The
    // word counts as a single access, which is why only five are recorded for this part of the
    // test.
    EXPECT_EQ(word, 0xC35A);
    EXPECT_EQ(monitor.WriteRegister(0x10, 0x77), 1);
    EXPECT_EQ(monitor.WriteRegisterUnlocked(0x11, 0x78), 1);
    EXPECT_EQ(monitor.ReadRegisterUnlocked(0x10, &byte), 1);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(space.registers[0x11], 0x78);
    ASSERT_EQ(space.accesses.size(), 5u);
    // The operation codes seen here hold the width in the high digit, 1 for a byte and 2 for a
    // word, and the direction in the low digit, 1 for read and 2 for write.
    EXPECT_EQ(space.accesses[0].operation, 0x11);
    EXPECT_EQ(space.accesses[1].operation, 0x21);
    EXPECT_EQ(space.accesses[2].operation, 0x12);
    EXPECT_EQ(space.accesses[2].data & 0xFF, 0x77u);
    EXPECT_EQ(space.accesses[3].registerIndex, 0x11);
    // One request object is reused for all accesses, so whatever is filled in for each access must
    // leave the channel and address alone, or later accesses would go to another device.
    EXPECT_EQ(request->channel, 1) << "what the creator set stays";
    EXPECT_EQ(request->address, 0x2D);

    // A failed read returns 0 and also sets the output to all ones. Since 0xFF can be a real
    // register value, callers must go by the result, not by the data.
    space.failing = true;
    EXPECT_EQ(monitor.ReadRegister(0x40, &byte), 0);
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(monitor.ReadRegisterWord(0x40, &word), 0);
    EXPECT_EQ(word, 0xFFFF);
    EXPECT_EQ(monitor.ReadRegisterUnlocked(0x40, &byte), 0);
    EXPECT_EQ(byte, 0xFF);
}

// A machine-wide mutex that another thread holds until told to let go.
class HeldMutex {
public:
    // The process id in the name keeps test processes running at the same time from blocking each
    // other on one machine-wide mutex.
    HeldMutex() : m_name("Global\\calvanex_test_dump_" + std::to_string(getpid())) {
        handle = CreateMutexA(nullptr, FALSE, m_name.c_str());
        // The mutex needs a thread of its own: ownership belongs to a thread and is recursive, so
        // a test thread that held it would get it again at once and never time out. The thread
        // starts in the body because the lock, condition and flags it uses are declared after
        // m_holder and would not be constructed yet in the initializer list.
        m_holder = std::thread([this] {
            WaitForSingleObject(handle, INFINITE);
            std::unique_lock<std::mutex> lock(m_lock);
            m_held = true;
            m_changed.notify_all();
            // Waiting gives up m_lock, so that Release can get in and set its flag while this
            // thread keeps the mutex itself.
            m_changed.wait(lock, [this] { return m_releaseAsked; });
            // Only the owning thread may release the mutex, so Release merely asks for it. m_held
            // is cleared afterwards, so whoever waits for it finds the mutex already free.
            ReleaseMutex(handle);
            m_held = false;
            m_changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(m_lock);
        // The constructor returns only once the mutex is really held; otherwise a test could take
        // the lock before the holder does. The predicate also covers a notification sent before
        // this wait begins.
        m_changed.wait(lock, [this] { return m_held; });
    }
    // The thread must have ended before the handle is closed, because it still uses the handle to
    // release the mutex. Join would block forever without the Release before it.
    ~HeldMutex() {
        Release();
        m_holder.join();
        CloseHandle(handle);
    }
    // May be called more than once: a later call finds m_held already false and returns at once.
    // That lets the destructor call it after a test has done so.
    void Release() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_releaseAsked = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
    }

    HANDLE handle = nullptr;

private:
    std::string m_name;
    std::thread m_holder;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_releaseAsked = false;
};

TEST_F(HardwareMonitorTest, UnlockedAccessDoesNotWaitForTheMutex) {
    HeldMutex held;
    FakeRegisterSpace space;
    space.accessMutex = held.handle;
    // A short wait, since both locked attempts below are meant to run into the time-out.
    space.waitTime = 1;
    monitor.registerSpace = &space;
    monitor.request = new CLPCRequest;
    uint8_t byte = 0;
    EXPECT_EQ(monitor.ReadRegister(0x20, &byte), 0) << "locked: the holder keeps it";
    EXPECT_EQ(monitor.LockRegisterSpace(), 0);
    EXPECT_EQ(monitor.ReadRegisterUnlocked(0x20, &byte), 1);
    // The fake's registers start out holding their own index, so reading 0x20 gives 0x20. The
    // expected register dump relies on this too.
    EXPECT_EQ(byte, 0x20);
    // The handle belongs to held, which closes it; the space only borrowed it and lets go of it
    // here.
    space.accessMutex = nullptr;
}

// The first read of each register in floating answers all ones, as a bus nobody drove once.
class FloatingOnceSpace : public FakeRegisterSpace {
public:
    // The base class runs first, so the access is recorded and a failure stays a failure. Only a
    // successful byte read uses up an entry in floating, and the next read of that register then
    // gives its real content.
    int ProcessRequest(CIORequest* request) override {
        const int result = FakeRegisterSpace::ProcessRequest(request);
        const auto floated = std::find(floating.begin(), floating.end(), request->registerIndex);
        if (result != 0 && request->operation == (IOREQ_BYTE | IOREQ_READ) && floated != floating.end()) {
            request->data |= 0xFF;
            floating.erase(floated);
        }
        return result;
    }

    std::vector<int> floating;
};

// A reading is taken when every byte reads and no byte is all ones, or when a second pass
// gives the same all ones again; anything else is no reading.
TEST_F(HardwareMonitorTest, AReadingOfSeveralRegistersTakesAllOnesOnlyWhenConfirmed) {
    // The access counts show the passes: 2 is one clean pass, 4 is two full passes over both
    // registers, and 1 is a failed read that stops at once. With 0x10 floating, the first pass
    // gives FF 34 and the second 12 34; they differ, so there is no reading. A chip that really
    // holds 0xFF gives FF 34 twice and is accepted.
    const struct {
        const char* why;
        uint8_t high;
        std::vector<int> floating;
        bool failing;
        int result;
        size_t accesses;
    } cases[] = {
        {"plain bytes", 0x12, {}, false, 1, 2},
        {"all ones the chip holds", 0xFF, {}, false, 1, 4},
        {"all ones once", 0x12, {0x10}, false, 0, 4},
        {"all ones once in the other byte", 0x12, {0x11}, false, 0, 4},
        {"a failed read", 0x12, {}, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FloatingOnceSpace space;
        space.registers[0x10] = c.high;
        space.registers[0x11] = 0x34;
        space.floating = c.floating;
        space.failing = c.failing;
        monitor.registerSpace = &space;
        // Frees the request of the previous case before it is replaced. In the first case the
        // pointer is still null, and deleting null does nothing.
        delete monitor.request;
        monitor.request = new CLPCRequest;
        const uint8_t pair[] = {0x10, 0x11};
        uint8_t bytes[2] = {};
        EXPECT_EQ(monitor.ReadRegisterBytesUnlocked(pair, bytes), c.result);
        EXPECT_EQ(space.accesses.size(), c.accesses);
        if (c.result != 0) {
            EXPECT_EQ(bytes[0], c.high);
            EXPECT_EQ(bytes[1], 0x34);
        }
        uint8_t one = 0;
        // Two registers with room for one byte: the sizes must agree, or the call is refused.
        EXPECT_EQ(monitor.ReadRegisterBytes(pair, std::span<uint8_t>(&one, 1)), 0) << "one byte per register";
        // The space ends with this pass of the loop while the monitor lives on in the fixture, so
        // the pointer must not be left behind.
        monitor.registerSpace = nullptr;
    }
}

std::string DumpHeader() {
    return "\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n";
}

TEST_F(HardwareMonitorTest, TheDumpReadsEveryRegisterUnderTheLock) {
    FakeRegisterSpace space;
    monitor.registerSpace = &space;
    monitor.request = new CSMBusRequest(0, 0x2E);
    CReportGenerator_Buffer report;
    monitor.ReportRegisters(&report);
    std::string expected = "Register space\t\t\tclass = 0x8\nSMBus request\t\tchannel 0x0, address 0x2E\n\n";
    expected += DumpHeader();
    // Sixteen rows of sixteen cells, each cell showing its own register number because that is
    // what the fake holds by default.
    for (int base = 0; base < 256; base += 16) {
        char row[128];
        std::snprintf(row, sizeof row, "\t%02X\t", base);
        expected += row;
        for (int column = 0; column < 16; ++column) {
            std::snprintf(row, sizeof row, "%02X ", base + column);
            expected += row;
        }
        expected += "\n";
    }
    EXPECT_EQ(report.text, expected);
    EXPECT_EQ(space.accesses.size(), 256u);
}

// The part of a dump from the column heading on, with ER in each cell. ER is as wide as two hex
// digits, so the columns stay aligned. The lines above the heading are left to the caller.
std::string FailedDump() {
    std::string expected = DumpHeader();
    for (int base = 0; base < 256; base += 16) {
        char row[16];
        std::snprintf(row, sizeof row, "\t%02X\t", base);
        expected += row;
        for (int column = 0; column < 16; ++column) {
            expected += "ER ";
        }
        expected += "\n";
    }
    return expected;
}

TEST_F(HardwareMonitorTest, ADumpWhoseReadsAllFailWritesSixteenRowsOfER) {
    FakeRegisterSpace space;
    space.failing = true;
    monitor.registerSpace = &space;
    monitor.request = new CLPCRequest;
    CReportGenerator_Buffer report;
    monitor.ReportRegisters(&report);
    // An LPC request adds no line of its own, unlike the SMBus request, whose channel and address
    // are printed between the space line and the blank line.
    EXPECT_EQ(report.text, "Register space\t\t\tclass = 0x8\n\n" + FailedDump());
}

// Lets the holder go as soon as the first row is written: a dump that waited for every byte
// would read the later rows.
class ReleasingReport : public CReportGenerator_Buffer {
public:
    explicit ReleasingReport(HeldMutex& held) : m_held(held) {}

protected:
    void WriteLineV(const char* label, const char* tabs, const char* format, va_list args) override {
        // The row is written before the mutex is released, so the release comes only after the
        // first row has been read and formatted.
        CReportGenerator_Buffer::WriteLineV(label, tabs, format, args);
        if (std::string(label) == "\t00") {
            m_held.Release();
        }
    }

private:
    HeldMutex& m_held;
};

// The first lock attempt times out, and the mutex becomes free after row 00. The other fifteen
// rows must show ER all the same and no access may be recorded, which proves that the dump does
// not try the lock again. Trying for each byte could cost 256 waits of 20 while the mutex is held.
TEST_F(HardwareMonitorTest, AfterTheFirstLockTimeOutTheDumpWaitsNoMore) {
    HeldMutex held;
    FakeRegisterSpace space;
    space.accessMutex = held.handle;
    space.waitTime = 20;
    monitor.registerSpace = &space;
    monitor.request = new CLPCRequest;
    ReleasingReport report(held);
    monitor.ReportRegisters(&report);
    EXPECT_EQ(report.text, "Register space\t\t\tclass = 0x8\n\n" + FailedDump());
    EXPECT_TRUE(space.accesses.empty());
    space.accessMutex = nullptr;
}

// Without a space the report stays empty. With a space but no request there is the space line
// alone, without the blank line and the rows that follow it in a full dump.
TEST_F(HardwareMonitorTest, NoSpaceNoDumpAndNoRequestOnlyTheSpaceLine) {
    CReportGenerator_Buffer report;
    monitor.ReportRegisters(&report);
    EXPECT_EQ(report.text, "");
    FakeRegisterSpace space;
    monitor.registerSpace = &space;
    monitor.ReportRegisters(&report);
    EXPECT_EQ(report.text, "Register space\t\t\tclass = 0x8\n");
}

TEST_F(HardwareMonitorTest, TheReportShowsTheLabelledSensorsInClassOrderWithoutCounters) {
    // The sensors are added in an order different from the one expected in the report, so the
    // order of the lines can only come from the class: voltage, power, temperature, fan.
    auto* fan = Add<CFanSensor>(0);
    auto* counter = Add<CCounterSensor>(0);
    auto* temperature = Add<CTemperatureSensor>(0);
    auto* vin0 = Add<CVoltageSensor>(0);
    auto* vin1 = Add<CVoltageSensor>(1);
    auto* power = Add<CPowerSensor>(0);
    std::strcpy(fan->name, "FANIN0");
    std::strcpy(temperature->name, "TMPIN0");
    std::strcpy(power->name, "P0");
    counter->raw = 7;
    static constexpr stVoltageLabelEntry TABLE[] = {{"+12V", VOLTAGE_1, VOLTAGE_FORMULA_SCALE, 1, 1},
                                                    {nullptr, LABEL_TABLE_END, 0, 0, 0}};
    monitor.voltageTable = TABLE;
    monitor.ApplyLabelTables();
    // Input 0 gets a reading too, so its absence from the report is due to the missing table row
    // and not to a missing value.
    vin0->input = 1.0f;
    vin1->input = 12.0f;
    monitor.ComputeValues();
    std::strcpy(monitor.name, "Test chip");
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const std::string& text = report.text;
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with the line.
    EXPECT_EQ(text.rfind("Hardware monitor\t\tTest chip\n", 0), 0u) << text;
    const size_t voltage = text.find("(+12V)");
    const size_t powerLine = text.find("(P0)");
    const size_t temperatureLine = text.find("(TMPIN0)");
    const size_t fanLine = text.find("(FANIN0)");
    ASSERT_NE(voltage, std::string::npos) << text;
    EXPECT_LT(voltage, powerLine);
    EXPECT_LT(powerLine, temperatureLine);
    EXPECT_LT(temperatureLine, fanLine);
    EXPECT_EQ(text.find("Counter"), std::string::npos);
    EXPECT_EQ(text.find("Voltage 0"), std::string::npos) << "input 0 has no row";

    // With an empty name the summary falls back to the chip id, and the label of the line changes
    // with it.
    monitor.name[0] = '\0';
    CReportGenerator_Buffer summary;
    monitor.ReportSummary(&summary);
    EXPECT_EQ(summary.text.rfind("Hardware monitor ID\t\t0x5CA300C1\n", 0), 0u);
}

TEST_F(HardwareMonitorTest, ValuesGoIntoOneNamedGroup) {
    auto* temperature = Add<CTemperatureSensor>(0);
    // The value is set directly, so the sensor has something to report without a temperature table
    // or ComputeValues.
    temperature->SetValue(40.0f, 1);
    FakeValueWriter writer;
    monitor.ReportAllValues(&writer);
    // Three entries: the start of the group, one sensor and the end. The title puts "Hardware
    // monitor" before the name, and the default name begins with the same words, hence the
    // repetition. With the name emptied, the chip id takes its place.
    ASSERT_EQ(writer.values.size(), 3u);
    EXPECT_EQ(writer.values[0], (std::pair<std::string, std::string>{
                                    "#begin", "Hardware monitor Hardware monitor ID=0x5CA300C1"}));
    EXPECT_EQ(writer.values[1].first, "Temperature 0");
    EXPECT_EQ(writer.values[2].first, "#end");
    monitor.name[0] = '\0';
    FakeValueWriter unnamed;
    monitor.ReportValues(&unnamed);
    EXPECT_EQ(unnamed.values[0].second, "Hardware monitor 0x5CA300C1");
}

}  // namespace
