#pragma once

#include "platform/devices/lcd_manager.h"

// The keyboard LCD of a G15-type keyboard through its Linux daemon, whose client library is
// looked up when the manager is initialised: without the library, Init fails; without a
// running daemon (which runs only with a keyboard attached), Connect fails. One connection
// with one device, the keyboard's 160 x 43 monochrome screen.
class CLcdDaemonManager : public ILcdManager {
public:
    static constexpr const char* CLIENT_LIBRARY = "libg15daemon_client.so.1";

    explicit CLcdDaemonManager(const char* library = CLIENT_LIBRARY);
    ~CLcdDaemonManager() override;
    CLcdDaemonManager(const CLcdDaemonManager&) = delete;
    CLcdDaemonManager& operator=(const CLcdDaemonManager&) = delete;

    DWORD Init() override;
    DWORD DeInit() override;
    DWORD Connect(stLcdConnectContext& context) override;
    DWORD Disconnect(int connection) override;
    DWORD Enumerate(int connection, int index, stLcdDeviceDescription& description) override;
    DWORD Open(stLcdOpenContext& context) override;
    DWORD Close(int device) override;
    DWORD UpdateBitmap(int device, const stLcdBitmap160x43x1& bitmap, uint32_t priority) override;

private:
    using NewScreen = int (*)(int);
    using CloseScreen = int (*)(int);
    using Send = int (*)(int, char*, unsigned int);

    bool Connected(int connection) const;

    const char* m_library;
    void* m_module = nullptr;
    NewScreen m_newScreen = nullptr;
    CloseScreen m_closeScreen = nullptr;
    Send m_send = nullptr;
    // The daemon's socket for this client's screen.
    int m_screen = -1;
    bool m_deviceOpen = false;
};
