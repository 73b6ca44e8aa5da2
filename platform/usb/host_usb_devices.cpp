#include "platform/usb/host_usb_devices.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/hw/host/file_descriptor.h"
#include "platform/hw/host/system_files.h"
#include "platform/usb/hid_library.h"
#include "platform/usb/hid_report_descriptor.h"

namespace platform::usb {
namespace {

namespace fs = std::filesystem;
using hw::host::FileDescriptor;

// A report that a Windows HID read waits for would be cancelled by its caller after 2 s;
// waiting that long here and then failing gives the caller the same answer.
constexpr int TRANSFER_WAIT_MS = 2000;

// The line rate sits in the settings block's bytes 8 to 11, little-endian.
constexpr uint32_t SETTINGS_RATE_OFFSET = 8;
constexpr uint32_t SETTINGS_SIZE = 12;

constexpr const char* BRIDGE_DRIVER = "cp210x";
// A HID device that a driver of its own serves (corsair-psu) gets that driver's requests and
// replies, which would cross ours; only those of the generic driver are free.
constexpr const char* FREE_HID_DRIVER = "hid-generic";

struct stLineRate {
    uint32_t bitsPerSecond;
    speed_t speed;
};
constexpr stLineRate LINE_RATES[] = {
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

bool ParseHex(std::string_view text, uint32_t* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// HID_ID=0003:00001B1C:00001C05: bus, vendor and product.
bool ParseHidId(const std::string& uevent, uint16_t* vendor, uint16_t* product) {
    const size_t at = uevent.find("HID_ID=");
    if (at == std::string::npos) {
        return false;
    }
    const size_t end = uevent.find('\n', at);
    const std::string_view id =
        std::string_view(uevent).substr(at + 7, end == std::string::npos ? end : end - at - 7);
    const size_t first = id.find(':');
    const size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    if (second == std::string_view::npos || !ParseHex(id.substr(first + 1, second - first - 1), &vendorId) ||
        !ParseHex(id.substr(second + 1), &productId) || vendorId > 0xFFFF || productId > 0xFFFF) {
        return false;
    }
    *vendor = static_cast<uint16_t>(vendorId);
    *product = static_cast<uint16_t>(productId);
    return true;
}

// The USB device a node hangs below: the nearest folder up that names its product id.
fs::path UsbDeviceFolder(const fs::path& node) {
    std::error_code error;
    fs::path folder = fs::canonical(node, error);
    for (int level = 0; !error && level < 4 && folder.has_parent_path(); ++level) {
        if (fs::exists(folder / "idProduct", error)) {
            return folder;
        }
        folder = folder.parent_path();
    }
    return {};
}

std::string ReadText(const fs::path& file) {
    std::string text;
    return hw::host::ReadFileText(file.string(), &text) == 0 ? Trimmed(text) : std::string();
}

uint16_t ReadHexWord(const fs::path& file) {
    uint32_t value = 0;
    return ParseHex(ReadText(file), &value) && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

int ErrorOfErrno(int error) {
    return error == ENODEV || error == EIO || error == ENXIO ? static_cast<int>(ERROR_DEVICE_NOT_CONNECTED)
                                                             : static_cast<int>(ERROR_GEN_FAILURE);
}

// Waits for the node to be readable; 0, or the error that says why not.
int WaitReadable(int fd, int milliseconds) {
    pollfd entry = {fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return ERROR_SEM_TIMEOUT;
    }
    if (ready < 0 || (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    return 0;
}

int WriteAll(int fd, const void* buffer, uint32_t size, uint32_t* done) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    *done = 0;
    while (*done < size) {
        const ssize_t written = write(fd, bytes + *done, size - *done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return ErrorOfErrno(errno);
        }
        *done += static_cast<uint32_t>(written);
    }
    return 0;
}

// A hidraw node. Reports of a device without report ids come without one; the id byte 0
// that Windows puts before them is added, so that every report starts with its id.
class HidrawDevice final : public UsbDevice {
public:
    HidrawDevice(stUsbDevice info, FileDescriptor fd, bool numbered)
        : UsbDevice(std::move(info)), m_fd(std::move(fd)), m_numbered(numbered) {}

    // The report requests go to the device's control endpoint; the buffer starts with the
    // report's id, 0 for a device without ids, as hidraw takes it.
    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override {
        *returned = 0;
        if (in == nullptr || inLen == 0) {
            return ERROR_INVALID_PARAMETER;
        }
        if (inLen > HID_MAX_TRANSFER) {
            return ERROR_INVALID_USER_BUFFER;
        }
        std::vector<uint8_t> report(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inLen);
        unsigned long request = 0;
        switch (code) {
            case IOCTL_HID_GET_FEATURE:
                request = HIDIOCGFEATURE(report.size());
                break;
            case IOCTL_HID_GET_INPUT_REPORT:
                request = HIDIOCGINPUT(report.size());
                break;
            case IOCTL_HID_SET_OUTPUT_REPORT:
                request = HIDIOCSOUTPUT(report.size());
                break;
            default:
                return ERROR_INVALID_FUNCTION;
        }
        int got = 0;
        do {
            got = ioctl(m_fd.Get(), request, report.data());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return ErrorOfErrno(errno);
        }
        if (code != IOCTL_HID_SET_OUTPUT_REPORT && out != nullptr) {
            *returned =
                static_cast<uint32_t>(std::min<size_t>({static_cast<size_t>(got), outLen, report.size()}));
            std::copy_n(report.begin(), *returned, static_cast<uint8_t*>(out));
        }
        return 0;
    }

    int Write(const void* buffer, uint32_t size, uint32_t* done) override {
        return WriteAll(m_fd.Get(), buffer, size, done);
    }

    int Read(void* buffer, uint32_t size, uint32_t* done) override {
        *done = 0;
        if (size == 0) {
            return ERROR_INVALID_USER_BUFFER;
        }
        if (const int error = WaitReadable(m_fd.Get(), TRANSFER_WAIT_MS); error != 0) {
            return error;
        }
        auto* bytes = static_cast<uint8_t*>(buffer);
        const uint32_t offset = m_numbered ? 0 : 1;
        bytes[0] = 0;
        ssize_t got = 0;
        do {
            got = read(m_fd.Get(), bytes + offset, size - offset);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return got == 0 ? static_cast<int>(ERROR_DEVICE_NOT_CONNECTED) : ErrorOfErrno(errno);
        }
        *done = static_cast<uint32_t>(got) + offset;
        return 0;
    }

private:
    // The length field of the request's code holds 14 bits.
    static constexpr uint32_t HID_MAX_TRANSFER = 0x3FFF;

    FileDescriptor m_fd;
    const bool m_numbered;
};

// A bridge that the kernel serves as a serial port: writes go out on the line, the read
// request waits for the whole length it asks for.
class SerialBridgeDevice final : public UsbDevice {
public:
    SerialBridgeDevice(stUsbDevice info, FileDescriptor fd)
        : UsbDevice(std::move(info)), m_fd(std::move(fd)) {}

    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override {
        *returned = 0;
        switch (code) {
            case BRIDGE_CONFIGURE:
                return Configure(static_cast<const uint8_t*>(in), inLen, out, outLen, returned);
            case BRIDGE_START:
                return tcflush(m_fd.Get(), TCIOFLUSH) == 0 ? 0 : ErrorOfErrno(errno);
            case BRIDGE_READ:
                return ReadLine(static_cast<uint8_t*>(out), outLen, returned);
            default:
                return ERROR_INVALID_FUNCTION;
        }
    }

    int Write(const void* buffer, uint32_t size, uint32_t* done) override {
        const int error = WriteAll(m_fd.Get(), buffer, size, done);
        return error == 0 && tcdrain(m_fd.Get()) != 0 ? ErrorOfErrno(errno) : error;
    }

private:
    int Configure(const uint8_t* settings, uint32_t length, void* out, uint32_t outLen, uint32_t* returned) {
        if (settings == nullptr || length < SETTINGS_SIZE) {
            return ERROR_INVALID_PARAMETER;
        }
        uint32_t rate = 0;
        for (unsigned i = 0; i < 4; ++i) {
            rate |= static_cast<uint32_t>(settings[SETTINGS_RATE_OFFSET + i]) << (8 * i);
        }
        const auto known =
            std::find_if(std::begin(LINE_RATES), std::end(LINE_RATES),
                         [rate](const stLineRate& entry) { return entry.bitsPerSecond == rate; });
        termios line = {};
        if (known == std::end(LINE_RATES) || tcgetattr(m_fd.Get(), &line) != 0) {
            return ERROR_INVALID_PARAMETER;
        }
        cfmakeraw(&line);
        line.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&line, known->speed);
        cfsetospeed(&line, known->speed);
        if (tcsetattr(m_fd.Get(), TCSANOW, &line) != 0) {
            return ErrorOfErrno(errno);
        }
        if (out != nullptr && out != settings) {
            std::copy_n(settings, std::min(length, outLen), static_cast<uint8_t*>(out));
        }
        *returned = std::min(length, outLen);
        return 0;
    }

    int ReadLine(uint8_t* buffer, uint32_t length, uint32_t* done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TRANSFER_WAIT_MS);
        while (*done < length) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int error = WaitReadable(m_fd.Get(), static_cast<int>(std::max<int64_t>(left.count(), 0)));
            if (error != 0) {
                return *done > 0 && error == static_cast<int>(ERROR_SEM_TIMEOUT) ? 0 : error;
            }
            const ssize_t got = read(m_fd.Get(), buffer + *done, length - *done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return got == 0 ? static_cast<int>(ERROR_DEVICE_NOT_CONNECTED) : ErrorOfErrno(errno);
            }
            *done += static_cast<uint32_t>(got);
        }
        return 0;
    }

    FileDescriptor m_fd;
};

std::string_view NodeName(std::string_view name) {
    const size_t hash = name.rfind('#');
    return hash == std::string_view::npos ? std::string_view() : name.substr(hash + 1);
}

bool SafeNodeName(std::string_view node) {
    return !node.empty() && node.find('/') == std::string_view::npos && node != "." && node != "..";
}

}  // namespace

HostUsbDevices::HostUsbDevices(std::string sysfs, std::string dev)
    : m_sysfs(std::move(sysfs)), m_dev(std::move(dev)) {}

std::vector<stUsbDevice> HostUsbDevices::List(DeviceSet set) {
    return set == DEVICE_SET_HID ? ListHidraw() : ListSerialBridges();
}

std::vector<stUsbDevice> HostUsbDevices::ListHidraw() {
    std::vector<stUsbDevice> devices;
    std::error_code error;
    std::vector<fs::path> nodes;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_sysfs + "/class/hidraw", error)) {
        nodes.push_back(entry.path());
    }
    std::sort(nodes.begin(), nodes.end());
    for (const fs::path& node : nodes) {
        if (fs::read_symlink(node / "device/driver", error).filename() != FREE_HID_DRIVER) {
            continue;
        }
        stUsbDevice device;
        std::string uevent;
        if (hw::host::ReadFileText((node / "device/uevent").string(), &uevent) != 0 ||
            !ParseHidId(uevent, &device.vendorId, &device.productId) ||
            hw::host::ReadFileBytes((node / "device/report_descriptor").string(), &device.reportDescriptor) !=
                0) {
            continue;
        }
        const fs::path usb = UsbDeviceFolder(node / "device");
        if (!usb.empty()) {
            device.product = ReadText(usb / "product");
            device.versionNumber = ReadHexWord(usb / "bcdDevice");
        }
        device.path = DevicePath(DEVICE_SET_HID, device.vendorId, device.productId, node.filename().string());
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<stUsbDevice> HostUsbDevices::ListSerialBridges() {
    std::vector<stUsbDevice> devices;
    std::error_code error;
    std::vector<fs::path> ports;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(m_sysfs + "/bus/usb-serial/devices", error)) {
        ports.push_back(entry.path());
    }
    std::sort(ports.begin(), ports.end());
    for (const fs::path& port : ports) {
        if (fs::read_symlink(port / "driver", error).filename() != BRIDGE_DRIVER) {
            continue;
        }
        const fs::path usb = UsbDeviceFolder(port);
        if (usb.empty()) {
            continue;
        }
        stUsbDevice device;
        device.vendorId = ReadHexWord(usb / "idVendor");
        device.productId = ReadHexWord(usb / "idProduct");
        device.versionNumber = ReadHexWord(usb / "bcdDevice");
        device.product = ReadText(usb / "product");
        device.path =
            DevicePath(DEVICE_SET_USBXPRESS, device.vendorId, device.productId, port.filename().string());
        devices.push_back(std::move(device));
    }
    return devices;
}

std::shared_ptr<UsbDevice> HostUsbDevices::Open(std::string_view name) {
    const bool hid = name.starts_with("hid#");
    const std::string_view node = NodeName(name);
    if (!SafeNodeName(node)) {
        return nullptr;
    }
    for (stUsbDevice& device : List(hid ? DEVICE_SET_HID : DEVICE_SET_USBXPRESS)) {
        if (!device.path.ends_with(name) || device.path.size() != name.size() + 4) {
            continue;
        }
        FileDescriptor fd(open((m_dev + "/" + std::string(node)).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
        if (!fd.IsOpen()) {
            return nullptr;
        }
        if (!hid) {
            return std::make_shared<SerialBridgeDevice>(std::move(device), std::move(fd));
        }
        stHidCollection collection;
        const bool numbered =
            ParseReportDescriptor(device.reportDescriptor, &collection) && collection.numberedReports;
        return std::make_shared<HidrawDevice>(std::move(device), std::move(fd), numbered);
    }
    return nullptr;
}

}  // namespace platform::usb
