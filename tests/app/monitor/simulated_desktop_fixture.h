#pragma once

#include <gtest/gtest.h>

#include "app/monitor/local_monitor.h"
#include "platform/hw/sim/machine.h"
#include "platform/platform.h"
#include "sdk/core/orviksdk.h"
#include "sdk/cpu/cpu_interface.h"
#include "tests/app/monitor/simulated_desktop.h"

inline constexpr const char* BOARD_MAKER = DESKTOP_BOARD_MAKER;
inline constexpr const char* BOARD_PRODUCT = DESKTOP_BOARD_PRODUCT;

// The local monitor of the simulated desktop; the monitor loads the driver itself.
class SimulatedDesktopTest : public ::testing::Test {
protected:
    static constexpr int RETRIES = 100;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(desktop.SetUp()); }
    void TearDown() override {
        monitor.Close();
        desktop.TearDown();
    }
    ORVIKSDK* Sdk() { return ORVIKSDK::GetInstance(); }
    // Other copies of the program on this machine may hold the machine-wide SDK or driver
    // lock for a moment; a tick or a command that they make skip is tried again.
    template <typename Done>
    void RefreshUntil(Done done) {
        for (int attempt = 0; attempt < RETRIES && !done(); ++attempt) {
            monitor.Refresh();
        }
    }
    template <typename Command>
    static int RetriedWhileBusy(Command command) {
        int result = 0;
        for (int attempt = 0; attempt < RETRIES && result == 0; ++attempt) {
            result = command();
        }
        return result;
    }
    // The simulated clock ends every wait at once, so the processor pollers would take the
    // SDK lock without pause: tests of the 150 ms waits stop them first.
    void InitQuietly() {
        ASSERT_EQ(monitor.Init(), 1);
        ASSERT_NE(monitor.GetCPUInterface(), nullptr) << "another copy held the SDK lock through the scan";
        monitor.GetCPUInterface()->Close();
    }

    SimulatedDesktop desktop;
    platform::hw::sim::Machine& pc = desktop.pc;
    platform::Platform& platform = desktop.platform;
    CLocalMonitor monitor{"DESKTOP"};
};
