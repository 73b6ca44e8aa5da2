#include "platform/usb/simulated_usb_devices.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/usb/hid_library.h"

namespace platform::usb {
namespace {

constexpr std::string_view PATH_PREFIX = "\\\\?\\";

}  // namespace

struct SimulatedUsbDevices::stModel {
    DeviceSet set;
    stUsbDevice info;
    HidResponder hidResponder;
    HidReportResponder reportResponder;
    BulkResponder bulkResponder;
    bool present = true;
    bool failWrites = false;
    std::deque<std::vector<uint8_t>> reports;
    std::deque<uint8_t> stream;
    std::vector<std::vector<uint8_t>> settings;
    std::vector<std::vector<uint8_t>> written;
};

namespace {

using Model = SimulatedUsbDevices::stModel;

class SimulatedDevice final : public UsbDevice {
public:
    SimulatedDevice(std::shared_ptr<Model> model, std::mutex* lock)
        : UsbDevice(model->info), m_model(std::move(model)), m_lock(lock) {}

    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override {
        std::lock_guard guard(*m_lock);
        *returned = 0;
        if (!m_model->present) {
            return ERROR_DEVICE_NOT_CONNECTED;
        }
        if (m_model->set == DEVICE_SET_HID) {
            return ReportRequest(code, in, inLen, out, outLen, returned);
        }
        const auto* bytes = static_cast<const uint8_t*>(in);
        switch (code) {
            case BRIDGE_CONFIGURE:
                if (bytes == nullptr) {
                    return ERROR_INVALID_PARAMETER;
                }
                m_model->settings.emplace_back(bytes, bytes + inLen);
                *returned = std::min(inLen, outLen);
                return 0;
            case BRIDGE_START:
                m_model->stream.clear();
                return 0;
            case BRIDGE_READ: {
                if (m_model->stream.empty()) {
                    return ERROR_IO_PENDING;
                }
                const auto taken = static_cast<uint32_t>(std::min<size_t>(outLen, m_model->stream.size()));
                std::copy_n(m_model->stream.begin(), taken, static_cast<uint8_t*>(out));
                m_model->stream.erase(m_model->stream.begin(), m_model->stream.begin() + taken);
                *returned = taken;
                return 0;
            }
            default:
                return ERROR_INVALID_FUNCTION;
        }
    }

    int Write(const void* buffer, uint32_t size, uint32_t* done) override {
        std::lock_guard guard(*m_lock);
        *done = 0;
        if (!m_model->present) {
            return ERROR_DEVICE_NOT_CONNECTED;
        }
        if (m_model->failWrites) {
            return ERROR_GEN_FAILURE;
        }
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        const std::span<const uint8_t> data(bytes, size);
        m_model->written.emplace_back(data.begin(), data.end());
        if (m_model->set == DEVICE_SET_HID) {
            if (m_model->hidResponder) {
                if (std::optional<std::vector<uint8_t>> reply = m_model->hidResponder(data)) {
                    m_model->reports.push_back(std::move(*reply));
                }
            }
        } else if (m_model->bulkResponder) {
            const std::vector<uint8_t> reply = m_model->bulkResponder(data);
            m_model->stream.insert(m_model->stream.end(), reply.begin(), reply.end());
        }
        *done = size;
        return 0;
    }

    int Read(void* buffer, uint32_t size, uint32_t* done) override {
        std::lock_guard guard(*m_lock);
        *done = 0;
        if (!m_model->present) {
            return ERROR_DEVICE_NOT_CONNECTED;
        }
        if (m_model->set != DEVICE_SET_HID) {
            return ERROR_INVALID_FUNCTION;
        }
        if (m_model->reports.empty()) {
            return ERROR_IO_PENDING;
        }
        const std::vector<uint8_t> report = std::move(m_model->reports.front());
        m_model->reports.pop_front();
        *done = static_cast<uint32_t>(std::min<size_t>(size, report.size()));
        std::copy_n(report.begin(), *done, static_cast<uint8_t*>(buffer));
        return 0;
    }

private:
    // A device without report requests stalls them, as one whose endpoint refuses them.
    int ReportRequest(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
                      uint32_t* returned) {
        const HidReportKind kind = code == IOCTL_HID_GET_FEATURE        ? HID_REPORT_FEATURE
                                   : code == IOCTL_HID_GET_INPUT_REPORT ? HID_REPORT_INPUT
                                                                        : HID_REPORT_OUTPUT;
        if ((code != IOCTL_HID_GET_FEATURE && code != IOCTL_HID_GET_INPUT_REPORT &&
             code != IOCTL_HID_SET_OUTPUT_REPORT) ||
            in == nullptr || inLen == 0 || (kind != HID_REPORT_OUTPUT && out == nullptr)) {
            return ERROR_INVALID_FUNCTION;
        }
        const auto* bytes = static_cast<const uint8_t*>(in);
        const std::vector<uint8_t> report(bytes, bytes + inLen);
        if (kind == HID_REPORT_OUTPUT) {
            m_model->written.push_back(report);
        }
        if (!m_model->reportResponder) {
            return ERROR_GEN_FAILURE;
        }
        const std::optional<std::vector<uint8_t>> reply = m_model->reportResponder(kind, report);
        if (!reply.has_value()) {
            return ERROR_GEN_FAILURE;
        }
        if (kind != HID_REPORT_OUTPUT) {
            *returned = static_cast<uint32_t>(std::min<size_t>(outLen, reply->size()));
            std::copy_n(reply->begin(), *returned, static_cast<uint8_t*>(out));
        }
        return 0;
    }

    std::shared_ptr<Model> m_model;
    std::mutex* m_lock;
};

}  // namespace

int SimulatedUsbDevices::PlugHid(stSimulatedHid device) {
    auto model = std::make_shared<stModel>();
    model->set = DEVICE_SET_HID;
    std::lock_guard guard(m_lock);
    const int number = static_cast<int>(m_models.size());
    model->info.vendorId = device.vendorId;
    model->info.productId = device.productId;
    model->info.product = std::move(device.product);
    model->info.reportDescriptor = std::move(device.reportDescriptor);
    model->info.path =
        DevicePath(DEVICE_SET_HID, device.vendorId, device.productId, "sim" + std::to_string(number));
    model->hidResponder = std::move(device.responder);
    m_models.push_back(std::move(model));
    return number;
}

int SimulatedUsbDevices::PlugBridge(stSimulatedBridge device) {
    auto model = std::make_shared<stModel>();
    model->set = DEVICE_SET_USBXPRESS;
    std::lock_guard guard(m_lock);
    const int number = static_cast<int>(m_models.size());
    model->info.vendorId = device.vendorId;
    model->info.productId = device.productId;
    model->info.product = std::move(device.product);
    model->info.path = !device.path.empty() ? std::move(device.path)
                                            : DevicePath(DEVICE_SET_USBXPRESS, device.vendorId,
                                                         device.productId, "sim" + std::to_string(number));
    model->bulkResponder = std::move(device.responder);
    m_models.push_back(std::move(model));
    return number;
}

void SimulatedUsbDevices::Unplug(int number) {
    std::lock_guard guard(m_lock);
    m_models.at(number)->present = false;
}

void SimulatedUsbDevices::AnswerReportRequests(int number, HidReportResponder responder) {
    std::lock_guard guard(m_lock);
    m_models.at(number)->reportResponder = std::move(responder);
}

void SimulatedUsbDevices::FailWrites(int number, bool failing) {
    std::lock_guard guard(m_lock);
    m_models.at(number)->failWrites = failing;
}

std::vector<std::vector<uint8_t>> SimulatedUsbDevices::BridgeSettings(int number) {
    std::lock_guard guard(m_lock);
    return m_models.at(number)->settings;
}

std::vector<std::vector<uint8_t>> SimulatedUsbDevices::Written(int number) {
    std::lock_guard guard(m_lock);
    return m_models.at(number)->written;
}

std::vector<stUsbDevice> SimulatedUsbDevices::List(DeviceSet set) {
    std::lock_guard guard(m_lock);
    std::vector<stUsbDevice> devices;
    for (const std::shared_ptr<stModel>& model : m_models) {
        if (model->present && model->set == set) {
            devices.push_back(model->info);
        }
    }
    return devices;
}

std::shared_ptr<UsbDevice> SimulatedUsbDevices::Open(std::string_view name) {
    std::lock_guard guard(m_lock);
    for (const std::shared_ptr<stModel>& model : m_models) {
        const std::string_view path = model->info.path;
        if (model->present && path.starts_with(PATH_PREFIX) && path.substr(PATH_PREFIX.size()) == name) {
            return std::make_shared<SimulatedDevice>(model, &m_lock);
        }
    }
    return nullptr;
}

}  // namespace platform::usb
