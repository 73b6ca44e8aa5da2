#pragma once

#include <cstdint>

#include "platform/devices/device_io.h"
#include "sdk/access/register_space.h"

// A USB device of the USBXpress driver, opened by its device path: bulk writes and reads
// with a time-out, one transfer at a time. It has no I/O space and no mutex.
class SIUSB_RegisterSpace : public CRegisterSpace {
public:
    explicit SIUSB_RegisterSpace(const char* path);
    ~SIUSB_RegisterSpace() override;

    void Describe(CReportGenerator* report) override;

    int Open();
    // Hands the driver the caller's settings block, then starts the device.
    int Configure(uint8_t* settings, uint32_t length);
    // Whole transfers of length bytes only.
    int Write(const uint8_t* buffer, uint32_t length);
    int Read(uint8_t* buffer, uint32_t length);
    int Close();

    char devicePath[512] = {};
    HANDLE deviceHandle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped = {};
};
