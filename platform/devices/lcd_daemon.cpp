#include "platform/devices/lcd_daemon.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>

namespace {

// The daemon's screen type for pages of one byte per pixel.
constexpr int PIXEL_BUFFER_SCREEN = 0;
constexpr int CONNECTION_ID = 1;
constexpr int DEVICE_ID = 1;
constexpr uint32_t SOFT_BUTTONS = 4;

// The client library writes to its socket without MSG_NOSIGNAL: a daemon that went away would
// end the program with SIGPIPE. The signal is held back on this thread for the call and a
// signal it raised is taken before the mask is restored.
template <typename Call>
int WithoutBrokenPipeSignal(Call call) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    const int result = call();
    if (!alreadyPending) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipe, nullptr, &none) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

}  // namespace

CLcdDaemonManager::CLcdDaemonManager(const char* library) : m_library(library) {}

CLcdDaemonManager::~CLcdDaemonManager() {
    DeInit();
}

DWORD CLcdDaemonManager::Init() {
    if (m_module != nullptr) {
        return ERROR_SUCCESS;
    }
    m_module = dlopen(m_library, RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr) {
        return ERROR_MOD_NOT_FOUND;
    }
    m_newScreen = reinterpret_cast<NewScreen>(dlsym(m_module, "new_g15_screen"));
    m_closeScreen = reinterpret_cast<CloseScreen>(dlsym(m_module, "g15_close_screen"));
    m_send = reinterpret_cast<Send>(dlsym(m_module, "g15_send"));
    if (m_newScreen == nullptr || m_closeScreen == nullptr || m_send == nullptr) {
        DeInit();
        return ERROR_PROC_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::DeInit() {
    Disconnect(CONNECTION_ID);
    if (m_module != nullptr) {
        dlclose(m_module);
        m_module = nullptr;
    }
    m_newScreen = nullptr;
    m_closeScreen = nullptr;
    m_send = nullptr;
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::Connect(stLcdConnectContext& context) {
    context.connection = LCD_INVALID_CONNECTION;
    if (m_module == nullptr) {
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    if (m_screen < 0) {
        m_screen = WithoutBrokenPipeSignal([this] { return m_newScreen(PIXEL_BUFFER_SCREEN); });
    }
    if (m_screen < 0) {
        m_screen = -1;
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    context.connection = CONNECTION_ID;
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::Disconnect(int connection) {
    if (!Connected(connection)) {
        return ERROR_INVALID_PARAMETER;
    }
    m_deviceOpen = false;
    WithoutBrokenPipeSignal([this] { return m_closeScreen(m_screen); });
    m_screen = -1;
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::Enumerate(int connection, int index, stLcdDeviceDescription& description) {
    if (!Connected(connection)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (index != 0) {
        return ERROR_NO_MORE_ITEMS;
    }
    description = {LCD_BMP_WIDTH, LCD_BMP_HEIGHT, 1, SOFT_BUTTONS};
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::Open(stLcdOpenContext& context) {
    context.device = LCD_INVALID_DEVICE;
    if (!Connected(context.connection)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (context.index != 0) {
        return ERROR_NO_MORE_ITEMS;
    }
    m_deviceOpen = true;
    context.device = DEVICE_ID;
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::Close(int device) {
    if (device != DEVICE_ID || !m_deviceOpen) {
        return ERROR_INVALID_PARAMETER;
    }
    m_deviceOpen = false;
    return ERROR_SUCCESS;
}

DWORD CLcdDaemonManager::UpdateBitmap(int device, const stLcdBitmap160x43x1& bitmap, uint32_t) {
    if (device != DEVICE_ID || !m_deviceOpen || bitmap.format != LCD_BMP_FORMAT_160x43x1) {
        return ERROR_INVALID_PARAMETER;
    }
    // The library's buffer is not const, so it gets a copy.
    stLcdBitmap160x43x1 page = bitmap;
    const int sent = WithoutBrokenPipeSignal(
        [this, &page] { return m_send(m_screen, reinterpret_cast<char*>(page.pixels), LCD_BMP_PIXELS); });
    return sent < 0 ? ERROR_DEVICE_NOT_CONNECTED : ERROR_SUCCESS;
}

bool CLcdDaemonManager::Connected(int connection) const {
    return connection == CONNECTION_ID && m_screen >= 0;
}
