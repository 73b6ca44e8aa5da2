/*
 * Runs the Super I/O detection against simulated chips and checks what it returns, which devices
 * it lists and which ports it reaches. A test first attaches its chips at port 0x2E, 0x4E or both,
 * sets a board key where the board decides the outcome, then calls DetectSuperIO and reads the
 * device list back through SuperIoDevices. Port recording has to be on before the detection runs
 * in the tests that ask which ports were touched. The return value and the list are checked
 * separately because they can disagree: the result may be 1 with an empty list, or 0 with a device
 * listed.
 */
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/hw/sim/super_io.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/hardware_monitors/config_mode.h"
#include "sdk/hardware_monitors/lpcio.h"
#include "tests/sdk/hardware_monitors/super_io_fixture.h"
#include "tests/sdk/mutex_holder.h"

namespace {

namespace sim = platform::hw::sim;

// Lower port of each configuration pair. Touched() also counts the port above it, so these stand
// for 0x2E/0x2F and 0x4E/0x4F.
constexpr uint16_t FIRST = 0x2E;
constexpr uint16_t SECOND = 0x4E;

// One row of the vendor table. The fields up to base set up the simulated chip, and those from
// vendorId on are what the detection must report; monitorDevice serves both ends.
struct stChipCase {
    const char* why;
    const sim::stSuperIoKeys* keys;
    // Wide ids go to registers 0x20 and 0x21.
    uint16_t id;
    bool wide;
    // A revision register and its value; register 0 for none.
    uint8_t revisionRegister;
    uint8_t revisionValue;
    // Logical device that receives the base, and also the number expected in configMode->ldn
    // afterwards.
    uint8_t monitorDevice;
    // Base as the chip holds it, before the detection masks it; compare spaceBase. With 0 no base
    // is written to the chip.
    uint16_t base;
    int vendorId;
    int chipId;
    // Expected revision, -1 in the rows that have no revision register. It can differ from
    // revisionValue: the IT8721 row stores 0x13 and expects 0x03.
    int revision;
    const char* vendorName;
    const char* modelName;
    // The monitor window the device reaches; 0 for none.
    uint32_t spaceBase;
    // Compared only when spaceBase is not 0.
    int spaceClass;
};

// Other tests pick rows by index, 0 for the W83627DHG and 5 for the IT8721, so new rows belong at
// the end. The masked rows work out as 0x297 to 0x290 and 0x295 to 0x290 on eight-port blocks, and
// 0x68F to 0x680 on a sixteen-port block.
const stChipCase CHIP_CASES[] = {
    {"Winbond W83627DHG", &sim::SUPERIO_KEYS_WINBOND, 0xA0, false, 0x21, 0x03, 0x0B, 0x290, 0x5CA3, 0xA0,
     0x03, "Winbond", "W83627DHG", 0x290, REGSPACE_LPC},
    {"VIA answers the Winbond key", &sim::SUPERIO_KEYS_WINBOND, 0x3C, false, 0x21, 0x01, 0x0B, 0xEC00, 0x1106,
     0x3C, 0x01, "VIA", "VT1211", 0xEC00, REGSPACE_LPC},
    {"Nuvoton 0xD4 revision 0x51", &sim::SUPERIO_KEYS_WINBOND, 0xD4, false, 0x21, 0x51, 0x0B, 0x290, 0x5CA3,
     0xD4, 0x51, "Nuvoton", "NCT6797", 0x290, REGSPACE_LPC},
    {"Nuvoton 0xD4 another revision", &sim::SUPERIO_KEYS_WINBOND, 0xD4, false, 0x21, 0x52, 0x0B, 0x290,
     0x5CA3, 0xD4, 0x52, "Nuvoton", "NCT6796", 0x290, REGSPACE_LPC},
    {"Winbond base masked to eight ports", &sim::SUPERIO_KEYS_WINBOND, 0x52, false, 0x21, 0x41, 0x0B, 0x297,
     0x5CA3, 0x52, 0x41, "Winbond", "W83627HF", 0x290, REGSPACE_LPC},
    {"ITE IT8721", &sim::SUPERIO_KEYS_ITE_2E, 0x8721, true, 0x22, 0x13, 0x04, 0x290, 0x90, 0x8721, 0x03,
     "ITE", "IT8721", 0x290, REGSPACE_LPC},
    {"ITE chip without name", &sim::SUPERIO_KEYS_ITE_2E, 0x8799, true, 0x22, 0x02, 0x04, 0xA40, 0x90, 0x8799,
     0x02, "ITE", "", 0xA40, REGSPACE_LPC},
    {"Fintek F71882F", &sim::SUPERIO_KEYS_FINTEK, 0x0541, true, 0, 0, 0x04, 0x295, 0x1934, 0x0541, -1,
     "Fintek", "F71882F", 0x290, REGSPACE_LPC},
    {"Fintek F71858 keeps its monitor in device 2", &sim::SUPERIO_KEYS_FINTEK, 0x0507, true, 0, 0, 0x02,
     0x228, 0x1934, 0x0507, -1, "Fintek", "F71858DG", 0x228, REGSPACE_LPC},
    {"SMSC base masked to sixteen ports", &sim::SUPERIO_KEYS_SMSC, 0x78, false, 0, 0, 0x08, 0x68F, 0x55, 0x78,
     -1, "SMSC", "DME1737", 0x680, REGSPACE_LPC},
    {"NS chip without monitor block", &sim::SUPERIO_KEYS_NS, 0xE1, false, 0x27, 0x04, 0x09, 0, 0xFF02, 0xE1,
     0x04, "NS", "PC87360", 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// stChipCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const stChipCase& chipCase, std::ostream* out) {
    *out << chipCase.why;
}

class SuperIoDetectionTest : public SuperIoTest {
protected:
    // Turns a table row into a chip on the given port. The reference lets a test look at the
    // chip's lock state and log after the detection has run.
    sim::SuperIoChip& AddCase(uint16_t port, const stChipCase& chipCase) {
        sim::SuperIoChip& chip = AddChip(port, *chipCase.keys);
        chipCase.wide ? chip.SetId16(chipCase.id) : chip.SetId8(static_cast<uint8_t>(chipCase.id));
        // Register 0 means the row has no revision, so nothing is written then. Wide ids already
        // occupy 0x21, which is why the ITE rows keep their revision in 0x22.
        if (chipCase.revisionRegister != 0) {
            chip.SetGlobal(chipCase.revisionRegister, chipCase.revisionValue);
        }
        // Fintek chips carry their vendor id in two registers, high byte first: 0x19 and 0x34 give
        // the 0x1934 that the rows expect.
        if (chipCase.keys == &sim::SUPERIO_KEYS_FINTEK) {
            chip.SetGlobal(0x23, 0x19).SetGlobal(0x24, 0x34);
        }
        if (chipCase.base != 0) {
            chip.SetDeviceBase(chipCase.monitorDevice, chipCase.base);
        }
        return chip;
    }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class VendorChipTest : public SuperIoDetectionTest, public ::testing::WithParamInterface<stChipCase> {};

TEST_P(VendorChipTest, IsFoundWithItsIdsNamesAndMonitorWindow) {
    {
        const stChipCase& chipCase = GetParam();
        SCOPED_TRACE(chipCase.why);
        sim::SuperIoChip& chip = AddCase(FIRST, chipCase);
        ASSERT_EQ(monitors.DetectSuperIO(), 1);
        std::vector<CLPCIO*> found = SuperIoDevices();
        // Has to be an ASSERT, since found[0] is read next.
        ASSERT_EQ(found.size(), 1u);
        CLPCIO* device = found[0];
        EXPECT_EQ(device->vendorId, chipCase.vendorId);
        EXPECT_EQ(device->chipId, chipCase.chipId);
        EXPECT_EQ(device->revision, chipCase.revision);
        EXPECT_STREQ(device->vendorName, chipCase.vendorName);
        EXPECT_STREQ(device->modelName, chipCase.modelName);
        ASSERT_NE(device->configMode, nullptr);
        EXPECT_EQ(device->configMode->GetPort(), FIRST);
        EXPECT_EQ(device->configMode->ldn, chipCase.monitorDevice);
        if (chipCase.spaceBase == 0) {
            // The device is still listed although it has no monitor window; the NS row covers
            // this.
            EXPECT_EQ(device->spaces[0], nullptr);
        } else {
            ASSERT_NE(device->spaces[0], nullptr);
            EXPECT_EQ(device->spaces[0]->GetBaseLow(), chipCase.spaceBase);
            EXPECT_EQ(device->spaces[0]->classId, chipCase.spaceClass);
            // The cast relies on the class checked just above. The index port sits five above the
            // masked base, so a window at 0x290 is addressed through 0x295.
            EXPECT_EQ(static_cast<CLPCRegisterSpace*>(device->spaces[0])->indexOffset, 5u);
        }
        // Chips must be out of configuration mode again after the scan. Rows with the NS key are
        // exempt from this check.
        EXPECT_FALSE(chip.InConfiguration() && chipCase.keys != &sim::SUPERIO_KEYS_NS) << "left locked";
        // The chip is back on device 0, while configMode->ldn still remembers the monitor device
        // for later use.
        EXPECT_EQ(chip.SelectedDevice(), 0) << "device select restored";
    }
}

INSTANTIATE_TEST_SUITE_P(SuperIo, VendorChipTest, ::testing::ValuesIn(CHIP_CASES));

// A hit at the first port ends the search when no board key asks for more.
TEST_F(SuperIoDetectionTest, ChipAtTheFirstPortLeavesTheSecondUntouched) {
    AddCase(FIRST, CHIP_CASES[0]);
    pc.RecordAccesses(true);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    EXPECT_TRUE(Touched(FIRST));
    EXPECT_FALSE(Touched(SECOND));
    EXPECT_EQ(SuperIoDevices().size(), 1u);
}

// Both ports are tried, and the spaces made for trying them must be removed again, or the two
// counts would not be 0.
TEST_F(SuperIoDetectionTest, NoChipAnywhereListsNothingAndKeepsNoSpace) {
    pc.RecordAccesses(true);
    EXPECT_EQ(monitors.DetectSuperIO(), 0);
    EXPECT_TRUE(Touched(FIRST));
    EXPECT_TRUE(Touched(SECOND));
    EXPECT_TRUE(SuperIoDevices().empty());
    EXPECT_EQ(sdk->registerSpaces->GetCount(), 0);
    EXPECT_EQ(sdk->ioSpaces->GetCount(), 0);
}

TEST_F(SuperIoDetectionTest, ChipOnlyAtTheSecondPortAnswersItsOwnKey) {
    // A copy of the IT8721 row, so that changing the key leaves the shared table as it was.
    stChipCase ite = CHIP_CASES[5];
    ite.keys = &sim::SUPERIO_KEYS_ITE_4E;
    sim::SuperIoChip& chip = AddCase(SECOND, ite);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->chipId, 0x8721);
    EXPECT_EQ(found[0]->configMode->GetPort(), SECOND);
    // The config mode type depends on the port, because the ITE key for 0x4E is a different one
    // from that for 0x2E.
    EXPECT_NE(dynamic_cast<ITE_LPCIO_ConfigMode_2*>(found[0]->configMode), nullptr);
    EXPECT_FALSE(chip.InConfiguration());
    EXPECT_EQ(sdk->FindRegisterSpace(0, FIRST, REGSPACE_LPC), nullptr) << "the empty port's space is gone";
    EXPECT_NE(sdk->FindRegisterSpace(0, SECOND, REGSPACE_LPC), nullptr);
}

// Each chip opens to its key and has a base of 0x290 set, so only the id can be the reason for
// turning it down. The wide cases include one with a known first byte, 0x87FF, and one with a
// known second byte, 0xFF21.
TEST_F(SuperIoDetectionTest, UnrecognisedIdsAreNoChip) {
    const struct {
        const sim::stSuperIoKeys* keys;
        uint16_t id;
        uint8_t monitorDevice;
    } cases[] = {
        {&sim::SUPERIO_KEYS_WINBOND, 0x45, 0x0B},  {&sim::SUPERIO_KEYS_WINBOND, 0x00, 0x0B},
        {&sim::SUPERIO_KEYS_NS, 0xE3, 0x09},       {&sim::SUPERIO_KEYS_ITE_2E, 0x87FF, 0x04},
        {&sim::SUPERIO_KEYS_ITE_2E, 0xFF21, 0x04},
    };
    for (const auto& chipCase : cases) {
        SCOPED_TRACE(chipCase.id);
        // Keeps a device wrongly listed in one round from failing the rounds after it.
        sdk->devices->DeleteAll();
        sim::SuperIoChip& chip = AddChip(FIRST, *chipCase.keys);
        // The table has no width flag here; an id above 0xFF is written as a wide one.
        chipCase.id > 0xFF ? chip.SetId16(chipCase.id) : chip.SetId8(static_cast<uint8_t>(chipCase.id));
        chip.SetDeviceBase(chipCase.monitorDevice, 0x290);
        EXPECT_EQ(monitors.DetectSuperIO(), 0);
        EXPECT_TRUE(SuperIoDevices().empty());
    }
}

// Covers two ways to have no usable base: a Winbond block with an address that is switched off,
// and an ITE block whose address is 0. Unlike the NS row of the table, neither chip is listed.
TEST_F(SuperIoDetectionTest, BlockWithoutActiveBaseMakesNoDevice) {
    AddChip(FIRST, sim::SUPERIO_KEYS_WINBOND).SetId8(0xA0).SetDeviceBase(0x0B, 0x290, false);
    AddChip(SECOND, sim::SUPERIO_KEYS_ITE_4E).SetId16(0x8721).SetDeviceBase(0x04, 0);
    EXPECT_EQ(monitors.DetectSuperIO(), 0);
    EXPECT_TRUE(SuperIoDevices().empty());
}

// The block's base is read from registers 0x64 (high byte) and 0x65 (low byte), so 0x0A and 0x20
// give 0xA20. It stays in slot 1 even when slot 0 is empty, so code that walks the slots must
// expect gaps.
TEST_F(SuperIoDetectionTest, WinbondPmioBlockMakesTheDeviceEvenWithoutMonitorWindow) {
    AddChip(FIRST, sim::SUPERIO_KEYS_WINBOND)
        .SetId8(0xC8)
        .SetDeviceRegister(0x0B, 0x64, 0x0A)
        .SetDeviceRegister(0x0B, 0x65, 0x20);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->spaces[0], nullptr);
    ASSERT_NE(found[0]->spaces[1], nullptr);
    EXPECT_EQ(found[0]->spaces[1]->classId, REGSPACE_PMIO);
    EXPECT_EQ(found[0]->spaces[1]->GetBaseLow(), 0xA20u);
}

// With both blocks present the monitor window takes slot 0 and the PMIO block slot 1. A low byte
// of 0x00 is still a valid base: 0x0A and 0x00 give 0xA00.
TEST_F(SuperIoDetectionTest, WinbondChipWithBothBlocksGetsBothSpaces) {
    AddChip(FIRST, sim::SUPERIO_KEYS_WINBOND)
        .SetId8(0xD1)
        .AddMonitorWindow(0x0B, 0x290)
        .SetDeviceRegister(0x0B, 0x64, 0x0A)
        .SetDeviceRegister(0x0B, 0x65, 0x00);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->spaces[0]->classId, REGSPACE_LPC);
    EXPECT_EQ(found[0]->spaces[1]->GetBaseLow(), 0xA00u);
    EXPECT_STREQ(found[0]->modelName, "NCT6793/NCT5563");
}

// Recognising the chip is enough to return 1 and end the search, even though a base of 0xFFFF
// yields no device. A result of 1 therefore does not promise a listed device.
TEST_F(SuperIoDetectionTest, FintekWithoutBaseStopsDetectionAtItsPort) {
    AddChip(FIRST, sim::SUPERIO_KEYS_FINTEK)
        .SetId16(0x0541)
        .SetGlobal(0x23, 0x19)
        .SetGlobal(0x24, 0x34)
        .SetDeviceBase(0x04, 0xFFFF);
    // This chip would be found if its port were probed, so the empty list below shows that the
    // search really stopped.
    AddChip(SECOND, sim::SUPERIO_KEYS_ITE_4E).SetId16(0x8721).SetDeviceBase(0x04, 0x290);
    pc.RecordAccesses(true);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    EXPECT_TRUE(SuperIoDevices().empty());
    EXPECT_FALSE(Touched(SECOND));
}

// With no base in device 8 the detection turns to device 0x0C. The byte order is the reverse of
// Winbond's: 0x67 holds the high byte and 0x66 the low one, so 0x0A and 0x40 give 0xA40. The PMIO
// block goes to slot 0 here, and ldn follows to 0x0C.
TEST_F(SuperIoDetectionTest, SmscChipWithoutMonitorBaseFallsBackToItsRuntimeBlock) {
    AddChip(FIRST, sim::SUPERIO_KEYS_SMSC)
        .SetId8(0xC6)
        .SetDeviceBase(0x08, 0)
        .SetDeviceRegister(0x0C, 0x67, 0x0A)
        .SetDeviceRegister(0x0C, 0x66, 0x40)
        .SetDeviceRegister(0x0C, 0x30, 0x01);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->modelName, "SCH5627");
    ASSERT_NE(found[0]->spaces[0], nullptr);
    EXPECT_EQ(found[0]->spaces[0]->classId, REGSPACE_PMIO);
    EXPECT_EQ(found[0]->spaces[0]->GetBaseLow(), 0xA40u);
    EXPECT_EQ(found[0]->configMode->ldn, 0x0C);
    CReportGenerator_Buffer report;
    found[0]->Report(&report);
    // The report prints the device number in hex without padding, as 0xC and not 0x0C.
    EXPECT_NE(report.text.find("Config Mode LDN\t\t\t0xC\n"), std::string::npos) << report.text;
}

// For this chip the index and data ports are base + 0 and base + 1, here 0x800 and 0x801, instead
// of the index at base + 5 that the table rows use.
TEST_F(SuperIoDetectionTest, SmscChipsWithTheirMonitorAtTheBaseUseTheFirstTwoPorts) {
    AddChip(FIRST, sim::SUPERIO_KEYS_SMSC).SetId8(0x81).SetDeviceBase(0x08, 0x800);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 1u);
    auto* monitor = static_cast<CLPCRegisterSpace*>(found[0]->spaces[0]);
    EXPECT_EQ(monitor->indexOffset, 0u);
    EXPECT_EQ(monitor->dataOffset, 1u);
}

// Each block has a fixed slot: device 0x09 in slot 0, 0x0D in slot 1 and 0x0E in slot 2. The third
// has an address but is switched off, so its slot stays null.
TEST_F(SuperIoDetectionTest, NsPc87366GetsItsThreeBankedBlocks) {
    sim::SuperIoChip& chip = AddChip(FIRST, sim::SUPERIO_KEYS_NS)
                                 .SetId8(0xE9)
                                 .SetGlobal(0x07, 0x03)
                                 .SetDeviceBase(0x09, 0x600)
                                 .SetDeviceBase(0x0D, 0x620)
                                 .SetDeviceBase(0x0E, 0x640, false);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->modelName, "PC87366");
    ASSERT_NE(found[0]->spaces[0], nullptr);
    ASSERT_NE(found[0]->spaces[1], nullptr);
    EXPECT_EQ(found[0]->spaces[0]->classId, REGSPACE_BANKED_PMIO);
    EXPECT_EQ(found[0]->spaces[0]->GetBaseLow(), 0x600u);
    EXPECT_EQ(found[0]->spaces[1]->GetBaseLow(), 0x620u);
    EXPECT_EQ(static_cast<Banked_PMIO_RegisterSpace*>(found[0]->spaces[1])->bankSelectRegister, 9);
    EXPECT_EQ(found[0]->spaces[2], nullptr) << "inactive block";
    // The chip started with device 3 selected through register 0x07. Ending on 3 shows that the
    // earlier selection is put back, which the table test cannot tell from a plain reset to 0.
    EXPECT_EQ(chip.SelectedDevice(), 0x03);
}

// The parameter is the board key that makes the detection go on to the second port.
class SecondFintekTest : public SuperIoDetectionTest, public ::testing::WithParamInterface<int> {};

// On these boards a hit at the first port does not end the search. The devices are listed in port
// order, so the ITE chip comes before the Fintek one.
TEST_P(SecondFintekTest, IsProbedBesideTheFirstChip) {
    {
        SetBoardKey(GetParam());
        // The Fintek probe runs before the Winbond one, so the first chip is not a Fintek.
        AddChip(FIRST, sim::SUPERIO_KEYS_ITE_2E).SetId16(0x8728).SetDeviceBase(0x04, 0xA30);
        AddChip(SECOND, sim::SUPERIO_KEYS_FINTEK)
            .SetId16(0x0901)
            .SetGlobal(0x23, 0x19)
            .SetGlobal(0x24, 0x34)
            .SetDeviceBase(0x04, 0x290);
        EXPECT_EQ(monitors.DetectSuperIO(), 1);
        std::vector<CLPCIO*> found = SuperIoDevices();
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0]->chipId, 0x8728);
        EXPECT_EQ(found[1]->chipId, 0x0901);
        EXPECT_EQ(found[1]->configMode->GetPort(), SECOND);
    }
}

INSTANTIATE_TEST_SUITE_P(SuperIo, SecondFintekTest, ::testing::Values(0x31CDB24, 0x4FC5613E));

// When the board asks for the second port, that probe's outcome replaces the first one. Here it
// finds nothing, so the result is 0 although the first chip stays listed; the space tried at the
// second port is removed.
TEST_F(SuperIoDetectionTest, SecondPortResultIsTheResult) {
    SetBoardKey(0x31CDB24);
    AddChip(FIRST, sim::SUPERIO_KEYS_ITE_2E).SetId16(0x8728).SetDeviceBase(0x04, 0xA30);
    EXPECT_EQ(monitors.DetectSuperIO(), 0);
    EXPECT_EQ(SuperIoDevices().size(), 1u);
    EXPECT_EQ(sdk->FindRegisterSpace(0, SECOND, REGSPACE_LPC), nullptr);
}

// On this board the second chip is read as it stands, and its config mode records that it has no
// entry key. A chip found open has to stay open, the reverse of what the ITE rows of the table
// expect.
TEST_F(SuperIoDetectionTest, OpenSecondIteChipIsReadWithoutKeyAndLeftOpen) {
    SetBoardKey(static_cast<int>(0x3E3CA290u));
    sim::SuperIoChip& second = AddIteChipPair();
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    std::vector<CLPCIO*> found = SuperIoDevices();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1]->chipId, 0x8795);
    EXPECT_EQ(found[1]->configMode->HasEntryKey(), 0);
    EXPECT_EQ(found[0]->chipId, 0x8686);
    EXPECT_TRUE(second.InConfiguration());
    // Only writes to the lower port count, since that is where a key would go; the same values on
    // the data port would be harmless to this check.
    for (const sim::stChipAccess& access : second.log.entries) {
        EXPECT_FALSE(access.port == SECOND && access.write && (access.value == 0x87 || access.value == 0xAA))
            << "no key written";
    }
}

// The same pair without a board key. The second chip is open and has a valid id, so only the
// missing key keeps it from being probed.
TEST_F(SuperIoDetectionTest, SecondIteChipIsNotProbedOnOtherBoards) {
    AddIteChipPair();
    pc.RecordAccesses(true);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
    EXPECT_EQ(SuperIoDevices().size(), 1u);
    EXPECT_FALSE(Touched(SECOND));
}

// The chip is one that the detection finds when the lock is free, so an empty list here comes from
// the lock alone.
TEST_F(SuperIoDetectionTest, PortWhoseLockIsHeldElsewhereGetsNoKeyAndYieldsNothing) {
    sim::SuperIoChip& chip = AddCase(FIRST, CHIP_CASES[0]);
    // The port's space as an earlier scan left it, on a lock of this test's own.
    auto* ports = new CPortIOSpace(FIRST, 2);
    auto* space = new CLPCRegisterSpace(ports, 0, 1);
    sdk->ioSpaces->AddTail(ports);
    sdk->registerSpaces->AddTail(space);
    // The process id keeps test processes running side by side from sharing this mutex.
    const std::string name = "CalvanexSuperIoTest" + std::to_string(getpid());
    HANDLE own = CreateMutexA(nullptr, FALSE, name.c_str());
    // Replaces the space's own lock, so that the detection waits on the mutex which the holder
    // below takes by name.
    space->accessMutex = own;
    // Short, so that the detection gives up soon instead of stalling the test.
    space->waitTime = 20;
    MutexHolder holder(name, false);
    ASSERT_TRUE(holder.locked);
    EXPECT_EQ(monitors.DetectSuperIO(), 0);
    EXPECT_TRUE(SuperIoDevices().empty());
    EXPECT_TRUE(chip.log.entries.empty()) << "no key and no register without the lock";
    holder.Finish();
    CloseHandle(own);
}

// These two board keys stop the detection before its first port access, even with a chip present.
TEST_F(SuperIoDetectionTest, GatedBoardsProbeNothing) {
    AddCase(FIRST, CHIP_CASES[0]);
    for (int boardKey : {0x4EA8A5, 0x60A938}) {
        SetBoardKey(boardKey);
        pc.RecordAccesses(true);
        EXPECT_EQ(monitors.DetectSuperIO(), 0);
        EXPECT_TRUE(pc.Accesses().empty());
        EXPECT_TRUE(SuperIoDevices().empty());
    }
    // One above the first gated key and below the second. Finding the chip now shows that it was
    // there all along and that the two keys are not the ends of a range.
    SetBoardKey(0x4EA8A6);
    EXPECT_EQ(monitors.DetectSuperIO(), 1);
}

}  // namespace
