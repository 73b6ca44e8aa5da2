#pragma once

#include <cstdint>

#include "platform/devices/device_io.h"
#include "sdk/access/register_space.h"

// A USB HID device opened by its device path: output reports written and input reports read
// with a time-out, one transfer at a time. It has no I/O space and no mutex.
class WIN32_HID_RegisterSpace : public CRegisterSpace {
public:
    WIN32_HID_RegisterSpace(const char* path, uint32_t outputReportLength, uint32_t inputReportLength);
    ~WIN32_HID_RegisterSpace() override;

    void Describe(CReportGenerator* report) override;

    // Opens a write and a read handle; 1 only when both opened, since the device's protocol
    // needs both directions. Otherwise neither stays open.
    int Open();
    // One whole output report from the buffer.
    int Write(const uint8_t* report);
    // One whole input report into the buffer, whose first byte is the report id.
    int Read(uint8_t* buffer);
    int Close();

    char devicePath[512] = {};
    HANDLE writeHandle = INVALID_HANDLE_VALUE;
    HANDLE readHandle = INVALID_HANDLE_VALUE;
    uint32_t inputReportLength;
    uint32_t outputReportLength;
    OVERLAPPED overlapped = {};
};
