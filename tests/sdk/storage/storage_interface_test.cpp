#include "sdk/storage/storage_interface.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "sdk/bus/pci_interface.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/storage/drive.h"
#include "tests/sdk/access/sim_sdk_fixture.h"
#include "tests/sdk/list_walk.h"
#include "tests/sdk/storage/drive_images.h"

namespace {

using platform::storage::BRIDGE_ACCEPTS;
using platform::storage::BRIDGE_REFUSES;
using platform::storage::BRIDGE_SHORT;
using platform::storage::NVME_ANSWERS;
using platform::storage::NVME_REFUSES;
using platform::storage::NVME_STATUS_ERROR;
using platform::storage::NVME_ZEROS;
using platform::storage::stSimulatedDrive;
using platform::storage::stSimulatedMount;

constexpr uint64_t GIB = 1024ull * 1024 * 1024;

stSimulatedDrive SataDrive() {
    stSimulatedDrive drive;
    drive.busType = 11;
    drive.identify = AtaIdentify();
    drive.smart = SmartData({{9, {0x10, 0x27}}, {12, {0x2A}}, {190, {31}}, {194, {45}}});
    drive.sizeBytes = 1000204886016;
    return drive;
}

stSimulatedDrive UsbDrive(std::map<int, platform::storage::BridgeReply> bridge) {
    stSimulatedDrive drive = SataDrive();
    drive.busType = 7;
    drive.removable = true;
    drive.bridge = std::move(bridge);
    return drive;
}

stSimulatedDrive NvmeDrive(std::map<int, platform::storage::NvmeReply> routes) {
    stSimulatedDrive drive;
    drive.busType = 17;
    drive.nvmeIdentify = NvmeIdentify("Samsung SSD 970 EVO Plus 1TB", "S4EWNX0R123456A", "2B2QEXM7");
    drive.nvmeHealth = NvmeHealth(0x0140, {}, {0x10, 0, 0, 0, 1, 0, 0, 0});
    drive.nvmeRoutes = std::move(routes);
    drive.sizeBytes = 1000204886016;
    return drive;
}

class StorageTest : public SimSdkTest {
protected:
    platform::storage::SimulatedDrives& Drives() { return pc.Storage(); }

    CStorageInterface* Scan(int flags = 0) {
        EXPECT_EQ(sdk->CreateStorageInterface(-1, -1, flags), 1);
        return sdk->storageInterface;
    }
    std::vector<CDrive*> Found() {
        std::vector<CDrive*> drives;
        for (CDevice* device : Walk(sdk->storageInterface->GetDriveList())) {
            drives.push_back(static_cast<CDrive*>(device));
        }
        return drives;
    }
    CDrive* Only() {
        const std::vector<CDrive*> drives = Found();
        EXPECT_EQ(drives.size(), 1u);
        return drives.empty() ? nullptr : drives[0];
    }
    // The drive, added to what earlier cases left, as a fresh SDK finds it.
    CDrive* ScanAnew(const stSimulatedDrive& drive, int flags, unsigned* number) {
        ORVIKSDK::DeleteInstance();
        sdk = ORVIKSDK::GetInstance();
        *number = Drives().AddDrive(drive);
        Scan(flags);
        for (CDrive* found : Found()) {
            if (found->index == static_cast<int>(*number)) {
                return found;
            }
        }
        return nullptr;
    }
    static std::string Report(CDrive* drive) {
        CReportGenerator_Buffer report;
        drive->Report(&report);
        return report.text;
    }
    static std::vector<std::string> Names(CDrive* drive) {
        std::vector<std::string> names;
        for (CSensor* sensor : Walk(drive->GetSensorList())) {
            names.push_back(sensor->name);
        }
        return names;
    }
};

TEST_F(StorageTest, AMachineWithoutDrivesKeepsTheInterface) {
    Drives().AddMount({"/", -1, 100 * GIB, 25 * GIB});
    CStorageInterface* storage = Scan();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(sdk->FindInterface(INTERFACE_TYPE_STORAGE), storage);
    EXPECT_EQ(storage->GetDriveList(), nullptr);
}

TEST_F(StorageTest, SataDriveGivesItsIdentitySensorsVolumesAndCapacity) {
    Drives().AddDrive(SataDrive());
    Drives().AddMount({"/", 0, 100 * GIB, 25 * GIB});
    Drives().AddMount({"/boot/efi", 0, 0, 0, 4096, true});
    Drives().AddMount({"/srv", 1, 10 * GIB, 5 * GIB});
    Drives().AddMount({"/home", 0, 400 * GIB, 100 * GIB});
    Scan();
    CDrive* drive = Only();
    ASSERT_NE(drive, nullptr);
    EXPECT_STREQ(drive->name, "WDC WD10EZEX-00BN5A0");
    EXPECT_STREQ(drive->serial, "WD-WCC3F1234567");
    EXPECT_STREQ(drive->revision, "01.01A01");
    EXPECT_EQ(drive->ataMajorVersion, 8);
    EXPECT_EQ(drive->rotationRate, 7200);
    EXPECT_EQ(drive->busType, 11);
    EXPECT_EQ(drive->identifyMethod, DRIVE_IDENTIFY_ATA);
    EXPECT_EQ(drive->deviceNumber, 0);
    EXPECT_EQ(drive->capacity, 953869u);
    EXPECT_EQ(drive->removable, 0);
    ASSERT_NE(drive->powerOnHours, nullptr);
    EXPECT_FLOAT_EQ(drive->powerOnHours->value, 10000.0f);
    EXPECT_EQ(drive->powerOnHours->raw, 10000);
    EXPECT_FLOAT_EQ(drive->powerCycles->value, 42.0f);
    EXPECT_FLOAT_EQ(drive->airFlowTemperature->value, 31.0f);
    EXPECT_FLOAT_EQ(drive->assemblyTemperature->value, 45.0f);
    EXPECT_EQ(drive->assemblyTemperature->id, SENSOR_CLASS_TEMPERATURE | 0);
    EXPECT_EQ(drive->airFlowTemperature->id, SENSOR_CLASS_TEMPERATURE | 2);
    EXPECT_EQ(drive->powerCycles->id, SENSOR_CLASS_COUNTER | 1);

    // The volume whose space could not be read is kept and uses up no sensor index.
    ASSERT_NE(drive->volumes, nullptr);
    EXPECT_EQ(drive->volumes->GetCount(), 3);
    EXPECT_EQ(Names(drive), (std::vector<std::string>{"Space (/)", "Space (/home)"}));
    const std::vector<CSensor*> sensors = Walk(drive->GetSensorList());
    EXPECT_EQ(sensors[0]->id, SENSOR_CLASS_UTILIZATION | 0);
    EXPECT_EQ(sensors[1]->id, SENSOR_CLASS_UTILIZATION | 1);
    EXPECT_FLOAT_EQ(sensors[0]->value, 75.0f);
    EXPECT_FLOAT_EQ(sensors[1]->value, 75.0f);
}

TEST_F(StorageTest, ReportListsTheDriveAsItWasRead) {
    stSimulatedDrive ssd = SataDrive();
    ssd.identify = AtaIdentify({.model = "Samsung SSD 860 EVO 500GB",
                                .serial = "S3Z1NB0K123456X",
                                .firmware = "RVT02B6Q",
                                .majorVersion = 0x07F0,
                                .commandSets = 0x0001,
                                .dataSetManagement = 0x0001,
                                .rotationRate = 1});
    ssd.sizeBytes = 500107862016;
    Drives().AddDrive(ssd);
    Drives().AddMount({"/", 0, 100 * GIB, 25 * GIB});
    Drives().AddMount({"/var", 0, 0, 0, 4096, true});
    Scan();
    EXPECT_EQ(Report(Only()),
              "Drive\t0\n"
              "\tName\t\t\tSamsung SSD 860 EVO 500GB\n"
              "\tRevision\t\tRVT02B6Q\n"
              "\tSerial\t\t\tS3Z1NB0K123456X\n"
              "\tCapacity\t\t465.8 GB\n"
              "\tType\t\t\tFixed, SSD\n"
              "\tBus Type\t\tSATA (11)\n"
              "\tFeatures\t\tSMART, TRIM\n"
              "\tVolume\t\t\t/, 100.0 GBytes (25.0 percent available)\n"
              "\n");
}

TEST_F(StorageTest, IdentifyWordsDecideVersionMediumAndFeatures) {
    struct stCase {
        const char* why;
        uint16_t major;
        uint16_t commandSets;
        uint16_t dataSetManagement;
        uint16_t rotation;
        int version;
        int flags;
        int rotationRate;
    };
    const stCase cases[] = {
        {"ATA8 disk", 0x01F0, 0x0001, 0, 7200, 8, DRIVE_FLAG_SMART, 7200},
        {"SSD with TRIM", 0x03F0, 0x0001, 1, 1, 9, DRIVE_FLAG_SMART | DRIVE_FLAG_SSD | DRIVE_FLAG_TRIM, -1},
        {"SSD without TRIM, no SMART", 0x01F0, 0, 0, 1, 8, DRIVE_FLAG_SSD, -1},
        {"0x100 is no rotation rate", 0x01F0, 1, 0, 0x100, 8, DRIVE_FLAG_SMART, -1},
        {"all ones is no rotation rate", 0x01F0, 1, 0, 0xFFFF, 8, DRIVE_FLAG_SMART, -1},
        {"ATA6 stops before the medium", 0x0070, 1, 1, 1, 6, DRIVE_FLAG_SMART, -1},
        {"no version word", 0x0000, 1, 1, 1, 0, DRIVE_FLAG_SMART, -1},
        {"version word all ones", 0xFFFF, 1, 1, 1, 0, DRIVE_FLAG_SMART, -1},
    };
    for (const stCase& test : cases) {
        CDrive drive(0);
        const std::vector<uint8_t> identify = AtaIdentify({.majorVersion = test.major,
                                                           .commandSets = test.commandSets,
                                                           .dataSetManagement = test.dataSetManagement,
                                                           .rotationRate = test.rotation});
        CStorageInterface::ParseAtaIdentify(&drive, identify.data());
        EXPECT_EQ(drive.ataMajorVersion, test.version) << test.why;
        EXPECT_EQ(drive.flags, test.flags) << test.why;
        EXPECT_EQ(drive.rotationRate, test.rotationRate) << test.why;
    }
}

TEST_F(StorageTest, IdentifyTextsAreTrimmedAndControlCharactersBlanked) {
    CDrive drive(0);
    const std::vector<uint8_t> identify =
        AtaIdentify({.model = "Evil\x1b[2J", .serial = "  12\n34  ", .firmware = "FW 1    "});
    CStorageInterface::ParseAtaIdentify(&drive, identify.data());
    EXPECT_STREQ(drive.name, "Evil [2J");
    EXPECT_STREQ(drive.serial, "  12 34");
    EXPECT_STREQ(drive.revision, "FW 1    ");
}

TEST_F(StorageTest, SmartTemperaturesAndCounters) {
    struct stCase {
        const char* why;
        std::vector<uint8_t> smart;
        float assembly;
        float hours;
    };
    const stCase cases[] = {
        {"whole degrees", SmartData({{194, {45, 0, 0, 20, 0, 50}}}), 45.0f, -1.0f},
        {"above 200 in tenths", SmartData({{194, {250}}}), 25.0f, -1.0f},
        {"zero makes no sensor", SmartData({{194, {0}}}), -1.0f, -1.0f},
        {"hours are four raw bytes", SmartData({{9, {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF}}}), -1.0f,
         static_cast<float>(0x04030201u)},
        {"zero hours are a value", SmartData({{9, {}}}), -1.0f, 0.0f},
        {"entry 27 is the last read", SmartData({{194, {40}}}, 26), 40.0f, -1.0f},
        {"entry 28 is not read", SmartData({{194, {40}}, {9, {5}}}, 27), -1.0f, -1.0f},
    };
    for (const stCase& test : cases) {
        CDrive drive(0);
        EXPECT_EQ(CStorageInterface::ParseSMARTAttributes(test.smart.data(), &drive), 1);
        EXPECT_FLOAT_EQ(drive.assemblyTemperature != nullptr ? drive.assemblyTemperature->value : -1.0f,
                        test.assembly)
            << test.why;
        EXPECT_FLOAT_EQ(drive.powerOnHours != nullptr ? drive.powerOnHours->value : -1.0f, test.hours)
            << test.why;
    }
}

TEST_F(StorageTest, SmartIoctlStandsInWhenPassThroughIsRefused) {
    stSimulatedDrive drive = SataDrive();
    drive.ataPassThrough = false;
    Drives().AddDrive(drive);
    stSimulatedDrive silent = SataDrive();
    silent.ataPassThrough = false;
    silent.driveCommand = false;
    Drives().AddDrive(silent);
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->index, 0);
    EXPECT_STREQ(found->name, "WDC WD10EZEX-00BN5A0");
    ASSERT_NE(found->assemblyTemperature, nullptr);
    EXPECT_FLOAT_EQ(found->assemblyTemperature->value, 45.0f);
}

TEST_F(StorageTest, UsbDrivesNeedTheOptionAndTryEachBridgeCommandSet) {
    Drives().AddDrive(UsbDrive({{4, BRIDGE_ACCEPTS}}));
    Scan();
    EXPECT_TRUE(Found().empty());
    EXPECT_EQ(Drives().Commands(0), 0u);
}

TEST_F(StorageTest, BridgesAnswerOrRefusePerCommandSet) {
    struct stCase {
        const char* why;
        std::map<int, platform::storage::BridgeReply> bridge;
        int method;
    };
    const stCase cases[] = {
        {"ATA(12) translation", {{4, BRIDGE_ACCEPTS}, {5, BRIDGE_ACCEPTS}}, DRIVE_IDENTIFY_SAT_12},
        {"the 0xDF set after a refusal",
         {{4, BRIDGE_REFUSES}, {5, BRIDGE_ACCEPTS}},
         DRIVE_IDENTIFY_SAT_JMICRON},
        {"the 0x24 set after a short reply",
         {{4, BRIDGE_SHORT}, {6, BRIDGE_ACCEPTS}},
         DRIVE_IDENTIFY_SAT_CYPRESS},
        {"no set answers", {{4, BRIDGE_SHORT}, {5, BRIDGE_REFUSES}}, DRIVE_IDENTIFY_ATA},
    };
    for (const stCase& test : cases) {
        unsigned number = 0;
        CDrive* found = ScanAnew(UsbDrive(test.bridge), STORAGE_FLAG_SCAN_USB_HDD, &number);
        ASSERT_NE(found, nullptr) << test.why;
        EXPECT_EQ(found->identifyMethod, test.method) << test.why;
        if (test.method == DRIVE_IDENTIFY_ATA) {
            EXPECT_EQ(std::string(found->name), "USB Drive " + std::to_string(number)) << test.why;
            EXPECT_STREQ(found->serial, "") << test.why;
            EXPECT_EQ(found->assemblyTemperature, nullptr) << test.why;
        } else {
            EXPECT_STREQ(found->serial, "WD-WCC3F1234567") << test.why;
            ASSERT_NE(found->assemblyTemperature, nullptr) << test.why;
            EXPECT_FLOAT_EQ(found->assemblyTemperature->value, 45.0f) << test.why;
        }
        Drives().RemoveDrive(number);
    }
}

TEST_F(StorageTest, SpunDownDriveIsIdentifiedButNotWoken) {
    stSimulatedDrive drive = SataDrive();
    drive.spunDown = true;
    Drives().AddDrive(drive);
    Drives().AddMount({"/data", 0, 100 * GIB, 25 * GIB});
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "WDC WD10EZEX-00BN5A0");
    EXPECT_EQ(found->powerState, 0);
    EXPECT_EQ(found->assemblyTemperature, nullptr);
    EXPECT_EQ(found->powerOnHours, nullptr);
    EXPECT_EQ(found->volumes, nullptr);
    EXPECT_EQ(found->capacity, 0u);
    EXPECT_EQ(Drives().Wakeups(0), 0u);
    EXPECT_TRUE(Drives().SpunDown(0));
}

TEST_F(StorageTest, WakeUpOptionReadsASpunDownDrive) {
    stSimulatedDrive drive = SataDrive();
    drive.spunDown = true;
    Drives().AddDrive(drive);
    Scan(STORAGE_FLAG_WAKE_UP_HDD);
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->assemblyTemperature, nullptr);
    EXPECT_EQ(Drives().Wakeups(0), 1u);
}

TEST_F(StorageTest, DriveWhosePowerStateIsUnknownCountsAsOn) {
    stSimulatedDrive drive = SataDrive();
    drive.powerStateKnown = false;
    Drives().AddDrive(drive);
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->powerState, 1);
    EXPECT_NE(found->assemblyTemperature, nullptr);
}

TEST_F(StorageTest, RefusedOrVanishedDrivesLeaveTheirValuesUnset) {
    stSimulatedDrive refusing = SataDrive();
    refusing.smart.clear();
    refusing.sizeBytes = 0;
    Drives().AddDrive(refusing);
    Drives().RemoveDrive(Drives().AddDrive(SataDrive()));
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->assemblyTemperature, nullptr);
    EXPECT_EQ(found->powerOnHours, nullptr);
    EXPECT_EQ(found->capacity, 0u);
    EXPECT_EQ(found->removable, -1);
    EXPECT_NE(Report(found).find("\tType\t\t\tUnknown\n"), std::string::npos);
}

TEST_F(StorageTest, NvmeRoutesAreTriedInOrder) {
    struct stCase {
        const char* why;
        std::map<int, platform::storage::NvmeReply> routes;
        platform::storage::NvmeReply miniportOnDrive;
        int method;
        bool health;
    };
    const stCase cases[] = {
        {"storage-protocol query", {{1, NVME_ANSWERS}}, NVME_REFUSES, DRIVE_IDENTIFY_NVME_QUERY, true},
        {"SCSI translation", {{2, NVME_ANSWERS}}, NVME_REFUSES, DRIVE_IDENTIFY_NVME_SCSI, true},
        {"zeros through SCSI fail, the port answers",
         {{1, NVME_REFUSES}, {2, NVME_ZEROS}, {3, NVME_ANSWERS}},
         NVME_REFUSES,
         DRIVE_IDENTIFY_NVME_PORT,
         true},
        {"a status error on the port fails",
         {{3, NVME_STATUS_ERROR}},
         NVME_REFUSES,
         DRIVE_IDENTIFY_ATA,
         false},
    };
    for (const stCase& test : cases) {
        stSimulatedDrive drive = NvmeDrive(test.routes);
        drive.miniportOnDrive = test.miniportOnDrive;
        drive.scsiPort = 2;
        unsigned number = 0;
        CDrive* found = ScanAnew(drive, 0, &number);
        ASSERT_NE(found, nullptr) << test.why;
        EXPECT_EQ(found->identifyMethod, test.method) << test.why;
        if (test.method == DRIVE_IDENTIFY_ATA) {
            EXPECT_EQ(std::string(found->name), "NVMe Drive " + std::to_string(number)) << test.why;
        } else {
            EXPECT_STREQ(found->name, "Samsung SSD 970 EVO Plus 1TB") << test.why;
            EXPECT_STREQ(found->serial, "S4EWNX0R123456A") << test.why;
            EXPECT_STREQ(found->revision, "2B2QEXM7") << test.why;
        }
        EXPECT_EQ(found->assemblyTemperature != nullptr, test.health) << test.why;
        Drives().RemoveDrive(number);
    }
}

TEST_F(StorageTest, NvmeHealthThroughScsiFallsBackToTheMiniport) {
    struct stCase {
        const char* why;
        platform::storage::NvmeReply throughScsi;
        platform::storage::NvmeReply miniport;
        bool health;
    };
    const stCase cases[] = {
        {"the translation carries the log", NVME_ANSWERS, NVME_REFUSES, true},
        {"the miniport stands in", NVME_REFUSES, NVME_ANSWERS, true},
        {"the miniport's status error", NVME_ZEROS, NVME_STATUS_ERROR, false},
        {"the miniport's zeros", NVME_REFUSES, NVME_ZEROS, false},
    };
    for (const stCase& test : cases) {
        stSimulatedDrive drive = NvmeDrive({{2, NVME_ANSWERS}});
        drive.healthThroughScsi = test.throughScsi;
        drive.miniportOnDrive = test.miniport;
        unsigned number = 0;
        CDrive* found = ScanAnew(drive, 0, &number);
        ASSERT_NE(found, nullptr) << test.why;
        EXPECT_EQ(found->identifyMethod, DRIVE_IDENTIFY_NVME_SCSI) << test.why;
        EXPECT_EQ(found->assemblyTemperature != nullptr, test.health) << test.why;
        Drives().RemoveDrive(number);
    }
}

TEST_F(StorageTest, NvmeHealthLog) {
    struct stCase {
        const char* why;
        std::vector<uint8_t> log;
        float temperature;
        float hours;
        float cycles;
    };
    const stCase cases[] = {
        {"320 K and the low dword of the hours", NvmeHealth(0x0140, {}, {0x10, 0, 0, 0, 1, 0, 0, 0}), 47.0f,
         16.0f, -1.0f},
        {"273 K makes no temperature", NvmeHealth(273, {3}, {}), -1.0f, -1.0f, 3.0f},
        {"no temperature at all", NvmeHealth(0, {}, {}), -1.0f, -1.0f, -1.0f},
    };
    for (const stCase& test : cases) {
        CDrive drive(0);
        EXPECT_EQ(CStorageInterface::ParseNVMeHealth(test.log.data(), &drive), 1);
        EXPECT_FLOAT_EQ(drive.assemblyTemperature != nullptr ? drive.assemblyTemperature->value : -1.0f,
                        test.temperature)
            << test.why;
        EXPECT_FLOAT_EQ(drive.powerOnHours != nullptr ? drive.powerOnHours->value : -1.0f, test.hours)
            << test.why;
        EXPECT_FLOAT_EQ(drive.powerCycles != nullptr ? drive.powerCycles->value : -1.0f, test.cycles)
            << test.why;
    }
}

TEST_F(StorageTest, NvmeReportHasNoTrim) {
    stSimulatedDrive drive = NvmeDrive({{1, NVME_ANSWERS}});
    Drives().AddDrive(drive);
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    found->flags |= DRIVE_FLAG_TRIM;
    const std::string report = Report(found);
    EXPECT_NE(report.find("\tBus Type\t\tNVMe (17)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\tFeatures\t\t\n"), std::string::npos) << report;
}

TEST_F(StorageTest, SmartControllerQuirkKeepsTheSensors) {
    pc.AddPciFunction(0, 0, 0).SetId(0x8086, 0x29C0);
    pc.AddPciFunction(0, 5, 0).SetId(0x1095, 0x0680);
    ASSERT_EQ(sdk->CreatePCIInterface(), 1);
    sdk->pciInterface->ScanDevices();
    Drives().AddDrive(SataDrive());
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->flags & DRIVE_FLAG_SMART, 0);
    EXPECT_NE(found->assemblyTemperature, nullptr);
    EXPECT_NE(Report(found).find("\tFeatures\t\t\n"), std::string::npos);
}

TEST_F(StorageTest, RelinkAddsTheTemperaturesOnceAndNotTheCounters) {
    Drives().AddDrive(SataDrive());
    Scan();
    CDrive* found = Only();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSensorList(), nullptr);
    CHardwareMonitorInterface monitors(-1, -1, 0);
    monitors.RelinkDriveSensors();
    monitors.RelinkDriveSensors();
    EXPECT_EQ(Names(found), (std::vector<std::string>{"Assembly", "Air Flow"}));
}

}  // namespace
