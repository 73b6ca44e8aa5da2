#include "sdk/access/siusb_register_space.h"

#include <cstring>

#include "platform/kernel/event.h"
#include "platform/kernel/kernel_object.h"
#include "sdk/access/overlapped_transfer.h"
#include "sdk/core/report_generator.h"

namespace {

constexpr DWORD SIUSB_CONFIGURE = 0x222024;
constexpr DWORD SIUSB_START = 0x222088;
constexpr DWORD SIUSB_READ = 0x222080;
constexpr uint8_t SIUSB_START_ARGUMENT = 8;

}  // namespace

SIUSB_RegisterSpace::SIUSB_RegisterSpace(const char* path) : CRegisterSpace(nullptr, REGSPACE_SIUSB, 0, 0) {
    if (path != nullptr) {
        std::strncpy(devicePath, path, sizeof devicePath - 1);
    }
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

SIUSB_RegisterSpace::~SIUSB_RegisterSpace() {
    Close();
    if (overlapped.hEvent != nullptr) {
        CloseHandle(overlapped.hEvent);
    }
}

void SIUSB_RegisterSpace::Describe(CReportGenerator* report) {
    report->WriteLine("Register space", "\t\t\t", "SIUSB");
}

int SIUSB_RegisterSpace::Open() {
    deviceHandle = CreateFileA(devicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return deviceHandle != INVALID_HANDLE_VALUE ? 1 : 0;
}

int SIUSB_RegisterSpace::Configure(uint8_t* settings, uint32_t length) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD returned = 0;
    uint8_t start = SIUSB_START_ARGUMENT;
    return DeviceIoControl(deviceHandle, SIUSB_CONFIGURE, settings, length, settings, length, &returned,
                           nullptr) &&
                   DeviceIoControl(deviceHandle, SIUSB_START, &start, sizeof(start), nullptr, 0, &returned,
                                   nullptr)
               ? 1
               : 0;
}

int SIUSB_RegisterSpace::Write(const uint8_t* buffer, uint32_t length) {
    if (deviceHandle == INVALID_HANDLE_VALUE || overlapped.hEvent == nullptr) {
        return 0;
    }
    const BOOL started = WriteFile(deviceHandle, buffer, length, nullptr, &overlapped);
    return FinishTransfer(deviceHandle, &overlapped, started, length);
}

int SIUSB_RegisterSpace::Read(uint8_t* buffer, uint32_t length) {
    if (deviceHandle == INVALID_HANDLE_VALUE || overlapped.hEvent == nullptr) {
        return 0;
    }
    DWORD returned = 0;
    const BOOL started =
        DeviceIoControl(deviceHandle, SIUSB_READ, nullptr, 0, buffer, length, &returned, &overlapped);
    return FinishTransfer(deviceHandle, &overlapped, started, length);
}

int SIUSB_RegisterSpace::Close() {
    if (deviceHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(deviceHandle);
        deviceHandle = INVALID_HANDLE_VALUE;
    }
    return 1;
}
