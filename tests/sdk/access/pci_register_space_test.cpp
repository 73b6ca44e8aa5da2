/*
 * Checks that PCI configuration registers read and write alike through four routes: driver
 * requests, the 0xCF8/0xCFC port pair, a port route limited to sixteen devices, and a memory
 * window. The fixture puts two functions into a simulated machine, and each register test builds
 * its spaces on top of that and calls them directly or hands them request objects. Traced returns
 * the hardware accesses a call caused, so a test can prove the exact order or that a refused call
 * touched nothing. The last tests cover USB spaces without a device and the text each route
 * reports.
 */
#include "sdk/access/pci_register_space.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "sdk/access/hid_register_space.h"
#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/access/pcie_register_space.h"
#include "sdk/access/siusb_register_space.h"
#include "sdk/core/report_generator.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

namespace {

namespace sim = platform::hw::sim;

// The window gives each bus 1 MB, each device 32 KB and each function 4 KB, so 1:0.0 begins at
// 0xE0000000 + 0x100000 = 0xE0100000.
constexpr uint32_t ECAM_BASE = 0xE0000000;

// Builds an expected trace entry. The width is fixed at 4 because both ports of this mechanism are
// accessed as whole dwords.
sim::stAccess PortRead(uint16_t port, uint32_t value) {
    return {sim::ACCESS_PORT_READ, port, 4, value};
}

sim::stAccess PortWrite(uint16_t port, uint32_t value) {
    return {sim::ACCESS_PORT_WRITE, port, 4, value};
}

// An ICH9 SMBus controller at 0:1F.3 and an NVMe drive at 1:0.0 behind a window at
// 0xE0000000, reached by every route.
class PCIRegisterSpaceTest : public SimSdkTest {
protected:
    void SetUp() override {
        SimSdkTest::SetUp();
        // The dword at 0x0C puts 0x80 into the byte at 0x0E, which gives the unaligned reads
        // something to find. Only the low byte of 0x40 accepts writes.
        pc.AddPciFunction(0, 0x1F, 3)
            .SetId(0x8086, 0x2930)
            .SetDword(0x08, 0x0C050002)
            .SetDword(0x0C, 0x00800000)
            .SetWriteMask(0x40, 0xFF);
        // Offset 0x100 lies past the first 256 bytes, so this value separates the routes that
        // reach extended registers from those that stop at 255.
        pc.AddPciFunction(1, 0, 0).SetId(0x1B36, 0x0010).SetDword(0x100, 0x14010001).SetWriteMask(0x104, ~0u);
        pc.SetEcam(ECAM_BASE, 2);
    }

    // The leading 0 is the upper half of the address. The base is that of bus 0, and the space
    // adds the offset of the function itself.
    CMemoryIOSpace window{0, ECAM_BASE, 4096};
};

// Offset 0x0E is two bytes into the dword at 0x0C, so 0x00800000 shifted right by 16 bits gives
// 0x0080.
TEST_F(PCIRegisterSpaceTest, DriverRequestsReadAnyOffsetShifted) {
    CPCIRegisterSpace space;
    uint32_t value = 0;
    EXPECT_EQ(space.ReadConfigDword(0, 0x1F, 3, 0x0E, &value), 1);
    EXPECT_EQ(value, 0x0080u) << "header type and BIST in the low bytes";
    EXPECT_EQ(space.ReadConfigDword(1, 0, 0, 0x100, &value), 1);
    EXPECT_EQ(value, 0x14010001u);
    // Bit 8 of 0x101 falls outside the write mask 0xFF, so 0x01 comes back.
    EXPECT_EQ(space.WriteConfigDword(0, 0x1F, 3, 0x40, 0x101), 1);
    EXPECT_EQ(space.ReadConfigDword(0, 0x1F, 3, 0x40, &value), 1);
    EXPECT_EQ(value, 0x01u);
    EXPECT_EQ(space.ReadConfigDword(0, 0x1F, 3, 0x1000, &value), 0) << "past the 4 KB";
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST_F(PCIRegisterSpaceTest, PortMechanismShiftsReadsAndReachesNoFurtherThan255) {
    CPCIRegisterSpace_2 space;
    uint32_t value = 0;
    // The address is the enable bit 0x80000000, device 0x1F << 11 = 0xF800, function 3 << 8 =
    // 0x300 and the aligned register 0x0C, together 0x8000FB0C. The old content of 0xCF8 is read
    // first and put back last, so another user of the port pair finds its address unchanged.
    EXPECT_EQ(Traced([&] { EXPECT_EQ(space.ReadConfigDword(0, 0x1F, 3, 0x0E, &value), 1); }),
              (std::vector<sim::stAccess>{PortRead(0xCF8, 0), PortWrite(0xCF8, 0x8000FB0C),
                                          PortRead(0xCFC, 0x00800000), PortWrite(0xCF8, 0)}));
    EXPECT_EQ(value, 0x0080u);
    // The checks must come before the first port access, hence the empty trace. The address has
    // only eight bits for the register, so 0x100 cannot be expressed.
    EXPECT_TRUE(Traced([&] {
                    EXPECT_EQ(space.WriteConfigDword(0, 0x1F, 3, 0x0E, 1), 0) << "unaligned";
                    EXPECT_EQ(space.ReadConfigDword(1, 0, 0, 0x100, &value), 0) << "would wrap to 0x00";
                    EXPECT_EQ(space.WriteConfigDword(1, 0, 0, 0x104, 1), 0);
                }).empty());
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(space.WriteConfigDword(0, 0x1F, 3, 0x40, 0x05), 1);
    EXPECT_EQ(space.ReadConfigDword(0, 0x1F, 3, 0x40, &value), 1);
    EXPECT_EQ(value, 0x05u);
}

TEST_F(PCIRegisterSpaceTest, SecondMechanismReadsSixteenDevicesAndWritesThroughTheDriver) {
    pc.AddPciFunction(0, 3, 1).SetId(0x10DE, 0x0264).SetWriteMask(0x40, 0xFF);
    // This function exists, so the refusal of device 16 below comes from the range check and not
    // from an empty slot.
    pc.AddPciFunction(0, 16, 0).SetId(0x10DE, 0x0265);
    CPCIRegisterSpace_3 space;
    uint32_t value = 0;
    // The ids form the dword 0x026410DE, and offset 2 shifts it down to the device id 0x0264.
    EXPECT_EQ(space.ReadConfigDword(0, 3, 1, 2, &value), 1);
    EXPECT_EQ(value, 0x0264u);
    EXPECT_TRUE(Traced([&] {
                    EXPECT_EQ(space.ReadConfigDword(0, 16, 0, 0, &value), 0);
                    EXPECT_EQ(space.ReadConfigDword(0, 3, 1, 0x100, &value), 0);
                }).empty());
    // Writes on this route show up as one configuration access made by the driver and not as a
    // series of port writes.
    const std::vector<sim::stAccess> written =
        Traced([&] { EXPECT_EQ(space.WriteConfigDword(0, 3, 1, 0x40, 7), 1); });
    // Stops the test here on a wrong count, because the next line indexes the first element.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].kind, sim::ACCESS_CONFIG_WRITE);
}

TEST_F(PCIRegisterSpaceTest, RequestsCarryTheFunction) {
    CPCIRegisterSpace space;
    CPCIRegisterSpace_2 ports;
    CPCIRequest dword(0, 0x1F, 3);
    dword.operation = IOREQ_DWORD | IOREQ_READ;
    dword.registerIndex = 0;
    EXPECT_EQ(space.Execute(&dword), 1);
    EXPECT_EQ(dword.data, 0x29308086u);
    // Cleared so that the second result must come from the ports and cannot be left over from the
    // first call.
    dword.data = 0;
    EXPECT_EQ(ports.Execute(&dword), 1);
    EXPECT_EQ(dword.data, 0x29308086u);

    uint8_t bytes[6] = {};
    CPCIRequest block(0, 0x1F, 3);
    block.operation = IOREQ_BLOCK | IOREQ_READ;
    block.registerIndex = 0x0A;
    // In a block request data carries the byte count, while the bytes themselves go through
    // buffer.
    block.data = sizeof bytes;
    block.buffer = bytes;
    EXPECT_EQ(space.Execute(&block), 1);
    // The range 0x0A to 0x0F crosses a dword boundary: 05 0C are the upper bytes of 0x0C050002,
    // and 00 00 80 00 is the dword 0x00800000 in little-endian order.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0x05, 0x0C, 0, 0, 0x80, 0}));
    std::fill_n(bytes, 6, 0xAA);
    EXPECT_EQ(ports.Execute(&block), 1) << "byte by byte";
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0x05, 0x0C, 0, 0, 0x80, 0}));

    block.operation = IOREQ_BLOCK | IOREQ_WRITE;
    block.registerIndex = 0x40;
    block.data = 1;
    bytes[0] = 0x3C;
    EXPECT_EQ(ports.Execute(&block), 0) << "no block write through the ports";
    EXPECT_EQ(space.Execute(&block), 1);
    uint32_t value = 0;
    EXPECT_EQ(space.ReadConfigDword(0, 0x1F, 3, 0x40, &value), 1);
    EXPECT_EQ(value, 0x3Cu);

    // Two ways to be refused: a valid operation in a request of another type, and the right type
    // with an operation the space does not accept.
    CPMIORequest foreign;
    foreign.operation = IOREQ_DWORD | IOREQ_READ;
    CPCIRequest neither(0, 0x1F, 3);
    neither.operation = 0x13;
    for (CPCIRegisterSpace* each : std::vector<CPCIRegisterSpace*>{&space, &ports}) {
        EXPECT_EQ(each->Execute(&foreign), 0);
        EXPECT_EQ(each->Execute(&neither), 0);
    }
}

TEST_F(PCIRegisterSpaceTest, WindowAddressesTheFunctionAfterCheckingItsIds) {
    CPCIExpressRegisterSpace space(&window);
    uint32_t value = 0;
    const std::vector<sim::stAccess> read =
        Traced([&] { EXPECT_EQ(space.ReadConfigDword(1, 0, 0, 0x102, &value), 1); });
    // back() on an empty vector is undefined, so an empty trace has to end the test.
    ASSERT_FALSE(read.empty());
    // Only the last access is compared because the id check comes before it. The address is
    // 0xE0000000 + 0x100000 for bus 1 + 0x100, with offset 0x102 rounded down to its dword.
    EXPECT_EQ(read.back(), (sim::stAccess{sim::ACCESS_MEMORY_READ, 0xE0100100, 4, 0x14010001}));
    EXPECT_EQ(value, 0x1401u);
    EXPECT_EQ(space.WriteConfigDword(1, 0, 0, 0x106, 1), 0) << "unaligned";
    EXPECT_EQ(space.WriteConfigDword(1, 0, 0, 0x104, 0xCAFE), 1);
    EXPECT_EQ(space.ReadConfigDword(1, 0, 0, 0x104, &value), 1);
    EXPECT_EQ(value, 0xCAFEu);
    // An absent function counts as a successful read of all ones, whereas a failed id check below
    // returns 0 with the same value. Callers must look at the result to tell the two apart.
    EXPECT_EQ(space.ReadConfigDword(1, 1, 0, 0x100, &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFFu) << "no function there, as on the bus";
    // A single fault is enough, as it hits the id check that precedes the memory read.
    pc.InjectPciFault({1, 0, 0}, {.count = 1});
    value = 0;
    EXPECT_EQ(space.ReadConfigDword(1, 0, 0, 0x100, &value), 0) << "the ids cannot be read";
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

// Each call is refused before any access, the id check included. Bus 0x80 adds 0x08000000 to
// 0xF8000000, which reaches 0x100000000 and no longer fits 32 bits. Offset 0x1000 would already
// belong to the next function.
TEST_F(PCIRegisterSpaceTest, WindowRefusesWhatItsAddressesCannotReach) {
    CMemoryIOSpace high(1, ECAM_BASE, 4096);
    CMemoryIOSpace top(0, 0xF8000000, 4096);
    CPCIExpressRegisterSpace aboveFourGigabytes(&high);
    CPCIExpressRegisterSpace wrapping(&top);
    CPCIExpressRegisterSpace here(&window);
    uint32_t value = 0;
    EXPECT_TRUE(Traced([&] {
                    EXPECT_EQ(aboveFourGigabytes.ReadConfigDword(1, 0, 0, 0x100, &value), 0);
                    EXPECT_EQ(wrapping.ReadConfigDword(0x80, 0, 0, 0, &value), 0);
                    EXPECT_EQ(here.ReadConfigDword(1, 0, 0, 0x1000, &value), 0);
                    EXPECT_EQ(here.WriteConfigDword(1, 0, 0, 0x1000, 0), 0);
                }).empty());
}

TEST_F(PCIRegisterSpaceTest, WindowBlockReadStartsAtTheFunctionsFirstByte) {
    CPCIExpressRegisterSpace space(&window);
    uint8_t bytes[8] = {};
    CPCIRequest block(1, 0, 0);
    block.operation = IOREQ_BLOCK | IOREQ_READ;
    // The block read does not use this index: the trace below starts at 0xE0100000, and the first
    // byte is 0x36, the low byte of vendor id 0x1B36.
    block.registerIndex = 0x100;
    block.data = sizeof bytes;
    block.buffer = bytes;
    EXPECT_EQ(Traced([&] { EXPECT_EQ(space.Execute(&block), 1); }),
              (std::vector<sim::stAccess>{{sim::ACCESS_MEMORY_READ, 0xE0100000, 8, 0}}));
    EXPECT_EQ(bytes[0], 0x36);
    CPCIRequest dword(1, 0, 0);
    dword.operation = IOREQ_DWORD | IOREQ_READ;
    // Execute refuses a dword read on this space, though ReadConfigDword performs one.
    EXPECT_EQ(space.Execute(&dword), 0);
}

TEST_F(PCIRegisterSpaceTest, WindowBlockReadStaysInsideTheFunction) {
    CPCIExpressRegisterSpace space(&window);
    // One byte longer than the function's 4 KB, so the last element reveals a read that runs over.
    std::vector<uint8_t> bytes(0x1001, 0xAA);
    CPCIRequest block(1, 0, 0);
    block.operation = IOREQ_BLOCK | IOREQ_READ;
    block.data = 0x1001;
    block.buffer = bytes.data();
    EXPECT_TRUE(Traced([&] { EXPECT_EQ(space.Execute(&block), 0); }).empty()) << "into the next function";
    EXPECT_EQ(bytes[0], 0xAA);
    // Exactly 0x1000 bytes is the largest block that still ends inside the function.
    block.data = 0x1000;
    EXPECT_EQ(Traced([&] { EXPECT_EQ(space.Execute(&block), 1); }),
              (std::vector<sim::stAccess>{{sim::ACCESS_MEMORY_READ, 0xE0100000, 0x1000, 0}}));
    EXPECT_EQ(bytes[0x100], 0x01) << "the extended capability";
    EXPECT_EQ(bytes[0x1000], 0xAA);
}

TEST_F(PCIRegisterSpaceTest, WithoutTheDriverEveryRouteFailsWithThePreset) {
    // The driver is removed after the fixture has set up the machine, so the functions are still
    // there and only the way to them is gone.
    sdk->SetDriver(nullptr);
    CPCIRegisterSpace requests;
    CPCIRegisterSpace_2 ports;
    CPCIRegisterSpace_3 mechanism2;
    CPCIExpressRegisterSpace extended(&window);
    for (CPCIRegisterSpace* space : std::vector<CPCIRegisterSpace*>{&requests, &ports, &mechanism2}) {
        // Starts at 0 so that all ones can only have been stored by the failing call.
        uint32_t value = 0;
        EXPECT_EQ(space->ReadConfigDword(0, 0x1F, 3, 0, &value), 0);
        EXPECT_EQ(value, 0xFFFFFFFFu);
        EXPECT_EQ(space->WriteConfigDword(0, 0x1F, 3, 0x40, 0), 0);
    }
    uint32_t value = 0;
    EXPECT_EQ(extended.ReadConfigDword(1, 0, 0, 0x100, &value), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(extended.WriteConfigDword(1, 0, 0, 0x104, 0), 0);
}

TEST_F(PCIRegisterSpaceTest, UsbSpacesWithoutTheirDeviceFailCleanly) {
    WIN32_HID_RegisterSpace hid("\\\\?\\hid#vid_1b1c&pid_0c04#1", 65, 65);
    uint8_t report[65] = {};
    EXPECT_EQ(hid.Open(), 0);
    EXPECT_EQ(hid.writeHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(hid.readHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(hid.Write(report), 0);
    EXPECT_EQ(hid.Read(report), 0);
    // Close reports success even though Open never obtained a handle, so callers may close
    // unconditionally.
    EXPECT_EQ(hid.Close(), 1);
    EXPECT_STREQ(hid.devicePath, "\\\\?\\hid#vid_1b1c&pid_0c04#1");

    SIUSB_RegisterSpace usb("\\\\?\\usb#vid_10c4&pid_ea61#2");
    uint8_t settings[12] = {};
    EXPECT_EQ(usb.Open(), 0);
    EXPECT_EQ(usb.Configure(settings, sizeof settings), 0);
    EXPECT_EQ(usb.Write(report, 8), 0);
    EXPECT_EQ(usb.Read(report, 8), 0);
    EXPECT_EQ(usb.Close(), 1);
}

// The three PCI routes share one class id, so the text is what tells them apart in a report. The
// window's base is printed as its upper half 0 followed directly by E0000000.
TEST_F(PCIRegisterSpaceTest, DescribeNamesTheRoute) {
    CPCIRegisterSpace requests;
    CPCIRegisterSpace_2 ports;
    CPCIRegisterSpace_3 mechanism2;
    CPCIExpressRegisterSpace extended(&window);
    WIN32_HID_RegisterSpace hid("", 0, 0);
    SIUSB_RegisterSpace usb("");
    struct Case {
        CRegisterSpace* space;
        int classId;
        const char* text;
    };
    const Case cases[] = {
        {&requests, REGSPACE_PCI, "PCI"},
        {&ports, REGSPACE_PCI, "PCI #2"},
        {&mechanism2, REGSPACE_PCI, "PCI #3"},
        {&extended, REGSPACE_PCIE, "PCI Express, base address = 0x0E0000000"},
        {&hid, REGSPACE_WIN32_HID, "WIN32 HID"},
        {&usb, REGSPACE_SIUSB, "SIUSB"},
    };
    for (const Case& c : cases) {
        CReportGenerator_Buffer report;
        c.space->Describe(&report);
        EXPECT_EQ(report.text, std::string("Register space\t\t\t") + c.text + "\n");
        EXPECT_EQ(c.space->classId, c.classId) << c.text;
        // None of these spaces owns an access mutex.
        EXPECT_EQ(c.space->accessMutex, nullptr) << c.text;
    }
}

}  // namespace
