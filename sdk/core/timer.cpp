#include "sdk/core/timer.h"

#include <algorithm>
#include <cmath>

#include "platform/kernel/clock.h"
#include "platform/kernel/processor.h"
#include "sdk/access/io_space.h"
#include "sdk/core/orviksdk.h"

namespace {

constexpr double ACPI_TIMER_HZ = 3579545.0;
constexpr double ACPI_TIMER_WRAP = 16777216.0;
constexpr uint32_t ACPI_TIMER_MASK = 0xFFFFFF;
constexpr uint32_t ACPI_TIMER_PORT_SIZE = 4;
constexpr double SYSTEM_TIMER_HZ = 1000.0;
constexpr double SYSTEM_TIMER_WRAP = 4294967296.0;
constexpr double ROUND_SECONDS = 5.0 / 1000.0;
constexpr DWORD UNTIMED_MEASURE_SLEEP_MS = 100;
// A reference that stops (a port answering a constant) or runs slow must not hold the
// caller, who owns the SDK and driver locks, for ever: the wait gives up after twice the
// span's nominal time and a second more on the platform's monotonic clock, or after a
// count of polls that no working reference needs, should that clock stand still.
constexpr uint64_t WAIT_SLACK_NS = 1000000000;
constexpr uint64_t WAIT_MAX_POLLS = uint64_t{1} << 26;

// Spins until the reference has advanced by span counts past start, its wrap corrected.
bool WaitForReferenceSpan(CTimer* reference, double start, double span) {
    platform::Clock& clock = platform::CurrentClock();
    auto budget = static_cast<uint64_t>(2.0 * span / reference->frequency * 1e9) + WAIT_SLACK_NS;
    uint64_t deadline = clock.NowNanoseconds() + budget;
    for (uint64_t poll = 0; poll < WAIT_MAX_POLLS; ++poll) {
        double reading = reference->ReadCounter();
        if (reading < 0.0) {
            return false;
        }
        if (reading < start) {
            reading += reference->wrapPeriod;
        }
        if (reading - start >= span) {
            return true;
        }
        if (clock.NowNanoseconds() > deadline) {
            return false;
        }
    }
    return false;
}

}  // namespace

double CTimer::ReadCounter() {
    lastReading = -1.0;
    return lastReading;
}

double CTimer::MeasureFrequency(CTimer* reference, int store, int rounds) {
    if (reference == nullptr || reference->ReadCounter() <= 0.0 || reference->frequency <= 0.0) {
        return -1.0;
    }
    double referenceHz = reference->frequency;
    double span = referenceHz * ROUND_SECONDS;
    if (rounds > 0) {
        span *= rounds;
    }
    double c0 = ReadCounter();
    double r0 = reference->ReadCounter();
    if (c0 < 0.0 || r0 < 0.0) {
        return -1.0;
    }
    if (rounds < 0) {
        Sleep(UNTIMED_MEASURE_SLEEP_MS);
    } else if (!WaitForReferenceSpan(reference, r0, span)) {
        return -1.0;
    }
    double c1 = ReadCounter();
    double r1 = reference->ReadCounter();
    if (c1 < 0.0 || r1 < 0.0) {
        return -1.0;
    }
    if (r0 > r1) {
        r1 += reference->wrapPeriod;
    }
    if (r1 <= r0) {
        return -1.0;
    }
    double measured = (c1 - c0) * referenceHz / (r1 - r0);
    if (store) {
        frequency = measured;
    }
    return measured;
}

CACPITimer::CACPITimer(uint32_t port) : CTimer(TIMER_KIND_ACPI) {
    frequency = ACPI_TIMER_HZ;
    wrapPeriod = ACPI_TIMER_WRAP;
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    ioSpace = sdk->FindIOSpace(0, port, IOSPACE_PORT);
    if (ioSpace == nullptr) {
        ioSpace = new CPortIOSpace(port, ACPI_TIMER_PORT_SIZE);
        sdk->ioSpaces->AddTail(ioSpace);
    }
}

double CACPITimer::ReadCounter() {
    lastReading = -1.0;
    uint32_t dword = 0;
    if (!ioSpace->ReadDword(0, &dword)) {
        return -1.0;
    }
    double value = static_cast<double>(dword & ACPI_TIMER_MASK);
    double previous = lastExtendedReading;
    if (previous > 0.0 && value < previous) {
        double wraps = std::max(1.0, std::floor(previous / wrapPeriod));
        value += wraps * wrapPeriod;
        if (value < previous) {
            value += wrapPeriod;
        }
    }
    lastExtendedReading = value;
    lastReading = value;
    return value;
}

CWin32SystemTimer::CWin32SystemTimer() : CTimer(TIMER_KIND_SYSTEM) {
    frequency = SYSTEM_TIMER_HZ;
    wrapPeriod = SYSTEM_TIMER_WRAP;
}

double CWin32SystemTimer::ReadCounter() {
    lastReading = static_cast<double>(timeGetTime());
    return lastReading;
}

CWin32PerformanceTimer::CWin32PerformanceTimer() : CTimer(TIMER_KIND_PERFORMANCE) {
    LARGE_INTEGER counts = {};
    if (QueryPerformanceFrequency(&counts)) {
        frequency = static_cast<double>(counts.QuadPart);
    }
}

double CWin32PerformanceTimer::ReadCounter() {
    LARGE_INTEGER count = {};
    lastReading = QueryPerformanceCounter(&count) ? static_cast<double>(count.QuadPart) : -1.0;
    return lastReading;
}

double CTSCCounter::ReadCounter() {
    lastReading = static_cast<double>(platform::ReadTimeStampCounter());
    return lastReading;
}
