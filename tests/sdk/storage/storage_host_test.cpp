#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "platform/storage/host_drives.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/storage/drive.h"
#include "sdk/storage/storage_interface.h"
#include "tests/sdk/list_walk.h"

namespace {

namespace host = platform::hw::host;

// The command's standard output; empty when it could not run.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, read);
    }
    pclose(pipe);
    return output;
}

std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The text after "label" and its colon on the first line that starts with it.
std::string Field(const std::string& output, const std::string& label) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) == 0 && line.size() > label.size() &&
            (line[label.size()] == ' ' || line[label.size()] == '\t' || line[label.size()] == ':')) {
            const size_t colon = line.find(':', label.size());
            return colon == std::string::npos ? std::string() : Trimmed(line.substr(colon + 1));
        }
    }
    return {};
}

// The leading digits of a text, commas skipped ("1,073,741,824 bytes"), -1 without any.
long long Number(const std::string& text) {
    long long number = -1;
    for (const char character : text) {
        if (character >= '0' && character <= '9') {
            number = (number < 0 ? 0 : number * 10) + (character - '0');
        } else if (character != ',' && number >= 0) {
            break;
        }
    }
    return number;
}

// The first number of the raw value of the SMART attribute in smartctl's table, -1 when
// the table lacks it.
long long SmartRaw(const std::string& attributes, int id) {
    std::istringstream lines(attributes);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string column; fields >> column;) {
            columns.push_back(column);
        }
        if (columns.size() >= 10 && columns[0] == std::to_string(id)) {
            return Number(columns[9]);
        }
    }
    return -1;
}

float SensorValue(const CSensor* sensor) {
    return sensor != nullptr ? sensor->value : -1.0f;
}

// This machine's drives as the scan reads them through the host's storage devices, against
// what smartctl and nvme-cli say of the same drives: identity, capacity, temperature and
// counters. Reading only.
TEST(StorageHostTest, ThisMachinesDrivesAsSmartctlAndNvmeCliSeeThem) {
    if (!host::HasCapability("/proc", host::CAP_SYS_RAWIO_BIT)) {
        GTEST_SKIP() << "needs CAP_SYS_RAWIO (root)";
    }
    if (Output("smartctl --version").empty() || Output("nvme version").empty()) {
        GTEST_SKIP() << "needs smartctl and nvme-cli";
    }
    host::Machine pc;
    platform::Platform platform(pc);
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    ASSERT_EQ(sdk->CreateStorageInterface(-1, -1, 0), 1);
    const std::vector<std::string> disks = platform::storage::HostDrives().DiskNames();
    int compared = 0;
    for (CDevice* device : Walk(sdk->storageInterface->GetDriveList())) {
        auto* drive = static_cast<CDrive*>(device);
        ASSERT_LT(drive->index, static_cast<int>(disks.size()));
        const std::string path = "/dev/" + disks[drive->index];
        SCOPED_TRACE(path);
        const std::string identity = Output("smartctl -i " + path);
        if (drive->busType == STORAGE_BUS_NVME) {
            const std::string controller = Output("nvme id-ctrl " + path);
            const std::string health = Output("nvme smart-log " + path);
            EXPECT_EQ(drive->name, Field(controller, "mn"));
            EXPECT_EQ(drive->serial, Field(controller, "sn"));
            EXPECT_EQ(Trimmed(drive->revision), Field(controller, "fr"));
            EXPECT_EQ(drive->capacity, Number(Field(identity, "Namespace 1 Size/Capacity")) / 1024 / 1024);
            const long long celsius = Number(Field(health, "temperature"));
            EXPECT_FLOAT_EQ(SensorValue(drive->assemblyTemperature), celsius > 0 ? celsius : -1.0f);
            const long long hours = Number(Field(health, "power_on_hours"));
            EXPECT_FLOAT_EQ(SensorValue(drive->powerOnHours), hours > 0 ? hours : -1.0f);
            const long long cycles = Number(Field(health, "power_cycles"));
            EXPECT_FLOAT_EQ(SensorValue(drive->powerCycles), cycles > 0 ? cycles : -1.0f);
        } else {
            const std::string attributes = Output("smartctl -A " + path);
            EXPECT_EQ(drive->name, Field(identity, "Device Model"));
            EXPECT_EQ(drive->serial, Field(identity, "Serial Number"));
            EXPECT_EQ(Trimmed(drive->revision), Field(identity, "Firmware Version"));
            EXPECT_EQ(drive->capacity, Number(Field(identity, "User Capacity")) / 1024 / 1024);
            for (const auto& [id, sensor] :
                 {std::pair{194, drive->assemblyTemperature}, std::pair{190, drive->airFlowTemperature},
                  std::pair{9, drive->powerOnHours}, std::pair{12, drive->powerCycles}}) {
                const long long raw = SmartRaw(attributes, id);
                const bool counter = id == 9 || id == 12;
                const bool made = raw >= 0 && (raw > 0 || counter);
                // A temperature byte above 200 is in tenths of a degree.
                const float expected = !counter && raw > 200 ? static_cast<float>(raw % 256) * 0.1f
                                                             : static_cast<float>(counter ? raw : raw % 256);
                EXPECT_FLOAT_EQ(SensorValue(sensor), made ? expected : -1.0f) << "attribute " << id;
            }
        }
        CReportGenerator_Buffer report;
        drive->Report(&report);
        std::cout << report.text;
        for (const CSensor* sensor : {drive->assemblyTemperature, drive->airFlowTemperature,
                                      drive->powerOnHours, drive->powerCycles}) {
            if (sensor != nullptr) {
                std::cout << "\t" << sensor->name << " = " << sensor->value << "\n";
            }
        }
        ++compared;
    }
    std::cout << compared << " drives compared\n";
    ORVIKSDK::DeleteInstance();
}

}  // namespace
