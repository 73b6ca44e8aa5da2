#pragma once

#include <memory>

#include "app/shell/app_collaborators.h"
#include "platform/devices/lcd_manager.h"

class CMemoryDC;

constexpr char16_t LCD_APPLICATION_NAME[] = u"Orvik Calvanex";
// The most characters of one text on the page.
constexpr int LCD_TEXT_LENGTH = 255;

// The keyboard LCD page: the connection to the keyboard's LCD manager, its first device, and
// a 160 x 43 page on which texts are drawn in white on black and sent as a whole. GUI thread
// only.
class CKeyboardLcd : public IKeyboardLcd {
public:
    explicit CKeyboardLcd(ILcdManager& manager);
    ~CKeyboardLcd() override;
    CKeyboardLcd(const CKeyboardLcd&) = delete;
    CKeyboardLcd& operator=(const CKeyboardLcd&) = delete;

    // Initialise, connect, enumerate device 0, open it, make the page; stops at the first step
    // that fails, the device then staying closed.
    bool Open() override;
    // Closes whatever Open reached.
    void Close() override;
    void Clear() override;
    void DrawText(int x, int y, uint32_t align, const CFont* font, const char16_t* text) override;
    void Update() override;

    bool IsOpen() const { return m_open.device != LCD_INVALID_DEVICE; }

private:
    ILcdManager& m_manager;
    bool m_initialised = false;
    stLcdConnectContext m_connect;
    stLcdDeviceDescription m_description{};
    stLcdOpenContext m_open;
    std::unique_ptr<CMemoryDC> m_page;
    // Between Clear and Update, while the page is being drawn.
    bool m_drawing = false;
};
