#include "platform/ui/window_application.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>

namespace {

constexpr int STOP_CHECK_MS = 100;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0;
}

}  // namespace

CWindowApplication::CWindowApplication(int& argc, char** argv)
    : m_application(std::make_unique<QApplication>(argc, argv)) {}

CWindowApplication::~CWindowApplication() = default;

int CWindowApplication::Run(const volatile std::sig_atomic_t& stopRequested) {
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, m_application.get(), [this, &stopRequested] {
        if (stopRequested != 0) {
            m_application->quit();
        }
    });
    stopCheck.start(STOP_CHECK_MS);
    return QApplication::exec();
}

bool HasDisplay() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}
