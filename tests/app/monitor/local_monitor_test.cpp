#include "app/monitor/local_monitor.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/hw/sim/acpi_namespace.h"
#include "platform/hw/sim/smbus_host.h"
#include "sdk/access/km_driver.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/storage/drive.h"
#include "tests/app/monitor/simulated_desktop_fixture.h"
#include "tests/lock_holder.h"
#include "tests/sdk/access/km_driver_fixture.h"
#include "tests/sdk/display/edid_blobs.h"
#include "tests/sdk/hardware_monitors/corsair_psu_models.h"
#include "tests/sdk/hardware_monitors/hid_descriptors.h"
#include "tests/sdk/memory/spd_images.h"
#include "tests/sdk/mutex_holder.h"
#include "tests/sdk/storage/drive_images.h"
#include "tests/thread_census.h"

namespace {

// A composite device with a second name, as drives and memory modules have.
class CSerialDevice : public CCompositeDevice {
public:
    CSerialDevice(const char* name, const char* serial)
        : CCompositeDevice(DEVICE_TYPE_POWER_SUPPLY), m_name(name), m_serial(serial) {}
    void Report(CReportGenerator*) override {}
    const char* GetName() override { return m_name; }
    const char* GetSerialNumber() override { return m_serial; }

private:
    const char* m_name;
    const char* m_serial;
};

struct stControlCall {
    std::string operation;
    int index;
    int classCode;
    float value;
};

// A source with fan control that keeps what it was asked.
class CControlledMonitor : public CHardwareMonitor {
public:
    CControlledMonitor() : CHardwareMonitor(SOURCE_KIND_CHIP, 0x900012) {}
    int SetControlValue(int index, int classCode, float value) override {
        calls.push_back({"value", index, classCode, value});
        return 1;
    }
    int GetControlMode(int index, int classCode, int* mode) override {
        calls.push_back({"get mode", index, classCode, 0});
        *mode = PWM_MODE_MANUAL;
        return 1;
    }
    int SetControlMode(int index, int classCode, int mode) override {
        calls.push_back({"set mode", index, classCode, static_cast<float>(mode)});
        return 1;
    }

    std::vector<stControlCall> calls;
};

// Reads the hardware on every tick and notes whether both locks were held meanwhile.
class CLockCheckingMonitor : public CHardwareMonitor {
public:
    CLockCheckingMonitor() : CHardwareMonitor(SOURCE_KIND_CHIP, 0x900012) { pollDivider = 1; }
    int Update() override {
        ORVIKSDK* sdk = ORVIKSDK::GetInstance();
        uint8_t port = 0;
        driverHeld = sdk->GetDriver()->ReadPortByte(0x80, &port) == 1;
        std::thread other([&] { sdkHeld = sdk->Lock(nullptr, 0) == 0; });
        other.join();
        ++updates;
        return 1;
    }
    int updates = 0;
    bool driverHeld = false;
    bool sdkHeld = false;
};

// A thread of its own that holds the SDK lock until released.
class SdkLockHolder : public LockHolder {
public:
    explicit SdkLockHolder(ORVIKSDK* sdk)
        : LockHolder(
              [sdk] {
                  int error = 0;
                  return sdk->Lock(&error, INFINITE) != 0;
              },
              [sdk] { sdk->Unlock(); }) {}
};

std::vector<std::string> g_progress;

void RecordProgress(const char* step) {
    g_progress.emplace_back(step);
}

// The desktop with the steps of the scan recorded.
class LocalMonitorTest : public SimulatedDesktopTest {
protected:
    void SetUp() override {
        SimulatedDesktopTest::SetUp();
        g_progress.clear();
        monitor.progress = RecordProgress;
    }
    // A device a detector would add, before the tree first counts the devices.
    CSerialDevice* AddDevice(const char* name, const char* serial) {
        auto* device = new CSerialDevice(name, serial);
        Sdk()->AddDevice(device);
        return device;
    }
    template <typename Sensor>
    Sensor* AddSensor(CCompositeDevice* device, int index, float value) {
        auto* sensor = new Sensor(index);
        Sdk()->sensors->AddTail(sensor);
        device->AddSensor(sensor);
        sensor->SetValue(value, 1);
        return sensor;
    }
};

TEST_F(LocalMonitorTest, ABareMonitorAnswersNothing) {
    EXPECT_STREQ(monitor.name, "DESKTOP");
    EXPECT_EQ(monitor.GetType(), MONITOR_TYPE_LOCAL);
    EXPECT_EQ(monitor.listIndex, 0);
    EXPECT_EQ(monitor.ipv4Address, 0u);
    EXPECT_EQ(monitor.GetDeviceCount(), 0);
    EXPECT_EQ(monitor.GetDeviceType(0), -1);
    EXPECT_EQ(monitor.GetSensorCount(-1, -1), 0);
    EXPECT_EQ(monitor.GetDevice(0), nullptr);
    EXPECT_EQ(monitor.LockSDK(0), 0);
    EXPECT_EQ(monitor.GetProcessorCount(), 0);
    EXPECT_FLOAT_EQ(monitor.GetTjMax(0, 0), -1.0f);
    EXPECT_EQ(monitor.SetTjMax(0, 100.0f), 1);
    EXPECT_EQ(monitor.SetControlValue(0, 0, SENSOR_CLASS_FAN_PWM, 50.0f), 0);
    monitor.Refresh();
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    EXPECT_EQ(report.text, "");
    CMonitor base(MONITOR_TYPE_REMOTE, "peer");
    EXPECT_EQ(base.Init(), 0);
    EXPECT_EQ(base.GetSensorCount(-1, -1), -1);
    EXPECT_EQ(base.GetDeviceType(0), -1);
}

TEST_F(LocalMonitorTest, InitBringsUpEveryInterfaceInItsOrder) {
    ASSERT_EQ(monitor.Init(), 1);
    EXPECT_EQ(g_progress, (std::vector<std::string>{"PCI", "ACPI", "Processors", "SMBus", "Storage",
                                                    "Display", "Monitoring"}));
    ORVIKSDK* sdk = Sdk();
    EXPECT_NE(monitor.GetDMIInterface(), nullptr);
    ASSERT_NE(sdk->GetPCIInterface(), nullptr);
    EXPECT_NE(sdk->GetPCIInterface()->FindDevice(0, 0x1F, 0), nullptr);
    ASSERT_NE(monitor.GetCPUInterface(), nullptr);
    EXPECT_EQ(monitor.GetCPUInterface()->threads->GetCount(), 2);
    ASSERT_NE(monitor.GetHardwareMonitorInterface(), nullptr);
    EXPECT_EQ(monitor.GetHardwareMonitorInterface()->flags, HARDWARE_MONITOR_FLAG_USB_COOLERS);
    ASSERT_NE(sdk->mainboard, nullptr);
    EXPECT_EQ(sdk->mainboard->boardKey, ORVIKSDK::HashString(BOARD_PRODUCT));
    EXPECT_EQ(sdk->mainboard->boardSum, ORVIKSDK::SumString(BOARD_PRODUCT));
    EXPECT_EQ(monitor.GetProcessorCount(), monitor.GetCPUInterface()->socketCount);
    int otherThreadLocked = 0;
    std::thread other([&] {
        otherThreadLocked = sdk->Lock(nullptr, 2000);
        if (otherThreadLocked) {
            sdk->Unlock();
        }
    });
    other.join();
    EXPECT_EQ(otherThreadLocked, 1) << "the scan let go of the SDK";
}

TEST_F(LocalMonitorTest, WithoutSmbiosTheMainboardIsMadeByName) {
    pc.Firmware().Set(platform::FIRMWARE_PROVIDER_RSMB, 0, {});
    monitor.options.usbXpress = false;
    ASSERT_EQ(monitor.Init(), 1);
    ASSERT_NE(Sdk()->mainboard, nullptr);
    EXPECT_STREQ(Sdk()->mainboard->name, "Mainboard");
    EXPECT_EQ(Sdk()->mainboard->boardKey, -1);
    EXPECT_EQ(monitor.GetHardwareMonitorInterface()->flags, 0);
}

TEST_F(LocalMonitorTest, AnotherDriverVersionLeavesTheMonitorEmptyAndTheDriverUnloaded) {
    platform.Driver().SetVersion(327);
    EXPECT_EQ(monitor.Init(), 0);
    EXPECT_FALSE(ServiceInstalled());
    EXPECT_EQ(monitor.GetDeviceCount(), 0);
    EXPECT_EQ(monitor.GetHardwareMonitorInterface(), nullptr);
    EXPECT_TRUE(g_progress.empty());
}

TEST_F(LocalMonitorTest, ABusySdkAtStartUpLeavesAFacadeWithoutInterfaces) {
    ORVIKSDK* sdk = Sdk();
    {
        SdkLockHolder holder(sdk);
        EXPECT_EQ(monitor.Init(), 1);
    }
    EXPECT_EQ(sdk->interfaces->GetCount(), 0);
    EXPECT_EQ(monitor.GetDeviceCount(), 0);
    EXPECT_TRUE(g_progress.empty());
}

// A copy killed during its scan holds the SDK lock and the driver lock.
TEST_F(LocalMonitorTest, LocksLeftByACopyThatDiedAreTakenOverAndTheScanFindsTheMachine) {
    {
        MutexHolder sdkHeld("Global\\_ORVIKSDK", true);
        ASSERT_TRUE(sdkHeld.locked);
        MutexHolder driverHeld("Global\\vexo148", true);
        ASSERT_TRUE(driverHeld.locked);
    }
    testing::internal::CaptureStderr();
    ASSERT_EQ(monitor.Init(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "Calvanex: the driver lock was left by a program that ended while holding it; the scan took it "
              "over.\n"
              "Calvanex: the SDK lock was left by a program that ended while holding it; the scan took it "
              "over.\n");
    ASSERT_NE(Sdk()->mainboard, nullptr);
    EXPECT_EQ(Sdk()->mainboard->boardKey, ORVIKSDK::HashString(BOARD_PRODUCT));
    ASSERT_NE(monitor.GetCPUInterface(), nullptr);
    EXPECT_EQ(monitor.GetCPUInterface()->threads->GetCount(), 2);
    EXPECT_EQ(g_progress.size(), 7u) << "every step ran";
    ASSERT_NE(Sdk()->GetPCIInterface(), nullptr);
    EXPECT_NE(Sdk()->GetPCIInterface()->FindDevice(0, 0x1F, 0), nullptr) << "the driver answers";
}

TEST_F(LocalMonitorTest, CloseStopsTheProcessorsAndUnloadsTheDriver) {
    const std::set<std::string> before = ThreadIds();
    ASSERT_EQ(monitor.Init(), 1);
    EXPECT_TRUE(ServiceInstalled());
    EXPECT_GT(ThreadsSince(before), 0);
    monitor.Close();
    EXPECT_FALSE(ServiceInstalled());
    EXPECT_EQ(ThreadsSinceOnceSettledAt(before, 0), 0);
    EXPECT_EQ(monitor.GetHardwareMonitorInterface(), nullptr);
    EXPECT_EQ(monitor.LockSDK(0), 0);
}

TEST_F(LocalMonitorTest, DevicesAreTheCompositesInSdkOrderFixedAtTheFirstCount) {
    ASSERT_EQ(monitor.Init(), 1);
    EXPECT_EQ(monitor.GetDeviceType(0), -1) << "before the first count";
    CSerialDevice* supply = AddDevice("Power supply", "PS-1234");
    CSerialDevice* plain = AddDevice("Cooler", "");
    ASSERT_EQ(monitor.GetDeviceCount(), 4);
    EXPECT_EQ(monitor.GetDevice(0), Sdk()->mainboard);
    EXPECT_EQ(monitor.GetDeviceType(1), DEVICE_TYPE_PROCESSOR) << "the processor package";
    EXPECT_EQ(monitor.GetDevice(2), supply);
    EXPECT_EQ(monitor.GetDevice(3), plain);
    EXPECT_EQ(monitor.GetDevice(4), nullptr);
    EXPECT_EQ(monitor.GetDeviceType(0), DEVICE_TYPE_MAINBOARD);
    EXPECT_EQ(monitor.GetDeviceType(2), DEVICE_TYPE_POWER_SUPPLY);
    char name[MONITOR_DEVICE_NAME_SIZE] = "untouched";
    EXPECT_EQ(monitor.GetDeviceName(4, name), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(monitor.GetDeviceName(2, name), 1);
    EXPECT_STREQ(name, "Power supply (PS-1234)");
    EXPECT_EQ(monitor.GetDeviceName(3, name), 1);
    EXPECT_STREQ(name, "Cooler");
    AddDevice("Late", "");
    EXPECT_EQ(monitor.GetDeviceCount(), 4) << "never rebuilt";
}

TEST_F(LocalMonitorTest, SensorsAreCountedAndIndexedAmongTheValidOnesOfTheirClass) {
    InitQuietly();
    CSerialDevice* supply = AddDevice("Power supply", "");
    auto* first = AddSensor<CTemperatureSensor>(supply, 0, 30.0f);
    auto* second = AddSensor<CTemperatureSensor>(supply, 1, 40.0f);
    auto* fan = AddSensor<CFanSensor>(supply, 0, 1200.0f);
    std::strcpy(second->name, "Secondary");
    ASSERT_EQ(monitor.GetDeviceCount(), 3) << "mainboard, processor package, supply";
    RefreshUntil([&] { return Sdk()->mainboard->memoryLoadSensor != nullptr; });
    EXPECT_EQ(monitor.GetSensorCount(2, -1), 3);
    EXPECT_EQ(monitor.GetSensorCount(2, SENSOR_CLASS_TEMPERATURE), 2);
    EXPECT_EQ(monitor.GetSensorCount(0, SENSOR_CLASS_UTILIZATION), 1) << "the memory load";
    EXPECT_EQ(monitor.GetSensorCount(-1, -1),
              monitor.GetSensorCount(0, -1) + monitor.GetSensorCount(1, -1) + 3);
    EXPECT_EQ(monitor.GetSensorCount(5, -1), 0);

    int id = 0;
    char* sensorName = nullptr;
    char* unit = nullptr;
    int raw = 0;
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    ASSERT_EQ(
        monitor.GetSensor(2, 1, SENSOR_CLASS_TEMPERATURE, &id, &sensorName, &unit, &raw, &value, &min, &max),
        1);
    EXPECT_EQ(id, second->id);
    EXPECT_EQ(sensorName, second->name);
    EXPECT_EQ(unit, second->unit);
    EXPECT_FLOAT_EQ(value, 40.0f);
    EXPECT_FLOAT_EQ(min, 40.0f);

    first->SetValue(SENSOR_UNSET_MAX, 0);
    EXPECT_EQ(monitor.GetSensorCount(2, SENSOR_CLASS_TEMPERATURE), 1);
    ASSERT_EQ(
        monitor.GetSensor(2, 0, SENSOR_CLASS_TEMPERATURE, &id, &sensorName, &unit, &raw, &value, &min, &max),
        1);
    EXPECT_EQ(id, second->id) << "the index moved when the first became invalid";
    id = 77;
    EXPECT_EQ(
        monitor.GetSensor(2, 1, SENSOR_CLASS_TEMPERATURE, &id, &sensorName, &unit, &raw, &value, &min, &max),
        0);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(monitor.GetSensor(9, 0, -1, &id, &sensorName, &unit, &raw, &value, &min, &max), 0);
    EXPECT_EQ(id, 77);

    monitor.ResetMinMax();
    for (CSensor* sensor :
         {static_cast<CSensor*>(first), static_cast<CSensor*>(second), static_cast<CSensor*>(fan)}) {
        EXPECT_FLOAT_EQ(sensor->GetMin(), SENSOR_UNSET_MIN);
        EXPECT_FLOAT_EQ(sensor->GetMax(), SENSOR_UNSET_MAX);
    }
}

TEST_F(LocalMonitorTest, RefreshReadsTheHardwareUnderBothLocks) {
    InitQuietly();
    auto* checking = new CLockCheckingMonitor;
    monitor.GetHardwareMonitorInterface()->monitors->AddTail(checking);
    RefreshUntil([&] { return checking->driverHeld; });
    EXPECT_GE(checking->updates, 1);
    EXPECT_TRUE(checking->driverHeld);
    EXPECT_TRUE(checking->sdkHeld);
    CSensor* load = Sdk()->mainboard->memoryLoadSensor;
    ASSERT_NE(load, nullptr);
    EXPECT_FLOAT_EQ(load->GetValue(), 75.0f);
    uint8_t port = 0;
    EXPECT_EQ(Sdk()->GetDriver()->ReadPortByte(0x80, &port), 0) << "the driver lock was let go";
}

TEST_F(LocalMonitorTest, ABusySdkSkipsTheTick) {
    InitQuietly();
    auto* checking = new CLockCheckingMonitor;
    monitor.GetHardwareMonitorInterface()->monitors->AddTail(checking);
    {
        SdkLockHolder holder(Sdk());
        monitor.Refresh();
    }
    EXPECT_EQ(checking->updates, 0);
    EXPECT_EQ(Sdk()->mainboard->memoryLoadSensor, nullptr);
    RefreshUntil([&] { return checking->updates != 0; });
    EXPECT_EQ(checking->updates, 1);
}

// The tree counts a device's valid sensors of a class; each chip counts its own list, invalid
// sensors included, and one device can gather the sensors of two chips.
TEST_F(LocalMonitorTest, FanControlReachesTheChipThatOwnsTheSensorAtItsOwnIndex) {
    InitQuietly();
    CSerialDevice* supply = AddDevice("Power supply", "");
    auto* first = new CControlledMonitor;
    auto* second = new CControlledMonitor;
    for (CControlledMonitor* chip : {first, second}) {
        chip->SetOwningDevice(supply);
        monitor.GetHardwareMonitorInterface()->monitors->AddTail(chip);
    }
    auto addDuty = [](CHardwareMonitor* chip, int index, float value) {
        auto* sensor = new CFanPwmSensor(index);
        chip->AddSensor(sensor);
        sensor->SetValue(value, 1);
    };
    addDuty(first, 0, -1.0f);
    addDuty(first, 1, 30.0f);
    addDuty(second, 0, 60.0f);
    auto* pump = new CPumpPwmSensor(0);
    second->AddSensor(pump);
    pump->SetValue(50.0f, 1);
    ASSERT_EQ(monitor.GetDeviceCount(), 3);
    ASSERT_EQ(monitor.GetSensorCount(2, SENSOR_CLASS_FAN_PWM), 2);

    EXPECT_EQ(RetriedWhileBusy([&] { return monitor.SetControlValue(2, 0, SENSOR_CLASS_FAN_PWM, 40.0f); }),
              1);
    EXPECT_EQ(monitor.SetControlValue(2, 1, SENSOR_CLASS_FAN_PWM, 45.0f), 1);
    int mode = 0;
    EXPECT_EQ(monitor.GetControlMode(2, 1, SENSOR_CLASS_FAN_PWM, &mode), 1);
    EXPECT_EQ(mode, PWM_MODE_MANUAL);
    EXPECT_EQ(monitor.SetControlMode(2, 0, SENSOR_CLASS_PUMP_PWM, PWM_MODE_AUTO), 1);

    ASSERT_EQ(first->calls.size(), 1u);
    EXPECT_EQ(first->calls[0].operation, "value");
    EXPECT_EQ(first->calls[0].index, 1) << "after the chip's invalid output";
    EXPECT_FLOAT_EQ(first->calls[0].value, 40.0f);
    ASSERT_EQ(second->calls.size(), 3u);
    EXPECT_EQ(second->calls[0].index, 0);
    EXPECT_FLOAT_EQ(second->calls[0].value, 45.0f);
    EXPECT_EQ(second->calls[1].operation, "get mode");
    EXPECT_EQ(second->calls[2].classCode, SENSOR_CLASS_PUMP_PWM);
    EXPECT_FLOAT_EQ(second->calls[2].value, PWM_MODE_AUTO);

    EXPECT_EQ(monitor.SetControlValue(2, 2, SENSOR_CLASS_FAN_PWM, 40.0f), 0) << "no third valid output";
    EXPECT_EQ(monitor.SetControlValue(0, 0, SENSOR_CLASS_FAN_PWM, 40.0f), 0) << "the mainboard has no output";
    EXPECT_EQ(monitor.SetControlValue(7, 0, SENSOR_CLASS_FAN_PWM, 40.0f), 0) << "no such device";
    {
        SdkLockHolder holder(Sdk());
        EXPECT_EQ(monitor.SetControlValue(2, 0, SENSOR_CLASS_FAN_PWM, 40.0f), 0) << "busy SDK";
    }
    EXPECT_EQ(first->calls.size() + second->calls.size(), 4u);
}

TEST_F(LocalMonitorTest, TheReportHasTheMonitoringAndProcessorSections) {
    ASSERT_EQ(monitor.Init(), 1);
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const std::string& text = report.text;
    char model[128];
    std::snprintf(model, sizeof model, "Mainboard Model\t\t%s (0x%08X - 0x%08X)\n\n", BOARD_PRODUCT,
                  static_cast<unsigned>(ORVIKSDK::SumString(BOARD_PRODUCT)),
                  static_cast<unsigned>(ORVIKSDK::HashString(BOARD_PRODUCT)));
    EXPECT_EQ(text.rfind("Monitoring\n----", 0), 0u) << text.substr(0, 200);
    const size_t modelLine = text.find(model);
    const size_t lpcio = text.find("LPCIO\n");
    const size_t monitors = text.find("Hardware Monitors\n");
    const size_t processors = text.find("Processors\n----");
    ASSERT_NE(modelLine, std::string::npos) << text.substr(0, 300);
    EXPECT_LT(modelLine, lpcio);
    EXPECT_LT(lpcio, monitors);
    ASSERT_NE(processors, std::string::npos);
    EXPECT_LT(monitors, processors);
}

// The zone's sensor joins the mainboard with its first reading, and the report ends with the
// namespace; without the ACPI scan neither is there.
TEST_F(LocalMonitorTest, TheAcpiScanPutsTheZonesOnTheMainboardAndItsTreeInTheReport) {
    pc.Namespace().AddMethod("\\_TZ_.TZ01._TMP", {platform::hw::sim::AcpiInteger(3132)});
    for (const bool useACPI : {true, false}) {
        SCOPED_TRACE(useACPI ? "ACPI scan on" : "ACPI scan off");
        // a closed monitor is only deleted, so each scan has a monitor of its own
        CLocalMonitor scanned("DESKTOP");
        scanned.options.useACPI = useACPI;
        ASSERT_EQ(scanned.Init(), 1);
        EXPECT_EQ(scanned.GetACPIInterface() != nullptr, useACPI);
        const CSensor* zone = nullptr;
        CTListIterator<CSensor> sensors(Sdk()->mainboard->GetSensorList());
        for (const CSensor* sensor = sensors.GetFirst(); sensor != nullptr; sensor = sensors.GetNext()) {
            if (std::strcmp(sensor->name, "TZ01") == 0) {
                zone = sensor;
            }
        }
        EXPECT_EQ(zone != nullptr, useACPI);
        if (zone != nullptr) {
            EXPECT_FLOAT_EQ(zone->value, 40.0f);
        }
        CReportGenerator_Buffer report;
        scanned.Report(&report);
        const std::string tree = "ACPI Tree\t\t\n_TZ_\n  TZ01\n    _TMP\n";
        EXPECT_EQ(report.text.size() >= tree.size() &&
                      report.text.compare(report.text.size() - tree.size(), tree.size(), tree) == 0,
                  useACPI)
            << report.text.substr(report.text.size() > 200 ? report.text.size() - 200 : 0);
        scanned.Close();
    }
}

TEST_F(LocalMonitorTest, DrivesAreDevicesWithTheirTemperaturesSpaceAndReportSection) {
    platform::storage::stSimulatedDrive disk;
    disk.identify = AtaIdentify();
    disk.smart = SmartData({{9, {0x10, 0x27}}, {194, {38}}});
    disk.sizeBytes = 1000204886016;
    pc.Storage().AddDrive(disk);
    pc.Storage().AddMount({"/", 0, 100ull << 30, 25ull << 30});
    ASSERT_EQ(monitor.Init(), 1);
    int drive = -1;
    for (int n = 0; n < monitor.GetDeviceCount(); ++n) {
        drive = monitor.GetDeviceType(n) == DEVICE_TYPE_DRIVE ? n : drive;
    }
    ASSERT_NE(drive, -1);
    char name[MONITOR_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(monitor.GetDeviceName(drive, name), 1);
    EXPECT_STREQ(name, "WDC WD10EZEX-00BN5A0 (WD-WCC3F1234567)");
    auto* device = static_cast<CCompositeDevice*>(monitor.GetDevice(drive));
    ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_TEMPERATURE), 1)
        << "the first update linked the temperature";
    EXPECT_STREQ(device->GetSensor(0, SENSOR_CLASS_TEMPERATURE)->name, "Assembly");
    EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_TEMPERATURE)->value, 38.0f);
    ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_UTILIZATION), 1);
    EXPECT_STREQ(device->GetSensor(0, SENSOR_CLASS_UTILIZATION)->name, "Space (/)");
    EXPECT_EQ(device->GetSensorCount(SENSOR_CLASS_COUNTER), 0) << "the counters stay outside the drive";
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const size_t storage = report.text.find("Storage\n----");
    ASSERT_NE(storage, std::string::npos);
    EXPECT_NE(report.text.find("Drive\t0\n\tName\t\t\tWDC WD10EZEX-00BN5A0\n", storage), std::string::npos);
}

// ICH9's SMBus with two DDR3 modules, one with a JC-42.4 sensor: the modules are devices named
// after their maker and part number, the sensor's temperature is in the tree and follows the
// refresh, and its monitor is in the report.
TEST_F(LocalMonitorTest, MemoryModulesAreDevicesWithTheirTemperatures) {
    pc.AddPciFunction(0, 0x1F, 0).SetByte(0x0E, 0x80);
    pc.AddPciFunction(0, 0x1F, 3)
        .SetId(0x8086, 0x2930)
        .SetDword(0x04, 1)
        .SetDword(0x20, 0xF001)
        .SetDword(0x40, 1);
    auto& smbus =
        platform::hw::sim::SMBusHostController::Attach(pc.Ports(), 0xF000, platform::hw::sim::SMBUS_HOST_ICH);
    smbus.segment.AddSpd(0x50, Ddr3Image().Sealed());
    smbus.segment.AddSpd(0x51, Ddr3Image().Serial(122, 0x00000051).Sealed());
    auto& sensor = smbus.segment.Add<platform::hw::sim::Jc42Sensor>(0x19, uint16_t{0x1131}, uint16_t{0x0800});
    sensor.SetTemperature(36.5);
    ASSERT_EQ(monitor.Init(), 1);
    std::vector<int> modules;
    for (int n = 0; n < monitor.GetDeviceCount(); ++n) {
        if (monitor.GetDeviceType(n) == DEVICE_TYPE_MEMORY_MODULE) {
            modules.push_back(n);
        }
    }
    ASSERT_EQ(modules.size(), 2u);
    char name[MONITOR_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(monitor.GetDeviceName(modules[1], name), 1);
    EXPECT_STREQ(name, "Kingston KVR16N11S8/4       (00000051)");
    EXPECT_EQ(monitor.GetSensorCount(modules[0], SENSOR_CLASS_TEMPERATURE), 0);
    ASSERT_EQ(monitor.GetSensorCount(modules[1], SENSOR_CLASS_TEMPERATURE), 1);
    int id = 0;
    int raw = 0;
    char* sensorName = nullptr;
    char* unit = nullptr;
    float value = 0;
    float min = 0;
    float max = 0;
    ASSERT_EQ(monitor.GetSensor(modules[1], 0, SENSOR_CLASS_TEMPERATURE, &id, &sensorName, &unit, &raw,
                                &value, &min, &max),
              1);
    EXPECT_STREQ(sensorName, "core");
    EXPECT_FLOAT_EQ(value, 36.5f);
    sensor.SetTemperature(-2.0);
    RefreshUntil([&] {
        monitor.GetSensor(modules[1], 0, SENSOR_CLASS_TEMPERATURE, &id, &sensorName, &unit, &raw, &value,
                          &min, &max);
        return value < 0.0f;
    });
    EXPECT_FLOAT_EQ(value, -2.0f);
    EXPECT_FLOAT_EQ(min, -2.0f);
    EXPECT_FLOAT_EQ(max, 36.5f);
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    EXPECT_NE(
        report.text.find("Hardware monitor\t\tDIMM\n\tTemperature 0\t\t-1 degC (28 degF) [0x1FE0] (core)\n"),
        std::string::npos)
        << report.text.substr(0, 2000);
}

TEST_F(LocalMonitorTest, AUsbPowerSupplyIsADeviceWithItsReadingsAndReportLines) {
    auto supply = std::make_shared<stCorsairHidSupply>();
    supply->pmbus.model = "RM850i";
    supply->pmbus.words = {
        {{0, 0x88}, 0xF9CC}, {{0, 0x8B}, 0xE0C1}, {{0, 0x8C}, 0xF83D}, {{0, 0x8D}, 0xF851}};
    pc.Usb().PlugHid({0x1B1C, 0x1C0C, "RM850i", CORSAIR_HID_DESCRIPTOR,
                      [supply](std::span<const uint8_t> output) { return supply->Answer(output); }});
    ASSERT_EQ(monitor.Init(), 1);
    int found = -1;
    for (int n = 0; n < monitor.GetDeviceCount(); ++n) {
        found = monitor.GetDeviceType(n) == DEVICE_TYPE_POWER_SUPPLY ? n : found;
    }
    ASSERT_NE(found, -1);
    char name[MONITOR_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(monitor.GetDeviceName(found, name), 1);
    EXPECT_STREQ(name, "Corsair RM850i");
    auto* device = static_cast<CCompositeDevice*>(monitor.GetDevice(found));
    ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_VOLTAGE), 2);
    EXPECT_STREQ(device->GetSensor(0, SENSOR_CLASS_VOLTAGE)->name, "Input");
    EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_VOLTAGE)->value, 230.0f);
    EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_TEMPERATURE)->value, 40.5f);
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    const size_t section = report.text.find("Hardware monitor\t\tHardware monitor ID=0x1B1C1C00\n");
    ASSERT_NE(section, std::string::npos);
    EXPECT_NE(report.text.find("\tVoltage 0\t\t230.00 Volts [0xF9CC] (Input)\n", section), std::string::npos);
    EXPECT_NE(report.text.find("\tPower 0\t\t\t367.91 W (+12V)\n", section), std::string::npos);
    EXPECT_NE(report.text.find("Register space\t\t\tWIN32 HID\n", section), std::string::npos);
}

// An ESA cooler has no device of the USB walk's own: it is shown under one named by its
// product string, so that its readings reach the tree and its fan duty the fan control.
TEST_F(LocalMonitorTest, AnEsaCoolerIsADeviceWhoseFanDutyCanBeSet) {
    const int number = pc.Usb().PlugHid({0x0955, 11, "ESA Cooler", ESA_DESCRIPTOR, nullptr});
    std::vector<std::vector<uint8_t>> outputs;
    pc.Usb().AnswerReportRequests(
        number, [&outputs](platform::usb::HidReportKind kind, std::span<const uint8_t> report) {
            if (kind == platform::usb::HID_REPORT_OUTPUT) {
                outputs.emplace_back(report.begin(), report.end());
                return std::optional(std::vector<uint8_t>{});
            }
            if (kind == platform::usb::HID_REPORT_FEATURE) {
                return std::optional(std::vector<uint8_t>{0x03, 0xBC, 0x02, 0x58, 0x02, 0xC2, 0x01, 2});
            }
            return std::optional(
                std::vector<uint8_t>{0x01, 120, 0xE8, 0x03, 0x0D, 0x02, 51, 0xB8, 0x0B, 128, 64, 3, 200});
        });
    ASSERT_EQ(monitor.Init(), 1);
    int found = -1;
    for (int n = 0; n < monitor.GetDeviceCount(); ++n) {
        found = monitor.GetDeviceType(n) == DEVICE_TYPE_WATER_COOLER ? n : found;
    }
    ASSERT_NE(found, -1);
    char name[MONITOR_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(monitor.GetDeviceName(found, name), 1);
    EXPECT_STREQ(name, "ESA Cooler");
    auto* device = static_cast<CCompositeDevice*>(monitor.GetDevice(found));
    ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_FAN), 1);
    EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_FAN)->value, 1500.0f);
    EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_POWER)->value, 120.0f);
    EXPECT_EQ(monitor.SetControlValue(found, 0, SENSOR_CLASS_FAN_PWM, 50.0f), 1);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], (std::vector<uint8_t>{0x02, 127, 64, 3}));
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    EXPECT_NE(report.text.find("Hardware monitor\t\tESA Cooler\n"), std::string::npos);
}

// The kernel's graphics statistics make the adapter, its engines' load becomes its "GPU"
// sensor, which each refresh updates, and the report has the display section with the
// monitor.
TEST_F(LocalMonitorTest, TheDisplayAdapterIsADeviceWhoseLoadTheRefreshUpdates) {
    pc.AddPciFunction(1, 0, 0).SetId(0x1002, 0x67DF).SetDword(0x08, 0x030000E7);
    platform::graphics::stSimulatedAdapter gpu;
    gpu.devicePath = "\\\\?\\pci#ven_1002&dev_67df&subsys_34111462&rev_e7#4&1&0&0008#{1ca05180}";
    gpu.description = "Radeon RX 580";
    gpu.luid = 0x4D2;
    gpu.bus = 1;
    gpu.device = 0;
    gpu.function = 0;
    gpu.nodeRunningTimes = {0, 0};
    const unsigned index = pc.Graphics().AddAdapter(gpu);
    pc.Graphics().AddMonitor(edid_blobs::DellS2718());
    ASSERT_EQ(monitor.Init(), 1);
    ASSERT_NE(monitor.GetCPUInterface(), nullptr);
    // The processor pollers would move the virtual clock on between the readings.
    monitor.GetCPUInterface()->Close();
    int adapter = -1;
    for (int n = 0; n < monitor.GetDeviceCount(); ++n) {
        adapter = monitor.GetDeviceType(n) == DEVICE_TYPE_DISPLAY_ADAPTER ? n : adapter;
    }
    ASSERT_NE(adapter, -1);
    char name[MONITOR_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(monitor.GetDeviceName(adapter, name), 1);
    EXPECT_STREQ(name, "Radeon RX 580");
    auto* device = static_cast<CCompositeDevice*>(monitor.GetDevice(adapter));
    ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_UTILIZATION), 1);
    CSensor* load = device->GetSensor(0, SENSOR_CLASS_UTILIZATION);
    EXPECT_STREQ(load->name, "GPU");
    EXPECT_FLOAT_EQ(load->GetValue(), 0.0f) << "the first reading primes";
    // The scan's own waits after the first reading count in the first interval: the second
    // one is the second exactly, each engine busy a quarter of it.
    for (uint64_t busy : {2500000, 5000000}) {
        const float before = load->GetValue();
        pc.Time().Advance(1000000000);
        pc.Graphics().SetNodeRunningTime(index, 0, busy);
        pc.Graphics().SetNodeRunningTime(index, 1, busy);
        RefreshUntil([&] { return load->GetValue() != before; });
    }
    EXPECT_NEAR(load->GetValue(), 50.0f, 0.01f);
    CReportGenerator_Buffer report;
    monitor.Report(&report);
    EXPECT_NE(report.text.find("Display adapter 0\t\n\tID\t\t\t0x2140001\n\tName\t\t\tRadeon RX 580\n"
                               "\tBoard Manufacturer\tMicro-Star International Co., Ltd. (MSI)\n"
                               "\tCodename\t\tPolaris\n\tTechnology\t\t14 nm\n\tMemory type\t\tGDDR5\n"
                               "\tPCI device\t\tbus 1 (0x1), device 0 (0x0), function 0 (0x0)\n"),
              std::string::npos);
    EXPECT_NE(report.text.find("\tModel\t\t\tS2718HN/NX (Dell Computer)\n"), std::string::npos);
}

// The vendors' libraries serve their GPUs: the NVIDIA and AMD adapters' sensors are the
// libraries' readings, under each adapter in the tree.
TEST_F(LocalMonitorTest, TheVendorLibrariesSensorsShowUnderTheirAdapters) {
    pc.AddPciFunction(1, 0, 0).SetId(0x10DE, 0x1B80).SetDword(0x08, 0x030000A1);
    pc.AddPciFunction(2, 0, 0).SetId(0x1002, 0x67DF).SetDword(0x08, 0x030000E7);
    for (int bus : {1, 2}) {
        platform::graphics::stSimulatedAdapter gpu;
        gpu.devicePath = bus == 1 ? "\\\\?\\pci#ven_10de&dev_1b80&subsys_37151462&rev_a1#1#{1ca05180}"
                                  : "\\\\?\\pci#ven_1002&dev_67df&subsys_34111462&rev_e7#2#{1ca05180}";
        gpu.description = "Adapter";
        gpu.luid = 0x100u + static_cast<unsigned>(bus);
        gpu.bus = bus;
        gpu.device = 0;
        gpu.function = 0;
        pc.Graphics().AddAdapter(gpu);
    }
    platform::graphics::stNvGpu nvidia;
    nvidia.fullName = "GeForce GTX 1080";
    nvidia.deviceId = 0x1B8010DE;
    nvidia.bus = 1;
    nvidia.temperatures = {65};
    nvidia.tachometer = 1500;
    nvidia.microvolts = 1062500;
    pc.NvidiaLibrary().SetPresent(true);
    pc.NvidiaLibrary().AddGpu(nvidia);
    platform::graphics::stAdlAdapter amd;
    amd.index = 0;
    amd.bus = 2;
    amd.name = "Radeon RX 580 Series";
    amd.temperature = 61000;
    amd.fanRpm = 1100;
    amd.voltage = 1150;
    pc.AmdLibrary().SetPresentAs({"atiadlxx.dll"});
    pc.AmdLibrary().AddAdapter(amd);
    ASSERT_EQ(monitor.Init(), 1);
    struct stExpected {
        const char* name;
        float temperature;
        float fan;
        float voltage;
    };
    for (const stExpected& expected : {stExpected{"NVIDIA GeForce GTX 1080", 65.0f, 1500.0f, 1.0625f},
                                       stExpected{"Radeon RX 580 Series", 61.0f, 1100.0f, 1.15f}}) {
        CCompositeDevice* device = nullptr;
        for (int n = 0; n < monitor.GetDeviceCount(); ++n) {
            char name[MONITOR_DEVICE_NAME_SIZE] = {};
            if (monitor.GetDeviceType(n) == DEVICE_TYPE_DISPLAY_ADAPTER && monitor.GetDeviceName(n, name) &&
                std::strcmp(name, expected.name) == 0) {
                device = static_cast<CCompositeDevice*>(monitor.GetDevice(n));
            }
        }
        ASSERT_NE(device, nullptr) << expected.name;
        ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_TEMPERATURE), 1) << expected.name;
        EXPECT_STREQ(device->GetSensor(0, SENSOR_CLASS_TEMPERATURE)->name, "GPU");
        EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_TEMPERATURE)->GetValue(), expected.temperature);
        ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_FAN), 1) << expected.name;
        EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_FAN)->GetValue(), expected.fan);
        ASSERT_EQ(device->GetSensorCount(SENSOR_CLASS_VOLTAGE), 1) << expected.name;
        EXPECT_FLOAT_EQ(device->GetSensor(0, SENSOR_CLASS_VOLTAGE)->GetValue(), expected.voltage);
    }
}

TEST_F(LocalMonitorTest, TjMaxIsTheCoreTemperatureReferenceOfIntelProcessors) {
    ASSERT_EQ(monitor.Init(), 1);
    EXPECT_FLOAT_EQ(monitor.GetTjMax(0, 0), -1.0f) << "no core temperature yet";
    CTListIterator<CCPUThread> threads(monitor.GetCPUInterface()->threads);
    std::vector<CTemperatureSensor*> sensors;
    ASSERT_EQ(monitor.LockSDK(INFINITE), 1);
    for (CCPUThread* thread = threads.GetFirst(); thread != nullptr; thread = threads.GetNext()) {
        auto* sensor = new CTemperatureSensor(sensors.size());
        sensor->reference = 100.0f;
        Sdk()->sensors->AddTail(sensor);
        thread->coreTemperatureSensor = sensor;
        sensors.push_back(sensor);
    }
    monitor.UnlockSDK();
    EXPECT_FLOAT_EQ(monitor.GetTjMax(0, 0), 100.0f);
    EXPECT_EQ(monitor.SetTjMax(0, 95.0f), 1);
    for (const CTemperatureSensor* sensor : sensors) {
        EXPECT_FLOAT_EQ(sensor->reference, 95.0f);
    }
    EXPECT_FLOAT_EQ(monitor.GetTjMax(0, 0), 95.0f);
    EXPECT_FLOAT_EQ(monitor.GetTjMax(1, 0), -1.0f) << "no second processor";
    EXPECT_FLOAT_EQ(monitor.GetTjMax(0, 5), -1.0f) << "no such core";

    threads.GetFirst()->classCode = 0x2100000;
    EXPECT_FLOAT_EQ(monitor.GetTjMax(0, 0), -1.0f) << "not an Intel processor";
    EXPECT_EQ(monitor.SetTjMax(0, 80.0f), 1);
    EXPECT_FLOAT_EQ(sensors[0]->reference, 95.0f);
}

}  // namespace
