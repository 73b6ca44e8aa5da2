/*
 * Fills a SYSTEMTIME from one reading of the real-time clock, split into local calendar fields and
 * milliseconds.
 */
#include "platform/kernel/local_time.h"

#include <ctime>

namespace {

constexpr int TM_YEAR_BASE = 1900;
constexpr long NANOSECONDS_PER_MILLISECOND = 1000000;

}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1; the
    // milliseconds come from the same reading, 987654321 ns giving 987.
    localtime_r(&now.tv_sec, &local);
    *time = SYSTEMTIME{static_cast<WORD>(local.tm_year + TM_YEAR_BASE),
                       static_cast<WORD>(local.tm_mon + 1),
                       static_cast<WORD>(local.tm_wday),
                       static_cast<WORD>(local.tm_mday),
                       static_cast<WORD>(local.tm_hour),
                       static_cast<WORD>(local.tm_min),
                       static_cast<WORD>(local.tm_sec),
                       static_cast<WORD>(now.tv_nsec / NANOSECONDS_PER_MILLISECOND)};
}
