#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/devices/service_manager.h"
#include "platform/driver/kernel_driver.h"
#include "sdk/access/km_driver.h"

// Whether the driver's service exists, as the service manager answers.
inline bool ServiceInstalled() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "vexo148", SERVICE_ALL_ACCESS);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

// The image resources the owner names before loading.
inline void NameImageResources(CKMDriver& driver) {
    for (int i = 0; i < KMD_RESOURCE_COUNT; ++i) {
        driver.resourceIds[i] = 106 + i;
    }
}

struct stRecordedRequest {
    uint32_t code;
    std::vector<uint32_t> input;
    uint32_t replySize;
};

// Stands where the driver's device stands and keeps every request it passes on to the
// driver, or to a script that answers in the driver's place.
class RecordingDevice final : public platform::Device {
public:
    using Script = std::function<int(uint32_t code, const std::vector<uint32_t>& input, uint32_t* reply)>;

    explicit RecordingDevice(platform::hw::Hardware& hardware) : m_driver(hardware) {}

    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override {
        std::vector<uint32_t> input(inLen / 4);
        if (inLen != 0) {
            std::memcpy(input.data(), in, inLen);
        }
        requests.push_back({code, input, outLen});
        if (!script) {
            return m_driver.Ioctl(code, in, inLen, out, outLen, returned);
        }
        std::vector<uint32_t> reply((outLen + 3) / 4, 0);
        const int error = script(code, input, reply.data());
        *returned = error == 0 ? outLen : 0;
        if (error == 0) {
            std::memcpy(out, reply.data(), outLen);
        }
        return error;
    }

    platform::driver::KernelDriver& Driver() { return m_driver; }

    std::vector<stRecordedRequest> requests;
    Script script;

private:
    platform::driver::KernelDriver m_driver;
};
