#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/devices/library_loader.h"
#include "platform/hw/sim/machine.h"
#include "platform/kernel/event.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/platform.h"
#include "platform/usb/hid_library.h"
#include "platform/usb/host_usb_devices.h"
#include "platform/usb/setup_api.h"
#include "platform/usb/simulated_usb_devices.h"
#include "tests/platform/hw/fake_system_tree.h"

namespace {

using platform::usb::BRIDGE_CONFIGURE;
using platform::usb::BRIDGE_READ;
using platform::usb::BRIDGE_START;
using platform::usb::stSimulatedBridge;
using platform::usb::stSimulatedHid;

const std::vector<uint8_t> VENDOR_64 = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
    0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0,
};

std::vector<std::string> Paths(const GUID& guid) {
    std::vector<std::string> paths;
    HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    DWORD index = 0;
    for (; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data); ++index) {
        DWORD required = 0;
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<uint8_t> record(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(record.data());
        detail->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_A_SIZE;
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr));
        paths.emplace_back(detail->DevicePath);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return paths;
}

HANDLE OpenDevice(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

class SimulatedUsbTest : public ::testing::Test {
protected:
    platform::hw::sim::Machine pc;
    platform::Platform platform{pc};
};

TEST_F(SimulatedUsbTest, EachClassListsItsDevicesWithPathsThatCarryTheIds) {
    pc.Usb().PlugHid({0x1B1C, 0x1C05, "HX750i", VENDOR_64, nullptr});
    pc.Usb().PlugBridge({0x1B1C, 0x1C00, "Corsair USB Dongle", nullptr, ""});
    const int gone = pc.Usb().PlugHid({0x051D, 0x0002, "Back-UPS", VENDOR_64, nullptr});
    pc.Usb().Unplug(gone);

    EXPECT_EQ(Paths(GUID_HID_DEVICE_INTERFACE),
              std::vector<std::string>{"\\\\?\\hid#vid_1b1c&pid_1c05#sim0"});
    EXPECT_EQ(Paths(GUID_USBXPRESS_DEVICE_INTERFACE),
              std::vector<std::string>{"\\\\?\\usb#vid_1b1c&pid_1c00#sim1"});
    const GUID other = {0x1, 0x2, 0x3, {}};
    EXPECT_TRUE(Paths(other).empty()) << "a class without devices here";
    EXPECT_EQ(SetupDiGetClassDevsA(&GUID_HID_DEVICE_INTERFACE, nullptr, nullptr, DIGCF_PRESENT),
              INVALID_HANDLE_VALUE)
        << "device interfaces only";
}

TEST_F(SimulatedUsbTest, TheHidLibraryAnswersFromTheOpenedDevice) {
    pc.Usb().PlugHid({0x1B1C, 0x1C07, "HX1000i power supply", VENDOR_64, nullptr});
    HMODULE hid = LoadLibraryA("HID.dll");
    ASSERT_NE(hid, nullptr);
    EXPECT_NE(GetProcAddress(hid, "HidP_GetCaps"), nullptr);
    EXPECT_NE(GetProcAddress(LoadLibraryA("setupapi.dll"), "SetupDiGetClassDevsA"), nullptr);

    HANDLE device = OpenDevice("\\\\?\\hid#vid_1b1c&pid_1c07#sim0");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    HIDD_ATTRIBUTES attributes = {};
    EXPECT_FALSE(HidD_GetAttributes(device, &attributes)) << "the record's size must be set";
    attributes.Size = 12;
    ASSERT_TRUE(HidD_GetAttributes(device, &attributes));
    EXPECT_EQ(attributes.VendorID, 0x1B1C);
    EXPECT_EQ(attributes.ProductID, 0x1C07);

    char16_t text[8];
    ASSERT_TRUE(HidD_GetProductString(device, text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"HX1000i") << "cut to the buffer, with its null";

    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(device, &data));
    HIDP_CAPS caps = {};
    EXPECT_EQ(HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, 0xFF00);
    EXPECT_EQ(caps.InputReportByteLength, 65);
    EXPECT_EQ(caps.OutputReportByteLength, 65);
    EXPECT_TRUE(HidD_FreePreparsedData(data));
    CloseHandle(device);
    EXPECT_EQ(OpenDevice("\\\\?\\hid#vid_1b1c&pid_1c07#sim9"), INVALID_HANDLE_VALUE);
}

TEST_F(SimulatedUsbTest, FeatureReportsAndTheirValuesByCapability) {
    // A power device: report 1 holds three bits, padding and a 16-bit voltage; report 2 one byte.
    const std::vector<uint8_t> descriptor = {
        0x05, 0x84, 0x09, 0x04, 0xA1, 0x01, 0x09, 0x24, 0xA1, 0x00, 0x85, 0x01, 0x75, 0x01, 0x95,
        0x03, 0x09, 0x01, 0xB1, 0x02, 0x75, 0x05, 0x95, 0x01, 0xB1, 0x03, 0x75, 0x10, 0x95, 0x01,
        0x09, 0x30, 0xB1, 0x02, 0x85, 0x02, 0x75, 0x08, 0x09, 0x35, 0xB1, 0x02, 0xC0, 0xC0,
    };
    std::map<uint8_t, std::vector<uint8_t>> answers = {{1, {1, 0x05, 0x5A, 0x05}}, {2, {2}}};
    const int ups = pc.Usb().PlugHid({0x051D, 0x0002, "UPS", descriptor, nullptr});
    pc.Usb().AnswerReportRequests(
        ups, [&](platform::usb::HidReportKind kind, std::span<const uint8_t> request) {
            const auto found = answers.find(request[0]);
            return kind == platform::usb::HID_REPORT_FEATURE && found != answers.end()
                       ? std::optional(found->second)
                       : std::nullopt;
        });
    HANDLE device = CreateFileA(Paths(GUID_HID_DEVICE_INTERFACE).at(0).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(device, &data));
    HIDP_CAPS caps = {};
    ASSERT_EQ(HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.FeatureReportByteLength, 4);
    EXPECT_EQ(caps.NumberFeatureValueCaps, 2);
    EXPECT_EQ(caps.NumberFeatureButtonCaps, 1);
    EXPECT_EQ(caps.NumberFeatureDataIndices, 3);

    HIDP_VALUE_CAPS values[2] = {};
    uint16_t count = 1;
    EXPECT_EQ(HidP_GetValueCaps(HidP_Feature, values, &count, data), HIDP_STATUS_BUFFER_TOO_SMALL);
    count = 2;
    ASSERT_EQ(HidP_GetValueCaps(HidP_Feature, values, &count, data), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(values[0].NotRange.Usage, 0x30);
    EXPECT_EQ(values[0].ReportID, 1);
    EXPECT_EQ(values[0].BitSize, 16);
    EXPECT_EQ(values[0].LinkCollection, 1);
    EXPECT_EQ(values[1].NotRange.Usage, 0x35);
    HIDP_BUTTON_CAPS buttons[1] = {};
    count = 1;
    ASSERT_EQ(HidP_GetButtonCaps(HidP_Feature, buttons, &count, data), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(buttons[0].NotRange.Usage, 0x01);
    count = 4;
    EXPECT_EQ(HidP_GetValueCaps(HidP_Input, values, &count, data), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(count, 0);

    char report[4] = {1};
    ASSERT_TRUE(HidD_GetFeature(device, report, sizeof report));
    ULONG value = 0;
    EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0x84, 0, 0x30, &value, data, report, sizeof report),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(value, 1370u);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0x84, 1, 0x30, &value, data, report, sizeof report),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0x84, 2, 0x30, &value, data, report, sizeof report),
              HIDP_STATUS_USAGE_NOT_FOUND);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0x84, 0, 0x30, &value, data, report, 3),
              HIDP_STATUS_INVALID_REPORT_LENGTH);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0x84, 0, 0x36, &value, data, report, sizeof report),
              HIDP_STATUS_USAGE_NOT_FOUND);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0x84, 0, 0x35, &value, data, report, sizeof report),
              HIDP_STATUS_INCOMPATIBLE_REPORT_ID);

    char other[4] = {2, 0x77, 0x77, 0x77};
    EXPECT_FALSE(HidD_GetFeature(device, other, sizeof other)) << "a short answer";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(other[1], 0x77) << "left as it was";
    answers[2] = {1, 9};
    EXPECT_FALSE(HidD_GetFeature(device, other, sizeof other)) << "another report's id";
    char undeclared[4] = {3};
    EXPECT_FALSE(HidD_GetFeature(device, undeclared, sizeof undeclared));
    char small[2] = {1};
    EXPECT_FALSE(HidD_GetFeature(device, small, sizeof small)) << "shorter than report 1";
    answers.erase(1);
    EXPECT_FALSE(HidD_GetFeature(device, report, sizeof report)) << "a stalled request";

    HidD_FreePreparsedData(data);
    CloseHandle(device);
}

TEST_F(SimulatedUsbTest, AReportThatNeverComesStaysPendingUntilCancelled) {
    const int psu = pc.Usb().PlugHid({0x1B1C, 0x1C05, "", VENDOR_64, [](std::span<const uint8_t> output) {
                                          return output[1] == 0x03
                                                     ? std::optional(std::vector<uint8_t>(65, 0x11))
                                                     : std::nullopt;
                                      }});
    HANDLE device = OpenDevice("\\\\?\\hid#vid_1b1c&pid_1c05#sim0");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<uint8_t> report(65);
    DWORD moved = 0;

    report[1] = 0x03;
    ASSERT_TRUE(WriteFile(device, report.data(), 65, nullptr, &overlapped));
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &moved, FALSE));
    EXPECT_EQ(moved, 65u);
    ResetEvent(overlapped.hEvent);
    ASSERT_TRUE(ReadFile(device, report.data(), 65, nullptr, &overlapped));
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(report[64], 0x11);
    ResetEvent(overlapped.hEvent);

    report[1] = 0xFE;
    ASSERT_TRUE(WriteFile(device, report.data(), 65, nullptr, &overlapped));
    ResetEvent(overlapped.hEvent);
    EXPECT_FALSE(ReadFile(device, report.data(), 65, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 2000), WAIT_TIMEOUT) << "on the machine's clock";
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &moved, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_TRUE(CancelIo(device));
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &moved, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    ResetEvent(overlapped.hEvent);

    pc.Usb().Unplug(psu);
    EXPECT_FALSE(WriteFile(device, report.data(), 65, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED) << "unplugged while open";
    CloseHandle(overlapped.hEvent);
    CloseHandle(device);
}

TEST_F(SimulatedUsbTest, ABridgeStreamsItsRepliesAndKeepsItsSettings) {
    const int bridge = pc.Usb().PlugBridge({0x2433, 0xB111, "",
                                            [](std::span<const uint8_t> written) {
                                                return std::vector<uint8_t>(written.size() * 2, written[0]);
                                            },
                                            ""});
    HANDLE device = OpenDevice("\\\\?\\usb#vid_2433&pid_b111#sim0");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    uint8_t settings[12] = {0x00, 0x1E, 0, 0, 0, 0, 0x04, 0, 0, 0xC2, 0x01, 0};
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(device, BRIDGE_CONFIGURE, settings, 12, settings, 12, &returned, nullptr));
    uint8_t start = 8;
    EXPECT_TRUE(DeviceIoControl(device, BRIDGE_START, &start, 1, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(pc.Usb().BridgeSettings(bridge),
              (std::vector<std::vector<uint8_t>>{{settings, settings + 12}}));

    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const uint8_t request[2] = {0x10, 0x20};
    ASSERT_TRUE(WriteFile(device, request, 2, nullptr, &overlapped));
    uint8_t reply[8] = {};
    ASSERT_TRUE(DeviceIoControl(device, BRIDGE_READ, nullptr, 0, reply, 3, &returned, &overlapped));
    EXPECT_EQ(returned, 3u);
    EXPECT_TRUE(DeviceIoControl(device, BRIDGE_READ, nullptr, 0, reply, 8, &returned, &overlapped));
    DWORD moved = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &moved, FALSE));
    EXPECT_EQ(moved, 1u) << "the stream ran dry: a short read";
    EXPECT_FALSE(DeviceIoControl(device, BRIDGE_READ, nullptr, 0, reply, 8, &returned, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    CancelIo(device);
    CloseHandle(overlapped.hEvent);
    CloseHandle(device);
}

// A sysfs tree with one hidraw node below its USB device, and a cp210x serial port.
class HostUsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
        tree.WriteText(usb + "/idVendor", "1b1c\n");
        tree.WriteText(usb + "/idProduct", "1c05\n");
        tree.WriteText(usb + "/bcdDevice", "0102\n");
        tree.WriteText(usb + "/product", "HX750i\n");
        const std::string hid = usb + "/1-4:1.0/0003:1B1C:1C05.0001";
        tree.WriteText(hid + "/uevent",
                       "DRIVER=hid-generic\nHID_ID=0003:00001B1C:00001C05\nHID_NAME=Corsair\n");
        tree.WriteBytes(hid + "/report_descriptor", VENDOR_64);
        tree.WriteText("sys/bus/hid/drivers/hid-generic/uevent", "");
        tree.WriteText("sys/bus/hid/drivers/corsair-psu/uevent", "");
        Link("sys/bus/hid/drivers/hid-generic", hid + "/driver");
        Link(hid, "sys/class/hidraw/hidraw0/device");
        const std::string garbled = usb + "/1-4:1.1/0003:1B1C:1C05.0002";
        tree.WriteText(garbled + "/uevent", "HID_ID=0003:0000XXXX:00001C05\n");
        tree.WriteBytes(garbled + "/report_descriptor", VENDOR_64);
        Link("sys/bus/hid/drivers/hid-generic", garbled + "/driver");
        Link(garbled, "sys/class/hidraw/hidraw1/device");
        const std::string bound = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0/0003:1B1C:1C06.0003";
        tree.WriteText(bound + "/uevent", "HID_ID=0003:00001B1C:00001C06\n");
        tree.WriteBytes(bound + "/report_descriptor", VENDOR_64);
        Link("sys/bus/hid/drivers/corsair-psu", bound + "/driver");
        Link(bound, "sys/class/hidraw/hidraw2/device");

        const std::string dongle = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-5";
        tree.WriteText(dongle + "/idVendor", "1b1c\n");
        tree.WriteText(dongle + "/idProduct", "1c00\n");
        tree.WriteText(dongle + "/product", "Corsair USB Dongle\n");
        tree.WriteText(dongle + "/1-5:1.0/ttyUSB0/uevent", "");
        tree.WriteText("sys/bus/usb-serial/drivers/cp210x/uevent", "");
        Link(dongle + "/1-5:1.0/ttyUSB0", "sys/bus/usb-serial/devices/ttyUSB0");
        Link("sys/bus/usb-serial/drivers/cp210x", dongle + "/1-5:1.0/ttyUSB0/driver");
    }
    void Link(const std::string& target, const std::string& link) {
        std::filesystem::create_directories(std::filesystem::path(tree.PathOf(link)).parent_path());
        std::filesystem::create_directory_symlink(tree.PathOf(target), tree.PathOf(link));
    }

    FakeSystemTree tree;
    platform::usb::HostUsbDevices devices{tree.Paths().sysfs, tree.Paths().dev};
};

TEST_F(HostUsbTest, HidrawNodesAreListedWithTheirUsbDevicesProduct) {
    const std::vector<platform::usb::stUsbDevice> hid = devices.List(platform::usb::DEVICE_SET_HID);
    ASSERT_EQ(hid.size(), 1u)
        << "a node whose ids do not parse, or whose device corsair-psu holds, is left out";
    EXPECT_EQ(hid[0].path, "\\\\?\\hid#vid_1b1c&pid_1c05#hidraw0");
    EXPECT_EQ(hid[0].product, "HX750i");
    EXPECT_EQ(hid[0].versionNumber, 0x0102);
    EXPECT_EQ(hid[0].reportDescriptor, VENDOR_64);

    const std::vector<platform::usb::stUsbDevice> bridges = devices.List(platform::usb::DEVICE_SET_USBXPRESS);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0].path, "\\\\?\\usb#vid_1b1c&pid_1c00#ttyUSB0");
    EXPECT_EQ(bridges[0].product, "Corsair USB Dongle");
}

TEST_F(HostUsbTest, AnUnnumberedReportReadsWithTheIdByteInFront) {
    tree.WriteBytes("dev/hidraw0", std::vector<uint8_t>(64, 0x5A));
    std::shared_ptr<platform::usb::UsbDevice> node = devices.Open("hid#vid_1b1c&pid_1c05#hidraw0");
    ASSERT_NE(node, nullptr);
    std::vector<uint8_t> report(65, 0xEE);
    uint32_t done = 0;
    EXPECT_EQ(node->Read(report.data(), 65, &done), 0);
    EXPECT_EQ(done, 65u);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 0x5A);
    EXPECT_EQ(devices.Open("hid#vid_1b1c&pid_1c05#../hidraw0"), nullptr);
    EXPECT_EQ(devices.Open("hid#vid_1b1c&pid_1c05#hidraw7"), nullptr);
}

TEST_F(HostUsbTest, TheBridgeRunsOverTheSerialPortRawAtTheSettingsRate) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::filesystem::create_directories(tree.PathOf("dev"));
    std::filesystem::create_symlink(ttyname(slave), tree.PathOf("dev/ttyUSB0"));
    std::shared_ptr<platform::usb::UsbDevice> bridge = devices.Open("usb#vid_1b1c&pid_1c00#ttyUSB0");
    ASSERT_NE(bridge, nullptr);
    uint8_t settings[12] = {0x00, 0x1E, 0, 0, 0, 0, 0x04, 0, 0, 0xC2, 0x01, 0};
    uint32_t returned = 0;
    EXPECT_EQ(bridge->Ioctl(BRIDGE_CONFIGURE, settings, 12, settings, 12, &returned), 0);
    termios line = {};
    ASSERT_EQ(tcgetattr(slave, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B115200);
    EXPECT_EQ(line.c_lflag & ICANON, 0u) << "raw";
    settings[9] = 0x12;
    EXPECT_NE(bridge->Ioctl(BRIDGE_CONFIGURE, settings, 12, settings, 12, &returned), 0) << "no such rate";

    const uint8_t frame[3] = {0x54, 0x55, 0x00};
    EXPECT_EQ(bridge->Write(frame, 3, &returned), 0);
    uint8_t sent[3] = {};
    ASSERT_EQ(read(master, sent, 3), 3);
    EXPECT_EQ(sent[0], 0x54);
    const uint8_t reply[4] = {0xAA, 0x55, 0x55, 0x00};
    ASSERT_EQ(write(master, reply, 4), 4);
    uint8_t got[4] = {};
    EXPECT_EQ(bridge->Ioctl(BRIDGE_READ, nullptr, 0, got, 4, &returned), 0);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(got[0], 0xAA);
    close(master);
    close(slave);
}

}  // namespace
