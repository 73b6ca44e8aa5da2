#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/device_io.h"

namespace platform::usb {

// The device sets a device-interface class names: HID devices, and the devices of the
// USBXpress bridge driver.
enum DeviceSet {
    DEVICE_SET_HID,
    DEVICE_SET_USBXPRESS,
};

// One present device as its set lists it. The path opens it with CreateFileA and carries
// "vid_xxxx&pid_xxxx" as Windows paths do.
struct stUsbDevice {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
    std::string product;                    // the device's product string, UTF-8
    std::vector<uint8_t> reportDescriptor;  // HID devices only
};

// The USBXpress bridge driver's requests, as its device file takes them.
constexpr uint32_t BRIDGE_CONFIGURE = 0x222024;
constexpr uint32_t BRIDGE_START = 0x222088;
constexpr uint32_t BRIDGE_READ = 0x222080;

// An opened device: its file's transfers, and for the USBXpress devices the bridge's
// requests. It answers with what the set listed when it was opened; a device unplugged
// since fails every transfer with ERROR_DEVICE_NOT_CONNECTED.
class UsbDevice : public Device {
public:
    explicit UsbDevice(stUsbDevice info) : m_info(std::move(info)) {}

    const stUsbDevice& Info() const { return m_info; }
    bool OverlappedRequests() const override { return true; }

private:
    stUsbDevice m_info;
};

// The USB devices of one machine. Thread-safe.
class UsbDevices {
public:
    virtual ~UsbDevices() = default;

    virtual std::vector<stUsbDevice> List(DeviceSet set) = 0;
    // The device at a listed path, without its namespace prefix; null when it is gone.
    virtual std::shared_ptr<UsbDevice> Open(std::string_view name) = 0;
};

// Selects the machine's USB devices for the SetupAPI, HID and device-file calls; null
// selects the host's again. The devices must outlive their use.
void UseUsbDevices(UsbDevices* devices);
UsbDevices& CurrentUsbDevices();

// The path of a device in its set: "\\?\hid#vid_xxxx&pid_xxxx#name" or "\\?\usb#...".
std::string DevicePath(DeviceSet set, uint16_t vendorId, uint16_t productId, std::string_view name);

// The opened USB device behind a device file; null for any other handle.
UsbDevice* UsbDeviceOf(HANDLE file);

}  // namespace platform::usb
