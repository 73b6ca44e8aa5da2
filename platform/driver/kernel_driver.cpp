/*
 * Answers a driver's I/O control requests by carrying them out on m_hardware. Start opens the
 * hardware and registers the device; Ioctl then finds the request's row in REQUESTS, checks the
 * buffer sizes against it, and runs the row's handler on a copy of the input. The reply is copied
 * out only when the handler succeeds. Handlers whose accesses must not interleave share
 * m_sequenceLock, and the clock measurements compare a counter with the PM timer or the machine's
 * clock. Some handlers report a failed access inside a successful reply and others as an error
 * code, so callers depend on which one a request uses.
 */
#include "platform/driver/kernel_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::driver {
namespace {

// Code = device type << 16 | access << 14 | function << 2 | method.
constexpr uint32_t CODE_BASE = 0x9C400000;
// Everything but the function number in bits 2 to 13. Comparing the rest with CODE_BASE fixes the
// device type and requires access 0 and method 0. Function 0x910 gives the code 0x9C400000 +
// (0x910 << 2) = 0x9C402440.
constexpr uint32_t CODE_FIXED_BITS = 0xFFFFC003;

constexpr uint32_t OVERCLOCKING_MAILBOX_MSR = 0x150;
constexpr uint64_t MAILBOX_RUN_BIT = uint64_t{1} << 63;
constexpr int MAILBOX_POLLS = 1000;

constexpr uint32_t RCBA_REGISTER = 0xF0;
constexpr uint32_t RCBA_ENABLE = 0x1;
constexpr uint32_t RCBA_BASE_MASK = 0xFFFFC000;
// The block's length in bytes, so the last dword a request can reach is at RCBA_SIZE - 4.
constexpr uint32_t RCBA_SIZE = 0x4000;

constexpr uint32_t SMN_INDEX_REGISTER = 0x60;
constexpr uint32_t SMN_DATA_REGISTER = 0x64;
// This value and the next stand in the reply for the register's value, and tell the caller which
// half of the access failed.
constexpr uint32_t SMN_INDEX_FAILED = 0xAAAAAAAA;
constexpr uint32_t SMN_DATA_FAILED = 0xBBBBBBBB;

constexpr uint32_t MSR_FAULTED = 0xFFFFFFFF;

constexpr uint32_t ACPI_RELATION_PARENT = 1;
constexpr uint32_t ACPI_RELATION_FIRST_CHILD = 2;
constexpr uint32_t ACPI_RELATION_NEXT_SIBLING = 3;
// Two words each for the node, its parent and its last child, four in between, and one for the
// name. The root request puts the root handle before a node: 2 + 11 = 13 words, the 52 bytes of
// its row.
constexpr uint32_t ACPI_NODE_WORDS = 11;
constexpr uint32_t NO_HANDLE = 0xFFFFFFFF;

constexpr uint32_t FACS_GLOBAL_LOCK_OFFSET = 0x10;
constexpr uint32_t GLOBAL_LOCK_PENDING = 0x1;
constexpr uint32_t GLOBAL_LOCK_OWNED = 0x2;
constexpr uint32_t GLOBAL_LOCK_RELEASE = 0;
constexpr uint32_t GLOBAL_LOCK_ACQUIRE = 1;

constexpr uint32_t EVAL_OUTPUT_SIGNATURE = 0x426F6541;
constexpr uint32_t EVAL_HEADER_SIZE = 12;
constexpr uint32_t EVAL_ARGUMENT_HEADER_SIZE = 4;
constexpr uint32_t STATUS_SUCCESS = 0;
constexpr uint32_t STATUS_BUFFER_TOO_SMALL = 0xC0000023;
constexpr uint32_t STATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034;

constexpr double PM_TIMER_MHZ = 3.579545;
// 50 ms of the PM timer, polled each millisecond for at most a second.
constexpr uint32_t PM_TIMER_SPAN = 178977;
// Only the low 24 bits of the timer are compared. At 3.579545 MHz they wrap after about 4.7 s, far
// longer than the 50 ms being measured.
constexpr uint32_t PM_TIMER_MASK = 0xFFFFFF;
constexpr int PM_TIMER_POLLS = 1000;
constexpr uint64_t POLL_NANOSECONDS = 1000000;
constexpr uint64_t MEASURE_NANOSECONDS = 50000000;
// A counter's rate is asked for on every poll of every processor, under the caller's locks, so
// the window is as short as precision allows: each counter reading lies between two clock
// readings, and the window is long enough for their spans to stay within 0.05 % of it. A slow
// counter read lengthens the window up to 15 ms; a preempted one is read again.
constexpr uint64_t COUNTER_RATE_MIN_NANOSECONDS = 1000000;
constexpr uint64_t COUNTER_RATE_MAX_NANOSECONDS = 15000000;
// One part in 2000 is the 0.05 %. A span of 500 ns needs a window of 1 ms, and a span of 7500 ns
// reaches the upper limit of 15 ms.
constexpr uint64_t COUNTER_RATE_WINDOW_PER_SPAN = 2000;
constexpr int COUNTER_READ_TRIES = 4;
constexpr uint32_t TIME_STAMP_COUNTER_MSR = 0x10;

constexpr uint32_t MPERF_MSR = 0xE7;
constexpr uint32_t APERF_MSR = 0xE8;
constexpr uint32_t APIC_CURRENT_COUNT = 0x390;
constexpr uint32_t X2_APIC_CURRENT_COUNT_MSR = 0x839;

// The largest input in REQUESTS, 28 bytes, and below it the largest reply, 52 bytes. Ioctl copies
// by the row's sizes into arrays of these lengths, so a bigger row needs the constant raised with
// it.
constexpr uint32_t MAX_INPUT_WORDS = 7;
constexpr uint32_t MAX_REPLY_WORDS = 13;

// Takes the bus from bits 16 to 23, the device from bits 11 to 15 and the function from bits 8 to
// 10; the other bits are dropped. 0x8000FA00 becomes bus 0, device 31, function 2.
constexpr hw::stPciAddress FromConfigAddress(uint32_t address) {
    return {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>((address >> 11) & 0x1F),
            static_cast<uint8_t>((address >> 8) & 7)};
}

// The address is used directly as a pointer in this process. Where pointers have 32 bits the high
// word is cut off.
void* CallerBuffer(uint32_t high, uint32_t low) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(uint64_t{high} << 32 | low));
}

uint64_t Join(uint32_t high, uint32_t low) {
    return uint64_t{high} << 32 | low;
}

// Low word first, the reverse of the high, low order that most inputs use with Join.
void PutQword(uint32_t* words, uint64_t value) {
    words[0] = static_cast<uint32_t>(value);
    words[1] = static_cast<uint32_t>(value >> 32);
}

// The hardware side uses 0 for no node, while the reply format uses all ones in both words.
void PutHandle(uint32_t* words, uint64_t handle) {
    if (handle == 0) {
        words[0] = words[1] = NO_HANDLE;
    } else {
        PutQword(words, handle);
    }
}

// Node layout: handle, parent handle, four unused words, last child's handle, name.
void PutNode(uint32_t* words, hw::AcpiNamespace* acpi, uint64_t node) {
    if (acpi == nullptr || node == 0) {
        std::fill_n(words, ACPI_NODE_WORDS, NO_HANDLE);
        return;
    }
    // Words 4 to 7 are not written here and keep the zeros Ioctl put into the reply, unlike the
    // missing node above, where all eleven words are ones.
    PutHandle(&words[0], node);
    PutHandle(&words[2], acpi->Parent(node));
    PutHandle(&words[8], acpi->LastChild(node));
    words[10] = acpi->Name(node);
}

// The function a configuration-block record {bus, device, function, offset, size, caller
// buffer} names; false when it names none or a block has no buffer.
bool BlockFunction(const uint32_t* in, hw::stPciAddress* function) {
    // Numbers out of range are rejected and not cut to eight bits, which would address another
    // function. A null buffer is accepted only with size 0, since then nothing is copied.
    if (in[0] > 0xFF || in[1] > 0x1F || in[2] > 7 || (in[4] != 0 && CallerBuffer(in[5], in[6]) == nullptr)) {
        return false;
    }
    *function = {static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]), static_cast<uint8_t>(in[2])};
    return true;
}

// Copies the bit pattern, because the reply is an array of integers and a plain assignment would
// convert the value.
void PutFloat(uint32_t* word, float value) {
    std::memcpy(word, &value, sizeof(value));
}

}  // namespace

// clang-format off
const KernelDriver::stRequest KernelDriver::REQUESTS[] = {
    {0x900,  0,  4, &KernelDriver::GetVersion},
    {0x910,  4,  8, &KernelDriver::ReadMsr},
    {0x911, 12,  8, &KernelDriver::WriteMsr},
    {0x912,  8,  8, &KernelDriver::CallMailbox},
    {0x920,  4,  8, &KernelDriver::ReadPortByte},
    {0x921,  4,  8, &KernelDriver::ReadPortWord},
    {0x922,  4,  8, &KernelDriver::ReadPortDword},
    {0x930,  8,  8, &KernelDriver::WritePortByte},
    {0x931,  8,  8, &KernelDriver::WritePortWord},
    {0x932,  8,  8, &KernelDriver::WritePortDword},
    {0x940, 12,  4, &KernelDriver::ReadIndexedPort},
    {0x941, 16,  4, &KernelDriver::WriteIndexedPort},
    {0x950, 20,  8, &KernelDriver::ReadPhysicalMemory},
    {0x951, 16,  8, &KernelDriver::ReadBarMemory},
    {0x952,  8,  4, &KernelDriver::ReadRcbaRegister},
    {0x953, 12,  4, &KernelDriver::WriteRcbaRegister},
    {0x954, 12,  8, &KernelDriver::ReadPhysicalValue},
    {0x961, 12,  4, &KernelDriver::ReadSmnRegister},
    {0x970,  8, 52, &KernelDriver::GetAcpiRootNode},
    {0x971, 12, 44, &KernelDriver::GetAcpiNode},
    {0x973, 20,  8, &KernelDriver::ControlAcpiGlobalLock},
    {0x974, 28,  8, &KernelDriver::EvaluateAcpiMethod},
    {0x980,  8,  8, &KernelDriver::MeasureMsrClockAcpi},
    {0x982,  4,  8, &KernelDriver::MeasureMsrClock},
    {0x983,  0,  8, &KernelDriver::MeasureEffectiveClock},
    {0x990,  8, 16, &KernelDriver::MeasureApicClock},
    {0x992,  4, 16, &KernelDriver::MeasureX2ApicClock},
    // The SMBus fast paths: the caller takes the port route instead, unless a test gave the
    // ICH byte read its answers.
    {0x9A0, 12, 16, &KernelDriver::ReadIchSMBusByte},
    {0x9A1, 20, 16, &KernelDriver::Refuse},
    {0x9A2, 12, 16, &KernelDriver::Refuse},
    {0x9A3, 28, 16, &KernelDriver::Refuse},
    {0x9A4, 16,  8, &KernelDriver::Refuse},
    {0x9B0, 16, 16, &KernelDriver::CallSmi},
    {0x9C0, 28,  4, &KernelDriver::ReadPciConfig},
    {0x9C1, 28,  4, &KernelDriver::WritePciConfig},
    {0x9C2,  8,  4, &KernelDriver::ReadPciExpressConfig},
    {0x9C3, 12,  4, &KernelDriver::WritePciExpressConfig},
    // IA-64 processor information, refused unless the machine is an Itanium.
    {0x9F0,  8,  8, &KernelDriver::ReadIa64Cpuid},
    {0x9F1,  8,  8, &KernelDriver::CallPal},
};
// clang-format on

DWORD KernelDriver::Start() {
    // The hardware is opened before the device is registered, so no request can arrive through the
    // name while the hardware is closed. If opening fails, the name is never registered.
    const DWORD error = m_hardware.Open();
    if (error == ERROR_SUCCESS) {
        // The registration shares ownership of this object, so the driver must itself be held by a
        // shared_ptr when it is started.
        RegisterDevice(NAME, shared_from_this());
    }
    return error;
}

void KernelDriver::Stop() {
    // The reverse of Start: the name is withdrawn while the hardware is still open.
    UnregisterDevice(NAME);
    m_hardware.Close();
}

int KernelDriver::Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
                        uint32_t* returned) {
    *returned = 0;
    // Codes of another device type, access or method end here, before the function number is
    // looked at.
    if ((code & CODE_FIXED_BITS) != CODE_BASE) {
        return ERROR_INVALID_FUNCTION;
    }
    const uint32_t function = (code >> 2) & 0xFFF;
    const stRequest* request = std::find_if(std::begin(REQUESTS), std::end(REQUESTS),
                                            [&](const stRequest& r) { return r.function == function; });
    if (request == std::end(REQUESTS)) {
        return ERROR_INVALID_FUNCTION;
    }
    // The input must have exactly the row's size, while the output may be larger. An output buffer
    // is needed for every request, and an input buffer only for those that take input.
    if (inLen != request->inSize || outLen < request->outSize || (inLen != 0 && in == nullptr) ||
        out == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // Both arrays start as zeros. A handler may therefore leave reply words unset, as the port
    // reads do with their second word, and the caller gets zeros there instead of stack contents.
    uint32_t input[MAX_INPUT_WORDS] = {};
    uint32_t reply[MAX_REPLY_WORDS] = {};
    if (inLen != 0) {
        std::memcpy(input, in, inLen);
    }
    // Handlers work on the copies, so an error leaves the caller's output untouched and the
    // returned length at 0. Requests that carry a buffer address write to that buffer themselves,
    // apart from this reply.
    const int error = (this->*request->handler)(input, reply);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    std::memcpy(out, reply, request->outSize);
    *returned = request->outSize;
    return ERROR_SUCCESS;
}

int KernelDriver::GetVersion(const uint32_t*, uint32_t* out) {
    out[0] = m_version;
    return ERROR_SUCCESS;
}

// A register that cannot be read still gives a successful request, with all ones as the value, so
// the caller has to look at the reply to notice it.
int KernelDriver::ReadMsr(const uint32_t* in, uint32_t* out) {
    uint64_t value;
    if (!m_hardware.ReadMsr(in[0], &value)) {
        value = ~uint64_t{0};
    }
    PutQword(out, value);
    return ERROR_SUCCESS;
}

// Input is the register, then the value's high and low words. The outcome is in the reply, 0 or
// MSR_FAULTED, and never in the error code.
int KernelDriver::WriteMsr(const uint32_t* in, uint32_t* out) {
    out[0] = m_hardware.WriteMsr(in[0], Join(in[1], in[2])) ? 0 : MSR_FAULTED;
    return ERROR_SUCCESS;
}

// Writes the command, then reads the same register until the run bit clears. The reads follow each
// other without a pause, 1000 at most. A failed access or a bit that stays set leaves the answer
// at all ones, again as a successful request.
int KernelDriver::CallMailbox(const uint32_t* in, uint32_t* out) {
    uint64_t answer = ~uint64_t{0};
    {
        // Held from the command to its answer. Otherwise a second mailbox call could overwrite the
        // command and this one would take the wrong answer.
        std::lock_guard guard(m_sequenceLock);
        uint64_t value;
        if (m_hardware.WriteMsr(OVERCLOCKING_MAILBOX_MSR, Join(in[0], in[1]))) {
            for (int poll = 0; poll < MAILBOX_POLLS && m_hardware.ReadMsr(OVERCLOCKING_MAILBOX_MSR, &value);
                 ++poll) {
                if ((value & MAILBOX_RUN_BIT) == 0) {
                    answer = value;
                    break;
                }
            }
        }
    }
    // High word first, matching this request's input and unlike the replies made with PutQword.
    out[0] = static_cast<uint32_t>(answer >> 32);
    out[1] = static_cast<uint32_t>(answer);
    return ERROR_SUCCESS;
}

int KernelDriver::ReadPort(const uint32_t* in, uint32_t* out, unsigned width) {
    // A port number above 16 bits is refused, because the cast below would turn it into a
    // different port.
    if (in[0] > 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
    }
    return m_hardware.ReadPort(static_cast<uint16_t>(in[0]), width, &out[0]) ? ERROR_SUCCESS
                                                                             : ERROR_GEN_FAILURE;
}

int KernelDriver::WritePort(const uint32_t* in, uint32_t*, unsigned width) {
    if (in[0] > 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
    }
    // Keeps the bits the width can carry: 0xFF for width 1 and 0xFFFF for width 2. Width 4 is
    // handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t value = width == 4 ? in[1] : in[1] & ((1u << (width * 8)) - 1);
    return m_hardware.WritePort(static_cast<uint16_t>(in[0]), width, value) ? ERROR_SUCCESS
                                                                            : ERROR_GEN_FAILURE;
}

int KernelDriver::ReadIndexedPort(const uint32_t* in, uint32_t* out) {
    if (in[0] > 0xFFFF || in[1] > 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
    }
    // Selecting the index and reading the data are one step. Without the lock another request
    // could select a different index in between, and the data would come from the wrong register.
    std::lock_guard guard(m_sequenceLock);
    const bool done = m_hardware.WritePort(static_cast<uint16_t>(in[0]), 1, in[2] & 0xFF) &&
                      m_hardware.ReadPort(static_cast<uint16_t>(in[1]), 1, &out[0]);
    return done ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

int KernelDriver::WriteIndexedPort(const uint32_t* in, uint32_t*) {
    if (in[0] > 0xFFFF || in[1] > 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
    }
    // The same lock as for the read, so that the data byte lands in the register selected just
    // before it.
    std::lock_guard guard(m_sequenceLock);
    const bool done = m_hardware.WritePort(static_cast<uint16_t>(in[0]), 1, in[2] & 0xFF) &&
                      m_hardware.WritePort(static_cast<uint16_t>(in[1]), 1, in[3] & 0xFF);
    return done ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// A caller-buffer request: the bytes go straight into the caller's memory.
int KernelDriver::ReadPhysicalMemory(const uint32_t* in, uint32_t* out) {
    void* buffer = CallerBuffer(in[3], in[4]);
    // The input is the address's high and low words, the size, then the buffer's high and low
    // words. An empty read is an error here, not a success with 0 bytes.
    if (in[2] == 0 || buffer == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!m_hardware.ReadPhysical(Join(in[0], in[1]), buffer, in[2])) {
        return ERROR_GEN_FAILURE;
    }
    out[0] = in[2];
    return ERROR_SUCCESS;
}

// Finds a memory block through a base address register and reads eight bytes from it. Input is the
// configuration address, the register's offset, a mask for the base and an offset to add.
int KernelDriver::ReadBarMemory(const uint32_t* in, uint32_t* out) {
    const uint32_t barRegister = in[1];
    // The register must be a whole aligned dword inside the configuration space.
    if (barRegister > hw::PCI_CONFIG_SIZE - 4 || barRegister % 4 != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t bar;
    uint64_t low;
    uint64_t high;
    if (!m_hardware.ReadPciConfig(FromConfigAddress(in[0]), barRegister, &bar, sizeof(bar))) {
        return ERROR_GEN_FAILURE;
    }
    // The mask strips the flag bits of the register. 0xFED10001 with mask 0xFFFFC000 and offset
    // 0x5000 gives 0xFED15000.
    const uint32_t address = (bar & in[2]) + in[3];
    // Two accesses of four bytes each, low half first. The second address is computed in 64 bits
    // so that it does not wrap to 0 at the 4 GiB limit.
    if (!m_hardware.ReadPhysicalRegister(address, 4, &low) ||
        !m_hardware.ReadPhysicalRegister(uint64_t{address} + 4, 4, &high)) {
        return ERROR_GEN_FAILURE;
    }
    out[0] = static_cast<uint32_t>(low);
    out[1] = static_cast<uint32_t>(high);
    return ERROR_SUCCESS;
}

// Turns an offset into the physical address of a register in the block that RCBA_REGISTER points
// to. A base of 0xFED1C001 with offset 0x3400 gives 0xFED1F400. The error is set only when the
// result is false, and the address only when it is true.
bool KernelDriver::RcbaAddress(uint32_t configAddress, uint32_t offset, uint64_t* address, int* error) {
    if (offset > RCBA_SIZE - 4 || offset % 4 != 0) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    uint32_t rcba;
    // With the enable bit clear, the base field does not describe a mapped block, so no address is
    // formed from it.
    if (!m_hardware.ReadPciConfig(FromConfigAddress(configAddress), RCBA_REGISTER, &rcba, sizeof(rcba)) ||
        (rcba & RCBA_ENABLE) == 0) {
        *error = ERROR_GEN_FAILURE;
        return false;
    }
    *address = (rcba & RCBA_BASE_MASK) + offset;
    return true;
}

int KernelDriver::ReadRcbaRegister(const uint32_t* in, uint32_t* out) {
    uint64_t address;
    uint64_t value;
    int error;
    if (!RcbaAddress(in[0], in[1], &address, &error)) {
        return error;
    }
    if (!m_hardware.ReadPhysicalRegister(address, 4, &value)) {
        return ERROR_GEN_FAILURE;
    }
    out[0] = static_cast<uint32_t>(value);
    return ERROR_SUCCESS;
}

int KernelDriver::WriteRcbaRegister(const uint32_t* in, uint32_t*) {
    uint64_t address;
    int error;
    if (!RcbaAddress(in[0], in[1], &address, &error)) {
        return error;
    }
    // The write goes out as a single dword. Success is shown by the error code alone, and the
    // reply word stays 0.
    return m_hardware.WritePhysicalRegister(address, 4, in[2]) ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// Widths of one access go as one register access; the others as bytes.
int KernelDriver::ReadPhysicalValue(const uint32_t* in, uint32_t* out) {
    const uint32_t size = in[2];
    const uint64_t address = Join(in[0], in[1]);
    // Zero has to be ruled out first, because it would pass the power-of-two test below.
    if (size == 0 || size > 8) {
        return ERROR_INVALID_PARAMETER;
    }
    // Starts at zero because an odd-sized read fills only part of it: after 3 bytes the remaining
    // ones must not hold leftovers.
    uint64_t value = 0;
    // A power of two has a single bit set: 4 & 3 is 0, so 4 bytes are one access, while 6 & 5 is
    // 4, so 6 bytes are read as a block. Device registers can react to the width of an access, so
    // a register should not be split into bytes.
    const bool done = (size & (size - 1)) == 0 ? m_hardware.ReadPhysicalRegister(address, size, &value)
                                               : m_hardware.ReadPhysical(address, &value, size);
    if (!done) {
        return ERROR_GEN_FAILURE;
    }
    PutQword(out, value);
    return ERROR_SUCCESS;
}

// Writes the register's address, input word 2, to the bridge's index register and reads the value
// from its data register. A failure is returned as one of the two marker values in a successful
// request.
int KernelDriver::ReadSmnRegister(const uint32_t* in, uint32_t* out) {
    const hw::stPciAddress bridge = FromConfigAddress(in[0]);
    const uint32_t smnAddress = in[2];
    // The index register is shared by every such read. Without the lock another request could
    // change it before the data is read.
    std::lock_guard guard(m_sequenceLock);
    if (!m_hardware.WritePciConfig(bridge, SMN_INDEX_REGISTER, &smnAddress, sizeof(smnAddress))) {
        out[0] = SMN_INDEX_FAILED;
    } else if (!m_hardware.ReadPciConfig(bridge, SMN_DATA_REGISTER, &out[0], sizeof(out[0]))) {
        out[0] = SMN_DATA_FAILED;
    }
    return ERROR_SUCCESS;
}

// The caller's buffer names the ACPI device object; one namespace serves every name.
int KernelDriver::GetAcpiRootNode(const uint32_t*, uint32_t* out) {
    hw::AcpiNamespace* acpi = m_hardware.Acpi();
    // Without a namespace the root is 0, and both the handle and the node in the reply come out as
    // all ones.
    const uint64_t root = acpi != nullptr ? acpi->Root() : 0;
    PutHandle(&out[0], root);
    PutNode(&out[2], acpi, root);
    return ERROR_SUCCESS;
}

int KernelDriver::GetAcpiNode(const uint32_t* in, uint32_t* out) {
    hw::AcpiNamespace* acpi = m_hardware.Acpi();
    // This handle arrives low word first, as PutHandle wrote it, so the words are passed to Join
    // in reverse.
    const uint64_t node = Join(in[1], in[0]);
    uint64_t related = 0;
    // The relation is checked only when there is a namespace. Without one, the reply is an empty
    // node whatever was asked.
    if (acpi != nullptr) {
        switch (in[2]) {
            case ACPI_RELATION_PARENT:
                related = acpi->Parent(node);
                break;
            case ACPI_RELATION_FIRST_CHILD:
                related = acpi->FirstChild(node);
                break;
            case ACPI_RELATION_NEXT_SIBLING:
                related = acpi->NextSibling(node);
                break;
            default:
                return ERROR_INVALID_PARAMETER;
        }
    }
    // A node without the relative asked for has 0 here, which becomes all ones. That is how a
    // caller walking the tree sees the end of a branch.
    PutNode(out, acpi, related);
    return ERROR_SUCCESS;
}

// Tries at least once, even with a timeout of 0, then again each millisecond until the deadline. A
// failed register access ends it at once and does not use up the timeout.
bool KernelDriver::AcquireGlobalLock(uint64_t lockAddress, uint32_t timeoutMs) {
    Clock& clock = m_hardware.MachineClock();
    const uint64_t deadline = clock.NowNanoseconds() + uint64_t{timeoutMs} * POLL_NANOSECONDS;
    for (;;) {
        {
            // Makes the read and the write one step among this driver's requests. The scope ends
            // before the sleep, so other sequences can run while this one waits.
            std::lock_guard guard(m_sequenceLock);
            uint64_t lock;
            if (!m_hardware.ReadPhysicalRegister(lockAddress, 4, &lock)) {
                return false;
            }
            // The lock is free when the owned bit is clear. Taking it sets that bit and clears the
            // pending one, so 0 and 1 both become 2; the other bits are written back as read.
            if ((lock & GLOBAL_LOCK_OWNED) == 0) {
                return m_hardware.WritePhysicalRegister(lockAddress, 4,
                                                        (lock | GLOBAL_LOCK_OWNED) & ~GLOBAL_LOCK_PENDING);
            }
        }
        if (clock.NowNanoseconds() >= deadline) {
            return false;
        }
        clock.SleepNanoseconds(POLL_NANOSECONDS);
    }
}

// Clears the owned and pending bits together, so 3 becomes 0, and keeps the rest of the dword. It
// does not check who holds the lock.
bool KernelDriver::ReleaseGlobalLock(uint64_t lockAddress) {
    std::lock_guard guard(m_sequenceLock);
    uint64_t lock;
    return m_hardware.ReadPhysicalRegister(lockAddress, 4, &lock) &&
           m_hardware.WritePhysicalRegister(lockAddress, 4,
                                            lock & ~uint64_t{GLOBAL_LOCK_OWNED | GLOBAL_LOCK_PENDING});
}

// The firmware's lock dword in the FACS; the event block and the vendor id are not needed
// for it.
int KernelDriver::ControlAcpiGlobalLock(const uint32_t* in, uint32_t* out) {
    const uint64_t facs = Join(in[0], in[1]);
    // The low half of the word is the action and the high half the timeout in milliseconds:
    // 0x01F40001 means acquire within 500 ms.
    const uint32_t action = in[3] & 0xFFFF;
    if (action != GLOBAL_LOCK_ACQUIRE && action != GLOBAL_LOCK_RELEASE) {
        return ERROR_INVALID_PARAMETER;
    }
    const uint64_t lockAddress = facs + FACS_GLOBAL_LOCK_OFFSET;
    // A FACS address of 0 is reported as a failed action. Like a timeout, it gives 0 in the reply
    // of a successful request.
    const bool done =
        facs != 0 && (action == GLOBAL_LOCK_ACQUIRE ? AcquireGlobalLock(lockAddress, in[3] >> 16)
                                                    : ReleaseGlobalLock(lockAddress));
    out[0] = done ? 1 : 0;
    return ERROR_SUCCESS;
}

// A caller-buffer request. The output buffer: signature, length, count, then per argument
// its type and data length (16 bits each) and the data, the next argument right after.
int KernelDriver::EvaluateAcpiMethod(const uint32_t* in, uint32_t* out) {
    // Results go to the caller's buffer, and the reply word holds an NTSTATUS. A failed evaluation
    // is therefore a successful request whose status must be read; only a null buffer gives an
    // error code.
    auto* buffer = static_cast<uint8_t*>(CallerBuffer(in[4], in[5]));
    const uint32_t size = in[6];
    if (buffer == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    hw::AcpiNamespace* acpi = m_hardware.Acpi();
    std::vector<hw::stAcpiArgument> results;
    // The method's handle comes low word first, while the buffer's address above comes high word
    // first.
    if (acpi == nullptr || !acpi->Evaluate(Join(in[3], in[2]), &results)) {
        out[0] = STATUS_OBJECT_NAME_NOT_FOUND;
        return ERROR_SUCCESS;
    }
    // The whole length is known before anything is written, so a buffer that is too small stays
    // untouched. One result of 4 data bytes needs 12 + 4 + 4 = 20 bytes.
    uint32_t length = EVAL_HEADER_SIZE;
    for (const hw::stAcpiArgument& argument : results) {
        // The argument header has 16 bits for the data length, so longer data could not be
        // described whatever the buffer's size.
        if (argument.data.size() > 0xFFFF) {
            out[0] = STATUS_BUFFER_TOO_SMALL;
            return ERROR_SUCCESS;
        }
        length += EVAL_ARGUMENT_HEADER_SIZE + static_cast<uint32_t>(argument.data.size());
    }
    if (length > size) {
        out[0] = STATUS_BUFFER_TOO_SMALL;
        return ERROR_SUCCESS;
    }
    const uint32_t header[3] = {EVAL_OUTPUT_SIGNATURE, length, static_cast<uint32_t>(results.size())};
    std::memcpy(buffer, header, sizeof(header));
    uint8_t* next = buffer + EVAL_HEADER_SIZE;
    for (const hw::stAcpiArgument& argument : results) {
        const uint16_t fields[2] = {argument.type, static_cast<uint16_t>(argument.data.size())};
        std::memcpy(next, fields, sizeof(fields));
        // Copied bytewise because arguments are packed without padding: after data of odd length
        // the next header lies at an odd address.
        std::memcpy(next + EVAL_ARGUMENT_HEADER_SIZE, argument.data.data(), argument.data.size());
        next += EVAL_ARGUMENT_HEADER_SIZE + argument.data.size();
    }
    out[0] = STATUS_SUCCESS;
    return ERROR_SUCCESS;
}

// Reads the counter, waits until the PM timer has advanced by at least PM_TIMER_SPAN, and reads it
// again. It returns the ticks that really passed, so a sleep that runs long stretches both numbers
// alike and leaves their ratio right.
template <class ReadCounter>
bool KernelDriver::CountAcrossPmTimer(uint32_t pmTimerPort, ReadCounter read, uint64_t* counted,
                                      uint32_t* pmTicks) {
    if (pmTimerPort > 0xFFFF) {
        return false;
    }
    const auto port = static_cast<uint16_t>(pmTimerPort);
    Clock& clock = m_hardware.MachineClock();
    uint32_t start;
    uint32_t now;
    uint64_t first;
    uint64_t last;
    // The timer is read just before the counter here and again at the end, so the delay between
    // the two reads largely cancels out.
    if (!m_hardware.ReadPort(port, 4, &start) || !read(&first)) {
        return false;
    }
    for (int poll = 0; poll < PM_TIMER_POLLS; ++poll) {
        clock.SleepNanoseconds(POLL_NANOSECONDS);
        if (!m_hardware.ReadPort(port, 4, &now)) {
            return false;
        }
        // Subtracting and masking gives the right distance across one wrap: from 0xFFFFF0 to
        // 0x000010 is 0x20 ticks.
        const uint32_t elapsed = (now - start) & PM_TIMER_MASK;
        if (elapsed >= PM_TIMER_SPAN) {
            if (!read(&last)) {
                return false;
            }
            *counted = last - first;
            *pmTicks = elapsed;
            return true;
        }
    }
    // The timer did not advance far enough in all the polls, for instance because nothing answers
    // at this port and it reads the same value each time.
    return false;
}

// Reads the counter between two clock readings and takes the middle as its time, so that time is
// off by half the span at most. If the thread was interrupted the span is long; it then tries
// again and keeps the reading with the shortest span.
template <class ReadCounter>
bool KernelDriver::ReadBetweenClockReadings(ReadCounter read, uint64_t enoughSpan,
                                            stCounterReading* reading) {
    Clock& clock = m_hardware.MachineClock();
    for (int attempt = 0; attempt < COUNTER_READ_TRIES; ++attempt) {
        uint64_t count;
        const uint64_t before = clock.NowNanoseconds();
        if (!read(&count)) {
            return false;
        }
        const uint64_t after = clock.NowNanoseconds();
        const uint64_t span = after - before;
        // The first attempt is always stored, because the reading holds nothing to compare with
        // before it.
        if (attempt == 0 || span < reading->span) {
            *reading = {count, before + span / 2, span};
        }
        // Once the span is short enough another try would gain nothing. If none is, the best of
        // COUNTER_READ_TRIES is still returned as a success.
        if (span <= enoughSpan) {
            break;
        }
    }
    return true;
}

// Takes two timed readings and divides the counted difference by the time between their midpoints.
// 3,000,000 counts in 1,000,000 ns are 3e9 per second.
template <class ReadCounter>
bool KernelDriver::CountPerSecond(ReadCounter read, double* perSecond) {
    // 1,000,000 / 2000 = 500 ns, the longest span for which the shortest window is still precise
    // enough.
    constexpr uint64_t fastSpan = COUNTER_RATE_MIN_NANOSECONDS / COUNTER_RATE_WINDOW_PER_SPAN;
    stCounterReading first;
    stCounterReading last;
    if (!ReadBetweenClockReadings(read, fastSpan, &first)) {
        return false;
    }
    // The window grows with the span of the first reading: 2000 ns asks for 4 ms. The limits keep
    // it between 1 and 15 ms.
    m_hardware.MachineClock().SleepNanoseconds(std::clamp(first.span * COUNTER_RATE_WINDOW_PER_SPAN,
                                                          COUNTER_RATE_MIN_NANOSECONDS,
                                                          COUNTER_RATE_MAX_NANOSECONDS));
    // A counter that was slow the first time is allowed the same span again, so it is not retried
    // in vain. The times must have advanced, since their difference is the divisor.
    if (!ReadBetweenClockReadings(read, std::max(first.span, fastSpan), &last) || last.at <= first.at) {
        return false;
    }
    *perSecond =
        static_cast<double>(last.count - first.count) * 1e9 / static_cast<double>(last.at - first.at);
    return true;
}

int KernelDriver::MeasureMsrClockAcpi(const uint32_t* in, uint32_t* out) {
    const uint32_t msr = in[1];
    uint64_t counted;
    uint32_t pmTicks;
    // A counter that did not move is a failure here, not a clock of 0. The tick count is at least
    // PM_TIMER_SPAN after a success, so the division below cannot be by zero.
    if (!CountAcrossPmTimer(
            in[0], [&](uint64_t* value) { return m_hardware.ReadMsr(msr, value); }, &counted, &pmTicks) ||
        counted == 0) {
        return ERROR_GEN_FAILURE;
    }
    // Counts per tick times ticks per microsecond gives MHz, stored as a float in the second word.
    // 150,000,000 counts over 178,977 ticks are about 3000 MHz.
    PutFloat(&out[1], static_cast<float>(static_cast<double>(counted) * PM_TIMER_MHZ / pmTicks));
    return ERROR_SUCCESS;
}

// Where the register cannot be read (no register device) or stands still (an emulator's
// register holds only what was written to it), the time-stamp counter is read with the
// instruction instead: it reads the same counter. A counter that did not move is no rate.
int KernelDriver::MeasureMsrClock(const uint32_t* in, uint32_t* out) {
    const uint32_t msr = in[0];
    const auto readRegister = [&](uint64_t* value) { return m_hardware.ReadMsr(msr, value); };
    const auto readInstruction = [&](uint64_t* value) {
        *value = m_hardware.ReadTimeStampCounter();
        return true;
    };
    double perSecond = 0.0;
    // A register that stands still counts as a success in CountPerSecond with a rate of 0, so the
    // rate has to be tested as well.
    bool measured = CountPerSecond(readRegister, &perSecond) && perSecond > 0.0;
    // Only this register has an instruction that reads the same counter. For any other one, the
    // failure stands.
    if (!measured && msr == TIME_STAMP_COUNTER_MSR) {
        measured = CountPerSecond(readInstruction, &perSecond) && perSecond > 0.0;
    }
    if (!measured) {
        return ERROR_GEN_FAILURE;
    }
    // Whole counts per second, with the fraction cut off.
    PutQword(out, static_cast<uint64_t>(static_cast<int64_t>(perSecond)));
    return ERROR_SUCCESS;
}

// Actual against maximum-frequency clock cycles, in thousandths; 0 when the maximum one
// stands still.
int KernelDriver::MeasureEffectiveClock(const uint32_t*, uint32_t* out) {
    Clock& clock = m_hardware.MachineClock();
    uint64_t aperf[2];
    uint64_t mperf[2];
    // Both counters are read in the same order before and after the sleep, so each is measured
    // over nearly the same interval.
    if (!m_hardware.ReadMsr(MPERF_MSR, &mperf[0]) || !m_hardware.ReadMsr(APERF_MSR, &aperf[0])) {
        return ERROR_GEN_FAILURE;
    }
    clock.SleepNanoseconds(MEASURE_NANOSECONDS);
    if (!m_hardware.ReadMsr(MPERF_MSR, &mperf[1]) || !m_hardware.ReadMsr(APERF_MSR, &aperf[1])) {
        return ERROR_GEN_FAILURE;
    }
    const uint64_t maximum = mperf[1] - mperf[0];
    // 120,000,000 actual cycles against 100,000,000 at the maximum frequency give 1200, a clock
    // 1.2 times the maximum one.
    out[0] = maximum == 0 ? 0 : static_cast<uint32_t>((aperf[1] - aperf[0]) * 1000 / maximum);
    return ERROR_SUCCESS;
}

// The APIC timer counts down: its current count falls by the ticks. It is measured as the
// system runs it, never programmed; one that stands still gives 0.
template <class ReadCount>
int KernelDriver::MeasureApicTimer(uint32_t pmTimerPort, ReadCount readCount, uint32_t* out) {
    uint64_t counted;
    uint32_t pmTicks;
    // Complementing the count turns a falling timer into a rising one, as CountAcrossPmTimer
    // expects: a fall from 1000 to 400 comes out as 600.
    const auto countUp = [&](uint64_t* value) {
        uint64_t count;
        const bool read = readCount(&count);
        *value = ~count & 0xFFFFFFFF;
        return read;
    };
    if (!CountAcrossPmTimer(pmTimerPort, countUp, &counted, &pmTicks)) {
        return ERROR_GEN_FAILURE;
    }
    // The mask keeps the difference right when the 32-bit count wraps between the readings. The
    // result is timer ticks per 100 PM timer ticks: 357,954 over 178,977 gives 200.
    out[0] = static_cast<uint32_t>((counted & 0xFFFFFFFF) * 100 / pmTicks);
    return ERROR_SUCCESS;
}

int KernelDriver::MeasureApicClock(const uint32_t* in, uint32_t* out) {
    // The second input word is the physical address of the APIC's register block. The sum is made
    // in 64 bits so that it cannot wrap.
    const uint64_t currentCount = uint64_t{in[1]} + APIC_CURRENT_COUNT;
    return MeasureApicTimer(
        in[0], [&](uint64_t* count) { return m_hardware.ReadPhysicalRegister(currentCount, 4, count); }, out);
}

// In x2APIC mode the same count is read from a model-specific register, so the PM timer port is
// the only input.
int KernelDriver::MeasureX2ApicClock(const uint32_t* in, uint32_t* out) {
    return MeasureApicTimer(
        in[0], [&](uint64_t* count) { return m_hardware.ReadMsr(X2_APIC_CURRENT_COUNT_MSR, count); }, out);
}

// Input {caller buffer high, low}: the CPUID registers go into it as quadwords.
int KernelDriver::ReadIa64Cpuid(const uint32_t* in, uint32_t* out) {
    uint64_t registers[hw::IA64_CPUID_REGISTERS];
    // The hardware is asked before the buffer is checked, so a machine without these registers
    // refuses the request whatever buffer was given.
    if (!m_hardware.ReadIa64Cpuid(registers)) {
        return Refuse(in, out);
    }
    void* buffer = CallerBuffer(in[0], in[1]);
    if (buffer == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The buffer must have room for IA64_CPUID_REGISTERS quadwords: the request carries no size to
    // check against.
    std::memcpy(buffer, registers, sizeof(registers));
    return ERROR_SUCCESS;
}

// Input {caller buffer high, low}: the arguments are read from it and the results written back.
int KernelDriver::CallPal(const uint32_t* in, uint32_t* out) {
    void* buffer = CallerBuffer(in[0], in[1]);
    uint64_t values[hw::PAL_VALUES] = {};
    if (buffer != nullptr) {
        std::memcpy(values, buffer, sizeof(values));
    }
    // As with the CPUID request, a refusal comes before the complaint about a missing buffer.
    if (!m_hardware.CallPal(values)) {
        return Refuse(in, out);
    }
    if (buffer == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The results replace the arguments in the same buffer, which must hold PAL_VALUES quadwords
    // for both.
    std::memcpy(buffer, values, sizeof(values));
    return ERROR_SUCCESS;
}

// Gives the same error as a function number missing from REQUESTS, so the caller cannot tell the
// two apart and falls back to its other route.
int KernelDriver::Refuse(const uint32_t*, uint32_t*) {
    return ERROR_INVALID_FUNCTION;
}

// Replaces the queued answers, including those not yet used. The count of requests goes on from
// where it was.
void KernelDriver::AnswerIchSMBusReads(const std::vector<stSMBusReply>& replies) {
    std::lock_guard<std::mutex> hold(m_repliesLock);
    m_ichSMBusReplies.assign(replies.begin(), replies.end());
}

// Counts refused requests too, so it shows that a caller tried this path even when no answers were
// queued.
int KernelDriver::IchSMBusReadRequests() const {
    std::lock_guard<std::mutex> hold(m_repliesLock);
    return m_ichSMBusReads;
}

// Hands out the queued answers in order, one per request, and refuses once they are used up. The
// count and the queue change under one lock, so concurrent requests never get the same answer.
int KernelDriver::ReadIchSMBusByte(const uint32_t* in, uint32_t* out) {
    std::lock_guard<std::mutex> hold(m_repliesLock);
    ++m_ichSMBusReads;
    if (m_ichSMBusReplies.empty()) {
        return Refuse(in, out);
    }
    // Copied before the pop, which destroys the element in the queue.
    const stSMBusReply reply = m_ichSMBusReplies.front();
    m_ichSMBusReplies.pop_front();
    out[0] = reply.result;
    out[1] = reply.value;
    out[2] = reply.status;
    return ERROR_SUCCESS;
}

int KernelDriver::CallSmi(const uint32_t* in, uint32_t* out) {
    // The registers are passed in and returned through the same four words, so the input is copied
    // into the reply first and the hardware call updates it there. If the call fails, Ioctl drops
    // the reply.
    std::memcpy(out, in, 4 * sizeof(uint32_t));
    return m_hardware.TriggerSmi(out) ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// A caller-buffer request. What lies past the end of the configuration space is not
// copied; the reply says how much was.
int KernelDriver::ReadPciConfig(const uint32_t* in, uint32_t* out) {
    void* buffer = CallerBuffer(in[5], in[6]);
    const uint32_t offset = in[3];
    const uint32_t size = in[4];
    hw::stPciAddress function;
    if (!BlockFunction(in, &function)) {
        return ERROR_INVALID_PARAMETER;
    }
    // The offset is compared first, so the subtraction cannot go below 0. Sixteen bytes asked for
    // at PCI_CONFIG_SIZE - 4 are cut to 4.
    const uint32_t copied = offset >= hw::PCI_CONFIG_SIZE ? 0 : std::min(size, hw::PCI_CONFIG_SIZE - offset);
    // With nothing to copy the hardware is not touched, and the request succeeds with a count of
    // 0.
    if (copied != 0 && !m_hardware.ReadPciConfig(function, offset, buffer, copied)) {
        return ERROR_GEN_FAILURE;
    }
    out[0] = copied;
    return ERROR_SUCCESS;
}

// A caller-buffer request; a block that does not fit the configuration space is not
// written at all.
int KernelDriver::WritePciConfig(const uint32_t* in, uint32_t* out) {
    const void* buffer = CallerBuffer(in[5], in[6]);
    const uint32_t offset = in[3];
    const uint32_t size = in[4];
    hw::stPciAddress function;
    if (!BlockFunction(in, &function)) {
        return ERROR_INVALID_PARAMETER;
    }
    // Compares the size with the room that is left instead of adding it to the offset, a sum that
    // could overflow. An empty block takes the same way out and is answered with 0.
    if (size == 0 || offset >= hw::PCI_CONFIG_SIZE || size > hw::PCI_CONFIG_SIZE - offset) {
        out[0] = 0;
        return ERROR_SUCCESS;
    }
    if (!m_hardware.WritePciConfig(function, offset, buffer, size)) {
        return ERROR_GEN_FAILURE;
    }
    // A flag that the block was written, not the number of bytes as in ReadPciConfig.
    out[0] = 1;
    return ERROR_SUCCESS;
}

// Confirms that a memory-mapped configuration address belongs to the expected device: the first
// dword of its function must equal the id the caller sent. Only then is the address returned,
// rounded down to a dword.
int KernelDriver::CheckEcamFunction(uint32_t address, uint32_t id, uint64_t* dword) {
    uint64_t found;
    // Clearing the low bits leads to the start of the function's configuration space, where the
    // vendor and device ids are.
    if (!m_hardware.ReadPhysicalRegister(address & ~(hw::PCI_CONFIG_SIZE - 1), 4, &found)) {
        return ERROR_GEN_FAILURE;
    }
    if (found != id) {
        return ERROR_GEN_FAILURE;
    }
    *dword = address & ~3u;
    return ERROR_SUCCESS;
}

// Always reads a whole dword. For an address ending in 2 it is the dword two bytes lower, and the
// caller has to pick its bytes out of it.
int KernelDriver::ReadPciExpressConfig(const uint32_t* in, uint32_t* out) {
    uint64_t dword;
    uint64_t value;
    const int error = CheckEcamFunction(in[0], in[1], &dword);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!m_hardware.ReadPhysicalRegister(dword, 4, &value)) {
        return ERROR_GEN_FAILURE;
    }
    out[0] = static_cast<uint32_t>(value);
    return ERROR_SUCCESS;
}

int KernelDriver::WritePciExpressConfig(const uint32_t* in, uint32_t* out) {
    uint64_t dword;
    // The check has to come before the write: with a wrong address the value would go into some
    // other device's memory.
    const int error = CheckEcamFunction(in[0], in[1], &dword);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!m_hardware.WritePhysicalRegister(dword, 4, in[2])) {
        return ERROR_GEN_FAILURE;
    }
    out[0] = 1;
    return ERROR_SUCCESS;
}

}  // namespace platform::driver
