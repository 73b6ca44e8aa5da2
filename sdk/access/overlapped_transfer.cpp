#include "sdk/access/overlapped_transfer.h"

#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"

int FinishTransfer(HANDLE file, OVERLAPPED* overlapped, BOOL started, DWORD expected) {
    int done = 0;
    if (started || GetLastError() == ERROR_IO_PENDING) {
        DWORD transferred = 0;
        if (WaitForSingleObject(overlapped->hEvent, USB_TRANSFER_TIMEOUT_MS) == WAIT_OBJECT_0) {
            done =
                GetOverlappedResult(file, overlapped, &transferred, FALSE) && transferred == expected ? 1 : 0;
        } else {
            CancelIo(file);
            GetOverlappedResult(file, overlapped, &transferred, TRUE);
        }
    }
    ResetEvent(overlapped->hEvent);
    return done;
}
