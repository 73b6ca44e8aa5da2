#pragma once

#include "platform/hw/sim/machine.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"

// A simulated PC selected as the platform, with the driver loaded on it, for the targets that
// reach hardware; made once per process.
struct stSimulatedPc {
    stSimulatedPc() {
        for (int i = 0; i < KMD_RESOURCE_COUNT; ++i) {
            driver.resourceIds[i] = 106 + i;
        }
        int error = 0;
        if (!driver.Load("C:\\Temp", &error, 1)) {
            __builtin_trap();
        }
    }
    ~stSimulatedPc() { driver.Unload(1, 1, 1); }
    stSimulatedPc(const stSimulatedPc&) = delete;
    stSimulatedPc& operator=(const stSimulatedPc&) = delete;

    platform::hw::sim::Machine pc;
    platform::Platform platform{pc};
    CKMDriver driver;
};
