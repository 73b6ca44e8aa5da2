#pragma once

#include <cstdint>

#include "platform/devices/device_io.h"
#include "platform/win32_types.h"

// How long the USB register spaces give a report or a transfer.
constexpr DWORD USB_TRANSFER_TIMEOUT_MS = 2000;

// Ends a transfer that ReadFile, WriteFile or DeviceIoControl began on the overlapped record
// (started is what the call returned). It succeeds when the transfer completed within the
// time-out with exactly the expected bytes; a short or failed transfer fails, so that no
// stale buffer passes for fresh data. A transfer that did not complete is cancelled and
// waited for: the buffer may be reused only once nothing can write into it any more. The
// record's event is reset in every case.
int FinishTransfer(HANDLE file, OVERLAPPED* overlapped, BOOL started, DWORD expected);
