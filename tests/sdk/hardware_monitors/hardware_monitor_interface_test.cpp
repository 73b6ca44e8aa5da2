#include "sdk/hardware_monitors/hardware_monitor_interface.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "platform/kernel/memory_status.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/device.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/firmware/dmi_structures.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "tests/sdk/access/sim_sdk_fixture.h"
#include "tests/sdk/firmware/smbios_table.h"
#include "tests/sdk/hardware_monitors/register_space_fake.h"
#include "tests/sdk/list_walk.h"

namespace {

using Calls = std::vector<std::string>;

// Texts whose board hash is the key named beside them.
constexpr const char* STOPPING_PRODUCT = "DAADFDNABDGJH";        // 0xCA9CD788
constexpr const char* OTHER_STOPPING_PRODUCT = "AAAAGFZFBDALM";  // 0xF3C54BCD
constexpr const char* STOPPING_SERIAL = "94ABCAQ";               // 0x4B6E71

constexpr int FULL_VCORE_BOARD = static_cast<int>(0xD1667570);
constexpr int PACKAGE_REFERENCE_BOARD = 0x429435FC;

const Calls PLATFORM_DETECTORS = {"UGuru",    "Laptops",       "VIA686",         "AppleSMC",   "AsusEC",
                                  "AMDSB600", "MemoryModules", "USBDevices",     "USBCoolers", "ACPI",
                                  "IntelNUC", "Batteries",     "NetworkAdapters"};

Calls Joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Calls Without(Calls calls, const std::string& left) {
    std::erase(calls, left);
    return calls;
}

// Every detector records its name; a detector may be given something to do as well.
class CRecordingInterface : public CHardwareMonitorInterface {
public:
    explicit CRecordingInterface(int flags = HARDWARE_MONITOR_FLAG_USB_COOLERS)
        : CHardwareMonitorInterface(-1, -1, flags) {}

    Calls calls;
    std::map<std::string, std::function<int()>> actions;

protected:
    int DetectSuperIO() override { return Record("SuperIO"); }
    int DetectAsusWMI() override { return Record("AsusWMI"); }
    int ProbeSuperIOChips(CDevice* device) override {
        return Record("SuperIOChips " + std::string(device->GetName()));
    }
    int ProbeISAMonitor() override { return Record("ISA"); }
    int ScanSMBusMonitors() override { return Record("SMBus"); }
    int DetectUGuru() override { return Record("UGuru"); }
    int DetectLaptops() override { return Record("Laptops"); }
    int DetectVIA686() override { return Record("VIA686"); }
    int DetectAppleSMC() override { return Record("AppleSMC"); }
    int DetectAsusEC() override { return Record("AsusEC"); }
    int DetectAMDSB600() override { return Record("AMDSB600"); }
    int DetectMemoryModuleMonitors() override { return Record("MemoryModules"); }
    int DetectUSBDevices() override { return Record("USBDevices"); }
    int DetectUSBCoolers() override { return Record("USBCoolers"); }
    int DetectACPIMonitors() override { return Record("ACPI"); }
    int DetectIntelNUC() override { return Record("IntelNUC"); }
    int DetectBatteries() override { return Record("Batteries"); }
    int DetectNetworkAdapters() override { return Record("NetworkAdapters"); }
    int DetectDisplayAPIMonitors() override { return Record("DisplayAPI"); }

private:
    int Record(const std::string& name) {
        calls.push_back(name);
        auto action = actions.find(name);
        return action != actions.end() ? action->second() : 0;
    }
};

class CNamedDevice : public CDevice {
public:
    CNamedDevice(int type, const char* name) : CDevice(type), m_name(name) {}
    void Report(CReportGenerator* report) override { report->WriteLine("\tDevice", "\t\t", "%s", m_name); }
    const char* GetName() override { return m_name; }

private:
    const char* m_name;
};

// Logs what the interface asks of it.
class CLoggingMonitor : public CHardwareMonitor {
public:
    CLoggingMonitor(Calls* log, std::string tag, int kind = SOURCE_KIND_CHIP)
        : CHardwareMonitor(kind, 0x900012), m_log(log), m_tag(std::move(tag)) {}
    int CreateSensors() override {
        m_log->push_back(m_tag + " create");
        return 0;
    }
    int Update() override {
        m_log->push_back(m_tag + " update");
        return 1;
    }
    void Close() override { m_log->push_back(m_tag + " close"); }

private:
    Calls* m_log;
    std::string m_tag;
};

// A chip with one VCORE input and one CPU temperature, read at a fixed pin voltage and count.
class CVcoreChip : public CHardwareMonitor {
public:
    explicit CVcoreChip(int kind = SOURCE_KIND_CHIP) : CHardwareMonitor(kind, 0x5CA300C1) {
        voltageTable = VOLTAGES;
        temperatureTable = TEMPERATURES;
    }
    int CreateSensors() override {
        vcore = new CVoltageSensor(0);
        cpu = new CTemperatureSensor(0);
        AddSensor(vcore);
        AddSensor(cpu);
        ApplyLabelTables();
        return 1;
    }
    int Update() override {
        vcore->input = 0.6f;
        cpu->raw = 40;
        ComputeValues();
        return 1;
    }

    CVoltageSensor* vcore = nullptr;
    CTemperatureSensor* cpu = nullptr;

private:
    static constexpr stVoltageLabelEntry VOLTAGES[] = {
        {"CPU VCORE", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1, 1},
        {nullptr, LABEL_TABLE_END, 0, 0, 0}};
    static constexpr stSensorLabelEntry TEMPERATURES[] = {
        {"CPU", LabelSensorId(SENSOR_CLASS_TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 0), TEMP_FORMAT_SIGNED},
        {nullptr, LABEL_TABLE_END, 0}};
};

SmbiosTable WithSystem(const char* product, const char* serial) {
    SmbiosTable table;
    table.Add(DMI_TYPE_SYSTEM, Formatted(0x1B).Byte(4, 1).Byte(5, 2).Byte(7, 3), {"Maker", product, serial});
    return table;
}

// A type-40 structure with one entry per text.
SmbiosTable& WithAdditionalTexts(SmbiosTable& table, const std::vector<std::string>& texts) {
    Formatted formatted(static_cast<uint8_t>(5 + 5 * texts.size()));
    formatted.Byte(4, static_cast<uint8_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        formatted.Byte(5 + 5 * i, 5).Byte(5 + 5 * i + 4, static_cast<uint8_t>(i + 1));
    }
    return table.Add(DMI_TYPE_ADDITIONAL_INFORMATION, formatted, texts);
}

class HardwareMonitorInterfaceTest : public SimSdkTest {
protected:
    void TearDown() override {
        platform::UseMeminfoFile("");
        std::remove(m_meminfo.c_str());
        SimSdkTest::TearDown();
    }
    CMainboard* Board(int key) {
        auto* board = new CMainboard("Mainboard");
        board->boardKey = key;
        sdk->SetMainboard(board);
        return board;
    }
    void Smbios(SmbiosTable table) {
        pc.Firmware().Set(platform::FIRMWARE_PROVIDER_RSMB, 0, table.End().RawSmbios());
        ASSERT_EQ(sdk->CreateDMIInterface(), 1);
    }
    void SuperIODevices() {
        sdk->AddDevice(new CNamedDevice(DEVICE_TYPE_LPCIO, "ITE IT8721F"));
        sdk->AddDevice(new CNamedDevice(DEVICE_TYPE_LPCIO | DEVICE_TYPE_PROCESSOR, "bit 3 only"));
        sdk->AddDevice(new CNamedDevice(DEVICE_TYPE_LPCIO, "Fintek F71808E"));
    }
    void MemoryLoad(int percent) {
        std::ofstream(m_meminfo) << "MemTotal: 1000 kB\nMemAvailable: " << (1000 - percent * 10) << " kB\n";
        platform::UseMeminfoFile(m_meminfo);
    }

private:
    std::string m_meminfo = testing::TempDir() + "hwmon_meminfo_" + std::to_string(getpid());
};

const Calls PROBED_CHIPS = {"SuperIOChips ITE IT8721F", "SuperIOChips Fintek F71808E", "ISA", "SMBus"};

TEST_F(HardwareMonitorInterfaceTest, DetectionRunsInItsFixedOrder) {
    SuperIODevices();
    CRecordingInterface hwm;
    EXPECT_EQ(hwm.Init(), 1);
    EXPECT_EQ(hwm.calls, Joined({{"SuperIO", "AsusWMI"}, PROBED_CHIPS, PLATFORM_DETECTORS, {"DisplayAPI"}}));
}

struct stGateCase {
    int boardKey;
    int flags;
    bool asusWmi;
    Calls expected;
    const char* why;
};

TEST_F(HardwareMonitorInterfaceTest, BoardKeysAndFlagsGateTheSteps) {
    const Calls full = Joined({{"SuperIO", "AsusWMI"}, PROBED_CHIPS, PLATFORM_DETECTORS, {"DisplayAPI"}});
    const int coolers = HARDWARE_MONITOR_FLAG_USB_COOLERS;
    const stGateCase cases[] = {
        {0x2248, coolers, false, {"DisplayAPI"}, "no probing at all"},
        {0x2290, coolers, false, {"DisplayAPI"}, "no probing at all"},
        {0x22A00, coolers, false, {"DisplayAPI"}, "no probing at all"},
        {0x539AA0, coolers, false, {"DisplayAPI"}, "no probing at all"},
        {0x69ED20, coolers, false, {"DisplayAPI"}, "without PCI interface"},
        {0x825704, coolers, false, Joined({{"SuperIO", "AsusWMI"}, PROBED_CHIPS, {"DisplayAPI"}}),
         "chips only"},
        {0x4D21A049, coolers, false, Without(full, "ACPI"), "no ACPI monitors"},
        {-1, 0, false, Without(full, "USBCoolers"), "coolers need their flag"},
        {-1, coolers | HARDWARE_MONITOR_FLAG_NO_SMBUS, false, Without(full, "SMBus"), "no SMBus scan"},
        {-1, coolers, true, Joined({{"SuperIO", "AsusWMI"}, PLATFORM_DETECTORS, {"DisplayAPI"}}),
         "the firmware source stands for the chips"},
    };
    for (const stGateCase& c : cases) {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        SuperIODevices();
        Board(c.boardKey);
        CRecordingInterface hwm(c.flags);
        hwm.actions["AsusWMI"] = [&] { return c.asusWmi ? 1 : 0; };
        EXPECT_EQ(hwm.Init(), 1) << c.why;
        EXPECT_EQ(hwm.calls, c.expected) << std::hex << c.boardKey << ": " << c.why;
    }
}

TEST_F(HardwareMonitorInterfaceTest, TheGatedChipsetBoardIsProbedWhenItsPchIsPresent) {
    Board(0x69ED20);
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x29C0);
    ASSERT_EQ(sdk->CreatePCIInterface(), 1);
    sdk->GetPCIInterface()->ScanDevices();
    CRecordingInterface without;
    without.Init();
    EXPECT_EQ(without.calls, Calls{"DisplayAPI"});
    pc.AddPciFunction(0, 0x1F, 0).SetId(0x8086, 0xA149);
    sdk->GetPCIInterface()->ScanDevices();
    CRecordingInterface with;
    with.Init();
    EXPECT_EQ(with.calls.front(), "SuperIO");
    EXPECT_EQ(with.calls.back(), "DisplayAPI");
}

struct stSmbiosGateCase {
    const char* product;
    const char* serial;
    int expected;
};

TEST_F(HardwareMonitorInterfaceTest, SmbiosSystemTextsStopDetection) {
    const stSmbiosGateCase cases[] = {
        {STOPPING_PRODUCT, "1234", 0}, {OTHER_STOPPING_PRODUCT, "", 0}, {"Ordinary PC", STOPPING_SERIAL, 0},
        {"", STOPPING_SERIAL, 1},  // the serial counts only beside a product
        {"Ordinary PC", "1234", 1},
    };
    for (const stSmbiosGateCase& c : cases) {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        Smbios(WithSystem(c.product, c.serial));
        CRecordingInterface hwm;
        EXPECT_EQ(hwm.Init(), c.expected) << c.product << " / " << c.serial;
        EXPECT_EQ(hwm.calls.empty(), c.expected == 0);
        EXPECT_EQ(sdk->CreateHardwareMonitorInterface(-1, -1, 0), c.expected);
        EXPECT_EQ(sdk->hardwareMonitorInterface != nullptr, c.expected == 1);
        EXPECT_EQ(sdk->FindInterface(INTERFACE_TYPE_HARDWARE_MONITOR) != nullptr, c.expected == 1);
    }
}

TEST_F(HardwareMonitorInterfaceTest, EveryMonitorIsScannedAndReadOnceInListOrder) {
    Calls log;
    CRecordingInterface hwm;
    hwm.actions["ISA"] = [&] {
        hwm.monitors->AddTail(new CLoggingMonitor(&log, "isa"));
        return 1;
    };
    hwm.actions["Batteries"] = [&] {
        hwm.monitors->AddTail(new CLoggingMonitor(&log, "battery", SOURCE_KIND_BATTERY));
        return 1;
    };
    hwm.actions["DisplayAPI"] = [&] {
        hwm.monitors->AddTail(new CLoggingMonitor(&log, "display", SOURCE_KIND_DISPLAY_API));
        return 1;
    };
    ASSERT_EQ(hwm.Init(), 1);
    EXPECT_EQ(log, (Calls{"isa create", "isa update", "battery create", "battery update", "display create",
                          "display update"}));
    log.clear();
    for (int tick = 0; tick < 6; ++tick) {
        hwm.Update();
    }
    EXPECT_EQ(log, (Calls{"display update", "isa update", "battery update", "display update", "isa update",
                          "battery update", "display update"}))
        << "dividers 3, 3 and 2";
    log.clear();
    hwm.Close();
    EXPECT_EQ(log, (Calls{"isa close", "battery close", "display close"}));
    EXPECT_EQ(hwm.monitors->GetCount(), 3);
}

struct stVoltageQuirkCase {
    int boardKey;
    std::vector<std::string> texts;
    float scale;
};

// The first reading was taken at scale 1: after the quirk only readings of the new scale
// may count as minimum and maximum.
TEST_F(HardwareMonitorInterfaceTest, HalvedVcoreFirmwareDoublesTheChipsVcore) {
    const stVoltageQuirkCase cases[] = {
        {-1, {"Mordor"}, 2.0f},
        {-1, {"MORDOR", "Mordor"}, 2.0f},
        {-1, {"mordor", "Mordor II"}, 1.0f},
        {FULL_VCORE_BOARD, {"Mordor"}, 1.0f},
        {-1, {}, 1.0f},
    };
    for (const stVoltageQuirkCase& c : cases) {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        SmbiosTable table = WithSystem("Ordinary PC", "1234");
        if (!c.texts.empty()) {
            WithAdditionalTexts(table, c.texts);
        }
        Smbios(table);
        Board(c.boardKey);
        CRecordingInterface hwm;
        auto* chip = new CVcoreChip;
        auto* battery = new CVcoreChip(SOURCE_KIND_BATTERY);
        hwm.actions["ISA"] = [&] {
            hwm.monitors->AddTail(chip);
            hwm.monitors->AddTail(battery);
            return 1;
        };
        ASSERT_EQ(hwm.Init(), 1);
        EXPECT_FLOAT_EQ(chip->vcore->scale, c.scale);
        EXPECT_FLOAT_EQ(battery->vcore->scale, 1.0f) << "chips only";
        chip->PollUpdate(1);
        EXPECT_FLOAT_EQ(chip->vcore->GetValue(), 0.6f * c.scale);
        EXPECT_FLOAT_EQ(chip->vcore->GetMin(), 0.6f * c.scale);
        EXPECT_FLOAT_EQ(chip->vcore->GetMax(), 0.6f * c.scale);
    }
}

struct stTemperatureQuirkCase {
    int boardKey;
    bool package;
    float packageReference;
    float expected;
};

TEST_F(HardwareMonitorInterfaceTest, OneBoardCountsItsCpuTemperatureFromThePackageReference) {
    const stTemperatureQuirkCase cases[] = {
        {PACKAGE_REFERENCE_BOARD, true, -60.0f, -11.0f},
        {PACKAGE_REFERENCE_BOARD, true, -40.0f, -40.0f},
        {PACKAGE_REFERENCE_BOARD, false, 0.0f, 0.0f},
        {-1, true, -60.0f, 5.0f},
    };
    for (const stTemperatureQuirkCase& c : cases) {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        sdk->SetDriver(&driver);
        Board(c.boardKey);
        if (c.package) {
            auto* package = new CTemperatureSensor(0);
            package->id = LabelSensorId(SENSOR_CLASS_TEMPERATURE, SENSOR_ROLE_PACKAGE_TEMPERATURE, 0);
            package->reference = c.packageReference;
            sdk->sensors->AddTail(package);
        }
        CRecordingInterface hwm;
        auto* chip = new CVcoreChip;
        hwm.actions["ISA"] = [&] {
            hwm.monitors->AddTail(chip);
            return 1;
        };
        ASSERT_EQ(hwm.Init(), 1);
        if (c.boardKey != PACKAGE_REFERENCE_BOARD) {
            EXPECT_FLOAT_EQ(chip->cpu->reference, 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(chip->cpu->reference, c.expected);
        EXPECT_FLOAT_EQ(chip->cpu->GetMin(), SENSOR_UNSET_MIN) << "started again after the change";
    }
}

TEST_F(HardwareMonitorInterfaceTest, TheMainboardGetsOneMemoryLoadSensor) {
    CMainboard* board = Board(-1);
    MemoryLoad(75);
    CRecordingInterface hwm;
    ASSERT_EQ(hwm.Init(), 1);
    EXPECT_EQ(board->memoryLoadSensor, nullptr) << "made by the first tick";
    for (int tick = 0; tick < 5; ++tick) {
        hwm.Update();
    }
    ASSERT_NE(board->memoryLoadSensor, nullptr);
    EXPECT_STREQ(board->memoryLoadSensor->name, "System Memory");
    EXPECT_EQ(board->memoryLoadSensor->id, SENSOR_CLASS_UTILIZATION);
    EXPECT_FLOAT_EQ(board->memoryLoadSensor->GetValue(), 75.0f);
    EXPECT_EQ(Walk(board->GetSensorList()), (std::vector<CSensor*>{board->memoryLoadSensor}));
    EXPECT_EQ(Walk(sdk->sensors), (std::vector<CSensor*>{board->memoryLoadSensor}));
    MemoryLoad(40);
    hwm.Update();
    EXPECT_FLOAT_EQ(board->memoryLoadSensor->GetValue(), 40.0f);
    EXPECT_FLOAT_EQ(board->memoryLoadSensor->GetMax(), 75.0f);
}

TEST_F(HardwareMonitorInterfaceTest, WithoutMainboardNoMemoryLoadIsKept) {
    MemoryLoad(75);
    CRecordingInterface hwm;
    ASSERT_EQ(hwm.Init(), 1);
    hwm.Update();
    EXPECT_EQ(sdk->sensors->GetCount(), 0);
}

TEST_F(HardwareMonitorInterfaceTest, MonitorsAreFoundByOwningDeviceAndBySpace) {
    Calls log;
    CMainboard* board = Board(-1);
    FakeRegisterSpace isa;
    FakeRegisterSpace smbus;
    CRecordingInterface hwm;
    auto* first = new CLoggingMonitor(&log, "first");
    auto* second = new CLoggingMonitor(&log, "second");
    auto* battery = new CLoggingMonitor(&log, "battery", SOURCE_KIND_BATTERY);
    first->registerSpace = &isa;
    second->registerSpace = &smbus;
    battery->registerSpace = &isa;
    second->SetOwningDevice(board);
    battery->SetOwningDevice(board);
    hwm.monitors->AddTail(first);
    hwm.monitors->AddTail(second);
    hwm.monitors->AddTail(battery);
    EXPECT_EQ(hwm.FindMonitorByDevice(board), second);
    EXPECT_EQ(hwm.FindMonitorByDevice(nullptr), nullptr);
    CMainboard other("Other");
    EXPECT_EQ(hwm.FindMonitorByDevice(&other), nullptr);

    CTList<CHardwareMonitor> found;
    found.AddTail(second);
    EXPECT_EQ(hwm.GetMonitorsBySpace(&isa, &found, -1), 2);
    EXPECT_EQ(Walk(&found), (std::vector<CHardwareMonitor*>{first, battery}));
    EXPECT_EQ(hwm.GetMonitorsBySpace(&isa, &found, SOURCE_KIND_CHIP), 1);
    EXPECT_EQ(Walk(&found), (std::vector<CHardwareMonitor*>{first}));
    EXPECT_EQ(hwm.GetMonitorsBySpace(&smbus, nullptr, SOURCE_KIND_BATTERY), 0);
    first->registerSpace = second->registerSpace = battery->registerSpace = nullptr;
}

TEST_F(HardwareMonitorInterfaceTest, TheReportListsSuperIODevicesThenEveryMonitor) {
    Calls log;
    SuperIODevices();
    CRecordingInterface hwm;
    hwm.actions["ISA"] = [&] {
        hwm.monitors->AddTail(new CLoggingMonitor(&log, "isa"));
        hwm.monitors->AddTail(new CHardwareMonitor(SOURCE_KIND_NETWORK, -1));
        return 1;
    };
    ASSERT_EQ(hwm.Init(), 1);
    CReportGenerator_Buffer report;
    hwm.Report(&report);
    const std::string rule =
        "\n-------------------------------------------------------------------------\n\n";
    EXPECT_EQ(report.text, "LPCIO" + rule + "\tDevice\t\tITE IT8721F\n\n\tDevice\t\tFintek F71808E\n\n" +
                               "Hardware Monitors" + rule +
                               "Hardware monitor\t\tHardware monitor ID=0x900012\n\n" +
                               "Hardware monitor\t\tHardware monitor ID=0xFFFFFFFF\n\n");
}

struct stIdCase {
    const char* text;
    int result;
    uint16_t vendor;
    uint16_t device;
};

TEST_F(HardwareMonitorInterfaceTest, VendorAndDeviceIdsFromAHardwareIdText) {
    const stIdCase cases[] = {
        {"HID\\VID_1B1C&PID_0C04&MI_00", 1, 0x1B1C, 0xC04},
        {"\\\\?\\hid#vid_1b1c&pid_1c0b#7&1", 1, 0x1B1C, 0x1C0B},
        {"PCI\\VEN_8086&DEV_A149&SUBSYS_0", 1, 0x8086, 0xA149},
        {"USB\\VID_12345&PID_0001", 1, 0x2345, 0x0001},
        {"USB\\VID_1B1C", 0, 0xAAAA, 0xBBBB},
        {"USB\\VID_&PID_0C04", 0, 0xAAAA, 0xBBBB},
        {"USB\\VID_0000&PID_0C04", 0, 0xAAAA, 0xBBBB},
        {"", 0, 0xAAAA, 0xBBBB},
    };
    for (const stIdCase& c : cases) {
        uint16_t vendor = 0xAAAA;
        uint16_t device = 0xBBBB;
        EXPECT_EQ(CHardwareMonitorInterface::ParseVendorDeviceIds(c.text, &vendor, &device), c.result)
            << c.text;
        EXPECT_EQ(vendor, c.vendor) << c.text;
        EXPECT_EQ(device, c.device) << c.text;
    }
}

}  // namespace
