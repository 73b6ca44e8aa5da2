/*
 * Checks the register spaces that reach chip registers through I/O ports: an index/data pair, one
 * port per register, a banked variant and a VIA monitor block. Tests place values straight into
 * simulated register files, run a space over the fixture's port ranges and compare the traced port
 * accesses, so order and stray accesses matter as much as results. Faults injected on single ports
 * show where a sequence must stop. The later tests cover the access mutex: how spaces share it,
 * what happens when it cannot be had, and that a request takes and releases it around its
 * accesses.
 */
#include "sdk/access/register_space.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/hw/sim/monitor_registers.h"
#include "platform/hw/sim/super_io.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/windows_version.h"
#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/report_generator.h"
#include "tests/sdk/access/sim_sdk_fixture.h"
#include "tests/sdk/mutex_holder.h"

namespace {

namespace sim = platform::hw::sim;

// The index and data ports sit at base + 5 and base + 6, that is 0x295 and 0x296.
constexpr uint16_t HWM_BASE = 0x290;
constexpr uint16_t PMIO_BASE = 0xA00;
constexpr uint16_t VIA_BASE = 0xE800;

// Builds an expected trace entry one byte wide, the width of the port accesses in these tests.
sim::stAccess PortRead(uint16_t port, uint32_t value) {
    return {sim::ACCESS_PORT_READ, port, 1, value};
}

sim::stAccess PortWrite(uint16_t port, uint32_t value) {
    return {sim::ACCESS_PORT_WRITE, port, 1, value};
}

// A Super I/O at 0x2E whose hardware-monitor window sits at 0x290 + 5/6, the same register
// file reached one port per register at 0xA00, and a VIA monitor block at 0xE800.
class RegisterSpaceTest : public SimSdkTest {
protected:
    void SetUp() override {
        SimSdkTest::SetUp();
        // Both windows lead to the same chip object, so a value set in its banks is visible
        // through the index/data pair and through the direct ports.
        pc.Ports().Add<sim::IndexDataWindow>(HWM_BASE + 5, 2, chip, HWM_BASE + 5);
        pc.Ports().Add<sim::DirectWindow>(PMIO_BASE, 256, chip, PMIO_BASE);
        pc.Ports().Add<sim::DirectWindow>(VIA_BASE, 256, via, VIA_BASE);
        sim::SuperIoChip::Attach(pc.Ports(), 0x2E, sim::SUPERIO_KEYS_WINBOND).SetId16(0xD423);
    }

    sim::BankedRegisterFile chip;
    sim::BankedRegisterFile via;
    CPortIOSpace hwmPorts{HWM_BASE, 8};
    CPortIOSpace pmioPorts{PMIO_BASE, 256};
    CPortIOSpace viaPorts{VIA_BASE, 256};
    CPortIOSpace configPorts{0x2E, 2};
};

TEST_F(RegisterSpaceTest, LpcSpaceUsesTheIndexDataPairAboveItsBase) {
    CLPCRegisterSpace lpc(&hwmPorts, 5, 6);
    chip.banks[0][0x20] = 0x9C;
    chip.banks[1][0x50] = 0x33;
    uint8_t value = 0;
    // A read is two steps, the register number to 0x295 and then the value from 0x296. Swapped,
    // the value would belong to whichever register was selected before.
    EXPECT_EQ(Traced([&] { EXPECT_EQ(lpc.ReadByte(0x20, &value), 1); }),
              (std::vector<sim::stAccess>{PortWrite(0x295, 0x20), PortRead(0x296, 0x9C)}));
    EXPECT_EQ(value, 0x9C);
    // The bank number 1 sits in the low bits of 0x81, so register 0x50 is read from banks[1]
    // afterwards.
    EXPECT_EQ(lpc.WriteByte(sim::BankedRegisterFile::BANK_SELECT, 0x81), 1);
    EXPECT_EQ(chip.select, 0x81);
    EXPECT_EQ(lpc.ReadByte(0x50, &value), 1);
    EXPECT_EQ(value, 0x33);
}

TEST_F(RegisterSpaceTest, LpcSpaceSendsConfigurationKeysToItsBasePortItself) {
    CLPCRegisterSpace config(&configPorts, 0, 1);
    uint8_t value = 0;
    EXPECT_EQ(config.ReadByte(0x20, &value), 1);
    EXPECT_EQ(value, 0xFF) << "closed before the entry key";
    // The trace must show both keys on 0x2E and nothing on 0x2F. WriteByte could not send them,
    // since it follows the index with a data write.
    EXPECT_EQ(Traced([&] {
                  EXPECT_EQ(config.WriteBasePort(0, 0x87), 1);
                  EXPECT_EQ(config.WriteBasePort(0, 0x87), 1);
              }),
              (std::vector<sim::stAccess>{PortWrite(0x2E, 0x87), PortWrite(0x2E, 0x87)}));
    // The 16-bit id 0xD423 is split over two registers, high byte 0xD4 at 0x20 and low byte 0x23
    // at 0x21.
    EXPECT_EQ(config.ReadByte(0x20, &value), 1);
    EXPECT_EQ(value, 0xD4);
    EXPECT_EQ(config.ReadByte(0x21, &value), 1);
    EXPECT_EQ(value, 0x23);
    EXPECT_EQ(config.ReadBasePort(0, &value), 1);
    EXPECT_EQ(config.WriteBasePort(0, 0xAA), 1);
    EXPECT_EQ(config.ReadByte(0x20, &value), 1);
    EXPECT_EQ(value, 0xFF) << "closed after the exit key";
}

TEST_F(RegisterSpaceTest, LpcReadThatFailsLeavesTheValuePreset) {
    CLPCRegisterSpace lpc(&hwmPorts, 5, 6);
    // Only the data port fails, so the index write goes through and the read is what breaks. The
    // caller's 0x12 is then replaced by 0xFF.
    pc.InjectPortFault(0x296, 0x296, {});
    uint8_t value = 0x12;
    EXPECT_EQ(lpc.ReadByte(0x20, &value), 0);
    EXPECT_EQ(value, 0xFF);
    sdk->SetDriver(nullptr);
    EXPECT_EQ(lpc.WriteByte(0x20, 1), 0);
    EXPECT_EQ(lpc.WriteBasePort(0, 0x87), 0);
}

TEST_F(RegisterSpaceTest, BankedSpaceKeepsTheHighNibbleOfTheBankSelect) {
    Banked_PMIO_RegisterSpace banked(&pmioPorts, sim::BankedRegisterFile::BANK_SELECT);
    chip.select = 0xA5;
    chip.banks[3][0x50] = 0x42;
    uint8_t value = 0;
    // The select register at 0xA00 + 0x4E holds 0xA5. Its high nibble A is kept and the low nibble
    // becomes bank 3, giving 0xA3. Register 0x150 is cut to its low byte, so the value comes from
    // 0xA50.
    EXPECT_EQ(
        Traced([&] { EXPECT_EQ(banked.ReadRegister(0x03, 0x150, &value), 1); }),
        (std::vector<sim::stAccess>{PortRead(0xA4E, 0xA5), PortWrite(0xA4E, 0xA3), PortRead(0xA50, 0x42)}));
    EXPECT_EQ(value, 0x42);
    // Bank 0x1FF is cut to 0xFF, which means no bank switch at all. The write therefore lands in
    // bank 3, left selected by the read above.
    EXPECT_EQ(Traced([&] { EXPECT_EQ(banked.WriteRegister(0x1FF, 0x10, 0x77), 1); }),
              (std::vector<sim::stAccess>{PortWrite(0xA10, 0x77)}))
        << "bank 0xFF keeps the bank";
    EXPECT_EQ(chip.banks[3][0x10], 0x77);
}

TEST_F(RegisterSpaceTest, BankedSpaceStopsWhenTheBankCannotBeSelected) {
    Banked_PMIO_RegisterSpace banked(&pmioPorts, sim::BankedRegisterFile::BANK_SELECT);
    chip.select = 0xA5;
    // Fails the first access to the select register, the read that supplies the high nibble.
    pc.InjectPortFault(0xA4E, 0xA4E, {.count = 1});
    uint8_t value = 0x5A;
    std::vector<sim::stAccess> failedRead =
        Traced([&] { EXPECT_EQ(banked.ReadRegister(3, 0x50, &value), 0); });
    for (const sim::stAccess& access : failedRead) {
        EXPECT_NE(access.kind, sim::ACCESS_PORT_WRITE) << "no select written from a value never read";
    }
    // On this path the caller's value stays as it was, unlike the index/data space, which stores
    // 0xFF.
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(chip.select, 0xA5);

    // Skipping one access lets the select register be read and makes the write to it fail. The
    // trace then ends after the read.
    pc.InjectPortFault(0xA4E, 0xA4E, {.count = 1, .skip = 1});
    EXPECT_EQ(Traced([&] { EXPECT_EQ(banked.WriteRegister(3, 0x50, 0x11), 0); }),
              (std::vector<sim::stAccess>{PortRead(0xA4E, 0xA5)}));
    // The low nibble of 0xA5 leaves bank 5 selected, so a write that went ahead would have shown
    // up here.
    EXPECT_EQ(chip.banks[5][0x50], 0) << "no register written in the old bank";
}

TEST_F(RegisterSpaceTest, ViaSpaceStartsMonitoringAndChecksEveryAccess) {
    VIA_686AB_HWM_RegisterSpace space(&viaPorts);
    via.banks[0][0x20] = 0x7B;
    int value = 0;
    // Before the register itself is read, bit 0 of register 0x40 is set by a read and a write
    // back, which starts the monitoring.
    EXPECT_EQ(Traced([&] { EXPECT_EQ(space.ReadRegister(0x20, &value), 1); }),
              (std::vector<sim::stAccess>{PortRead(0xE840, 0x00), PortWrite(0xE840, 0x01),
                                          PortRead(0xE820, 0x7B)}));
    EXPECT_EQ(value, 0x7B);

    struct Failure {
        uint16_t port;
        int skip;
    };
    // Each row breaks one of the three steps: the read of 0x40, the write to 0x40, and the read of
    // 0x20. The second row also shows that the write is repeated on every call, since monitoring
    // already runs by then.
    const Failure failures[] = {{0xE840, 0}, {0xE840, 1}, {0xE820, 0}};
    for (const Failure& failure : failures) {
        SCOPED_TRACE(testing::Message() << std::hex << failure.port << " after " << failure.skip);
        pc.InjectPortFault(failure.port, failure.port, {.count = 1, .skip = failure.skip});
        // Reset on each pass so that the 0xFF below comes from this failure and not from the
        // previous one.
        value = 0;
        EXPECT_EQ(space.ReadRegister(0x20, &value), 0);
        EXPECT_EQ(value, 0xFF);
    }
}

// Register 0x130 is cut to 0x30 and reaches port 0xA30. A byte read replaces only the low byte of
// data, so 0x1200 becomes 0x1234, and a byte write sends only the low byte, so 0xABCD goes out as
// 0xCD.
TEST_F(RegisterSpaceTest, PmioRequestsReachBasePlusTheRegistersLowByte) {
    PMIO_RegisterSpace space(&pmioPorts);
    chip.banks[0][0x30] = 0x34;
    CPMIORequest read;
    read.operation = IOREQ_BYTE | IOREQ_READ;
    read.registerIndex = 0x130;
    read.data = 0x1200;
    CPMIORequest write;
    write.operation = IOREQ_BYTE | IOREQ_WRITE;
    write.registerIndex = 0x31;
    write.data = 0xABCD;
    EXPECT_EQ(Traced([&] {
                  EXPECT_EQ(space.Execute(&read), 1);
                  EXPECT_EQ(space.Execute(&write), 1);
              }),
              (std::vector<sim::stAccess>{PortRead(0xA30, 0x34), PortWrite(0xA31, 0xCD)}));
    EXPECT_EQ(read.data, 0x1234u) << "only the low byte is filled";

    // A failed read must leave the request's data alone, so the caller keeps 0x99.
    pc.InjectPortFault(0xA30, 0xA30, {});
    read.data = 0x99;
    EXPECT_EQ(space.Execute(&read), 0);
    EXPECT_EQ(read.data, 0x99u);
}

TEST_F(RegisterSpaceTest, NeitherReadNorWriteFailsOnEverySpace) {
    PMIO_RegisterSpace pmio(&pmioPorts);
    CLPCRegisterSpace lpc(&hwmPorts, 5, 6);
    Banked_PMIO_RegisterSpace banked(&pmioPorts, sim::BankedRegisterFile::BANK_SELECT);
    VIA_686AB_HWM_RegisterSpace via686(&viaPorts);
    EXPECT_TRUE(
        Traced([&] {
            // Going through the base class runs each space's own Execute. The empty trace also
            // means that the banked space selects no bank and the VIA space does not start
            // monitoring for a request it refuses.
            for (CRegisterSpace* space : std::vector<CRegisterSpace*>{&pmio, &lpc, &banked, &via686}) {
                CPMIORequest request;
                request.operation = 0x13;
                request.registerIndex = 0x10;
                request.data = 0x55;
                EXPECT_EQ(space->Execute(&request), 0) << space->classId;
                EXPECT_EQ(request.data, 0x55u);
            }
        }).empty());
}

// The base is printed as its upper half followed directly by its lower half: 0 and 0xE800 give
// 0x0E800, 1 and 0x2000 give 0x12000.
TEST_F(RegisterSpaceTest, DescribeWritesClassAndBaseHalves) {
    struct Case {
        CRegisterSpace* space;
        const char* text;
    };
    CPortIOSpace high(0x2000, 8);
    high.baseHigh = 1;
    VIA_686AB_HWM_RegisterSpace via686(&viaPorts);
    CLPCRegisterSpace lpc(&hwmPorts, 5, 6);
    PMIO_RegisterSpace pmio(&viaPorts);
    // A space may be described without a port range, in which case the base address is left out of
    // the text.
    Banked_PMIO_RegisterSpace noWindow(nullptr, 0x4E);
    Banked_PMIO_RegisterSpace banked(&high, 0x4E);
    const Case cases[] = {
        {&via686, "class = 0x13, base address = 0x0E800"}, {&noWindow, "class = 0x17"},
        {&banked, "class = 0x17, base address = 0x12000"}, {&lpc, "LPC, base address = 0x0290"},
        {&pmio, "PMIO, base address = 0x0E800"},
    };
    for (const Case& c : cases) {
        CReportGenerator_Buffer report;
        c.space->Describe(&report);
        EXPECT_EQ(report.text, std::string("Register space\t\t\t") + c.text + "\n");
    }
}

// Two spaces on different ports get the same mutex because it is looked up by id. The count of 1
// proves that the second space reused the recorded entry.
TEST_F(RegisterSpaceTest, SpacesShareTheRecordedMutexOfTheirId) {
    CLPCRegisterSpace isa(&hwmPorts, 5, 6);
    CLPCRegisterSpace config(&configPorts, 0, 1);
    EXPECT_NE(isa.accessMutex, nullptr);
    EXPECT_EQ(isa.accessMutex, sdk->FindAccessMutex(ACCESS_MUTEX_ISABUS));
    EXPECT_EQ(config.accessMutex, isa.accessMutex);
    EXPECT_EQ(sdk->accessMutexes->GetCount(), 1);
    EXPECT_EQ(isa.waitTime, 2000u);
    EXPECT_EQ(isa.classId, REGSPACE_LPC);

    PMIO_RegisterSpace pmio(&pmioPorts);
    EXPECT_EQ(pmio.accessMutex, nullptr);
    EXPECT_EQ(pmio.Lock(), 1) << "a space without a mutex relies on the driver lock";
}

TEST_F(RegisterSpaceTest, SpaceWhoseMutexCannotBeHadTouchesNothing) {
    // Under this version the space ends up without its mutex. The default version is put back
    // right after construction, which shows that the mutex is obtained by the constructor and not
    // retried later.
    platform::SetWindowsVersion({VER_PLATFORM_WIN32s, 3, 1});
    CLPCRegisterSpace lpc(&hwmPorts, 5, 6);
    platform::SetWindowsVersion({});
    ASSERT_EQ(lpc.accessMutex, nullptr);
    uint8_t value = 0x12;
    EXPECT_TRUE(Traced([&] {
                    EXPECT_EQ(lpc.ReadByte(0x20, &value), 0);
                    EXPECT_EQ(lpc.WriteByte(0x20, 1), 0);
                    // Here Lock fails on a null mutex, while for a space that never asks for one
                    // it succeeds. The null pointer alone does not tell the two cases apart.
                    EXPECT_EQ(lpc.Lock(), 0);
                }).empty());
    // The output is preset before the lock is tried, so it changes even though no port was
    // touched.
    EXPECT_EQ(value, 0xFF);
}

// An LPC space whose mutex carries a name of this test process's own, so that parallel
// tests never meet on the shared one.
class GuardedLpcTest : public RegisterSpaceTest {
protected:
    void SetUp() override {
        RegisterSpaceTest::SetUp();
        // Replaces whatever the constructor stored. FALSE creates the mutex unowned, so that a
        // holder elsewhere can take it first.
        lpc.accessMutex = CreateMutexA(nullptr, FALSE, name.c_str());
        chip.banks[0][0x20] = 0x9C;
        request.operation = IOREQ_BYTE | IOREQ_READ;
        request.registerIndex = 0x20;
        // The high byte 0x12 must survive a byte read: success turns 0x1299 into 0x129C, and a
        // refused request leaves it alone.
        request.data = 0x1299;
    }
    void TearDown() override {
        // The fixture created this handle, so it closes it here, before the base class takes the
        // machine down.
        CloseHandle(lpc.accessMutex);
        RegisterSpaceTest::TearDown();
    }

    std::string name = "CalvanexRegisterSpaceTest" + std::to_string(getpid());
    CLPCRegisterSpace lpc{&hwmPorts, 5, 6};
    CLPCRequest request;
};

TEST_F(GuardedLpcTest, MutexHeldElsewhereBeyondTheWaitRefusesTheRequest) {
    MutexHolder holder(name, false);
    // Without a real holder the refusal below would prove nothing, so the test ends here if the
    // lock was not obtained.
    ASSERT_TRUE(holder.locked);
    EXPECT_TRUE(Traced([&] { EXPECT_EQ(lpc.Execute(&request), 0); }).empty());
    EXPECT_EQ(request.data, 0x1299u);
    holder.Finish();
    EXPECT_EQ(lpc.Execute(&request), 1);
    EXPECT_EQ(request.data, 0x129Cu);
    // Release has to be checked by another owner, because the mutex is recursive and this thread
    // could take it again even if it were still held.
    MutexHolder next(name, false);
    EXPECT_TRUE(next.locked) << "released after the request";
}

TEST_F(GuardedLpcTest, AbandonedMutexCountsAsAcquiredAndIsReleased) {
    // This holder ends without releasing. Windows then hands ownership to the next waiter and
    // reports the mutex as abandoned, so the request must run and must also release it.
    MutexHolder diedHolding(name, true);
    ASSERT_TRUE(diedHolding.locked);
    EXPECT_EQ(lpc.Execute(&request), 1);
    EXPECT_EQ(request.data, 0x129Cu);
    MutexHolder next(name, false);
    EXPECT_TRUE(next.locked) << "released after the request";
}

// A caller may hold the lock across several accesses so that no other user of the chip gets
// between them, for example between a configuration key and the reads that depend on it.
TEST_F(GuardedLpcTest, LockedPassRunsUnlockedAccesses) {
    ASSERT_EQ(lpc.Lock(), 1);
    EXPECT_EQ(lpc.WriteBasePort(0, 0x87), 1);
    EXPECT_EQ(lpc.ExecuteUnlocked(&request), 1);
    uint8_t value = 0;
    EXPECT_EQ(lpc.ReadRegister(0x20, &value), 1);
    EXPECT_EQ(value, 0x9C);
    // Execute takes and releases the mutex once more inside the pass. Its release undoes only its
    // own acquisition, so the outer lock remains in force.
    EXPECT_EQ(lpc.Execute(&request), 1) << "the mutex is recursive for its owner";
    {
        MutexHolder other(name, false, 50);
        EXPECT_FALSE(other.locked) << "still held through the pass";
    }
    // A single Unlock must be enough, which holds only if every call above gave back what it took.
    lpc.Unlock();
    MutexHolder after(name, false);
    EXPECT_TRUE(after.locked);
}

}  // namespace
