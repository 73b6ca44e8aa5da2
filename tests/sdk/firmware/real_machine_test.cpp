#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/firmware/wmi_interface.h"
#include "tests/sdk/access/km_driver_fixture.h"
#include "tests/sdk/firmware/dmidecode_oracle.h"

// This machine's own SMBIOS table, read as the program reads it and compared with what
// dmidecode says of the same machine. Where the machine has no table, or the program may
// not reach it, the test says so.
namespace {

// dmidecode's copy of this machine's table; empty when it cannot read one.
std::string DumpThisMachine() {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_this_machine.bin";
    std::string command = "dmidecode --dump-bin '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

std::string DmidecodeString(const std::string& keyword) {
    std::string command = "dmidecode -s " + keyword + " 2>/dev/null";
    FILE* output = popen(command.c_str(), "r");
    std::string text;
    char chunk[256];
    while (output != nullptr && std::fgets(chunk, sizeof chunk, output) != nullptr) {
        text += chunk;
    }
    if (output != nullptr) {
        pclose(output);
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

class RealMachineTest : public testing::Test {
protected:
    void SetUp() override { ORVIKSDK::DeleteInstance(); }
    void TearDown() override {
        ORVIKSDK::DeleteInstance();
        if (!dumpPath.empty()) {
            std::remove(dumpPath.c_str());
        }
    }

    platform::hw::host::Machine host;
    platform::Platform machine{host};
    std::string dumpPath;
};

TEST_F(RealMachineTest, TheFirmwareTableAgreesWithDmidecode) {
    CDMIInterface dmi;
    if (dmi.Scan() == 0) {
        GTEST_SKIP() << "this machine gives no SMBIOS table through the firmware-table interface";
    }
    dumpPath = DumpThisMachine();
    ASSERT_FALSE(dumpPath.empty()) << "dmidecode cannot read the table the program read";
    ExpectAgreementWithDump(dmi, dumpPath);
}

TEST_F(RealMachineTest, TheBiosAreaScanAgreesWithDmidecode) {
    platform::SimulatedFirmwareTables none;
    platform::UseFirmwareTables(&none);
    CKMDriver driver;
    NameImageResources(driver);
    int error = -1;
    if (driver.Load("", &error, 1) != 1 || driver.Lock(&error, 2000) != 1) {
        GTEST_SKIP() << "the driver cannot reach this machine (error " << error << ")";
    }
    ORVIKSDK::GetInstance()->SetDriver(&driver);
    CDMIInterface dmi;
    int found = dmi.Scan();
    driver.Unlock();
    driver.Unload(1, 1, 1);
    if (found == 0) {
        GTEST_SKIP() << "no entry point in this machine's BIOS area, or /dev/mem refuses it";
    }
    dumpPath = DumpThisMachine();
    ASSERT_FALSE(dumpPath.empty()) << "dmidecode cannot read the table the program read";
    ExpectAgreementWithDump(dmi, dumpPath);
}

// The host's WMI answers as dmidecode reads the same strings; the records are trimmed.
TEST_F(RealMachineTest, TheHostWmiAgreesWithDmidecode) {
    if (!std::filesystem::exists("/sys/class/dmi/id/board_name")) {
        GTEST_SKIP() << "this machine's kernel shows no DMI identity";
    }
    CWMIInterface wmi;
    ASSERT_EQ(wmi.Scan(), 1);
    const struct {
        const char* record;
        const char* keyword;
    } strings[] = {
        {wmi.baseboard->manufacturer, "baseboard-manufacturer"},
        {wmi.baseboard->product, "baseboard-product-name"},
        {wmi.baseboard->version, "baseboard-version"},
        {wmi.baseboard->serial, "baseboard-serial-number"},
        {wmi.system->manufacturer, "system-manufacturer"},
        {wmi.system->model, "system-product-name"},
        {wmi.bios->manufacturer, "bios-vendor"},
        {wmi.bios->version, "bios-version"},
        {wmi.bios->releaseDate, "bios-release-date"},
        {wmi.bios->serial, "system-serial-number"},
    };
    for (const auto& each : strings) {
        char expected[WMI_TEXT_SIZE] = {};
        std::string said = DmidecodeString(each.keyword);
        said.copy(expected, sizeof expected - 1);
        CWMIInterface::TrimValue(expected);
        EXPECT_STREQ(each.record, expected) << each.keyword;
    }

    dumpPath = DumpThisMachine();
    ASSERT_FALSE(dumpPath.empty());
    std::vector<int> sizes;
    for (const stDmidecodeStructure& device : RunDmidecode(dumpPath)) {
        if (device.type == DMI_TYPE_MEMORY_DEVICE && DmidecodeMegabytes(device.Value("Size")) > 0) {
            sizes.push_back(DmidecodeMegabytes(device.Value("Size")));
        }
    }
    std::vector<int> capacities;
    CTListIterator<CWMI_MemoryDevice> iterator(wmi.memoryDevices);
    for (CWMI_MemoryDevice* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        capacities.push_back(each->capacity);
    }
    EXPECT_EQ(capacities, sizes);
}

}  // namespace
