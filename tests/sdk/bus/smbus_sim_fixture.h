#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/hw/sim/smbus_host.h"
#include "sdk/access/io_space.h"
#include "sdk/bus/smbus_register_space.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

// An SPD image whose bytes tell their offsets and pages apart.
inline std::vector<uint8_t> NumberedImage(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    return image;
}

// A simulated PC with one SMBus host controller at a port base and the register space of
// the family under test on its ports.
class SMBusSimTest : public SimSdkTest {
protected:
    static constexpr uint16_t ICH_BASE = 0xF000;

    platform::hw::sim::SMBusHostController& AddController(platform::hw::sim::SMBusHostKind kind,
                                                          uint16_t base = ICH_BASE) {
        return platform::hw::sim::SMBusHostController::Attach(pc.Ports(), base, kind);
    }
    // The space on a port window of its own, which the test keeps.
    template <class Space>
    Space& MakeSpace(uint16_t base = ICH_BASE) {
        ports.push_back(std::make_unique<CPortIOSpace>(base, IOSPACE_SIZE_UNKNOWN));
        spaces.push_back(std::make_unique<Space>(ports.back().get()));
        return static_cast<Space&>(*spaces.back());
    }
    // Whether the last transaction left the controller free for the next one.
    static bool Released(const platform::hw::sim::SMBusHostController& controller) {
        using Controller = platform::hw::sim::SMBusHostController;
        return (controller.Status() &
                (Controller::STATUS_BUSY | Controller::STATUS_IN_USE | Controller::STATUS_BYTE_DONE)) == 0;
    }

    std::vector<std::unique_ptr<CPortIOSpace>> ports;
    std::vector<std::unique_ptr<CSMBusRegisterSpace>> spaces;
};
