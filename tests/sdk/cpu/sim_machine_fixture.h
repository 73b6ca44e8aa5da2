#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "platform/devices/library_loader.h"
#include "platform/hw/sim/machine.h"
#include "platform/kernel/windows_version.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "tests/sdk/access/km_driver_fixture.h"
#include "tests/sdk/cpu/cpuid_dump.h"

// A simulated machine of several processors selected as the platform, a fresh SDK root,
// and the SDK and driver locked as the scan holds them.
class SimMachineTest : public testing::Test {
protected:
    // Processors that answer as the dump's does, processor i with APIC id i x apicStep.
    static std::unique_ptr<platform::hw::sim::Machine> MachineOf(const char* dump, unsigned count,
                                                                 unsigned apicStep, uint64_t tscHz) {
        auto machine = std::make_unique<platform::hw::sim::Machine>(count);
        for (unsigned index = 0; index < count; ++index) {
            platform::hw::sim::Processor& processor = machine->ProcessorAt(index);
            EXPECT_TRUE(LoadCpuidDump(DumpPath(dump), processor)) << dump;
            platform::hw::sim::CpuidRegisters leaf1 = processor.Cpuid(1, 0);
            leaf1[1] = (leaf1[1] & 0x00FFFFFF) | (apicStep * index) << 24;
            processor.SetCpuid(1, leaf1).SetTscFrequency(tscHz);
        }
        return machine;
    }
    void Boot(std::unique_ptr<platform::hw::sim::Machine> machine) {
        pc = std::move(machine);
        selected = std::make_unique<platform::Platform>(*pc);
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        NameImageResources(driver);
        int error = 0;
        ASSERT_EQ(driver.Load("C:\\Temp", &error, 1), 1) << error;
        ASSERT_EQ(driver.Lock(&error, 2000), 1) << error;
        driverLocked = true;
        sdk->SetDriver(&driver);
        ASSERT_EQ(sdk->Lock(&error, 4000), 1);
        locked = true;
    }
    // As the scan ends.
    void Release() {
        driver.Unlock();
        sdk->Unlock();
        driverLocked = false;
        locked = false;
    }
    void TearDown() override {
        ORVIKSDK::DeleteInstance();
        if (driverLocked) {
            driver.Unlock();
        }
        driver.Unload(1, 1, 1);
        selected.reset();
        platform::ShowAllLibraryFunctions();
        platform::SetWindowsVersion({});
    }

    std::unique_ptr<platform::hw::sim::Machine> pc;
    std::unique_ptr<platform::Platform> selected;
    CKMDriver driver;
    ORVIKSDK* sdk = nullptr;
    bool driverLocked = false;
    // The SDK lock, which the root's deletion gives up.
    bool locked = false;
};
