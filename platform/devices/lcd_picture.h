#pragma once

#include <string>

#include "platform/devices/lcd_manager.h"

// A keyboard LCD that is a picture: one device, always there, that keeps the last page it was
// sent and writes it as a monochrome image file.
class CLcdPicture : public ILcdManager {
public:
    DWORD Init() override;
    DWORD DeInit() override;
    DWORD Connect(stLcdConnectContext& context) override;
    DWORD Disconnect(int connection) override;
    DWORD Enumerate(int connection, int index, stLcdDeviceDescription& description) override;
    DWORD Open(stLcdOpenContext& context) override;
    DWORD Close(int device) override;
    DWORD UpdateBitmap(int device, const stLcdBitmap160x43x1& bitmap, uint32_t priority) override;

    bool IsInitialised() const { return m_initialised; }
    bool IsConnected() const { return m_connected; }
    bool IsOpen() const { return m_open; }
    // The application's name as it connected.
    const std::u16string& GetApplicationName() const { return m_applicationName; }
    int GetUpdateCount() const { return m_updates; }
    uint32_t GetLastPriority() const { return m_priority; }
    // The last page's pixel (LCD_PIXEL_LIT or 0); 0 before the first page or outside it.
    uint8_t GetPixel(int x, int y) const;
    // The last page as a binary portable bitmap (P4: 1 for a lit pixel); false when the file
    // cannot be written.
    bool Save(const std::string& path) const;

private:
    bool m_initialised = false;
    bool m_connected = false;
    bool m_open = false;
    std::u16string m_applicationName;
    int m_updates = 0;
    uint32_t m_priority = 0;
    stLcdBitmap160x43x1 m_page{};
};
