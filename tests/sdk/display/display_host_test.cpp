#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/display/display_adapter.h"
#include "sdk/display/display_interface.h"
#include "sdk/display/edid.h"

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// sysfs states no size for its files: the bytes must be read.
bool HasBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in.get() != std::ifstream::traits_type::eof();
}

// This machine's display adapters and monitors as its DRM shows them: each DRM card is an
// adapter at its card's PCI slot, and each connected connector with an EDID is a monitor whose
// preferred mode is the connector's first mode. Reading only; the report goes to the output
// for the guest's checks.
TEST(DisplayHostTest, ThisMachinesAdaptersAndMonitorsAsItsDrmShowsThem) {
    std::vector<fs::path> cards;
    std::vector<std::string> connectedModes;
    std::error_code error;
    for (fs::directory_iterator it("/sys/class/drm", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("card", 0) != 0) {
            continue;
        }
        if (name.find('-') == std::string::npos) {
            cards.push_back(it->path());
        } else if (FirstLine(it->path() / "status") == "connected" && HasBytes(it->path() / "edid")) {
            connectedModes.push_back(FirstLine(it->path() / "modes"));
        }
    }
    if (cards.empty()) {
        GTEST_SKIP() << "no DRM card";
    }
    platform::hw::host::Machine pc;
    platform::Platform platform(pc);
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    sdk->CreateWMIInterface();
    ASSERT_EQ(sdk->CreateDisplayInterface(0xFFFF), 1);
    CDisplayInterface* display = sdk->displayInterface;
    EXPECT_EQ(display->adapters->GetCount(), static_cast<int>(cards.size()));
    for (const fs::path& card : cards) {
        const std::string slot = fs::canonical(card / "device", error).filename().string();
        unsigned domain = 0, bus = 0, device = 0, function = 0;
        ASSERT_EQ(std::sscanf(slot.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function), 4) << slot;
        EXPECT_NE(display->FindAdapterByLocation(static_cast<int>(bus), static_cast<int>(device),
                                                 static_cast<int>(function)),
                  nullptr)
            << slot;
    }
    ASSERT_EQ(display->edids->GetCount(), static_cast<int>(connectedModes.size()));
    CTListIterator<_EDID_INFOS> monitors(display->edids);
    size_t index = 0;
    for (_EDID_INFOS* info = monitors.GetFirst(); info != nullptr; info = monitors.GetNext(), ++index) {
        EXPECT_EQ(std::to_string(info->preferredHorizontalPixels) + "x" +
                      std::to_string(info->preferredVerticalLines),
                  connectedModes[index]);
    }
    CReportGenerator_Buffer report;
    display->Report(&report);
    std::cout << report.text;
    ORVIKSDK::DeleteInstance();
}

unsigned HexFile(const fs::path& file) {
    return static_cast<unsigned>(std::stoul(FirstLine(file), nullptr, 16));
}

// The adapter at the PCI slot ("0000:01:00.0").
CDisplayAdapter* AdapterAt(const CDisplayInterface* display, const std::string& slot) {
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    if (std::sscanf(slot.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4) {
        return nullptr;
    }
    return display->FindAdapterByLocation(static_cast<int>(bus), static_cast<int>(device),
                                          static_cast<int>(function));
}

CDisplayAPI* AttachedApi(const CDisplayAdapter* adapter, int apiType) {
    CTListIterator<_stAPIEntry> apis(adapter->apiEntries);
    for (_stAPIEntry* entry = apis.GetFirst(); entry != nullptr; entry = apis.GetNext()) {
        if (entry->api->type == apiType) {
            return entry->api;
        }
    }
    return nullptr;
}

// Each DRM card of NVIDIA, Intel or ASpeed gets its vendor's register API; an NVIDIA card only
// when its PCI function is reachable, since the identification reads its configuration.
TEST(DisplayHostTest, TheRegisterAPIsAttachToTheirVendorsCards) {
    struct stVendorApi {
        unsigned vendor;
        int apiType;
    };
    constexpr stVendorApi VENDOR_APIS[] = {
        {0x10DE, DISPLAY_API_NVIDIA_IO}, {0x8086, DISPLAY_API_INTEL_IO}, {0x1A03, DISPLAY_API_ASPEED_IO}};
    std::vector<std::pair<std::string, int>> expected;
    std::error_code error;
    for (fs::directory_iterator it("/sys/class/drm", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) {
            continue;
        }
        const unsigned vendor = HexFile(it->path() / "device" / "vendor");
        for (const stVendorApi& entry : VENDOR_APIS) {
            if (entry.vendor == vendor) {
                expected.emplace_back(fs::canonical(it->path() / "device", error).filename().string(),
                                      entry.apiType);
            }
        }
    }
    if (expected.empty()) {
        GTEST_SKIP() << "no DRM card of NVIDIA, Intel or ASpeed";
    }
    platform::hw::host::Machine pc;
    platform::Platform platform(pc);
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    ASSERT_EQ(sdk->CreateDisplayInterface(0), 1);
    CDisplayInterface* display = sdk->displayInterface;
    for (const auto& [slot, apiType] : expected) {
        CDisplayAdapter* adapter = AdapterAt(display, slot);
        ASSERT_NE(adapter, nullptr) << slot;
        if (apiType == DISPLAY_API_NVIDIA_IO && adapter->GetPCIDevice() == nullptr) {
            continue;
        }
        EXPECT_NE(AttachedApi(adapter, apiType), nullptr) << slot;
    }
    ORVIKSDK::DeleteInstance();
}

// The cards the vendor libraries serve on Linux: NVIDIA's through its management library or
// nouveau, AMD's through amdgpu. Each gets its library's API, and a temperature it answers is
// one a GPU can have. Reading only.
TEST(DisplayHostTest, TheVendorLibrariesServeTheirCards) {
    void* management = dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
    const bool managementPresent = management != nullptr;
    if (management != nullptr) {
        dlclose(management);
    }
    std::vector<std::pair<std::string, int>> expected;
    std::error_code error;
    for (fs::directory_iterator it("/sys/class/drm", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) {
            continue;
        }
        const unsigned vendor = HexFile(it->path() / "device" / "vendor");
        std::error_code linkError;
        const std::string driver =
            fs::read_symlink(it->path() / "device" / "driver", linkError).filename().string();
        const std::string slot = fs::canonical(it->path() / "device", error).filename().string();
        if (vendor == 0x10DE && (driver == "nouveau" || (driver == "nvidia" && managementPresent))) {
            expected.emplace_back(slot, DISPLAY_API_NVAPI);
        } else if (vendor == 0x1002 && driver == "amdgpu") {
            expected.emplace_back(slot, DISPLAY_API_ADL);
        }
    }
    if (expected.empty()) {
        GTEST_SKIP() << "no NVIDIA card on nouveau or the vendor's management library, no AMD card on amdgpu";
    }
    platform::hw::host::Machine pc;
    platform::Platform platform(pc);
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    ASSERT_EQ(sdk->CreateDisplayInterface(0xFFFF), 1);
    CDisplayInterface* display = sdk->displayInterface;
    for (const auto& [slot, apiType] : expected) {
        CDisplayAdapter* adapter = AdapterAt(display, slot);
        ASSERT_NE(adapter, nullptr) << slot;
        CDisplayAPI* library = AttachedApi(adapter, apiType);
        ASSERT_NE(library, nullptr) << slot;
        float temperature = 0.0f;
        if (library->GetTemperature(adapter, &temperature)) {
            EXPECT_GT(temperature, 0.0f) << slot;
            EXPECT_LT(temperature, 150.0f) << slot;
        }
        std::cout << slot << " " << adapter->name << ": " << temperature << " C\n";
    }
    ORVIKSDK::DeleteInstance();
}

}  // namespace
