#include "platform/ui/message_wait.h"

#include <QCoreApplication>
#include <algorithm>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
    if (waitAll != FALSE || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD slice = std::min(milliseconds, MESSAGE_WAIT_SLICE_MS);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD result = WaitForSingleObject(handles[i], i + 1 == count ? slice : 0);
        if (result == WAIT_OBJECT_0) {
            return WAIT_OBJECT_0 + i;
        }
        if (result == WAIT_FAILED) {
            return WAIT_FAILED;
        }
    }
    return WAIT_OBJECT_0 + count;
}

void DispatchQueuedMessages() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
