#pragma once

#include "platform/win32_types.h"

struct SYSTEMTIME {
    WORD wYear;
    // 1 (January) to 12.
    WORD wMonth;
    // 0 (Sunday) to 6.
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The wall-clock time in the machine's time zone.
void GetLocalTime(SYSTEMTIME* time);
