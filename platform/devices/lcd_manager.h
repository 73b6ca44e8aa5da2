#pragma once

#include <cstdint>

#include "platform/win32_types.h"

// The keyboard LCD manager's client interface: initialise, connect an application, enumerate
// and open a device, send it pages, close, disconnect, de-initialise. Every call answers
// ERROR_SUCCESS (0) or a Windows error code.

constexpr int LCD_INVALID_CONNECTION = -1;
constexpr int LCD_INVALID_DEVICE = -1;
constexpr int LCD_BMP_WIDTH = 160;
constexpr int LCD_BMP_HEIGHT = 43;
constexpr int LCD_BMP_PIXELS = LCD_BMP_WIDTH * LCD_BMP_HEIGHT;
// A page of LCD_BMP_WIDTH x LCD_BMP_HEIGHT, one byte per pixel.
constexpr uint32_t LCD_BMP_FORMAT_160x43x1 = 1;
constexpr uint8_t LCD_PIXEL_LIT = 255;
// Sent without waiting for the device, at normal priority.
constexpr uint32_t LCD_ASYNC_UPDATE_NORMAL = 0x80000080;

struct stLcdConnectContext {
    const char16_t* appFriendlyName;
    int isPersistent;
    int isAutostartable;
    void* onConfigure;
    void* configureContext;
    // Filled by Connect.
    int connection;
};

struct stLcdDeviceDescription {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    uint32_t softButtonCount;
};

struct stLcdOpenContext {
    int connection;
    int index;
    void* onSoftButtonsChanged;
    void* softButtonsContext;
    // Filled by Open.
    int device;
};

// Rows from the top, LCD_BMP_WIDTH bytes each: LCD_PIXEL_LIT for a lit pixel, 0 for a dark one.
struct stLcdBitmap160x43x1 {
    uint32_t format;
    uint8_t pixels[LCD_BMP_PIXELS];
};

class ILcdManager {
public:
    virtual ~ILcdManager() = default;
    virtual DWORD Init() = 0;
    // Nothing to undo before Init.
    virtual DWORD DeInit() = 0;
    virtual DWORD Connect(stLcdConnectContext& context) = 0;
    virtual DWORD Disconnect(int connection) = 0;
    // ERROR_NO_MORE_ITEMS past the last device.
    virtual DWORD Enumerate(int connection, int index, stLcdDeviceDescription& description) = 0;
    virtual DWORD Open(stLcdOpenContext& context) = 0;
    virtual DWORD Close(int device) = 0;
    virtual DWORD UpdateBitmap(int device, const stLcdBitmap160x43x1& bitmap, uint32_t priority) = 0;
};
