#include "platform/ui/frame_wnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>

#include "platform/ui/key_state.h"
#include "platform/ui/qt_convert.h"

// The Qt window behind a CFrameWnd.
class CFrameWidget : public QMainWindow {
public:
    explicit CFrameWidget(CFrameWnd& owner) : m_owner(&owner) {
        setStatusBar(new QStatusBar(this));
        // The status panes' update handlers run each time the loop has handled what came in
        // and is about to wait, as the idle loop runs them: an idle window is not woken for them.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) {
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (m_owner != nullptr) {
                    m_owner->UpdateStatusPanes();
                }
            });
        }
        qApp->installEventFilter(this);
    }

    ~CFrameWidget() override { qApp->removeEventFilter(this); }

    void Detach() { m_owner = nullptr; }
    void AllowClose() { m_closing = true; }
    // Minimises without asking the frame.
    void Minimise() {
        m_minimising = true;
        showMinimized();
        m_minimising = false;
    }

protected:
    // Every key press in this window, once, before its widget has it.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || m_owner == nullptr || !object->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(object);
        if (widget->window() != this) {
            return false;
        }
        // A key the first widget leaves alone is offered to its parents: the same event again.
        if (event == m_lastKey && widget != m_lastReceiver && widget->isAncestorOf(m_lastReceiver)) {
            return false;
        }
        m_lastKey = event;
        m_lastReceiver = widget;
        UINT key = FunctionKeyOf(static_cast<QKeyEvent*>(event)->key());
        return key != 0 && m_owner->PreTranslateMessage(WM_KEYDOWN, key, 0) == 1;
    }

    void closeEvent(QCloseEvent* event) override {
        if (m_closing || m_owner == nullptr) {
            event->accept();
            return;
        }
        SendMessage(m_owner->GetSafeHwnd(), WM_CLOSE, 0, 0);
        // The handler's DestroyWindow lands here, inside the close already under way.
        event->setAccepted(m_closing);
    }

    // The desktop minimised the window: as on Windows the frame is to decide, so the window
    // goes back to its state and minimises again only if the frame lets it.
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange || m_owner == nullptr || m_minimising ||
            !isMinimized()) {
            return;
        }
        Qt::WindowStates previous = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if (previous & Qt::WindowMinimized) {
            return;
        }
        // After the minimise has run to its end: it shows the window again as its last step.
        QMetaObject::invokeMethod(
            this,
            [this, previous] {
                if (m_owner != nullptr && isMinimized()) {
                    setWindowState(previous);
                    SendMessage(m_owner->GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
                }
            },
            Qt::QueuedConnection);
    }

private:
    CFrameWnd* m_owner;
    bool m_closing = false;
    bool m_minimising = false;
    const QEvent* m_lastKey = nullptr;
    QPointer<QWidget> m_lastReceiver;
};

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    if (m_widget != nullptr) {
        m_widget->Detach();
        delete m_widget;
    }
}

int CFrameWnd::PreCreateWindow(stCreateStruct&) {
    return 1;
}

int CFrameWnd::Create(const char16_t* title, int width, int height) {
    stCreateStruct cs;
    cs.cx = width;
    cs.cy = height;
    cs.title = title != nullptr ? title : u"";
    if (m_widget != nullptr || PreCreateWindow(cs) == 0) {
        return 0;
    }
    m_widget = new CFrameWidget(*this);
    m_statusBar.m_bar = m_widget->statusBar();
    m_widget->setWindowTitle(ToQString(cs.title.c_str()));
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT) {
        m_widget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    } else {
        m_widget->resize(cs.cx, cs.cy);
    }
    if (OnCreate() == -1) {
        m_widget->Detach();
        delete m_widget;
        m_widget = nullptr;
        m_statusBar.m_bar = nullptr;
        m_statusBar.m_panes.clear();
        return 0;
    }
    return 1;
}

QWidget* CFrameWnd::GetWidget() const {
    return m_widget;
}

void CFrameWnd::SetView(QWidget* view) {
    if (m_widget != nullptr && view != nullptr) {
        m_widget->setCentralWidget(view);
    }
}

void CFrameWnd::SetMenu(CMenu* menu) {
    m_menu = menu;
    if (m_widget == nullptr) {
        return;
    }
    QMenuBar* bar = m_widget->menuBar();
    bar->clear();
    if (menu == nullptr) {
        return;
    }
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        CMenu* popup = menu->GetSubMenu(i);
        if (popup == nullptr) {
            continue;
        }
        QMenu* shown =
            bar->addMenu(ToQString(menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).c_str()));
        HWND window = GetSafeHwnd();
        auto fill = [this, popup, shown, window] {
            shown->clear();
            popup->UpdateCommandItems(this);
            popup->FillQMenu(shown, [window](UINT id) { PostMessage(window, WM_COMMAND, id, 0); });
        };
        QObject::connect(shown, &QMenu::aboutToShow, shown, fill);
        fill();
    }
}

int CFrameWnd::ShowWindow(int command) {
    if (m_widget == nullptr) {
        return 0;
    }
    int wasVisible = m_widget->isVisible() ? 1 : 0;
    switch (command) {
        case SW_HIDE:
            m_widget->hide();
            break;
        case SW_SHOW:
            m_widget->show();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            m_widget->Minimise();
            break;
        case SW_SHOWMAXIMIZED:
            m_widget->showMaximized();
            break;
        default:
            m_widget->showNormal();
            break;
    }
    return wasVisible;
}

int CFrameWnd::IsWindowVisible() const {
    return m_widget != nullptr && m_widget->isVisible() ? 1 : 0;
}

int CFrameWnd::IsIconic() const {
    return m_widget != nullptr && m_widget->isMinimized() ? 1 : 0;
}

int CFrameWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    if (m_widget == nullptr || placement == nullptr) {
        return 0;
    }
    *placement = WINDOWPLACEMENT{};
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->showCmd = m_widget->isMinimized()   ? SW_SHOWMINIMIZED
                         : m_widget->isMaximized() ? SW_SHOWMAXIMIZED
                                                   : SW_SHOWNORMAL;
    // The same measure SetWindowPlacement takes, so that a saved window does not creep.
    QRect normal =
        (m_widget->isMinimized() || m_widget->isMaximized()) && m_widget->normalGeometry().isValid()
            ? m_widget->normalGeometry()
            : m_widget->geometry();
    placement->rcNormalPosition = ToRect(normal);
    return 1;
}

int CFrameWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) {
    if (m_widget == nullptr || placement == nullptr) {
        return 0;
    }
    m_widget->setGeometry(ToQRect(placement->rcNormalPosition));
    if (m_widget->isVisible() || placement->showCmd != SW_SHOWNORMAL) {
        ShowWindow(static_cast<int>(placement->showCmd));
    }
    return 1;
}

void CFrameWnd::SetWindowText(const char16_t* title) {
    if (m_widget != nullptr) {
        m_widget->setWindowTitle(ToQString(title));
    }
}

void CFrameWnd::DestroyWindow() {
    if (m_widget != nullptr) {
        m_widget->AllowClose();
        // Inside a close the desktop asked for, Qt ends that one instead.
        m_widget->close();
    }
    // The main window's end is the program's, hidden or not: Qt ends its loop by itself only
    // when the last visible window closes.
    if (GetSafeHwnd() != nullptr && GetSafeHwnd() == AfxGetMainWnd()) {
        QCoreApplication::quit();
    }
}

void CFrameWnd::UpdateStatusPanes() {
    m_statusBar.UpdatePanes(this);
}

void CFrameWnd::OnUpdateCmdUI(CCmdUI* cmdUI) {
    UINT id = cmdUI->GetID();
    if (id == ID_INDICATOR_CAPS) {
        cmdUI->Enable(GetKeyState(VK_CAPITAL) & KEY_STATE_TOGGLED);
    } else if (id == ID_INDICATOR_NUM) {
        cmdUI->Enable(GetKeyState(VK_NUMLOCK) & KEY_STATE_TOGGLED);
    } else if (id == ID_INDICATOR_SCRL) {
        cmdUI->Enable(GetKeyState(VK_SCROLL) & KEY_STATE_TOGGLED);
    } else if (id == ID_VIEW_STATUS_BAR) {
        cmdUI->SetCheck(m_statusBar.m_bar != nullptr && !m_statusBar.m_bar->isHidden() ? 1 : 0);
    }
}

int CFrameWnd::PreTranslateMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MINIMIZE && m_widget != nullptr && !m_widget->isMinimized()) {
                m_widget->Minimise();
            }
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == static_cast<int>(ID_VIEW_STATUS_BAR) && m_statusBar.m_bar != nullptr) {
                m_statusBar.m_bar->setHidden(!m_statusBar.m_bar->isHidden());
            }
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}
