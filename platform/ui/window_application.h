#pragma once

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

    // Delivers the windows' messages until the main window is destroyed or stopDescriptor
    // (the read end of a pipe, which a signal handler may write to) becomes readable; the
    // loop's exit code.
    int Run(int stopDescriptor);

private:
    std::unique_ptr<QApplication> m_application;
};

// A desktop to open windows on: X11, Wayland or a platform Qt is told to use.
bool HasDisplay();
