#pragma once

#include <gtest/gtest.h>

#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_interface.h"
#include "tests/sdk/access/km_driver_fixture.h"

// The machine the test runs on with a fresh SDK root and its SMBIOS, for the tests of an
// emulated PC: a test looks at the SMBIOS first and loads the driver only on the machine it
// is for. Objects that use the SDK must be made after this one, so that they go first.
class HostSdk {
public:
    HostSdk() {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
    }
    ~HostSdk() {
        ORVIKSDK::DeleteInstance();
        if (m_locked) {
            driver.Unlock();
        }
        if (m_loaded) {
            driver.Unload(1, 1, 1);
        }
    }
    HostSdk(const HostSdk&) = delete;
    HostSdk& operator=(const HostSdk&) = delete;

    // The SMBIOS structure of the type, null without one or without a table.
    template <typename Structure>
    const Structure* Find(int type) {
        if (sdk->dmiInterface == nullptr && sdk->CreateDMIInterface() != 1) {
            return nullptr;
        }
        return static_cast<const Structure*>(sdk->dmiInterface->FindStructure(type));
    }

    // Loaded, locked and handed to the SDK, as the local monitor leaves it for a scan.
    ::testing::AssertionResult LoadDriver() {
        NameImageResources(driver);
        int error = -1;
        m_loaded = driver.Load("C:\\Temp", &error, 1) == 1;
        if (!m_loaded) {
            return ::testing::AssertionFailure() << "load error " << error;
        }
        m_locked = driver.Lock(&error, 2000) == 1;
        if (!m_locked) {
            return ::testing::AssertionFailure() << "lock error " << error;
        }
        sdk->SetDriver(&driver);
        return ::testing::AssertionSuccess();
    }

    platform::hw::host::Machine pc;
    platform::Platform platform{pc};
    CKMDriver driver;
    ORVIKSDK* sdk = nullptr;

private:
    bool m_loaded = false;
    bool m_locked = false;
};
