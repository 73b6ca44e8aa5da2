#include "sdk/hardware_monitors/chips/smsc_sch56xx.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/sim/ec_mailbox.h"
#include "sdk/access/register_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"
#include "tests/sdk/mutex_holder.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int V = SENSOR_CLASS_VOLTAGE;
constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;

constexpr const char* CONTROLLER_MUTEX = "Global\\Access_Fujitsu_EC";

// An SCH56xx at 0x2E: its monitor device 8 has no base, and its runtime device 0x0C names the
// controller's mailbox at 0xA00. Every controller input starts absent (status bit 7 set).
class Sch56xxTest : public MonitorChipTest {
protected:
    static constexpr uint16_t MAILBOX = 0xA00;

    sim::EcMailbox& AddSch(uint8_t id) {
        AddMonitorChip(sim::SUPERIO_KEYS_SMSC, 0x0A)
            .SetId8(id)
            .SetDeviceRegister(0x0C, 0x66, 0x00)
            .SetDeviceRegister(0x0C, 0x67, 0x0A)
            .SetDeviceRegister(0x0C, 0x30, 0x01);
        m_mailbox = &pc.Ports().Add<sim::EcMailbox>(MAILBOX, sim::EcMailbox::PORT_COUNT, MAILBOX);
        for (int j = 0; j < 16; ++j) {
            Controller(static_cast<uint16_t>(0x790 + j)) = 0x80;
        }
        for (int k = 0; k < 8; ++k) {
            Controller(static_cast<uint16_t>(0x880 + k)) = 0x80;
        }
        return *m_mailbox;
    }
    uint8_t& Controller(uint16_t controllerRegister) { return m_mailbox->controller.at(controllerRegister); }
    void SetTemperature(int input, uint16_t controllerRegister, uint8_t value) {
        Controller(static_cast<uint16_t>(0x790 + input)) = 0x00;
        Controller(controllerRegister) = value;
    }
    void SetFan(int input, uint16_t low, uint16_t count) {
        Controller(static_cast<uint16_t>(0x880 + input)) = 0x00;
        Controller(low) = static_cast<uint8_t>(count);
        Controller(static_cast<uint16_t>(low + 1)) = static_cast<uint8_t>(count >> 8);
    }
    CHardwareMonitor& Detected() {
        EXPECT_EQ(monitors.Init(), 1);
        std::vector<CHardwareMonitor*> found = DetectedMonitors();
        EXPECT_EQ(found.size(), 1u);
        return *found.at(0);
    }
    // The mailbox space detection found, for a monitor made by the test.
    CRegisterSpace* Mailbox() {
        EXPECT_EQ(monitors.DetectSuperIO(), 1);
        CRegisterSpace* space = SuperIoDevices().at(0)->spaces[0];
        EXPECT_EQ(space->classId, REGSPACE_PMIO);
        return space;
    }

    sim::EcMailbox* m_mailbox = nullptr;
};

// The kernel's sch5636 reads the same controller registers with the same factors: voltages
// of 4400, 1500, 4000, 4400 and 16000 mV over 255, temperatures as the byte less 64,
// fans 5400000 / count, and inputs whose status has bit 7 set are not there.
TEST_F(Sch56xxTest, TheProbeMakesAnSch5636ThatReadsItsControllerThroughTheMailbox) {
    SetBoardKey(0x1234);
    AddSch(0xC7);
    const uint8_t voltages[] = {0xC0, 0xAA, 0x9F, 0xC1, 0xC0};
    const uint16_t voltageRegisters[] = {0x22, 0x23, 0x24, 0x25, 0x189};
    for (int i = 0; i < 5; ++i) {
        Controller(voltageRegisters[i]) = voltages[i];
    }
    SetTemperature(0, 0x2B, 74);
    SetTemperature(1, 0x26, 64);
    SetTemperature(3, 0x28, 0x00);
    SetTemperature(4, 0x29, 0x62);
    SetTemperature(5, 0x2A, 0xFF);
    Controller(0x27) = 0x50;
    SetFan(0, 0x2C, 0x0A8C);
    SetFan(1, 0x2E, 0xFFFF);
    SetFan(2, 0x30, 0x0000);
    SetFan(5, 0x64, 0x1518);
    CHardwareMonitor& monitor = Detected();
    ASSERT_NE(dynamic_cast<SMSC_SCH5636_HardwareMonitor*>(&monitor), nullptr);
    EXPECT_STREQ(monitor.name, "SMSC SCH5636");
    EXPECT_EQ(monitor.chipId, 0xA7);
    EXPECT_EQ(monitor.registerSpace, SuperIoDevices()[0]->spaces[0]);
    EXPECT_EQ(monitor.request, nullptr);
    EXPECT_EQ(monitor.boardId, 0x1234);
    EXPECT_EQ(monitor.owningDevice, sdk->mainboard);
    const stExpectedSensor expected[] = {
        {V, 0, "+3.3V", 0xC0 * 4.4f / 255.0f},
        {V, 1, "VREF", 0xAA * 1.5f / 255.0f},
        {V, 2, "VBAT", 0x9F * 4.0f / 255.0f},
        {V, 3, "+3.3V AUX", 0xC1 * 4.4f / 255.0f},
        {V, 4, "+12V", 0xC0 * 16.0f / 255.0f},
        {T, 0, "PECI", 10.0f},
        {T, 1, "SIO", 0.0f},
        {T, 4, "Memory", 34.0f},
        {F, 0, "CPU", 5400000.0f / 0x0A8C},
        {F, 5, "FANIN5", 5400000.0f / 0x1518},
    };
    ExpectSensors(monitor, expected);
    EXPECT_EQ(Find(monitor, T, 2), nullptr) << "status bit 7: skipped whatever the value";
    EXPECT_EQ(Find(monitor, T, 3), nullptr) << "0 is no reading";
    EXPECT_EQ(Find(monitor, T, 5), nullptr) << "nor is 0xFF";
    EXPECT_EQ(Find(monitor, F, 1), nullptr);
    EXPECT_EQ(Find(monitor, F, 2), nullptr);
    const std::vector<uint16_t> identification = {0x780, 0x781, 0x782, 0x783, 0x784};
    EXPECT_EQ(std::vector<uint16_t>(m_mailbox->answered.begin(), m_mailbox->answered.begin() + 5),
              identification)
        << "the identification is read first";

    SetFan(0, 0x2C, 0xFFFF);
    Controller(0x2B) = 0x20;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, F, 0)->value, 0.0f) << "a stopped fan shows 0";
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, -32.0f);
}

TEST_F(Sch56xxTest, AnSch5627IsNamedAndListedWithoutSensors) {
    AddSch(0xC6);
    Controller(0x22) = 0xC0;
    CHardwareMonitor& monitor = Detected();
    ASSERT_NE(dynamic_cast<SMSC_SCH5627_HardwareMonitor*>(&monitor), nullptr);
    EXPECT_EQ(monitor.chipId, 0xA5);
    EXPECT_EQ(monitor.GetSensorList(-1), nullptr);
    EXPECT_TRUE(m_mailbox->writes.empty());
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    EXPECT_NE(report.text.find("Hardware monitor\t\tSMSC SCH5627\n"), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find("Voltage"), std::string::npos) << report.text;
}

// The same writes as the kernel's sch56xx_common: the done flags of register 1 written back,
// the read set up in 2 to 5, the register number in 6 and 7 and the start in 0; then register
// 8 is polled and its flags written back.
TEST_F(Sch56xxTest, OneControllerReadMakesTheMailboxHandshake) {
    AddSch(0xC7);
    Controller(0x1234) = 0x5A;
    SMSC_SCH5636_HardwareMonitor monitor(Mailbox());
    uint8_t value = 0;
    ASSERT_TRUE(monitor.ReadController(0x1234, &value));
    EXPECT_EQ(value, 0x5A);
    const std::vector<std::pair<uint8_t, uint8_t>> handshake = {
        {1, 0x00}, {2, 0x00}, {3, 0x80}, {4, 0x02}, {5, 0x01},
        {2, 0x04}, {6, 0x34}, {7, 0x12}, {0, 0x01}, {8, 0x01},
    };
    EXPECT_EQ(m_mailbox->writes, handshake);
    m_mailbox->writes.clear();
    ASSERT_TRUE(monitor.ReadController(0x0022, &value));
    EXPECT_EQ(m_mailbox->writes.front(), (std::pair<uint8_t, uint8_t>{1, 0x01})) << "the last answer's flag";
}

// Register 8 is polled up to 96 times, 1 ms apart; a controller busy for all of them fails
// the read.
TEST_F(Sch56xxTest, TheMailboxWaitsNinetySixPollsForTheAnswer) {
    AddSch(0xC7);
    Controller(0x0100) = 0x33;
    SMSC_SCH5636_HardwareMonitor monitor(Mailbox());
    const struct {
        int busyPolls;
        bool answered;
        uint64_t milliseconds;
        int polls;
    } cases[] = {
        {0, true, 0, 1},    {1, true, 1, 2},     {50, true, 50, 51},
        {95, true, 95, 96}, {96, false, 96, 96}, {sim::EcMailbox::NEVER, false, 96, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busyPolls);
        m_mailbox->busyPolls = c.busyPolls;
        m_mailbox->polls = 0;
        const uint64_t start = NowMilliseconds();
        uint8_t value = 0;
        EXPECT_EQ(monitor.ReadController(0x0100, &value), c.answered);
        EXPECT_EQ(NowMilliseconds() - start, c.milliseconds);
        EXPECT_EQ(m_mailbox->polls, c.polls);
        if (c.answered) {
            EXPECT_EQ(value, 0x33);
        }
    }
}

// Without an answer every read would wait its 96 polls: the pass ends at the first, and the
// sensors keep their readings until the controller answers again.
TEST_F(Sch56xxTest, AControllerThatStopsAnsweringCostsOneWaitAPass) {
    AddSch(0xC7);
    Controller(0x22) = 0xC0;
    SetTemperature(0, 0x2B, 74);
    SetFan(0, 0x2C, 0x0A8C);
    SMSC_SCH5636_HardwareMonitor monitor(Mailbox());
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    Controller(0x22) = 0xA0;
    Controller(0x2B) = 80;
    m_mailbox->busyPolls = sim::EcMailbox::NEVER;
    const uint64_t start = NowMilliseconds();
    EXPECT_EQ(monitor.Update(), 1);
    EXPECT_EQ(NowMilliseconds() - start, 96u);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0xC0 * 4.4f / 255.0f);
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, 10.0f);
    m_mailbox->busyPolls = 3;
    monitor.Update();
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0xA0 * 4.4f / 255.0f);
    EXPECT_FLOAT_EQ(Find(monitor, T, 0)->value, 16.0f);
}

TEST_F(Sch56xxTest, AControllerThatNeverAnswersGivesNoSensors) {
    AddSch(0xC7);
    Controller(0x22) = 0xC0;
    m_mailbox->busyPolls = sim::EcMailbox::NEVER;
    CHardwareMonitor& monitor = Detected();
    EXPECT_EQ(monitor.GetSensorList(-1), nullptr);
}

// Only a mutex signalled to the monitor counts: an abandoned one fails the pass and is given
// back; one held elsewhere past the wait skips the pass without touching the mailbox.
TEST_F(Sch56xxTest, TheControllerMutexGuardsEveryPass) {
    AddSch(0xC7);
    Controller(0x22) = 0xC0;
    SMSC_SCH5636_HardwareMonitor monitor(Mailbox());
    {
        MutexHolder diedHolding(CONTROLLER_MUTEX, true);
        ASSERT_TRUE(diedHolding.locked);
        EXPECT_EQ(monitor.CreateSensors(), 0);
        EXPECT_TRUE(m_mailbox->writes.empty());
        MutexHolder next(CONTROLLER_MUTEX, false, 0);
        EXPECT_TRUE(next.locked) << "given back";
    }
    ASSERT_EQ(monitor.CreateSensors(), 1);
    ASSERT_NE(Find(monitor, V, 0), nullptr);
    m_mailbox->writes.clear();
    Controller(0x22) = 0xA0;
    {
        MutexHolder holder(CONTROLLER_MUTEX, false);
        ASSERT_TRUE(holder.locked);
        EXPECT_EQ(monitor.Update(), 0);
        EXPECT_TRUE(m_mailbox->writes.empty());
    }
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0xC0 * 4.4f / 255.0f);
    EXPECT_EQ(monitor.Update(), 1);
    EXPECT_FLOAT_EQ(Find(monitor, V, 0)->value, 0xA0 * 4.4f / 255.0f);
}

void LoadController(sim::EcMailbox& mailbox, bool after) {
    std::vector<uint8_t>& controller = mailbox.controller;
    const uint16_t voltages[] = {0x22, 0x23, 0x24, 0x25, 0x189};
    for (int i = 0; i < 5; ++i) {
        controller[voltages[i]] = static_cast<uint8_t>((after ? 0xC0 : 0xB0) + i);
    }
    controller[0x2B] = after ? 0x60 : 0x50;
    controller[0x26] = after ? 0x4A : 0x48;
    controller[0x2C] = after ? 0xFF : 0x8C;
    controller[0x2D] = after ? 0xFF : 0x0A;
    controller[0x2E] = after ? 0xFF : 0x00;
    controller[0x2F] = after ? 0x10 : 0x12;
}

TEST_F(Sch56xxTest, OneFaultyAccessNeverGivesASensorAWrongValue) {
    sim::EcMailbox& mailbox = AddSch(0xC7);
    for (int j : {0, 1}) {
        Controller(static_cast<uint16_t>(0x790 + j)) = 0x00;
    }
    for (int k : {0, 1}) {
        Controller(static_cast<uint16_t>(0x880 + k)) = 0x00;
    }
    LoadController(mailbox, false);
    SMSC_SCH5636_HardwareMonitor monitor(Mailbox());
    ASSERT_EQ(monitor.CreateSensors(), 1);
    SweepSingleFaults(monitor, {MAILBOX, MAILBOX + 8, MAILBOX + 4, MAILBOX + 4},
                      [&](bool after) { LoadController(mailbox, after); });
}

}  // namespace
