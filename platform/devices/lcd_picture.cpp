#include "platform/devices/lcd_picture.h"

#include <fstream>
#include <vector>

namespace {

constexpr int CONNECTION_ID = 1;
constexpr int DEVICE_ID = 1;

}  // namespace

DWORD CLcdPicture::Init() {
    m_initialised = true;
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::DeInit() {
    m_open = false;
    m_connected = false;
    m_initialised = false;
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::Connect(stLcdConnectContext& context) {
    context.connection = LCD_INVALID_CONNECTION;
    if (!m_initialised) {
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    m_applicationName = context.appFriendlyName != nullptr ? context.appFriendlyName : u"";
    m_connected = true;
    context.connection = CONNECTION_ID;
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::Disconnect(int connection) {
    if (connection != CONNECTION_ID || !m_connected) {
        return ERROR_INVALID_PARAMETER;
    }
    m_open = false;
    m_connected = false;
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::Enumerate(int connection, int index, stLcdDeviceDescription& description) {
    if (connection != CONNECTION_ID || !m_connected) {
        return ERROR_INVALID_PARAMETER;
    }
    if (index != 0) {
        return ERROR_NO_MORE_ITEMS;
    }
    description = {LCD_BMP_WIDTH, LCD_BMP_HEIGHT, 1, 0};
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::Open(stLcdOpenContext& context) {
    context.device = LCD_INVALID_DEVICE;
    if (context.connection != CONNECTION_ID || !m_connected) {
        return ERROR_INVALID_PARAMETER;
    }
    if (context.index != 0) {
        return ERROR_NO_MORE_ITEMS;
    }
    m_open = true;
    context.device = DEVICE_ID;
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::Close(int device) {
    if (device != DEVICE_ID || !m_open) {
        return ERROR_INVALID_PARAMETER;
    }
    m_open = false;
    return ERROR_SUCCESS;
}

DWORD CLcdPicture::UpdateBitmap(int device, const stLcdBitmap160x43x1& bitmap, uint32_t priority) {
    if (device != DEVICE_ID || !m_open || bitmap.format != LCD_BMP_FORMAT_160x43x1) {
        return ERROR_INVALID_PARAMETER;
    }
    m_page = bitmap;
    m_priority = priority;
    ++m_updates;
    return ERROR_SUCCESS;
}

uint8_t CLcdPicture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= LCD_BMP_WIDTH || y >= LCD_BMP_HEIGHT) {
        return 0;
    }
    return m_page.pixels[y * LCD_BMP_WIDTH + x];
}

bool CLcdPicture::Save(const std::string& path) const {
    constexpr int ROW_BYTES = (LCD_BMP_WIDTH + 7) / 8;
    std::vector<char> rows(static_cast<size_t>(ROW_BYTES) * LCD_BMP_HEIGHT, 0);
    for (int y = 0; y < LCD_BMP_HEIGHT; ++y) {
        for (int x = 0; x < LCD_BMP_WIDTH; ++x) {
            if (GetPixel(x, y) != 0) {
                rows[static_cast<size_t>(y) * ROW_BYTES + x / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "P4\n" << LCD_BMP_WIDTH << ' ' << LCD_BMP_HEIGHT << '\n';
    file.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    // A full disk shows only when the buffer is written out.
    file.close();
    return !file.fail();
}
