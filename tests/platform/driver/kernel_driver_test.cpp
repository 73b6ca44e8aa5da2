#include "platform/driver/kernel_driver.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/hw/sim/machine.h"
#include "platform/hw/sim/oc_mailbox.h"

namespace {

namespace sim = platform::hw::sim;
using platform::driver::KernelDriver;

constexpr uint32_t Code(uint32_t function) {
    return 0x9C400000u | function << 2;
}

struct stAnswer {
    int error;
    uint32_t returned;
    std::vector<uint32_t> reply;
};

class KernelDriverTest : public ::testing::Test {
protected:
    stAnswer Send(uint32_t function, std::vector<uint32_t> in, uint32_t replySize) {
        stAnswer answer{0, 0, std::vector<uint32_t>((replySize + 3) / 4, 0xCCCCCCCC)};
        answer.error = driver.Ioctl(Code(function), in.empty() ? nullptr : in.data(),
                                    static_cast<uint32_t>(in.size() * 4), answer.reply.data(), replySize,
                                    &answer.returned);
        return answer;
    }
    uint32_t Word(uint32_t function, std::vector<uint32_t> in, uint32_t replySize, size_t word = 0) {
        const stAnswer answer = Send(function, std::move(in), replySize);
        EXPECT_EQ(answer.error, 0);
        return answer.reply.at(word);
    }
    static uint32_t High(const void* buffer) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer) >> 32);
    }
    static uint32_t Low(const void* buffer) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
    }

    sim::Machine pc;
    KernelDriver driver{pc};
};

// The request set as the manager sends it: function, input and reply sizes.
struct stShape {
    uint32_t function;
    uint32_t inSize;
    uint32_t outSize;
};
constexpr stShape SHAPES[] = {
    {0x900, 0, 4},   {0x910, 4, 8},   {0x911, 12, 8},  {0x912, 8, 8},   {0x920, 4, 8},   {0x921, 4, 8},
    {0x922, 4, 8},   {0x930, 8, 8},   {0x931, 8, 8},   {0x932, 8, 8},   {0x940, 12, 4},  {0x941, 16, 4},
    {0x950, 20, 8},  {0x951, 16, 8},  {0x952, 8, 4},   {0x953, 12, 4},  {0x954, 12, 8},  {0x961, 12, 4},
    {0x970, 8, 52},  {0x971, 12, 44}, {0x973, 20, 8},  {0x974, 28, 8},  {0x980, 8, 8},   {0x982, 4, 8},
    {0x983, 0, 8},   {0x990, 8, 16},  {0x992, 4, 16},  {0x9A0, 12, 16}, {0x9A1, 20, 16}, {0x9A2, 12, 16},
    {0x9A3, 28, 16}, {0x9A4, 16, 8},  {0x9B0, 16, 16}, {0x9C0, 28, 4},  {0x9C1, 28, 4},  {0x9C2, 8, 4},
    {0x9C3, 12, 4},  {0x9F0, 8, 8},   {0x9F1, 8, 8},
};

TEST_F(KernelDriverTest, EveryRecordOfTheWrongSizeIsRefused) {
    for (const stShape& shape : SHAPES) {
        SCOPED_TRACE(testing::Message() << std::hex << shape.function);
        std::vector<uint32_t> in(shape.inSize / 4 + 1, 0);
        std::vector<uint32_t> out(shape.outSize / 4 + 1, 0);
        uint32_t returned = 99;
        EXPECT_EQ(driver.Ioctl(Code(shape.function), in.data(), shape.inSize + 4, out.data(), shape.outSize,
                               &returned),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(returned, 0u);
        if (shape.inSize != 0) {
            EXPECT_EQ(driver.Ioctl(Code(shape.function), in.data(), shape.inSize - 4, out.data(),
                                   shape.outSize, &returned),
                      ERROR_INVALID_PARAMETER);
        }
        EXPECT_EQ(driver.Ioctl(Code(shape.function), in.data(), shape.inSize, out.data(), shape.outSize - 4,
                               &returned),
                  ERROR_INVALID_PARAMETER)
            << "reply buffer too small";
    }
}

TEST_F(KernelDriverTest, UnknownCodesAreInvalidFunctions) {
    uint32_t in[4] = {};
    uint32_t out[4] = {};
    uint32_t returned;
    // Neighbours of the set, the maker's own codes of the same device type, another device
    // type, another method, and a write-access code.
    for (const uint32_t code : {Code(0x8FF), Code(0x915), Code(0x916), Code(0x9A5), Code(0x9F2), 0x9C412400u,
                                0x9C402401u, 0x9C40E400u, 0x00222080u}) {
        EXPECT_EQ(driver.Ioctl(code, in, 4, out, 8, &returned), ERROR_INVALID_FUNCTION) << std::hex << code;
    }
}

TEST_F(KernelDriverTest, AnswersTheVersionItIsGiven) {
    const stAnswer answer = Send(0x900, {}, 4);
    EXPECT_EQ(answer.error, 0);
    EXPECT_EQ(answer.returned, 4u);
    EXPECT_EQ(answer.reply[0], 328u);
    driver.SetVersion(327);
    EXPECT_EQ(Word(0x900, {}, 4), 327u);
}

TEST_F(KernelDriverTest, RefusedRequestsTellTheCallerToUseThePorts) {
    for (const uint32_t function : {0x9A0u, 0x9A1u, 0x9A2u, 0x9A3u, 0x9A4u, 0x9F0u, 0x9F1u}) {
        const stShape* shape = std::find_if(std::begin(SHAPES), std::end(SHAPES),
                                            [&](const stShape& s) { return s.function == function; });
        EXPECT_EQ(Send(function, std::vector<uint32_t>(shape->inSize / 4), shape->outSize).error,
                  ERROR_INVALID_FUNCTION)
            << std::hex << function;
    }
}

TEST_F(KernelDriverTest, MsrFaultsBecomeTheFailureMarks) {
    pc.ProcessorAt(0).SetMsr(0x1B, 0x00000000FEE00900);
    EXPECT_EQ(Send(0x910, {0x1B}, 8).reply, (std::vector<uint32_t>{0xFEE00900, 0}));
    EXPECT_EQ(Send(0x910, {0x1C}, 8).reply, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(Word(0x911, {0x1B, 0x1, 0xFEE00800}, 8), 0u);
    uint64_t value = 0;
    ASSERT_TRUE(pc.ReadMsr(0x1B, &value));
    EXPECT_EQ(value, 0x1FEE00800u) << "input {index, high, low}";
    EXPECT_EQ(Word(0x911, {0x1C, 0, 0}, 8), 0xFFFFFFFFu);
}

TEST_F(KernelDriverTest, MailboxWaitsForTheRunBitAndGivesUpAfterItsPolls) {
    uint64_t mailbox = 0;
    int busyReads = 3;
    int reads = 0;
    pc.ProcessorAt(0).SetMsrModel(
        0x150,
        [&] {
            ++reads;
            return busyReads-- > 0 ? mailbox : (mailbox & ~(uint64_t{1} << 63)) | 0x1234;
        },
        [&](uint64_t value) { mailbox = value; });
    EXPECT_EQ(Send(0x912, {0x80000010, 0}, 8).reply, (std::vector<uint32_t>{0x00000010, 0x1234}))
        << "{high, low}";
    EXPECT_EQ(reads, 4);

    busyReads = 1 << 20;
    reads = 0;
    EXPECT_EQ(Send(0x912, {0x80000010, 0}, 8).reply, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(reads, 1000);
}

// The simulated mailbox answers its read commands after its busy reads and refuses the rest.
TEST_F(KernelDriverTest, SimulatedMailboxAnswersReadCommandsOnly) {
    sim::OcMailbox mailbox(pc.ProcessorAt(0), 5);
    mailbox.SetReply(0x8000001C, 0x2D00).SetReply(0x80000010, 0x12345678, 7);
    EXPECT_EQ(Send(0x912, {0x8000001C, 0}, 8).reply, (std::vector<uint32_t>{0, 0x2D00}));
    EXPECT_EQ(Send(0x912, {0x80000010, 0}, 8).reply, (std::vector<uint32_t>{7, 0x12345678})) << "status byte";
    EXPECT_EQ(Send(0x912, {0x80000110, 0}, 8).reply, (std::vector<uint32_t>{0, 0})) << "no reply set";
    EXPECT_EQ(Send(0x912, {0x80000011, 0xFFE00000}, 8).reply, (std::vector<uint32_t>{1, 0})) << "a write";
    EXPECT_EQ(Send(0x912, {0x80000010, 1}, 8).reply, (std::vector<uint32_t>{1, 0})) << "a read with data";
    EXPECT_EQ(mailbox.Commands(),
              (std::vector<uint32_t>{0x8000001C, 0x80000010, 0x80000110, 0x80000011, 0x80000010}));
    EXPECT_EQ(mailbox.RefusedCommands(), (std::vector<uint32_t>{0x80000011, 0x80000010}));
}

TEST_F(KernelDriverTest, PortsOfEveryWidth) {
    class Chip final : public sim::PortDevice {
    public:
        uint32_t Read(uint16_t, unsigned) override { return 0x11223344; }
        void Write(uint16_t port, unsigned width, uint32_t value) override {
            writes.push_back({port, width, value});
        }
        struct stWrite {
            uint16_t port;
            unsigned width;
            uint32_t value;
            bool operator==(const stWrite&) const = default;
        };
        std::vector<stWrite> writes;
    };
    Chip& chip = pc.Ports().Add<Chip>(0x800, 0x10);
    EXPECT_EQ(Word(0x920, {0x800}, 8), 0x44u);
    EXPECT_EQ(Word(0x921, {0x800}, 8), 0x3344u);
    EXPECT_EQ(Word(0x922, {0x800}, 8), 0x11223344u);
    Send(0x930, {0x801, 0x1FF}, 8);
    Send(0x931, {0x802, 0x12345}, 8);
    Send(0x932, {0x804, 0xDEADBEEF}, 8);
    EXPECT_EQ(chip.writes,
              (std::vector<Chip::stWrite>{{0x801, 1, 0xFF}, {0x802, 2, 0x2345}, {0x804, 4, 0xDEADBEEF}}));
    EXPECT_EQ(Send(0x920, {0x10000}, 8).error, ERROR_INVALID_PARAMETER);
    pc.InjectPortFault(0x800, 0x800, {sim::FAULT_FAIL});
    EXPECT_EQ(Send(0x920, {0x800}, 8).error, ERROR_GEN_FAILURE);
}

TEST_F(KernelDriverTest, IndexedPortWritesTheIndexThenReadsTheData) {
    pc.RecordAccesses(true);
    Word(0x940, {0x2E, 0x2F, 0x20}, 4);
    Send(0x941, {0x2E, 0x2F, 0x07, 0x0B}, 4);
    const std::vector<sim::stAccess> expected = {
        {sim::ACCESS_PORT_WRITE, 0x2E, 1, 0x20},
        {sim::ACCESS_PORT_READ, 0x2F, 1, 0xFF},
        {sim::ACCESS_PORT_WRITE, 0x2E, 1, 0x07},
        {sim::ACCESS_PORT_WRITE, 0x2F, 1, 0x0B},
    };
    EXPECT_EQ(pc.Accesses(), expected);
}

TEST_F(KernelDriverTest, PhysicalMemoryIntoTheCallersBufferAndByExactWidth) {
    pc.Memory().AddImage(0x1'000F0000, {1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t buffer[8] = {};
    EXPECT_EQ(Word(0x950, {1, 0xF0000, 8, High(buffer), Low(buffer)}, 8), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Send(0x950, {1, 0xF0000, 0, High(buffer), Low(buffer)}, 8).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Send(0x950, {1, 0xF0000, 8, 0, 0}, 8).error, ERROR_INVALID_PARAMETER);

    pc.RecordAccesses(true);
    EXPECT_EQ(Send(0x954, {1, 0xF0002, 2}, 8).reply, (std::vector<uint32_t>{0x0403, 0}));
    EXPECT_EQ(Send(0x954, {1, 0xF0000, 8}, 8).reply, (std::vector<uint32_t>{0x04030201, 0x08070605}));
    EXPECT_EQ(Send(0x954, {1, 0xF0000, 3}, 8).reply, (std::vector<uint32_t>{0x030201, 0}));
    const std::vector<sim::stAccess> accesses = pc.Accesses();
    ASSERT_EQ(accesses.size(), 3u);
    EXPECT_EQ(accesses[0].size, 2u) << "one access of two bytes";
    EXPECT_EQ(accesses[1].size, 8u);
    EXPECT_EQ(accesses[2].value, 0u) << "three bytes go as bytes";
    EXPECT_EQ(Send(0x954, {1, 0xF0000, 9}, 8).error, ERROR_INVALID_PARAMETER);
}

TEST_F(KernelDriverTest, BarReadMasksTheRegisterAndAddsTheOffset) {
    pc.AddPciFunction(0, 0, 0).SetDword(0x48, 0xFED10001);
    pc.Memory().AddImage(0xFED159C0, {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x90});
    EXPECT_EQ(Send(0x951, {0x80000000, 0x48, 0xFFFFC000, 0x59C0}, 8).reply,
              (std::vector<uint32_t>{0x12345678, 0x90ABCDEF}));
    EXPECT_EQ(Send(0x951, {0x80000000, 0x49, 0xFFFFC000, 0}, 8).error, ERROR_INVALID_PARAMETER);
}

TEST_F(KernelDriverTest, RootComplexBlockComesFromTheBridge) {
    pc.AddPciFunction(0, 0x1F, 0).SetDword(0xF0, 0xFED1C001);
    pc.Memory().AddImage(0xFED1F418, {0x11, 0x00, 0x00, 0x00});
    EXPECT_EQ(Word(0x952, {0x8000F800, 0x3418}, 4), 0x11u);
    EXPECT_EQ(Send(0x953, {0x8000F800, 0x3418, 0x19}, 4).error, 0);
    EXPECT_EQ(Word(0x952, {0x8000F800, 0x3418}, 4), 0x19u);
    EXPECT_EQ(Send(0x952, {0x8000F800, 0x4000}, 4).error, ERROR_INVALID_PARAMETER)
        << "outside the 16 KB block";
    EXPECT_EQ(Send(0x952, {0x8000F800, 0x3419}, 4).error, ERROR_INVALID_PARAMETER);
    pc.AddPciFunction(0, 0x1F, 0).SetDword(0xF0, 0xFED1C000);
    EXPECT_EQ(Send(0x952, {0x8000F800, 0x3418}, 4).error, ERROR_GEN_FAILURE) << "block not enabled";
}

TEST_F(KernelDriverTest, SmnWindowFailuresCarryTheirMarks) {
    uint32_t index = 0;
    pc.AddPciFunction(0, 0, 0)
        .SetRegisterModel(0x60, nullptr, [&](uint32_t value) { index = value; })
        .SetRegisterModel(
            0x64, [&] { return index == 0x00059800 ? 0x0A5A0000u : 0u; }, nullptr);
    EXPECT_EQ(Word(0x961, {0x80000000, 0, 0x00059800}, 4), 0x0A5A0000u);
    pc.InjectPciFault({0, 0, 0}, {sim::FAULT_FAIL, 1});
    EXPECT_EQ(Word(0x961, {0x80000000, 0, 0x00059800}, 4), 0xAAAAAAAAu) << "index write failed";
    pc.InjectPciFault({0, 0, 0}, {sim::FAULT_FAIL, 1, 1});
    EXPECT_EQ(Word(0x961, {0x80000000, 0, 0x00059800}, 4), 0xBBBBBBBBu) << "data read failed";
}

TEST_F(KernelDriverTest, AcpiNodesAnswerEveryRelation) {
    pc.Namespace().AddNode("\\_SB").AddMethod("\\_TZ.TZ01._TMP", {sim::AcpiInteger(3032)});
    const stAnswer root = Send(0x970, {0, 0}, 52);
    ASSERT_EQ(root.error, 0);
    EXPECT_EQ(root.reply[0], 1u) << "the namespace root handle";
    EXPECT_EQ(root.reply[2], 1u) << "the root node";
    EXPECT_EQ(root.reply[4], 0xFFFFFFFFu) << "the root has no parent";
    EXPECT_EQ(root.reply[12], 0x5F5F5F5Cu);
    const uint32_t tz = root.reply[10];
    EXPECT_EQ(Send(0x971, {tz, 0, 3}, 44).reply[0], 0xFFFFFFFFu) << "the last child has no next sibling";
    const uint32_t tz01 = Word(0x971, {tz, 0, 2}, 44);
    const std::vector<uint32_t> tmp = Send(0x971, {tz01, 0, 2}, 44).reply;
    EXPECT_EQ(tmp[10], 0x504D545Fu);
    EXPECT_EQ(tmp[8], 0xFFFFFFFFu) << "no children";
    EXPECT_EQ(Send(0x971, {tmp[0], 0, 1}, 44).reply[10], 0x31305A54u) << "relation 1: the parent";
    EXPECT_EQ(Send(0x971, {tmp[0], 0, 4}, 44).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Send(0x971, {77, 0, 2}, 44).reply[0], 0xFFFFFFFFu) << "an unknown handle";
}

TEST_F(KernelDriverTest, EvaluationWritesTheOutputBufferAtTheArgumentStride) {
    pc.Namespace().AddMethod("\\_TZ.TZ01._TMP", {sim::AcpiInteger(5), sim::AcpiString("AB")});
    const uint32_t node = static_cast<uint32_t>(pc.Namespace().Find("\\_TZ.TZ01._TMP"));
    uint8_t buffer[64];
    std::memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(Word(0x974, {1, 0, node, 0, High(buffer), Low(buffer), sizeof(buffer)}, 8), 0u);
    const std::vector<uint8_t> expected = {0x41, 0x65, 0x6F, 0x42, 27, 0, 0, 0, 2, 0, 0,   0,   0, 0,
                                           4,    0,    5,    0,    0,  0, 1, 0, 3, 0, 'A', 'B', 0, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + expected.size()), expected);
    EXPECT_EQ(Word(0x974, {1, 0, node, 0, High(buffer), Low(buffer), 26}, 8), 0xC0000023u) << "too small";
    EXPECT_EQ(Word(0x974, {1, 0, 1, 0, High(buffer), Low(buffer), sizeof(buffer)}, 8), 0xC0000034u)
        << "the root is no method";
}

TEST_F(KernelDriverTest, GlobalLockTakesTheOwnedBitAndWaitsForAnOwner) {
    pc.Memory().AddImage(0x7FFE0000, std::vector<uint8_t>(64, 0));
    auto lockDword = [&] {
        uint64_t value = 0;
        pc.ReadPhysicalRegister(0x7FFE0010, 4, &value);
        return value;
    };
    EXPECT_EQ(Word(0x973, {0, 0x7FFE0000, 0x400, 100u << 16 | 1, 0x8086}, 8), 1u);
    EXPECT_EQ(lockDword(), 2u);
    const uint64_t before = pc.Time().NowNanoseconds();
    EXPECT_EQ(Word(0x973, {0, 0x7FFE0000, 0x400, 100u << 16 | 1, 0x8086}, 8), 0u) << "owned: time-out";
    EXPECT_GE(pc.Time().NowNanoseconds() - before, 100000000u);
    EXPECT_EQ(Word(0x973, {0, 0x7FFE0000, 0x400, 100u << 16 | 0, 0x8086}, 8), 1u);
    EXPECT_EQ(lockDword(), 0u);
    EXPECT_EQ(Word(0x973, {0, 0, 0x400, 100u << 16 | 1, 0x8086}, 8), 0u) << "no FACS";
}

TEST_F(KernelDriverTest, ClocksComeOutExactOnTheVirtualClock) {
    pc.AddPmTimer(0x808);
    sim::Machine& machine = pc;
    pc.ProcessorAt(0)
        .SetTscFrequency(2500000000)
        .SetMsrRate(0xE7, 2500000000)
        .SetMsrRate(0xE8, 3000000000)
        .SetMsrModel(
            0x839, [&] { return 0xFFFFFFFF - sim::TicksAt(machine.Time().NowNanoseconds(), 100000000); },
            nullptr);
    pc.Time().Advance(12345678);

    const stAnswer perSecond = Send(0x982, {0x10}, 8);
    EXPECT_EQ(perSecond.reply, (std::vector<uint32_t>{2500000000, 0}));
    float mhz;
    const uint32_t word = Send(0x980, {0x808, 0x10}, 8).reply[1];
    std::memcpy(&mhz, &word, sizeof(mhz));
    EXPECT_NEAR(mhz, 2500.0, 0.01);
    EXPECT_EQ(Word(0x983, {}, 8), 1200u);
    EXPECT_NEAR(Word(0x992, {0x808}, 16), 2793.0, 1.0) << "100 MHz against 3.579545 MHz, times 100";

    EXPECT_EQ(Send(0x982, {0xC0010004}, 8).error, ERROR_GEN_FAILURE) << "no such register";
    pc.ProcessorAt(0).SetMsrModel(
        0xE7, [] { return uint64_t{5}; }, nullptr);
    EXPECT_EQ(Send(0x982, {0xE7}, 8).error, ERROR_GEN_FAILURE) << "a counter that stands still has no rate";
    pc.ProcessorAt(0).SetMsrModel(
        0x10, [] { return uint64_t{0}; }, nullptr);
    EXPECT_EQ(Send(0x982, {0x10}, 8).reply, (std::vector<uint32_t>{2500000000, 0}))
        << "the time-stamp counter whose register stands still, as an emulator's does";
    EXPECT_EQ(Send(0x980, {0x808, 0x10}, 8).error, ERROR_GEN_FAILURE) << "nor across the PM timer";
    pc.InjectMsrFault(0x10, {});
    EXPECT_EQ(Send(0x982, {0x10}, 8).reply, (std::vector<uint32_t>{2500000000, 0}))
        << "the time-stamp counter without its register";
    EXPECT_EQ(Send(0x980, {0x900, 0x10}, 8).error, ERROR_GEN_FAILURE) << "no PM timer at the port";
    EXPECT_EQ(Send(0x990, {0x808, 0xFEE00000}, 16).reply[0], 0u) << "an APIC timer that stands still";
}

TEST_F(KernelDriverTest, SmiLoadsAndReturnsTheRegisters) {
    EXPECT_EQ(Send(0x9B0, {0xB2, 1, 2, 3}, 16).error, ERROR_GEN_FAILURE) << "no handler";
    pc.SetSmiHandler([](std::array<uint32_t, 4>& registers) {
        registers = {0, registers[1] + 1, 0x55, 0x66};
    });
    EXPECT_EQ(Send(0x9B0, {0xB2, 1, 2, 3}, 16).reply, (std::vector<uint32_t>{0, 2, 0x55, 0x66}));
}

TEST_F(KernelDriverTest, ConfigurationBlocksStopAtTheEndOfTheSpace) {
    pc.AddPciFunction(0, 0x1F, 3)
        .SetId(0x8086, 0xA323)
        .SetDword(0xFFC, 0xCAFEF00D)
        .SetWriteMask(0x40, 0xFFFFFFFF);
    uint32_t buffer[2] = {0, 0x5A5A5A5A};
    EXPECT_EQ(Word(0x9C0, {0, 0x1F, 3, 0xFFC, 8, High(buffer), Low(buffer)}, 4), 4u);
    EXPECT_EQ(buffer[0], 0xCAFEF00Du);
    EXPECT_EQ(buffer[1], 0x5A5A5A5Au) << "nothing past the space";
    EXPECT_EQ(Word(0x9C0, {0, 0x1F, 3, 0x1000, 4, High(buffer), Low(buffer)}, 4), 0u);
    EXPECT_EQ(Word(0x9C0, {0, 5, 0, 0, 4, High(buffer), Low(buffer)}, 4), 4u);
    EXPECT_EQ(buffer[0], 0xFFFFFFFFu) << "an absent function";
    EXPECT_EQ(Send(0x9C0, {0, 32, 0, 0, 4, High(buffer), Low(buffer)}, 4).error, ERROR_INVALID_PARAMETER);

    buffer[0] = 0x12345678;
    EXPECT_EQ(Word(0x9C1, {0, 0x1F, 3, 0x40, 4, High(buffer), Low(buffer)}, 4), 1u);
    EXPECT_EQ(Word(0x9C1, {0, 0x1F, 3, 0xFFC, 8, High(buffer), Low(buffer)}, 4), 0u)
        << "does not fit: not written";
    uint32_t value = 0;
    pc.ReadPciConfig({0, 0x1F, 3}, 0x40, &value, 4);
    EXPECT_EQ(value, 0x12345678u);
}

TEST_F(KernelDriverTest, EnhancedConfigurationChecksTheFunctionFirst) {
    pc.SetEcam(0xE0000000, 2);
    pc.AddPciFunction(1, 0, 0)
        .SetId(0x144D, 0xA808)
        .SetDword(0x100, 0x00010001)
        .SetWriteMask(0x104, 0xFFFFFFFF);
    EXPECT_EQ(Word(0x9C2, {0xE0100102, 0xA808144D}, 4), 0x00010001u) << "the whole dword";
    EXPECT_EQ(Send(0x9C2, {0xE0100100, 0x12345678}, 4).error, ERROR_GEN_FAILURE) << "another function there";
    EXPECT_EQ(Word(0x9C3, {0xE0100104, 0xA808144D, 0x77}, 4), 1u);
    uint32_t value = 0;
    pc.ReadPciConfig({1, 0, 0}, 0x104, &value, 4);
    EXPECT_EQ(value, 0x77u);
}

}  // namespace
