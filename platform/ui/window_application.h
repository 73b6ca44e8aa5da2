#pragma once

#include <csignal>
#include <memory>

class QApplication;

// The window system of the program: one, made before any window and kept until the last is
// gone.
class CWindowApplication {
public:
    // XDG_RUNTIME_DIR names a folder of the user the program runs as, only that user's, before
    // the window system starts: one is made when the session gives none or another user's.
    CWindowApplication(int& argc, char** argv);
    ~CWindowApplication();
    CWindowApplication(const CWindowApplication&) = delete;
    CWindowApplication& operator=(const CWindowApplication&) = delete;

    // Delivers the windows' messages until the main window is destroyed or stopRequested
    // turns non-zero (looked at every 100 ms, so a signal handler may set it); the loop's
    // exit code.
    int Run(const volatile std::sig_atomic_t& stopRequested);

private:
    std::unique_ptr<QApplication> m_application;
};

// A desktop to open windows on: X11, Wayland or a platform Qt is told to use.
bool HasDisplay();
