#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct stReceived {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

// Appends every message it receives to a log that may outlive it.
class RecordingWindow : public CWnd {
public:
    explicit RecordingWindow(std::vector<stReceived>& log) : m_log(log) {}

    LRESULT answer = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        m_log.push_back({message, wParam, lParam, std::this_thread::get_id()});
        return answer;
    }

private:
    std::vector<stReceived>& m_log;
};

int CountTimer(const std::vector<stReceived>& log, UINT id) {
    int count = 0;
    for (const stReceived& received : log) {
        count += received.message == WM_TIMER && received.wParam == id ? 1 : 0;
    }
    return count;
}

constexpr UINT UWM_TEST = WM_USER + 1502;

TEST(SendMessageTest, DispatchesAtOnceAndReturnsTheAnswer) {
    std::vector<stReceived> log;
    RecordingWindow window(log);
    window.answer = 42;

    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), UWM_TEST, 7, -3), 42);

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 2526u);
    EXPECT_EQ(log[0].wParam, 7u);
    EXPECT_EQ(log[0].lParam, -3);
    EXPECT_EQ(log[0].thread, std::this_thread::get_id());
}

TEST(SendMessageTest, HandlesThatNameNoWindowReachNothing) {
    std::vector<stReceived> log;
    HWND gone;
    {
        RecordingWindow window(log);
        gone = window.GetSafeHwnd();
    }
    RecordingWindow later(log);

    EXPECT_NE(later.GetSafeHwnd(), gone);
    EXPECT_EQ(SendMessage(gone, UWM_TEST, 1, 2), 0);
    EXPECT_EQ(SendMessage(nullptr, UWM_TEST, 1, 2), 0);
    EXPECT_EQ(PostMessage(gone, UWM_TEST, 1, 2), 0);
    EXPECT_EQ(PostMessage(nullptr, UWM_TEST, 1, 2), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log.empty());
}

TEST(SendMessageDeathTest, RefusedOffTheGuiThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<stReceived> log;
    RecordingWindow window(log);
    window.answer = 5;
    LRESULT result = -1;
    auto sendFromWorker = [&] {
        std::thread([&] { result = SendMessage(window.GetSafeHwnd(), UWM_TEST, 0, 0); }).join();
    };

    EXPECT_DEBUG_DEATH(sendFromWorker(), "GUI thread");
#ifdef NDEBUG
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.empty());
#endif
}

TEST(PostMessageTest, ArrivesLaterInOrderWithItsValues) {
    std::vector<stReceived> log;
    RecordingWindow window(log);

    EXPECT_EQ(PostMessage(window.GetSafeHwnd(), WM_USER + 1508, static_cast<WPARAM>(-1), WM_LBUTTONDBLCLK),
              1);
    EXPECT_EQ(PostMessage(window.GetSafeHwnd(), 0xC28F, 0xFFFFFFFFFFFFull, INTPTR_MIN), 1);
    EXPECT_TRUE(log.empty());
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, 2532u);
    EXPECT_EQ(static_cast<int>(log[0].wParam), -1);
    EXPECT_EQ(log[0].lParam, 515);
    EXPECT_EQ(log[1].message, 0xC28Fu);
    EXPECT_EQ(log[1].wParam, 0xFFFFFFFFFFFFull);
    EXPECT_EQ(log[1].lParam, INTPTR_MIN);
}

TEST(PostMessageTest, FromAWorkerThreadIsHandledOnTheGuiThread) {
    std::vector<stReceived> log;
    RecordingWindow window(log);
    int posted = 0;

    std::thread([&] { posted = PostMessage(window.GetSafeHwnd(), UWM_TEST, 3, 4); }).join();
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(posted, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].thread, std::this_thread::get_id());
}

TEST(PostMessageTest, DroppedWhenTheWindowGoesFirst) {
    std::vector<stReceived> log;
    auto window = std::make_unique<RecordingWindow>(log);
    PostMessage(window->GetSafeHwnd(), UWM_TEST, 1, 1);

    window.reset();
    QCoreApplication::sendPostedEvents();

    EXPECT_TRUE(log.empty());
}

TEST(MainWindowTest, IsNullUntilTheApplicationNamesIt) {
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    std::vector<stReceived> log;
    RecordingWindow frame(log);
    AfxSetMainWnd(frame.GetSafeHwnd());
    EXPECT_EQ(AfxGetMainWnd(), frame.GetSafeHwnd());
    SendMessage(AfxGetMainWnd(), UWM_TEST, 1, 2);
    EXPECT_EQ(log.size(), 1u);
    AfxSetMainWnd(nullptr);
}

TEST(WaitCursorTest, NestsAndAnEndWithoutABeginningChangesNothing) {
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginWaitCursor();
    BeginWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(MessageWordsTest, TwoSixteenBitHalves) {
    WPARAM packed = MAKEWPARAM(SB_THUMBTRACK, 161);
    EXPECT_EQ(packed, 0x00A10005u);
    EXPECT_EQ(LOWORD(packed), 5);
    EXPECT_EQ(HIWORD(packed), 161);
    EXPECT_EQ(LOWORD(MAKEWPARAM(-1, 0)), 0xFFFF);
    EXPECT_EQ(MAKELPARAM(300, 200), 200 << 16 | 300);
}

TEST(TimerTest, SendsWmTimerWithItsId) {
    std::vector<stReceived> log;
    RecordingWindow window(log);

    EXPECT_EQ(window.SetTimer(0, 10), 1);
    EXPECT_EQ(window.SetTimer(3, 10), 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return CountTimer(log, 0) > 0 && CountTimer(log, 3) > 0; }, 5000));
    EXPECT_EQ(log[0].lParam, 0);
}

TEST(TimerTest, SettingAnIdAgainReplacesItsTimerAndKillStopsIt) {
    std::vector<stReceived> log;
    RecordingWindow window(log);
    window.SetTimer(1, 10);
    window.SetTimer(1, 10);
    window.SetTimer(2, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountTimer(log, 1) > 0; }, 5000));

    EXPECT_EQ(window.KillTimer(1), 1);
    int firedBeforeKill = CountTimer(log, 1);
    int second = CountTimer(log, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountTimer(log, 2) >= second + 5; }, 5000));

    EXPECT_EQ(CountTimer(log, 1), firedBeforeKill);
    EXPECT_EQ(window.KillTimer(1), 0);
    EXPECT_EQ(window.KillTimer(9), 0);
}

TEST(TimerTest, AWindowThatGoesTakesItsTimersWithIt) {
    std::vector<stReceived> log;
    RecordingWindow witness(log);
    witness.SetTimer(5, 10);
    {
        RecordingWindow window(log);
        window.SetTimer(6, 10);
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return CountTimer(log, 5) >= 3; }, 5000));
    EXPECT_EQ(CountTimer(log, 6), 0);
}

}  // namespace
