#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

static_assert(sizeof(HWND) >= sizeof(uint64_t), "a window handle carries a 64-bit id");

namespace {

// Every live window by its handle's id. Posting may happen on any thread, so lookups and
// changes hold the lock.
std::mutex g_windowsLock;
std::atomic<HWND> g_mainWindow{nullptr};
std::atomic<uint64_t> g_nextWindowId{1};

std::unordered_map<uint64_t, CWnd*>& Windows() {
    static std::unordered_map<uint64_t, CWnd*> windows;
    return windows;
}

uint64_t IdOf(HWND window) {
    return reinterpret_cast<uintptr_t>(window);
}

bool IsGuiThread() {
    QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

class CMessageEvent : public QEvent {
public:
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    CMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(Type()), message(message), wParam(wParam), lParam(lParam) {}

    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

}  // namespace

// The window's part in the Qt event loop: posted messages and timer events arrive here.
class CMessageReceiver : public QObject {
public:
    explicit CMessageReceiver(CWnd& window) : m_window(window) {}

    int SetTimer(UINT id, UINT elapse) {
        KillTimer(id);
        constexpr UINT USER_TIMER_MINIMUM = 10;
        int timer =
            startTimer(static_cast<int>(std::min<UINT>(std::max(elapse, USER_TIMER_MINIMUM), INT32_MAX)));
        if (timer == 0) {
            return 0;
        }
        m_timers[id] = timer;
        return 1;
    }

    int KillTimer(UINT id) {
        auto timer = m_timers.find(id);
        if (timer == m_timers.end()) {
            return 0;
        }
        killTimer(timer->second);
        m_timers.erase(timer);
        return 1;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != CMessageEvent::Type()) {
            return QObject::event(event);
        }
        auto* message = static_cast<CMessageEvent*>(event);
        m_window.WindowProc(message->message, message->wParam, message->lParam);
        return true;
    }

    void timerEvent(QTimerEvent* event) override {
        for (const auto& [id, timer] : m_timers) {
            if (timer == event->timerId()) {
                m_window.WindowProc(WM_TIMER, id, 0);
                return;
            }
        }
    }

private:
    CWnd& m_window;
    std::map<UINT, int> m_timers;
};

CWnd::CWnd()
    : m_hwnd(reinterpret_cast<HWND>(static_cast<uintptr_t>(g_nextWindowId++))),
      m_receiver(std::make_unique<CMessageReceiver>(*this)) {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    Windows()[IdOf(m_hwnd)] = this;
}

CWnd::~CWnd() {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    Windows().erase(IdOf(m_hwnd));
}

int CWnd::SetTimer(UINT id, UINT elapse) {
    return IsGuiThread() ? m_receiver->SetTimer(id, elapse) : 0;
}

int CWnd::KillTimer(UINT id) {
    return IsGuiThread() ? m_receiver->KillTimer(id) : 0;
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    assert(IsGuiThread() && "SendMessage runs on the GUI thread only");
    if (!IsGuiThread()) {
        return 0;
    }
    CWnd* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_windowsLock);
        auto found = Windows().find(IdOf(window));
        if (found != Windows().end()) {
            target = found->second;
        }
    }
    // Windows are destroyed only on this thread, so the target stays alive for the call.
    return target != nullptr ? target->WindowProc(message, wParam, lParam) : 0;
}

int PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    auto found = Windows().find(IdOf(window));
    if (found == Windows().end()) {
        return 0;
    }
    // Posted under the lock, so the receiver cannot be deleted in between; Qt drops the
    // events still queued for a receiver when it is deleted.
    QCoreApplication::postEvent(found->second->m_receiver.get(), new CMessageEvent(message, wParam, lParam));
    return 1;
}

int GetCursorPos(POINT* point) {
    QPoint position = QCursor::pos();
    *point = POINT{position.x(), position.y()};
    return 1;
}

void BeginWaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

void EndWaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

HWND AfxGetMainWnd() {
    return g_mainWindow;
}

void AfxSetMainWnd(HWND window) {
    g_mainWindow = window;
}
