#pragma once

#include "platform/win32_types.h"

constexpr DWORD QS_ALLINPUT = 0x04FF;

// MsgWaitForMultipleObjects on the GUI thread: WAIT_OBJECT_0 + i when object i is signalled
// (the first one; waitAll is not supported and fails), WAIT_OBJECT_0 + count when messages
// may be waiting, WAIT_FAILED for a bad handle. The window system does not say whether
// messages are queued, so the stand-in reports them after at most MESSAGE_WAIT_SLICE_MS (or
// the given time when shorter) of waiting; a caller that wants to wait longer waits again.
constexpr DWORD MESSAGE_WAIT_SLICE_MS = 10;
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);

// Every message queued for the GUI thread is dispatched (the PeekMessage and DispatchMessage
// loop).
void DispatchQueuedMessages();
