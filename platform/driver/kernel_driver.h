#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/devices/service_manager.h"
#include "platform/hw/hardware.h"

namespace platform::driver {

// The kernel driver of the program: the service and device "vexo148". It decodes the
// request codes of device type 0x9C40 (buffered, any access), refuses a record of the
// wrong size with ERROR_INVALID_PARAMETER and an unknown code with ERROR_INVALID_FUNCTION,
// and performs every request from the primitives of the machine's backend. Sequences that
// must not interleave (index/data pairs, the SMN window, the mailbox, the firmware global
// lock) run under one lock of the driver. A failed access is ERROR_GEN_FAILURE, except
// where the request carries a failure mark in its reply.
class KernelDriver final : public Device,
                           public KernelDriverImage,
                           public std::enable_shared_from_this<KernelDriver> {
public:
    static constexpr char NAME[] = "vexo148";
    static constexpr uint32_t VERSION = 328;

    explicit KernelDriver(hw::Hardware& hardware) : m_hardware(hardware) {}

    // Requests reach the backend as it is; Start opens it.
    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override;

    // Opens the backend; the device appears once it is open. The driver must be owned by a
    // shared_ptr, which the device registry shares.
    DWORD Start() override;
    void Stop() override;

    // What the version request answers: an older driver for tests.
    void SetVersion(uint32_t version) { m_version = version; }

    // An answer of the ICH SMBus byte read: the result (1 done), the byte, and the host status
    // the driver found.
    struct stSMBusReply {
        uint32_t result;
        uint8_t value;
        uint8_t status;
    };
    // What the next ICH SMBus byte reads answer, in turn, as a driver that runs them itself
    // would, for tests; once they are used up the driver refuses again and the caller takes
    // the port route.
    void AnswerIchSMBusReads(const std::vector<stSMBusReply>& replies);
    int IchSMBusReadRequests() const;

private:
    using Handler = int (KernelDriver::*)(const uint32_t* in, uint32_t* out);
    struct stRequest {
        uint32_t function;
        uint32_t inSize;
        uint32_t outSize;
        Handler handler;
    };
    static const stRequest REQUESTS[];

    int GetVersion(const uint32_t* in, uint32_t* out);
    int ReadMsr(const uint32_t* in, uint32_t* out);
    int WriteMsr(const uint32_t* in, uint32_t* out);
    int CallMailbox(const uint32_t* in, uint32_t* out);
    int ReadPortByte(const uint32_t* in, uint32_t* out) { return ReadPort(in, out, 1); }
    int ReadPortWord(const uint32_t* in, uint32_t* out) { return ReadPort(in, out, 2); }
    int ReadPortDword(const uint32_t* in, uint32_t* out) { return ReadPort(in, out, 4); }
    int WritePortByte(const uint32_t* in, uint32_t* out) { return WritePort(in, out, 1); }
    int WritePortWord(const uint32_t* in, uint32_t* out) { return WritePort(in, out, 2); }
    int WritePortDword(const uint32_t* in, uint32_t* out) { return WritePort(in, out, 4); }
    int ReadPort(const uint32_t* in, uint32_t* out, unsigned width);
    int WritePort(const uint32_t* in, uint32_t* out, unsigned width);
    int ReadIndexedPort(const uint32_t* in, uint32_t* out);
    int WriteIndexedPort(const uint32_t* in, uint32_t* out);
    int ReadPhysicalMemory(const uint32_t* in, uint32_t* out);
    int ReadBarMemory(const uint32_t* in, uint32_t* out);
    int ReadRcbaRegister(const uint32_t* in, uint32_t* out);
    int WriteRcbaRegister(const uint32_t* in, uint32_t* out);
    int ReadPhysicalValue(const uint32_t* in, uint32_t* out);
    int ReadSmnRegister(const uint32_t* in, uint32_t* out);
    int GetAcpiRootNode(const uint32_t* in, uint32_t* out);
    int GetAcpiNode(const uint32_t* in, uint32_t* out);
    int ControlAcpiGlobalLock(const uint32_t* in, uint32_t* out);
    int EvaluateAcpiMethod(const uint32_t* in, uint32_t* out);
    int MeasureMsrClockAcpi(const uint32_t* in, uint32_t* out);
    int MeasureMsrClock(const uint32_t* in, uint32_t* out);
    int MeasureEffectiveClock(const uint32_t* in, uint32_t* out);
    int MeasureApicClock(const uint32_t* in, uint32_t* out);
    int MeasureX2ApicClock(const uint32_t* in, uint32_t* out);
    int ReadIa64Cpuid(const uint32_t* in, uint32_t* out);
    int CallPal(const uint32_t* in, uint32_t* out);
    int Refuse(const uint32_t* in, uint32_t* out);
    int ReadIchSMBusByte(const uint32_t* in, uint32_t* out);
    int CallSmi(const uint32_t* in, uint32_t* out);
    int ReadPciConfig(const uint32_t* in, uint32_t* out);
    int WritePciConfig(const uint32_t* in, uint32_t* out);
    int ReadPciExpressConfig(const uint32_t* in, uint32_t* out);
    int WritePciExpressConfig(const uint32_t* in, uint32_t* out);

    // The RCBA dword's address, or false when the bridge has no enabled block there.
    bool RcbaAddress(uint32_t configAddress, uint32_t offset, uint64_t* address, int* error);
    // The ECAM dword's address once the function there is the one the id names.
    int CheckEcamFunction(uint32_t address, uint32_t id, uint64_t* dword);
    // A counter read before and after a span of the ACPI PM timer.
    template <class ReadCounter>
    bool CountAcrossPmTimer(uint32_t pmTimerPort, ReadCounter read, uint64_t* counted, uint32_t* pmTicks);
    // A counter's value and when it was read: the middle of the clock readings around it.
    struct stCounterReading {
        uint64_t count;
        uint64_t at;
        uint64_t span;
    };
    // The counter read between two clock readings, again while they lie further apart than
    // enoughSpan (a few times at most); the reading with the shortest span is kept.
    template <class ReadCounter>
    bool ReadBetweenClockReadings(ReadCounter read, uint64_t enoughSpan, stCounterReading* reading);
    // A counter read before and after a span of the machine clock, in counts per second.
    template <class ReadCounter>
    bool CountPerSecond(ReadCounter read, double* perSecond);
    // APIC-timer ticks per PM-timer tick, times 100, into reply word 0.
    template <class ReadCount>
    int MeasureApicTimer(uint32_t pmTimerPort, ReadCount readCount, uint32_t* out);
    bool AcquireGlobalLock(uint64_t lockAddress, uint32_t timeoutMs);
    bool ReleaseGlobalLock(uint64_t lockAddress);

    hw::Hardware& m_hardware;
    uint32_t m_version = VERSION;
    std::mutex m_sequenceLock;
    mutable std::mutex m_repliesLock;
    std::deque<stSMBusReply> m_ichSMBusReplies;
    int m_ichSMBusReads = 0;
};

}  // namespace platform::driver
