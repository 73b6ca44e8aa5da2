#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <vector>

#include "platform/driver/kernel_driver.h"
#include "platform/hw/host/machine.h"
#include "platform/hw/host/microcode.h"
#include "platform/hw/host/physical_memory.h"
#include "tests/platform/hw/fake_system_tree.h"
#include "tests/platform/hw/processor_zero.h"

namespace {

namespace host = platform::hw::host;

constexpr char IOMEM[] =
    "00000000-00000fff : Reserved\n"
    "00001000-0009fbff : System RAM\n"
    "000a0000-000bffff : PCI Bus 0000:00\n"
    "000f0000-000fffff : System ROM\n"
    "00100000-bfffffff : System RAM\n"
    "  01000000-01ffffff : Kernel code\n"
    "c0100000-c0100fff : ACPI Non-volatile Storage\n"
    "e0000000-efffffff : Reserved\n"
    "  e0000000-efffffff : PCI ECAM 0000 [bus 00-ff]\n"
    "fed00000-fed003ff : HPET 0\n";
constexpr uint64_t ECAM_BASE = 0xE0000000;
constexpr uint64_t HPET = 0xFED00000;
constexpr uint64_t DEV_MEM_SIZE = HPET + 0x1000;
constexpr char SMBUS_CONFIG[] = "sys/bus/pci/devices/0000:00:1f.3/config";

// An MCFG table with one window per entry: base, segment, first and last bus.
std::vector<uint8_t> Mcfg(const std::vector<host::stEcamWindow>& windows,
                          const std::vector<uint16_t>& segments) {
    std::vector<uint8_t> table(44, 0);
    std::memcpy(table.data(), "MCFG", 4);
    for (size_t i = 0; i < windows.size(); ++i) {
        uint8_t entry[16] = {};
        std::memcpy(entry, &windows[i].base, 8);
        std::memcpy(entry + 8, &segments[i], 2);
        entry[10] = windows[i].firstBus;
        entry[11] = windows[i].lastBus;
        table.insert(table.end(), entry, entry + 16);
    }
    const auto length = static_cast<uint32_t>(table.size());
    std::memcpy(table.data() + 4, &length, 4);
    return table;
}

std::vector<uint8_t> Counting(uint8_t first, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// /dev/mem is a sparse file whose offsets stand for the physical addresses.
class HostMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.WriteText("proc/iomem", IOMEM);
        tree.WriteBytes("sys/firmware/acpi/tables/MCFG", Mcfg({{ECAM_BASE, 0, 0}}, {0}));
        tree.WriteAt(SMBUS_CONFIG, 4096, 0, {0x86, 0x80, 0x23, 0xA3});
        tree.WriteAt("dev/mem", DEV_MEM_SIZE, 0xF0000, {'_', 'S', 'M', '_'});
        tree.WriteAt("dev/mem", DEV_MEM_SIZE, 0x2000, {0x11, 0x22, 0x33, 0x44});
        tree.WriteAt("dev/mem", DEV_MEM_SIZE, 0x9FFFC, Counting(0x90, 8));
        tree.WriteAt("dev/mem", DEV_MEM_SIZE, HPET, Counting(0xA0, 16));
        tree.WriteAt("dev/mem", DEV_MEM_SIZE, ECAM_BASE + 0xFB000, {0xEE, 0xEE, 0xEE, 0xEE});
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    }

    uint64_t Register(uint64_t address, unsigned width) {
        uint64_t value = 0x5A;
        EXPECT_TRUE(pc.ReadPhysicalRegister(address, width, &value)) << std::hex << address;
        return value;
    }

    FakeSystemTree tree;
    host::Machine pc{tree.Paths()};
};

TEST_F(HostMemoryTest, ReadsEachKindOfArea) {
    std::vector<uint8_t> bytes(4);
    ASSERT_TRUE(pc.ReadPhysical(0xF0000, bytes.data(), 4));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'_', 'S', 'M', '_'})) << "firmware area";

    bytes.resize(16);
    ASSERT_TRUE(pc.ReadPhysical(HPET, bytes.data(), 16));
    EXPECT_EQ(bytes, Counting(0xA0, 16)) << "registers, a dword at a time";
    bytes.resize(3);
    ASSERT_TRUE(pc.ReadPhysical(HPET + 1, bytes.data(), 3));
    EXPECT_EQ(bytes, Counting(0xA1, 3));

    bytes.resize(8);
    ASSERT_TRUE(pc.ReadPhysical(0x9FFFC, bytes.data(), 8));
    EXPECT_EQ(bytes, Counting(0x90, 8)) << "RAM up to the VGA window, then its registers";

    ASSERT_TRUE(pc.ReadPhysical(ECAM_BASE + 0xFBFFC, bytes.data(), 8));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}))
        << "the window: the end of 00:1f.3, then absent 00:1f.4";
}

TEST_F(HostMemoryTest, ReadsRegistersAtTheirWidth) {
    EXPECT_EQ(Register(HPET, 1), 0xA0u);
    EXPECT_EQ(Register(HPET + 2, 2), 0xA3A2u);
    EXPECT_EQ(Register(HPET + 4, 4), 0xA7A6A5A4u);
    EXPECT_EQ(Register(HPET + 8, 8), 0xAFAEADACABAAA9A8u);
    EXPECT_EQ(Register(0x2000, 4), 0x44332211u) << "a dword of RAM";
    EXPECT_EQ(Register(ECAM_BASE + 0xFB000, 4), 0xA3238086u) << "configuration space, not memory";

    uint64_t value = 0x5A;
    EXPECT_FALSE(pc.ReadPhysicalRegister(0x9FFFC, 8, &value)) << "one access in two kinds of area";
    EXPECT_FALSE(pc.ReadPhysicalRegister(HPET, 3, &value));
    EXPECT_EQ(value, 0x5Au);
}

TEST_F(HostMemoryTest, WritesOnlyRegistersAndConfigurationSpace) {
    EXPECT_TRUE(pc.WritePhysicalRegister(HPET + 0x10, 4, 0xCAFEF00D));
    EXPECT_EQ(tree.ReadAt("dev/mem", HPET + 0x10, 4), (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
    EXPECT_TRUE(pc.WritePhysicalRegister(ECAM_BASE + 0xFB040, 2, 0xBEEF));
    EXPECT_EQ(tree.ReadAt(SMBUS_CONFIG, 0x40, 2), (std::vector<uint8_t>{0xEF, 0xBE}));

    EXPECT_FALSE(pc.WritePhysicalRegister(0x2000, 4, 0)) << "RAM";
    EXPECT_FALSE(pc.WritePhysicalRegister(0xC0100010, 4, 0)) << "ACPI storage: the FACS's global lock";
    EXPECT_EQ(tree.ReadAt("dev/mem", 0x2000, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

// A GPU's 16 KiB register BAR at 0xF6000000: its registers come from the function's resource
// file, not from /dev/mem, and never from beyond the BAR's end.
TEST(HostBarTest, RegistersInsideABarAreMappedThroughItsResourceFile) {
    FakeSystemTree tree;
    tree.WriteText("proc/iomem", IOMEM);
    tree.WriteText("sys/bus/pci/devices/0000:01:00.0/resource",
                   "0x00000000f6000000 0x00000000f6003fff 0x0000000000040200\n"
                   "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
                   "0x000000000000e000 0x000000000000e07f 0x0000000000040101\n");
    tree.WriteAt("sys/bus/pci/devices/0000:01:00.0/resource0", 0x4000, 0, {0xA1, 0x00, 0x40, 0x13});
    tree.WriteAt("sys/bus/pci/devices/0000:01:00.0/resource0", 0x4000, 0x3FFC, {1, 2, 3, 4});
    tree.WriteAt("dev/mem", DEV_MEM_SIZE, 0xF6000000, {0xEE, 0xEE, 0xEE, 0xEE});
    tree.WriteAt("dev/mem", DEV_MEM_SIZE, 0xF6004000, {0x55, 0x66, 0x77, 0x88});
    host::Machine pc{tree.Paths()};
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    uint64_t value = 0;
    ASSERT_TRUE(pc.ReadPhysicalRegister(0xF6000000, 4, &value));
    EXPECT_EQ(value, 0x134000A1u);
    ASSERT_TRUE(pc.ReadPhysicalRegister(0xF6003FFC, 4, &value));
    EXPECT_EQ(value, 0x04030201u);
    value = 0x5A;
    EXPECT_FALSE(pc.ReadPhysicalRegister(0xF6003FFE, 4, &value)) << "past the BAR's end";
    EXPECT_EQ(value, 0x5Au);
    ASSERT_TRUE(pc.ReadPhysicalRegister(0xF6004000, 4, &value)) << "after the BAR, /dev/mem";
    EXPECT_EQ(value, 0x88776655u);
    std::vector<uint8_t> bytes(8);
    ASSERT_TRUE(pc.ReadPhysical(0xF6003FFC, bytes.data(), 8)) << "a block runs on into /dev/mem";
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_TRUE(pc.WritePhysicalRegister(0xF6000010, 4, 0xCAFEF00D));
    EXPECT_EQ(tree.ReadAt("sys/bus/pci/devices/0000:01:00.0/resource0", 0x10, 4),
              (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
    EXPECT_EQ(tree.ReadAt("dev/mem", 0xF6000010, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A 256-byte BAR inside a page, as small controllers get: its resource file maps from the
// page that holds the BAR, so its first register lies at the BAR's offset in that page.
TEST(HostBarTest, ABarSmallerThanAPageIsReadAtItsOffsetInsideThePage) {
    FakeSystemTree tree;
    tree.WriteText("proc/iomem", IOMEM);
    tree.WriteText("sys/bus/pci/devices/0000:00:1d.0/resource",
                   "0x00000000f7001100 0x00000000f70011ff 0x0000000000040200\n");
    tree.WriteAt("sys/bus/pci/devices/0000:00:1d.0/resource0", 0x1000, 0, {0xEE, 0xEE, 0xEE, 0xEE});
    tree.WriteAt("sys/bus/pci/devices/0000:00:1d.0/resource0", 0x1000, 0x100, {0x10, 0x20, 0x30, 0x40});
    tree.WriteAt("sys/bus/pci/devices/0000:00:1d.0/resource0", 0x1000, 0x1FC, {1, 2, 3, 4});
    host::Machine pc{tree.Paths()};
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    uint64_t value = 0;
    ASSERT_TRUE(pc.ReadPhysicalRegister(0xF7001100, 4, &value));
    EXPECT_EQ(value, 0x40302010u);
    ASSERT_TRUE(pc.ReadPhysicalRegister(0xF70011FC, 4, &value));
    EXPECT_EQ(value, 0x04030201u);
    std::vector<uint8_t> bytes(4);
    ASSERT_TRUE(pc.ReadPhysical(0xF7001100, bytes.data(), 4));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_TRUE(pc.WritePhysicalRegister(0xF7001104, 4, 0xCAFEF00D));
    EXPECT_EQ(tree.ReadAt("sys/bus/pci/devices/0000:00:1d.0/resource0", 0x104, 4),
              (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
}

TEST(HostMemoryMapTest, TakesTheAssignedMemoryBarsOfAResourceListing) {
    const auto bars = host::ParseMemoryBars(
        "0x00000000f6000000 0x00000000f6ffffff 0x0000000000040200\n"
        "0x00000000e0000000 0x00000000efffffff 0x000000000014220c\n"
        "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
        "0x000000000000e000 0x000000000000e07f 0x0000000000040101\n"
        "0xf6000000 garbage 0x200\n"
        "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
        "0x00000000f7000000 0x00000000f707ffff 0x0000000000046200\n");
    ASSERT_EQ(bars.size(), 2u) << "not the I/O BAR, the unassigned ones, a garbled line or the ROM";
    EXPECT_EQ(bars[0].first, 0u);
    EXPECT_EQ(bars[0].second, (host::stPhysicalRange{0xF6000000, 0xF6FFFFFF}));
    EXPECT_EQ(bars[1].first, 1u);
    EXPECT_EQ(bars[1].second, (host::stPhysicalRange{0xE0000000, 0xEFFFFFFF}));
}

TEST_F(HostMemoryTest, TheDriverCannotTakeTheFirmwareGlobalLock) {
    platform::driver::KernelDriver driver(pc);
    const uint32_t in[5] = {0, 0xC0100000, 0, 10 << 16 | 1, 0x8086};
    uint32_t reply[2] = {0xCC, 0xCC};
    uint32_t returned = 0;
    ASSERT_EQ(driver.Ioctl(0x9C4025CC, in, sizeof(in), reply, sizeof(reply), &returned), 0);
    EXPECT_EQ(reply[0], 0u) << "the kernel owns it";
}

TEST_F(HostMemoryTest, WithoutDevMemOnlyTheConfigurationWindowAnswers) {
    pc.Close();
    std::filesystem::remove(tree.PathOf("dev/mem"));
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    std::vector<uint8_t> bytes(4, 0x5A);
    EXPECT_FALSE(pc.ReadPhysical(0xF0000, bytes.data(), 4));
    EXPECT_FALSE(pc.ReadPhysical(HPET, bytes.data(), 4));
    uint64_t value = 0;
    EXPECT_FALSE(pc.ReadPhysicalRegister(HPET, 4, &value));
    EXPECT_FALSE(pc.WritePhysicalRegister(HPET, 4, 0));
    EXPECT_EQ(Register(ECAM_BASE + 0xFB000, 4), 0xA3238086u);
}

// To a reader without CAP_SYS_ADMIN the kernel shows the map with every address zero: RAM
// can then not be told from registers, and only the fixed areas below 1 MB and the
// configuration window are reached.
TEST_F(HostMemoryTest, AMapWithoutAddressesReachesOnlyTheFixedAreas) {
    for (const char* listing : {"00000000-00000000 : Reserved\n00000000-00000000 : System RAM\n"
                                "00000000-00000000 : PCI Bus 0000:00\n",
                                ""}) {
        pc.Close();
        tree.WriteText("proc/iomem", listing);
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
        uint64_t value = 0x5A;
        EXPECT_FALSE(pc.ReadPhysicalRegister(HPET, 4, &value)) << "registers or RAM: unknown";
        EXPECT_FALSE(pc.ReadPhysicalRegister(0x100000, 4, &value));
        EXPECT_EQ(value, 0x5Au);
        std::vector<uint8_t> bytes(4, 0x5A);
        EXPECT_FALSE(pc.ReadPhysical(HPET, bytes.data(), 4));
        EXPECT_FALSE(pc.WritePhysicalRegister(HPET + 0x10, 4, 0xCAFEF00D));
        EXPECT_EQ(tree.ReadAt("dev/mem", HPET + 0x10, 4), (std::vector<uint8_t>{0, 0, 0, 0}));

        ASSERT_TRUE(pc.ReadPhysical(0xF0000, bytes.data(), 4));
        EXPECT_EQ(bytes, (std::vector<uint8_t>{'_', 'S', 'M', '_'})) << "the firmware area below 1 MB";
        EXPECT_EQ(Register(ECAM_BASE + 0xFB000, 4), 0xA3238086u) << "the window comes from MCFG";
        const std::vector<platform::hw::stRouteRefusal> refusals = pc.RefusedRoutes();
        EXPECT_NE(std::find(refusals.begin(), refusals.end(),
                            platform::hw::stRouteRefusal{platform::hw::ROUTE_PHYSICAL_MEMORY,
                                                         platform::hw::REFUSAL_ADDRESSES_HIDDEN, "", 0, 0}),
                  refusals.end());
    }
}

TEST(HostMemoryMapTest, ParsesTheEcamWindowsOfSegmentZero) {
    EXPECT_EQ(host::ParseEcamWindows(Mcfg({{0xE0000000, 0, 0x3F}, {0xF0000000, 0, 0}}, {0, 1})),
              (std::vector<host::stEcamWindow>{{0xE0000000, 0, 0x3F}}));
    std::vector<uint8_t> cut = Mcfg({{0xE0000000, 0, 0xFF}}, {0});
    cut.resize(50);
    EXPECT_TRUE(host::ParseEcamWindows(cut).empty()) << "an entry cut short";
    EXPECT_TRUE(host::ParseEcamWindows({}).empty());
    std::vector<uint8_t> longer = Mcfg({{0xE0000000, 0, 0xFF}}, {0});
    longer[4] = 44;
    EXPECT_TRUE(host::ParseEcamWindows(longer).empty()) << "the table's own length ends it";
}

TEST(HostMemoryMapTest, TakesTheTopLevelRamAndFirmwareAreas) {
    EXPECT_EQ(host::ParseMemoryAreas(IOMEM), (std::vector<host::stPhysicalRange>{
                                                 {0x00000, 0x9FFFF},
                                                 {0xC0000, 0xBFFFFFFF},
                                                 {0xC0100000, 0xC0100FFF},
                                             }));
    EXPECT_EQ(host::ParseMemoryAreas("00100000-bfffffff : System RAM\nc0000000-c0000fff : ACPI Tables\n"),
              (std::vector<host::stPhysicalRange>{{0x00000, 0x9FFFF}, {0xC0000, 0xC0000FFF}}))
        << "areas that touch are one";
    EXPECT_EQ(host::ParseMemoryAreas(""),
              (std::vector<host::stPhysicalRange>{{0x00000, 0x9FFFF}, {0xC0000, 0xFFFFF}}));
}

// A number too long for 64 bits is no address: taken as the top of the address space it made
// every register above it memory, to be read cached. An area that reaches the top takes in
// those after it.
TEST(HostMemoryMapTest, AnAddressThatDoesNotFitIsNoArea) {
    const std::vector<host::stPhysicalRange> low = {{0x00000, 0x9FFFF}, {0xC0000, 0xFFFFF}};
    const struct {
        const char* listing;
        std::vector<host::stPhysicalRange> areas;
    } cases[] = {
        {"00100000-fffffffffffffffff : System RAM\nfed00000-fed003ff : ACPI Tables\n",
         {{0x00000, 0x9FFFF}, {0xC0000, 0xFFFFF}, {0xFED00000, 0xFED003FF}}},
        {"100000000000000000-100000000000000fff : System RAM\n", low},
        {"0x100000-0x1fffff : System RAM\n", low},
        {"+100000-1fffff : System RAM\n", low},
        {"00100000-1fffff: System RAM\n", low},
        {"c0000000-ffffffffffffffff : System RAM\nd0000000-d0000fff : ACPI Tables\n",
         {{0x00000, 0x9FFFF}, {0xC0000, 0xFFFFF}, {0xC0000000, 0xFFFFFFFFFFFFFFFF}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::ParseMemoryAreas(c.listing), c.areas) << c.listing;
    }
}

// MSR files are sparse files whose offsets stand for the register indices.
class HostMsrTest : public ::testing::Test {
protected:
    FakeSystemTree tree;
    host::Machine pc{tree.Paths()};
};

TEST_F(HostMsrTest, ReadsAndWritesTheCallingThreadsProcessor) {
    tree.WriteAt("dev/cpu/0/msr", 0x100000000, 0x10, {1, 2, 3, 4, 5, 6, 7, 8});
    tree.WriteAt("dev/cpu/0/msr", 0x100000000, 0x1A0, {0x89, 0x00, 0x45, 0x00});
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    OnProcessorZero([&] {
        ASSERT_EQ(pc.CurrentProcessor(), 0u);
        uint64_t value = 0;
        EXPECT_TRUE(pc.ReadMsr(0x10, &value));
        EXPECT_EQ(value, 0x0807060504030201u);
        EXPECT_TRUE(pc.WriteMsr(0x1A0, 0x00050089));
        EXPECT_EQ(tree.ReadAt("dev/cpu/0/msr", 0x1A0, 4), (std::vector<uint8_t>{0x89, 0x00, 0x05, 0x00}));
    });
}

// Only the registers and bits the processor code changes are written; everything else is
// refused without reaching the processor.
TEST_F(HostMsrTest, WritesOnlyTheListedBitsOfTheListedRegisters) {
    constexpr uint64_t MISC_ENABLE = 0x00450089;
    tree.WriteAt("dev/cpu/0/msr", 0x100000000, 0x1A0, {0x89, 0x00, 0x45, 0x00});
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    struct stCase {
        uint32_t index;
        uint64_t value;
        bool written;
        const char* why;
    };
    const stCase cases[] = {
        {0x1A0, MISC_ENABLE & ~(uint64_t{1} << 22), true, "the CPUID limit lifted"},
        {0x1A0, MISC_ENABLE, true, "and set again"},
        {0x1A0, MISC_ENABLE | 2, false, "another bit of the register"},
        {0x1A0, (MISC_ENABLE & ~(uint64_t{1} << 22)) | uint64_t{1} << 38, false,
         "the limit and turbo together"},
        {0x8B, 0, false, "the microcode signature"},
        {0x199, 0x1A00, false, "a ratio request"},
        {0xC0010004, 0x1122334455667788, false, "a counter"},
        {0x150, 0x8000001000000000, true, "the mailbox's voltage read of the IA domain"},
        {0x150, 0x8000041000000000, true, "and of the System Agent"},
        {0x150, 0x8000001C00000000, true, "the maximum ratio"},
        {0x150, 0x8000000500000000, true, "the bus clock"},
        {0x150, 0x8000001100000000 | 0xFFE00000, false, "the mailbox's voltage write"},
        {0x150, 0x8000001000000001, false, "a read command with data"},
        {0x150, 0x8000051000000000, false, "a domain there is not"},
    };
    OnProcessorZero([&] {
        for (const stCase& test : cases) {
            const std::vector<uint8_t> before = tree.ReadAt("dev/cpu/0/msr", test.index, 8);
            EXPECT_EQ(pc.WriteMsr(test.index, test.value), test.written) << test.why;
            uint64_t after = 0;
            const std::vector<uint8_t> bytes = tree.ReadAt("dev/cpu/0/msr", test.index, 8);
            std::memcpy(&after, bytes.data(), 8);
            if (test.written) {
                EXPECT_EQ(after, test.value) << test.why;
            } else {
                EXPECT_EQ(bytes, before) << test.why;
            }
        }
    });
}

// The fixed counters come from the kernel's perf events: their controls are kept here and
// never reach the processor, whose counters the kernel programs for itself.
TEST_F(HostMsrTest, FixedCounterControlsAreKeptAndCountersComeFromPerfEvents) {
    tree.WriteAt("dev/cpu/0/msr", 0x100000000, 0x38F, {0x0F, 0, 0, 0, 0x07, 0, 0, 0});
    const std::vector<uint8_t> controls = tree.ReadAt("dev/cpu/0/msr", 0x38D, 10);
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    OnProcessorZero([&] {
        uint64_t value = 1;
        EXPECT_TRUE(pc.ReadMsr(0x38F, &value));
        EXPECT_EQ(value, 0u) << "the program's own controls start off";
        EXPECT_FALSE(pc.ReadMsr(0x30A, &value)) << "a counter that is off does not read";
        EXPECT_TRUE(pc.WriteMsr(0x38F, uint64_t{0x7} << 32 | 0x3));
        EXPECT_TRUE(pc.WriteMsr(0x38D, 0x333));
        EXPECT_TRUE(pc.ReadMsr(0x38F, &value));
        EXPECT_EQ(value, uint64_t{0x7} << 32 | 0x3);
        EXPECT_EQ(tree.ReadAt("dev/cpu/0/msr", 0x38D, 10), controls) << "the processor's controls";
        EXPECT_FALSE(pc.WriteMsr(0x30A, 0)) << "the counts are the kernel's";
        uint64_t first = 0;
        uint64_t second = 0;
        if (pc.ReadMsr(0x30A, &first)) {
            std::atomic<uint64_t> spins{0};
            while (spins.fetch_add(1, std::memory_order_relaxed) < 100000) {
            }
            ASSERT_TRUE(pc.ReadMsr(0x30A, &second));
            EXPECT_GT(second, first) << "cycles counted while on";
        }
        EXPECT_TRUE(pc.WriteMsr(0x38F, 0));
        if (pc.ReadMsr(0x30A, &first)) {
            ASSERT_TRUE(pc.ReadMsr(0x30A, &second));
            EXPECT_EQ(second, first) << "and held while off";
        }
    });
}

TEST_F(HostMsrTest, AListedWriteNeedsTheRegisterToRead) {
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    OnProcessorZero([&] { EXPECT_FALSE(pc.WriteMsr(0x1A0, 0)); });
}

TEST_F(HostMsrTest, MicrocodeRevisionAsTheKernelReportsIt) {
    constexpr char CPUINFO[] =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmicrocode\t: 0xf0\n\n"
        "processor\t: 1\nvendor_id\t: GenuineIntel\nmicrocode\t: 0xf2\n\n";
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    uint32_t revision = 0x5A;
    OnProcessorZero([&] { EXPECT_FALSE(pc.ReadMicrocodeRevision(&revision)) << "the kernel says nothing"; });
    EXPECT_EQ(revision, 0x5Au);
    tree.WriteText("proc/cpuinfo", CPUINFO);
    OnProcessorZero([&] { EXPECT_TRUE(pc.ReadMicrocodeRevision(&revision)); });
    EXPECT_EQ(revision, 0xF0u) << "cpuinfo";
    tree.WriteText("sys/devices/system/cpu/cpu0/microcode/version", "0xde\n");
    OnProcessorZero([&] { EXPECT_TRUE(pc.ReadMicrocodeRevision(&revision)); });
    EXPECT_EQ(revision, 0xDEu) << "sysfs first";
}

TEST(HostMicrocodeTest, TakesTheFieldOfTheProcessorsBlock) {
    struct stCase {
        const char* cpuinfo;
        unsigned processor;
        bool found;
        uint32_t revision;
    };
    const stCase cases[] = {
        {"processor\t: 0\nmicrocode\t: 0x1000065\n\nprocessor\t: 1\nmicrocode\t: 0x1000066\n", 1, true,
         0x1000066},
        {"processor\t: 0\nmicrocode\t: 0x1000065\n", 1, false, 0},
        {"processor\t: 10\nmicrocode\t: 0x21\n", 1, false, 0},
        {"processor\t: 0\nmicrocode\t: 0xffffffff\n", 0, true, 0xFFFFFFFF},
        {"processor\t: 0\nmicrocode\t: 0x100000000\n", 0, false, 0},
        {"processor\t: 0\nmicrocode\t: -1\n", 0, false, 0},
        {"processor\t: 0\nmicrocode\t: 0x12 junk\n", 0, false, 0},
        {"processor\t: 0\nmicrocode\t:\n", 0, false, 0},
        {"processor\t: 0\nmicrocodes\t: 0x12\n", 0, false, 0},
        {"", 0, false, 0},
    };
    for (const stCase& test : cases) {
        uint32_t revision = 0;
        EXPECT_EQ(host::ParseCpuinfoMicrocode(test.cpuinfo, test.processor, &revision), test.found)
            << test.cpuinfo;
        EXPECT_EQ(revision, test.revision) << test.cpuinfo;
    }
}

TEST_F(HostMsrTest, WithoutTheMsrDriverTheDriverAnswersItsFailureMarks) {
    ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    platform::driver::KernelDriver driver(pc);
    OnProcessorZero([&] {
        uint64_t value = 0x5A;
        EXPECT_FALSE(pc.ReadMsr(0x10, &value));
        EXPECT_EQ(value, 0x5Au);
        uint32_t reply[2] = {};
        uint32_t returned = 0;
        const uint32_t read[1] = {0x10};
        ASSERT_EQ(driver.Ioctl(0x9C402440, read, sizeof(read), reply, sizeof(reply), &returned), 0);
        EXPECT_EQ(reply[0], 0xFFFFFFFFu);
        EXPECT_EQ(reply[1], 0xFFFFFFFFu);
        const uint32_t write[3] = {0x10, 0, 0};
        ASSERT_EQ(driver.Ioctl(0x9C402444, write, sizeof(write), reply, sizeof(reply), &returned), 0);
        EXPECT_EQ(reply[0], 0xFFFFFFFFu);
    });
}

}  // namespace
