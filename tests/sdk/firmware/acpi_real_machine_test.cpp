#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/timer.h"
#include "sdk/firmware/acpi_interface.h"
#include "sdk/hardware_monitors/chips/acpi_thermal_zones.h"
#include "tests/sdk/access/km_driver_fixture.h"

// This machine's own ACPI tables, namespace and thermal zones, read as the program reads
// them and compared with the kernel's files of the same machine: the tables in
// firmware/acpi/tables, the devices in bus/acpi/devices, the zones in class/thermal. Where
// the machine lacks one, or the program may not reach it, the test says so.
namespace {

constexpr char TABLES[] = "/sys/firmware/acpi/tables/";

std::vector<uint8_t> KernelTable(const std::string& name) {
    std::ifstream file(TABLES + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Dword(const std::vector<uint8_t>& table, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= table.size()) {
        std::memcpy(&value, &table[offset], 4);
    }
    return value;
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

class ACPIRealMachineTest : public testing::Test {
protected:
    void SetUp() override {
        ORVIKSDK::DeleteInstance();
        NameImageResources(driver);
        int error = -1;
        if (driver.Load("", &error, 1) != 1 || driver.Lock(&error, 2000) != 1) {
            GTEST_SKIP() << "the driver cannot reach this machine (error " << error << ")";
        }
        locked = true;
        ORVIKSDK::GetInstance()->SetDriver(&driver);
        ASSERT_EQ(ORVIKSDK::GetInstance()->CreateACPIInterface(-1, -1, 0x7FFFFFFF), 1);
        acpi = ORVIKSDK::GetInstance()->acpiInterface;
    }
    void TearDown() override {
        ORVIKSDK::DeleteInstance();
        if (locked) {
            driver.Unlock();
            driver.Unload(1, 1, 1);
        }
    }

    platform::hw::host::Machine host;
    platform::Platform machine{host};
    CKMDriver driver;
    bool locked = false;
    CACPIInterface* acpi = nullptr;
};

TEST_F(ACPIRealMachineTest, FixedTableFieldsAreTheKernelsCopy) {
    const std::vector<uint8_t> fadt = KernelTable("FACP");
    if (fadt.size() < 80) {
        GTEST_SKIP() << "this machine's kernel shows no fixed ACPI description table";
    }
    const uint64_t facs = Dword(fadt, 36) != 0
                              ? Dword(fadt, 36)
                              : uint64_t{Dword(fadt, 132)} | uint64_t{Dword(fadt, 136)} << 32;
    EXPECT_EQ(acpi->facsAddress, facs != 0 ? facs : ACPI_ADDRESS_UNKNOWN);
    EXPECT_EQ(acpi->pm1aEventBlock, Dword(fadt, 56));
    const uint32_t timerPort = Dword(fadt, 76);
    if (timerPort == 0) {
        EXPECT_EQ(acpi->timer, nullptr) << "a machine without the power-management timer";
        return;
    }
    ASSERT_NE(acpi->timer, nullptr) << "the power-management timer at port " << timerPort;
    EXPECT_EQ(acpi->timer->ioSpace->GetBaseLow(), timerPort);
}

TEST_F(ACPIRealMachineTest, RootTableIsTheOneThePointerNames) {
    if (acpi->rsdt == nullptr) {
        GTEST_SKIP() << "no root table: no root pointer, or physical memory refuses it";
    }
    EXPECT_EQ(std::memcmp(acpi->rsdt, "RSDT", 4), 0);
    const uint32_t length = Dword(std::vector<uint8_t>(acpi->rsdt, acpi->rsdt + 8), 4);
    std::printf("RSDT length %u, %u entries\n", length, (length - 36) / 4);
    EXPECT_GE(length, 36u);
}

TEST_F(ACPIRealMachineTest, VendorRecordIsTheBytesAfterItsMark) {
    const std::vector<uint8_t> vendor = KernelTable("TAMG");
    if (vendor.empty()) {
        GTEST_SKIP() << "this machine has no vendor table";
    }
    const std::string text(vendor.begin(), vendor.end());
    const size_t mark = text.find("ESDT");
    ASSERT_NE(mark, std::string::npos);
    ASSERT_NE(acpi->vendorRecord, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(acpi->vendorRecord, acpi->vendorRecord + ACPI_VENDOR_RECORD_SIZE),
              std::vector<uint8_t>(vendor.begin() + mark, vendor.begin() + mark + ACPI_VENDOR_RECORD_SIZE));
}

TEST_F(ACPIRealMachineTest, TreeHoldsEveryDeviceTheKernelLists) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/acpi/devices", error)) {
        const std::string path = FirstLine(entry.path() / "path");
        if (path.size() > 1) {
            paths.push_back(path);
        }
    }
    if (paths.empty()) {
        GTEST_SKIP() << "this machine's kernel lists no ACPI device";
    }
    CReportGenerator_Buffer report;
    acpi->Report(&report);
    std::printf("%s", report.text.c_str());
    for (const std::string& path : paths) {
        const int depth = static_cast<int>(std::count(path.begin(), path.end(), '.'));
        const std::string line = "\n" + std::string(depth * 2, ' ') + path.substr(path.size() - 4) + "\n";
        EXPECT_NE(report.text.find(line), std::string::npos) << path;
    }
}

TEST_F(ACPIRealMachineTest, ThermalZonesShowTheKernelsTemperatures) {
    std::vector<std::pair<std::string, double>> zones;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/thermal", error)) {
        const std::string path = FirstLine(entry.path() / "device" / "path");
        const std::string temp = FirstLine(entry.path() / "temp");
        if (FirstLine(entry.path() / "type") == "acpitz" && path.size() > 4 && !temp.empty()) {
            zones.push_back({path.substr(path.size() - 4), std::stod(temp) / 1000.0});
        }
    }
    if (zones.empty()) {
        GTEST_SKIP() << "this machine has no ACPI thermal zone";
    }
    CACPIHardwareMonitor monitor(acpi);
    ASSERT_EQ(monitor.CreateSensors(), 1);
    monitor.Update();
    for (const auto& [name, celsius] : zones) {
        bool found = false;
        CTListIterator<CSensor> sensors(monitor.GetSensorList(SENSOR_CLASS_TEMPERATURE));
        for (CSensor* sensor = sensors.GetFirst(); sensor != nullptr; sensor = sensors.GetNext()) {
            if (name == sensor->name) {
                found = true;
                std::printf("zone %s: %.1f degC\n", sensor->name, sensor->value);
                EXPECT_NEAR(sensor->value, celsius, 1.0) << name;
            }
        }
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace
