#include "app/shell/keyboard_lcd.h"

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/memory_dc.h"

namespace {

constexpr COLORREF PAGE_BLACK = RGB(0, 0, 0);
constexpr COLORREF TEXT_WHITE = RGB(0xFF, 0xFF, 0xFF);
// 7 points at 96 dots per inch: characters 9 pixels high.
constexpr int DEFAULT_CHARACTER_HEIGHT = 9;
constexpr char16_t DEFAULT_FACE[] = u"Microsoft Sans Serif";

// At most LCD_TEXT_LENGTH units, never ending on the first half of a surrogate pair.
std::u16string PageText(const char16_t* text) {
    std::u16string shown(text);
    if (shown.size() > static_cast<size_t>(LCD_TEXT_LENGTH)) {
        size_t length = LCD_TEXT_LENGTH;
        if (shown[length - 1] >= 0xD800 && shown[length - 1] <= 0xDBFF) {
            --length;
        }
        shown.resize(length);
    }
    return shown;
}

}  // namespace

CKeyboardLcd::CKeyboardLcd(ILcdManager& manager)
    : m_manager(manager),
      m_connect{LCD_APPLICATION_NAME, 1, 0, nullptr, nullptr, LCD_INVALID_CONNECTION},
      m_open{LCD_INVALID_CONNECTION, 0, nullptr, nullptr, LCD_INVALID_DEVICE} {}

CKeyboardLcd::~CKeyboardLcd() {
    Close();
}

bool CKeyboardLcd::Open() {
    m_open.device = LCD_INVALID_DEVICE;
    m_open.connection = LCD_INVALID_CONNECTION;
    if (m_manager.Init() != ERROR_SUCCESS) {
        return false;
    }
    m_initialised = true;
    if (m_manager.Connect(m_connect) != ERROR_SUCCESS) {
        return false;
    }
    if (m_manager.Enumerate(m_connect.connection, 0, m_description) != ERROR_SUCCESS) {
        return false;
    }
    m_open = {m_connect.connection, 0, nullptr, nullptr, LCD_INVALID_DEVICE};
    if (m_manager.Open(m_open) != ERROR_SUCCESS) {
        m_open.device = LCD_INVALID_DEVICE;
        return false;
    }
    m_page = std::make_unique<CMemoryDC>(LCD_BMP_WIDTH, LCD_BMP_HEIGHT);
    return true;
}

void CKeyboardLcd::Close() {
    if (m_open.device != LCD_INVALID_DEVICE) {
        m_manager.Close(m_open.device);
        m_open.device = LCD_INVALID_DEVICE;
    }
    // The connection is the one Connect gave, also when the device never opened.
    if (m_connect.connection != LCD_INVALID_CONNECTION) {
        m_manager.Disconnect(m_connect.connection);
        m_connect.connection = LCD_INVALID_CONNECTION;
        m_open.connection = LCD_INVALID_CONNECTION;
    }
    if (m_initialised) {
        m_manager.DeInit();
        m_initialised = false;
    }
    m_page.reset();
    m_drawing = false;
}

void CKeyboardLcd::Clear() {
    if (!IsOpen()) {
        return;
    }
    m_drawing = true;
    m_page->FillSolidRect(RECT{0, 0, LCD_BMP_WIDTH, LCD_BMP_HEIGHT}, PAGE_BLACK);
}

void CKeyboardLcd::DrawText(int x, int y, uint32_t align, const CFont* font, const char16_t* text) {
    if (!IsOpen() || !m_drawing || text == nullptr) {
        return;
    }
    CFont pageFont;
    if (font == nullptr) {
        pageFont.CreateFont(-DEFAULT_CHARACTER_HEIGHT, FW_NORMAL, 0, NONANTIALIASED_QUALITY, DEFAULT_FACE);
        font = &pageFont;
    }
    m_page->SelectFont(*font, 0);
    m_page->SetTextColor(TEXT_WHITE);
    m_page->SetBkColor(PAGE_BLACK);
    m_page->SetTextAlign(align);
    m_page->TextOut(x, y, PageText(text).c_str());
}

void CKeyboardLcd::Update() {
    if (!IsOpen()) {
        return;
    }
    auto record = std::make_unique<stLcdBitmap160x43x1>();
    record->format = LCD_BMP_FORMAT_160x43x1;
    for (int y = 0; y < LCD_BMP_HEIGHT; ++y) {
        for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
            record->pixels[y * LCD_BMP_WIDTH + x] = m_page->GetPixel(x, y) != PAGE_BLACK ? LCD_PIXEL_LIT : 0;
        }
    }
    // A failed update is left alone: the next refresh sends a new page.
    m_manager.UpdateBitmap(m_open.device, *record, LCD_ASYNC_UPDATE_NORMAL);
    m_drawing = false;
}
