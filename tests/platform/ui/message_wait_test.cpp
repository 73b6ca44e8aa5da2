#include "platform/ui/message_wait.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/process.h"
#include "platform/text/utf8.h"
#include "platform/ui/window.h"
#include "tests/temp_folder.h"

namespace {

class CCountingWindow : public CWnd {
public:
    int received = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        received += message == WM_USER ? 1 : 0;
        return 0;
    }
};

HANDLE StartScript(const TempFolder& folder, const std::string& body) {
    folder.WriteBytes("script", "#!/bin/sh\n" + body + "\n");
    chmod(folder.File("script").c_str(), 0700);
    PROCESS_INFORMATION process{};
    EXPECT_EQ(CreateProcessW(platform::Utf16FromUtf8(folder.File("script")).c_str(), &process), TRUE);
    return process.hProcess;
}

// The wait a running program's caller makes: messages keep arriving until the program ends.
TEST(MessageWaitTest, MessagesAreDispatchedWhileTheProgramRuns) {
    TempFolder folder;
    CCountingWindow window;
    HANDLE process = StartScript(folder, "sleep 0.2");
    PostMessage(window.GetSafeHwnd(), WM_USER, 0, 0);
    int wakeUps = 0;
    DWORD result = WAIT_FAILED;
    while ((result = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT)) ==
           WAIT_OBJECT_0 + 1) {
        ++wakeUps;
        DispatchQueuedMessages();
    }
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_GT(wakeUps, 0);
    EXPECT_EQ(window.received, 1);
    // An ended program answers at once.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    CloseHandle(process);
}

TEST(MessageWaitTest, WaitingForAllOrOnNothingFails) {
    TempFolder folder;
    HANDLE process = StartScript(folder, "exit 0");
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &process, TRUE, INFINITE, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_FAILED);
    HANDLE none = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &none, FALSE, INFINITE, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    CloseHandle(process);
}

}  // namespace
