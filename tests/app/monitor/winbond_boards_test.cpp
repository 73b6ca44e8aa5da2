/*
 * Places simulated Super I/O chips at port 0x2E of a simulated desktop and checks that the local
 * monitor recognises each one and reads it as part of the mainboard. A test attaches the chip and
 * fills its registers first, then calls InitQuietly, then asks the monitor for names, readings or
 * a report. The ids therefore have to be in place before that call. Expected values are worked out
 * from the raw register bytes, so they check scaling as well as detection.
 */
#include <gtest/gtest.h>
#include <string>

#include "app/monitor/local_monitor.h"
#include "platform/hw/sim/monitor_registers.h"
#include "platform/hw/sim/paged_monitor.h"
#include "platform/hw/sim/super_io.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "tests/app/monitor/simulated_desktop_fixture.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int MAINBOARD = 0;
constexpr uint16_t MONITOR_BASE = 0x290;

// A desktop with a Winbond Super I/O at 0x2E, its monitor in device 0x0B at 0x290: the bank
// in the low bits of 0x4E, the vendor word 0x5CA3 at 0x4F (high byte while bit 7 of 0x4E is
// set) and the monitor's chip id at 0x58.
class WinbondBoardTest : public SimulatedDesktopTest {
protected:
    // The reference returned is the chip's own register file, so a test can go on filling
    // registers through it before the monitor starts.
    sim::BankedRegisterFile& AddWinbond(uint8_t superIoId, uint8_t monitorId) {
        sim::SuperIoChip& chip = sim::SuperIoChip::Attach(pc.Ports(), 0x2E, sim::SUPERIO_KEYS_WINBOND);
        chip.AddMonitorWindow(0x0B, MONITOR_BASE).SetId8(superIoId).SetGlobal(0x21, 0x01);
        sim::BankedRegisterFile& file = chip.monitor;
        file.SetBankField(0x4E, 0x07, 0);
        // Bit 7 lies outside the bank mask 0x07, so 0x80 still selects bank 0 while 0x4F answers
        // with the high vendor byte, 0x5C.
        file.select = 0x80;
        file.SetVendorWord(0x4F, 0x5CA3);
        file.banks[0][0x58] = monitorId;
        return file;
    }
    // The chip adds no device of its own, so its monitor class is looked up through the mainboard
    // that carries its sensors.
    CHardwareMonitor* OwnerOfMainboard() {
        return monitor.GetHardwareMonitorInterface()->FindMonitorByDevice(monitor.GetDevice(MAINBOARD));
    }
    float Reading(int index, int classCode) {
        int id = 0;
        char* name = nullptr;
        char* unit = nullptr;
        int raw = 0;
        float value = 0.0f;
        float min = 0.0f;
        float max = 0.0f;
        monitor.GetSensor(MAINBOARD, index, classCode, &id, &name, &unit, &raw, &value, &min, &max);
        return value;
    }
};

// The two ids are separate: 0xC1 at 0x58 is shared by the W83627DHG and the W83667HG, and only the
// Super I/O ids 0xA0 and 0xB3 tell these rows apart.
struct stWinbondChip {
    uint8_t superIoId;
    uint8_t monitorId;
    const char* name;
    float voltsPerCount;
};

// WithParamInterface adds GetParam alone; TestWithParam would bring in a second testing::Test base
// beside the fixture's.
class WinbondChipBoardTest : public WinbondBoardTest, public ::testing::WithParamInterface<stWinbondChip> {};

// Each chip answers the probe with its monitor's id at 0x58 and becomes its class, which reads
// it through the mainboard.
TEST_P(WinbondChipBoardTest, TheChipBecomesItsMonitorAndIsRead) {
    const stWinbondChip& chip = GetParam();
    sim::BankedRegisterFile& file = AddWinbond(chip.superIoId, chip.monitorId);
    // 0x64 is 100 counts, 1.6 V at 16 mV a count or 0.8 V at 8 mV; 0x26 is 38 whole degrees.
    file.banks[0][0x20] = 0x64;
    file.banks[0][0x27] = 0x26;
    InitQuietly();
    ASSERT_EQ(monitor.GetDeviceCount(), 2) << "mainboard and processor package";
    CHardwareMonitor* owner = OwnerOfMainboard();
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->name, chip.name);
    EXPECT_NEAR(Reading(0, SENSOR_CLASS_VOLTAGE), 100 * chip.voltsPerCount, 0.0005f);
    EXPECT_FLOAT_EQ(Reading(0, SENSOR_CLASS_TEMPERATURE), 38.0f);
    // The chip started in bank 0, so reads that visit other banks must end with bank 0 selected.
    EXPECT_EQ(file.Bank(), 0);
}

INSTANTIATE_TEST_SUITE_P(Chips, WinbondChipBoardTest,
                         ::testing::Values(stWinbondChip{0x52, 0x21, "Winbond W83627HF", 0.016f},
                                           stWinbondChip{0x70, 0x80, "Winbond W83637HF", 0.016f},
                                           stWinbondChip{0x60, 0x60, "Winbond W83697HF", 0.016f},
                                           stWinbondChip{0x82, 0x90, "Winbond W83627THF", 0.016f},
                                           stWinbondChip{0xA0, 0xC1, "Winbond W83627DHG", 0.008f},
                                           stWinbondChip{0xB3, 0xC1, "Winbond W83667HG", 0.008f},
                                           stWinbondChip{0x88, 0xA1, "Winbond W83627EHF", 0.008f}),
                         [](const ::testing::TestParamInfo<stWinbondChip>& info) {
                             // Test names may hold no spaces, so "Winbond W83627HF" becomes
                             // "W83627HF"; each name in the table has to start with that prefix
                             // and stay unique without it.
                             return std::string(info.param.name).substr(std::string("Winbond ").size());
                         });

TEST_F(WinbondBoardTest, TheW83627hfReportShowsItsBanks) {
    AddWinbond(0x52, 0x21).banks[1][0x50] = 0x2D;
    InitQuietly();
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const std::string& text = report.text;
    // The bank 1 entry ties the heading to its first row: 0x2D must be the first byte at 0x50,
    // directly below "bank 1".
    const char* const ordered[] = {
        "LPCIO Model\t\t\tW83627HF\n", "Hardware monitor\t\tWinbond W83627HF\n",
        "Hardware registers\n",        "bank 0\n",
        "bank 1\n\t50\t2D ",           "bank 4\n",
    };
    size_t from = 0;
    for (const char* line : ordered) {
        const size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << "\"" << line << "\" after offset " << from << " in\n" << text;
        // Searching on from just past the start of the last match makes the order count, not mere
        // presence.
        from = at + 1;
    }
}

// An NCT6683 answers the Winbond key with Super I/O id 0xC7; its monitor answers neither
// Winbond layout and is reached through its page register at the base.
TEST_F(WinbondBoardTest, TheNct6683IsReadThroughItsPages) {
    static constexpr uint16_t BASE = 0xA20;
    sim::SuperIoChip& chip = sim::SuperIoChip::Attach(pc.Ports(), 0x2E, sim::SUPERIO_KEYS_WINBOND);
    // Only the base is announced in device 0x0B; the paged window that answers there is put on the
    // bus separately.
    chip.SetId8(0xC7).SetGlobal(0x21, 0x01).SetDeviceBase(0x0B, BASE);
    auto& window = pc.Ports().Add<sim::PagedMonitorWindow>(BASE, 3, BASE);
    // 0x3E is 62 counts: 62 x 16 mV x 12 = 11.904 V. The fan count is high byte first, 0x04B0 =
    // 1200 RPM.
    window.pages[1][0x20] = 0x3E;
    window.pages[1][0x00] = 0x2D;
    window.pages[1][0x40] = 0x04;
    window.pages[1][0x41] = 0xB0;
    InitQuietly();
    ASSERT_EQ(monitor.GetDeviceCount(), 2);
    CHardwareMonitor* owner = OwnerOfMainboard();
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->name, "Nuvoton NCT6683");
    EXPECT_NEAR(Reading(0, SENSOR_CLASS_VOLTAGE), 0x3E * 0.016f * 12.0f, 0.0005f);
    EXPECT_FLOAT_EQ(Reading(0, SENSOR_CLASS_TEMPERATURE), 45.0f);
    EXPECT_FLOAT_EQ(Reading(0, SENSOR_CLASS_FAN), 1200.0f);
    // The values above sit in page 1, so 0xFF shows that the page register was written again after
    // the reads.
    EXPECT_EQ(window.page, 0xFF);
}

}  // namespace
