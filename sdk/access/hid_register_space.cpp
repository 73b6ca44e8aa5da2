#include "sdk/access/hid_register_space.h"

#include <cstring>

#include "platform/kernel/event.h"
#include "platform/kernel/kernel_object.h"
#include "sdk/access/overlapped_transfer.h"
#include "sdk/core/report_generator.h"

namespace {

HANDLE OpenOverlapped(const char* path, DWORD access) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

void CloseIfOpen(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

}  // namespace

WIN32_HID_RegisterSpace::WIN32_HID_RegisterSpace(const char* path, uint32_t outputReportLength,
                                                 uint32_t inputReportLength)
    : CRegisterSpace(nullptr, REGSPACE_WIN32_HID, 0, 0),
      inputReportLength(inputReportLength),
      outputReportLength(outputReportLength) {
    if (path != nullptr) {
        std::strncpy(devicePath, path, sizeof devicePath - 1);
    }
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

WIN32_HID_RegisterSpace::~WIN32_HID_RegisterSpace() {
    Close();
    if (overlapped.hEvent != nullptr) {
        CloseHandle(overlapped.hEvent);
    }
}

void WIN32_HID_RegisterSpace::Describe(CReportGenerator* report) {
    report->WriteLine("Register space", "\t\t\t", "WIN32 HID");
}

int WIN32_HID_RegisterSpace::Open() {
    writeHandle = OpenOverlapped(devicePath, GENERIC_WRITE);
    readHandle = OpenOverlapped(devicePath, GENERIC_READ);
    if (writeHandle == INVALID_HANDLE_VALUE || readHandle == INVALID_HANDLE_VALUE) {
        Close();
        return 0;
    }
    return 1;
}

int WIN32_HID_RegisterSpace::Write(const uint8_t* report) {
    if (writeHandle == INVALID_HANDLE_VALUE || overlapped.hEvent == nullptr) {
        return 0;
    }
    const BOOL started = WriteFile(writeHandle, report, outputReportLength, nullptr, &overlapped);
    return FinishTransfer(writeHandle, &overlapped, started, outputReportLength);
}

int WIN32_HID_RegisterSpace::Read(uint8_t* buffer) {
    if (readHandle == INVALID_HANDLE_VALUE || overlapped.hEvent == nullptr) {
        return 0;
    }
    const BOOL started = ReadFile(readHandle, buffer, inputReportLength, nullptr, &overlapped);
    return FinishTransfer(readHandle, &overlapped, started, inputReportLength);
}

int WIN32_HID_RegisterSpace::Close() {
    CloseIfOpen(writeHandle);
    CloseIfOpen(readHandle);
    return 1;
}
