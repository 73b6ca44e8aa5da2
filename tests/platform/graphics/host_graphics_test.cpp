#include "platform/graphics/host_graphics.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/host_amd_library.h"
#include "platform/graphics/host_nvidia_library.h"
#include "platform/text/code_page.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace graphics = platform::graphics;

// A sysfs and procfs of the test's own: PCI functions with their id files, DRM cards and
// connectors that link to them, and processes with DRM file descriptors.
class HostGraphicsTest : public testing::Test {
protected:
    std::string Sys(const std::string& path) const { return folder.File("sys/" + path); }
    void Write(const std::string& path, const std::string& text) const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void AddFunction(const std::string& slot, const char* vendor, const char* device, const char* classCode,
                     const char* driver = nullptr) const {
        const std::string dir = Sys("bus/pci/devices/" + slot);
        Write(dir + "/vendor", std::string(vendor) + "\n");
        Write(dir + "/device", std::string(device) + "\n");
        Write(dir + "/subsystem_vendor", "0x1af4\n");
        Write(dir + "/subsystem_device", "0x1100\n");
        Write(dir + "/revision", "0x02\n");
        Write(dir + "/class", std::string(classCode) + "\n");
        if (driver != nullptr) {
            fs::create_directories(Sys(std::string("bus/pci/drivers/") + driver));
            fs::create_directory_symlink(Sys(std::string("bus/pci/drivers/") + driver), dir + "/driver");
        }
    }
    void AddCard(const std::string& card, const std::string& slot) const {
        fs::create_directories(Sys("class/drm/" + card));
        fs::create_directory_symlink(Sys("bus/pci/devices/" + slot), Sys("class/drm/" + card + "/device"));
    }
    void AddClient(int pid, int fd, const std::string& slot, int client, const std::string& engines) const {
        Write(folder.File("proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd)),
              "pos:\t0\nflags:\t02100002\ndrm-driver:\tamdgpu\ndrm-pdev:\t" + slot + "\ndrm-client-id:\t" +
                  std::to_string(client) + "\n" + engines);
    }
    // An RX 580's amdgpu files, with the current DPM levels marked.
    void WriteRx580Files(const std::string& device) const {
        const std::string hwmon = device + "hwmon/hwmon2/";
        Write(hwmon + "temp1_input", "61000\n");
        Write(hwmon + "fan1_input", "1100\n");
        Write(hwmon + "pwm1", "102\n");
        Write(hwmon + "in0_input", "1150\n");
        Write(hwmon + "power1_average", "45000000\n");
        Write(device + "pp_dpm_sclk", "0: 300Mhz\n1: 608Mhz\n2: 1340Mhz *\n");
        Write(device + "pp_dpm_mclk", "0: 300Mhz\n1: 2000Mhz *\n");
        Write(device + "gpu_busy_percent", "97\n");
        Write(device + "mem_info_vram_total", "8589934592\n");
        Write(device + "product_name", "Radeon RX 580\n");
    }
    graphics::HostKernelGraphics Host() const {
        platform::hw::host::stSystemPaths paths;
        paths.sysfs = folder.File("sys");
        paths.procfs = folder.File("proc");
        return graphics::HostKernelGraphics(paths, {folder.File("pci.ids")});
    }

    TempFolder folder;
};

// The DRM cards by number, then the display functions no card drives; the path names the
// ids (subsystem id high, vendor low) and the slot, which opens the adapter.
TEST_F(HostGraphicsTest, CardsAndDisplayFunctionsBecomeDeviceInterfaces) {
    AddFunction("0000:00:02.0", "0x1234", "0x1111", "0x030000", "bochs-drm");
    AddFunction("0000:00:03.0", "0x15ad", "0x0405", "0x030000");
    AddFunction("0000:00:04.0", "0x8086", "0x100e", "0x020000");
    AddFunction("0000:01:00.0", "0x10de", "0x1b80", "0x030000");
    AddCard("card10", "0000:00:02.0");
    AddCard("card1", "0000:01:00.0");
    AddCard("card1-HDMI-A-1", "0000:01:00.0");
    Write(folder.File("pci.ids"),
          "10de  NVIDIA Corporation\n\t1b80  GP104 [GeForce GTX 1080]\n"
          "15ad  VMware\n\t0405  SVGA II Adapter\n");
    graphics::HostKernelGraphics host = Host();
    const std::vector<graphics::stDisplayDeviceInterface> interfaces = host.DeviceInterfaces();
    ASSERT_EQ(interfaces.size(), 3u);
    EXPECT_EQ(interfaces[0].devicePath,
              "\\\\?\\pci#ven_10de&dev_1b80&subsys_11001af4&rev_02#0000:01:00.0#{1ca05180-a699-450a-9a0c-"
              "de4fbe3ddd89}");
    EXPECT_EQ(interfaces[0].description, "GP104 [GeForce GTX 1080]");
    EXPECT_EQ(interfaces[1].description, "Device 1234:1111");
    EXPECT_EQ(interfaces[2].description, "SVGA II Adapter");
    uint64_t luid = 0;
    ASSERT_TRUE(host.OpenAdapter(platform::Utf16FromAnsi(interfaces[1].devicePath), &luid));
    int32_t bus = -1;
    int32_t device = -1;
    int32_t function = -1;
    ASSERT_TRUE(host.QueryAdapterAddress(luid, &bus, &device, &function));
    EXPECT_EQ((std::vector<int32_t>{bus, device, function}), (std::vector<int32_t>{0, 2, 0}));
    EXPECT_FALSE(host.OpenAdapter(u"\\\\?\\pci#ven_1234&dev_1111#0000:00:09.0#{x}", &luid));
    EXPECT_FALSE(host.OpenAdapter(u"no path", &luid));
    graphics::StatisticsResult result;
    ASSERT_TRUE(host.QueryStatistics(graphics::STATISTICS_ADAPTER, 2 << 3, 0, &result));
    EXPECT_EQ(graphics::GetLittleEndian(result, 0, 4), 0u) << "bochs has no segments";
    EXPECT_EQ(graphics::GetLittleEndian(result, 4, 4), 0u) << "nor engines";
}

TEST_F(HostGraphicsTest, AmdgpuMemoryIsADedicatedAndAnApertureSegment) {
    AddFunction("0000:03:00.0", "0x1002", "0x67df", "0x030000", "amdgpu");
    const std::string dir = Sys("bus/pci/devices/0000:03:00.0");
    Write(dir + "/mem_info_vram_total", "8589934592\n");
    Write(dir + "/mem_info_vram_used", "1073741824\n");
    Write(dir + "/mem_info_gtt_total", "4294967296\n");
    Write(dir + "/mem_info_gtt_used", "4096\n");
    graphics::HostKernelGraphics host = Host();
    const uint64_t luid = 3 << 8;
    graphics::StatisticsResult result;
    ASSERT_TRUE(host.QueryStatistics(graphics::STATISTICS_ADAPTER, luid, 0, &result));
    EXPECT_EQ(graphics::GetLittleEndian(result, 0, 4), 2u);
    EXPECT_EQ(graphics::GetLittleEndian(result, 4, 4), 7u);
    ASSERT_TRUE(host.QueryStatistics(graphics::STATISTICS_SEGMENT, luid, 0, &result));
    EXPECT_EQ(graphics::GetLittleEndian(result, graphics::SEGMENT_COMMIT_LIMIT_OFFSET, 8), 8589934592u);
    EXPECT_EQ(graphics::GetLittleEndian(result, graphics::SEGMENT_RESIDENT_OFFSET, 8), 1073741824u);
    EXPECT_EQ(graphics::GetLittleEndian(result, graphics::SEGMENT_APERTURE_OFFSET, 4), 0u);
    ASSERT_TRUE(host.QueryStatistics(graphics::STATISTICS_SEGMENT, luid, 1, &result));
    EXPECT_EQ(graphics::GetLittleEndian(result, graphics::SEGMENT_APERTURE_OFFSET, 4), 1u);
    EXPECT_FALSE(host.QueryStatistics(graphics::STATISTICS_SEGMENT, luid, 2, &result));
}

// A client counts once however many descriptors share it, a time that is no count of ns
// counts for none, and the time of a client that exits stays in the engine's total.
TEST_F(HostGraphicsTest, AnEnginesRunningTimeNeverGoesBack) {
    AddFunction("0000:03:00.0", "0x1002", "0x67df", "0x030000", "amdgpu");
    AddClient(100, 5, "0000:03:00.0", 7, "drm-engine-gfx:\t3000 ns\ndrm-engine-compute:\t100 ns\n");
    AddClient(100, 6, "0000:03:00.0", 7, "drm-engine-gfx:\t3000 ns\n");
    AddClient(200, 4, "0000:03:00.0", 9, "drm-engine-gfx:\t2000 ns\n");
    AddClient(300, 4, "0000:04:00.0", 11, "drm-engine-gfx:\t90000 ns\n");
    AddClient(400, 4, "0000:03:00.0", 12, "drm-engine-gfx:\t-5 ns\n");
    AddClient(400, 5, "0000:03:00.0", 13, "drm-engine-gfx:\t99999999999999999999 ns\n");
    AddClient(400, 6, "0000:03:00.0", 14, "drm-engine-gfx:\t800 ms\n");
    graphics::HostKernelGraphics host = Host();
    const uint64_t luid = 3 << 8;
    auto gfx = [&] {
        graphics::StatisticsResult result;
        EXPECT_TRUE(host.QueryStatistics(graphics::STATISTICS_NODE, luid, 0, &result));
        return graphics::GetLittleEndian(result, 0, 8);
    };
    EXPECT_EQ(gfx(), 50u) << "5000 ns in 100 ns, without the garbled times";
    fs::remove_all(folder.File("proc/200"));
    AddClient(100, 5, "0000:03:00.0", 7, "drm-engine-gfx:\t4000 ns\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(gfx(), 60u) << "the exited client's 2000 ns stay";
    fs::remove_all(folder.File("proc/100"));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(gfx(), 60u);
}

TEST_F(HostGraphicsTest, OnlyConnectedConnectorsWithAnEdidGiveMonitors) {
    Write(Sys("class/drm/card0-Virtual-1/status"), "connected\n");
    Write(Sys("class/drm/card0-Virtual-1/edid"), std::string("\x00\xff\xff", 3));
    Write(Sys("class/drm/card0-HDMI-A-1/status"), "disconnected\n");
    Write(Sys("class/drm/card0-HDMI-A-1/edid"), "stale");
    Write(Sys("class/drm/card0-DP-1/status"), "connected\n");
    Write(Sys("class/drm/card0-DP-1/edid"), "");
    fs::create_directories(Sys("class/drm/card0"));
    graphics::HostMonitorEdids monitors(folder.File("sys"));
    const std::vector<std::vector<uint8_t>> blobs = monitors.Read();
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0], (std::vector<uint8_t>{0x00, 0xFF, 0xFF}));
}

}  // namespace

// Without the vendor's management library, the GPUs nouveau drives answer from their
// hardware-monitor files; the library's name is one the loader cannot find.
TEST_F(HostGraphicsTest, NouveauGpusStandInForTheNvidiaLibrary) {
    AddFunction("0000:01:00.0", "0x10de", "0x1b80", "0x030000", "nouveau");
    AddFunction("0000:02:00.0", "0x10de", "0x1c03", "0x030000", "nvidia");
    AddCard("card0", "0000:01:00.0");
    const std::string hwmon = Sys("bus/pci/devices/0000:01:00.0/hwmon/hwmon3/");
    Write(hwmon + "temp1_input", "47500\n");
    Write(hwmon + "fan1_input", "1350\n");
    Write(hwmon + "pwm1", "40\n");
    Write(hwmon + "pwm1_max", "100\n");
    Write(hwmon + "in0_input", "900\n");
    Write(hwmon + "power1_input", "45250000\n");
    graphics::HostNvidiaLibrary library(folder.File("sys"), "libcalvanex-absent.so.1");
    ASSERT_TRUE(library.Load());
    ASSERT_TRUE(library.Start());
    ASSERT_EQ(library.GpuCount(), 1u) << "not the one the proprietary driver holds";
    graphics::stNvGpu gpu;
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_PCI_IDENTIFIERS, &gpu));
    EXPECT_EQ(gpu.deviceId, 0x1B8010DEu);
    EXPECT_EQ(gpu.subsystemId, 0x11001AF4u);
    EXPECT_EQ(gpu.revisionId, 2u);
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_BUS_ID, &gpu));
    EXPECT_EQ(gpu.bus, 1u);
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_THERMAL_SETTINGS, &gpu));
    EXPECT_EQ(gpu.temperatures, std::vector<int32_t>{48});
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_TACH_READING, &gpu));
    EXPECT_EQ(gpu.tachometer, 1350u);
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_COOLER_SETTINGS, &gpu));
    EXPECT_EQ(gpu.coolerLevels, std::vector<uint32_t>{40});
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_VOLTAGE, &gpu));
    EXPECT_EQ(gpu.microvolts, 900000u);
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_POWER_STATUS, &gpu));
    ASSERT_EQ(gpu.power.size(), 1u);
    EXPECT_TRUE(gpu.power[0].watts);
    EXPECT_EQ(gpu.power[0].value, 45250u);
    EXPECT_FALSE(library.Read(0, graphics::NV_GET_FULL_NAME, &gpu)) << "the kernel's name stays";
    EXPECT_NE(library.QueryInterface(graphics::NV_GET_FULL_NAME), nullptr);
    EXPECT_EQ(library.QueryInterface(graphics::NV_GET_MEMORY_INFO), nullptr);
    library.Free();
    EXPECT_EQ(library.QueryInterface(graphics::NV_INITIALIZE), nullptr);
}

TEST_F(HostGraphicsTest, WithoutTheManagementLibraryOrNouveauThereIsNoNvidiaLibrary) {
    AddFunction("0000:02:00.0", "0x10de", "0x1c03", "0x030000", "nvidia");
    for (const char* name : {"libcalvanex-absent.so.1", "./libnvidia-ml.so.1", ""}) {
        graphics::HostNvidiaLibrary library(folder.File("sys"), name);
        EXPECT_FALSE(library.Load()) << name;
    }
}

// The GPUs amdgpu drives stand in for AMD's library under either of its file names: the
// hardware monitor, the DPM tables (the current level marked) and the driver's own files.
TEST_F(HostGraphicsTest, AmdgpuGpusStandInForTheAmdLibrary) {
    AddFunction("0000:03:00.0", "0x1002", "0x67df", "0x030000", "amdgpu");
    AddFunction("0000:04:00.0", "0x1002", "0x6798", "0x030000", "radeon");
    AddCard("card0", "0000:03:00.0");
    const std::string device = Sys("bus/pci/devices/0000:03:00.0/");
    const std::string hwmon = device + "hwmon/hwmon2/";
    WriteRx580Files(device);
    graphics::HostAmdLibrary library(folder.File("sys"));
    EXPECT_FALSE(library.Load("amdgpu.dll"));
    ASSERT_TRUE(library.Load("atiadlxx.dll"));
    std::vector<graphics::stAdlAdapter> adapters;
    ASSERT_TRUE(library.Adapters("ADL_Adapter_AdapterInfo_Get", &adapters));
    ASSERT_EQ(adapters.size(), 1u) << "not the one radeon drives";
    EXPECT_EQ(adapters[0].bus, 3);
    EXPECT_EQ(adapters[0].name, "Radeon RX 580");
    graphics::stAdlAdapter reading;
    ASSERT_TRUE(library.Read(0, "ADL_Overdrive5_Temperature_Get", &reading));
    EXPECT_EQ(reading.temperature, 61000);
    ASSERT_TRUE(library.Read(0, "ADL_Overdrive5_FanSpeed_Get", &reading));
    EXPECT_EQ(reading.fanRpm, 1100);
    EXPECT_EQ(reading.fanPercent, 40);
    ASSERT_TRUE(library.Read(0, "ADL_Overdrive5_CurrentActivity_Get", &reading));
    EXPECT_EQ(reading.engineClock, 134000) << "the current DPM level without a frequency file";
    EXPECT_EQ(reading.memoryClock, 200000);
    EXPECT_EQ(reading.voltage, 1150);
    EXPECT_EQ(reading.activity, 97);
    Write(hwmon + "freq1_input", "1266000000\n");
    ASSERT_TRUE(library.Read(0, "ADL_Overdrive5_CurrentActivity_Get", &reading));
    EXPECT_EQ(reading.engineClock, 126600);
    ASSERT_TRUE(library.Read(0, "ADL_Overdrive5_ODPerformanceLevels_Get", &reading));
    EXPECT_EQ(reading.levelCount, 3);
    ASSERT_EQ(reading.levels.size(), 3u);
    EXPECT_EQ(reading.levels[1].engineClock, 60800);
    EXPECT_EQ(reading.levels[2].memoryClock, 200000) << "the memory table's last level";
    ASSERT_TRUE(library.Read(0, "ADL2_Overdrive6_CurrentPower_Get", &reading));
    EXPECT_EQ(reading.power, 45 * 256);
    ASSERT_TRUE(library.Read(0, "ADL_Adapter_MemoryInfo_Get", &reading));
    EXPECT_EQ(reading.memorySize, 8589934592LL);
    EXPECT_FALSE(library.Read(1, "ADL_Overdrive5_Temperature_Get", &reading));
    EXPECT_NE(library.GetProc("ADL_Overdrive5_Temperature_Get"), nullptr);
    EXPECT_EQ(library.GetProc("ADL_Display_ColorCaps_Get"), nullptr);
    library.Free();
}

namespace {

struct stGarbledAmdgpuCase {
    const char* why;
    const char* file;  // under the device's folder
    const char* text;
    const char* function;
    bool read;
    int graphics::stAdlAdapter::*field;
    int value;
};

// One file of a well-read RX 580 at a time garbled, negative or beyond its field: the reading
// fails or leaves that part at -1, never a wrapped or overflowed number.
const stGarbledAmdgpuCase GARBLED_AMDGPU_CASES[] = {
    {"a temperature below zero", "hwmon/hwmon2/temp1_input", "-5000\n", "ADL_Overdrive5_Temperature_Get",
     true, &graphics::stAdlAdapter::temperature, -5000},
    {"a temperature beyond an int", "hwmon/hwmon2/temp1_input", "4294967296000\n",
     "ADL_Overdrive5_Temperature_Get", false, nullptr, 0},
    {"a garbled temperature", "hwmon/hwmon2/temp1_input", "61000x\n", "ADL_Overdrive5_Temperature_Get", false,
     nullptr, 0},
    {"a fan speed beyond an int", "hwmon/hwmon2/fan1_input", "2147483648\n", "ADL_Overdrive5_FanSpeed_Get",
     true, &graphics::stAdlAdapter::fanRpm, -1},
    {"a duty beyond full", "hwmon/hwmon2/pwm1", "256\n", "ADL_Overdrive5_FanSpeed_Get", true,
     &graphics::stAdlAdapter::fanPercent, -1},
    {"a DPM clock whose 10 kHz overflow an int", "pp_dpm_sclk", "0: 300Mhz \n1: 21474837Mhz *\n",
     "ADL_Overdrive5_CurrentActivity_Get", true, &graphics::stAdlAdapter::engineClock, -1},
    {"a frequency file of 0 leaves the DPM level", "hwmon/hwmon2/freq1_input", "0\n",
     "ADL_Overdrive5_CurrentActivity_Get", true, &graphics::stAdlAdapter::engineClock, 134000},
    {"a frequency whose 10 kHz overflow an int", "hwmon/hwmon2/freq1_input", "21474836480000\n",
     "ADL_Overdrive5_CurrentActivity_Get", true, &graphics::stAdlAdapter::engineClock, 134000},
    {"a negative voltage", "hwmon/hwmon2/in0_input", "-1\n", "ADL_Overdrive5_CurrentActivity_Get", true,
     &graphics::stAdlAdapter::voltage, -1},
    {"a load that is no percentage", "gpu_busy_percent", "101\n", "ADL_Overdrive5_CurrentActivity_Get", true,
     &graphics::stAdlAdapter::activity, -1},
    {"a load of -1", "gpu_busy_percent", "-1\n", "ADL_Overdrive5_CurrentActivity_Get", true,
     &graphics::stAdlAdapter::activity, -1},
    {"a level table with an overflowing level", "pp_dpm_sclk", "0: 300Mhz \n1: 99999999Mhz *\n2: 1340Mhz\n",
     "ADL_Overdrive5_ODParameters_Get", true, &graphics::stAdlAdapter::levelCount, 2},
    {"power whose 8.8 watts overflow an int", "hwmon/hwmon2/power1_average", "8388608000000000\n",
     "ADL2_Overdrive6_CurrentPower_Get", false, nullptr, 0},
    {"a negative power", "hwmon/hwmon2/power1_average", "-45000000\n", "ADL2_Overdrive6_CurrentPower_Get",
     false, nullptr, 0},
};

}  // namespace

TEST_F(HostGraphicsTest, GarbledAmdgpuFilesGiveNoValue) {
    AddFunction("0000:03:00.0", "0x1002", "0x67df", "0x030000", "amdgpu");
    const std::string device = Sys("bus/pci/devices/0000:03:00.0/");
    for (const stGarbledAmdgpuCase& c : GARBLED_AMDGPU_CASES) {
        WriteRx580Files(device);
        fs::remove(device + "hwmon/hwmon2/freq1_input");
        Write(device + c.file, c.text);
        graphics::HostAmdLibrary library(folder.File("sys"));
        ASSERT_TRUE(library.Load("atiadlxx.dll"));
        graphics::stAdlAdapter reading;
        EXPECT_EQ(library.Read(0, c.function, &reading), c.read) << c.why;
        if (c.field != nullptr) {
            EXPECT_EQ(reading.*c.field, c.value) << c.why;
        }
        library.Free();
    }
}

TEST_F(HostGraphicsTest, AmdgpuMemoryOfNoneOrBeyondItsFieldIsNoSize) {
    AddFunction("0000:03:00.0", "0x1002", "0x67df", "0x030000", "amdgpu");
    graphics::HostAmdLibrary library(folder.File("sys"));
    ASSERT_TRUE(library.Load("atiadlxx.dll"));
    for (const char* text : {"0\n", "-1\n", "18446744073709551615\n"}) {
        Write(Sys("bus/pci/devices/0000:03:00.0/mem_info_vram_total"), text);
        graphics::stAdlAdapter reading;
        EXPECT_FALSE(library.Read(0, "ADL_Adapter_MemoryInfo_Get", &reading)) << text;
    }
    library.Free();
}

namespace {

struct stGarbledNouveauCase {
    const char* why;
    const char* file;
    const char* text;
    uint32_t function;
    bool read;
};

const stGarbledNouveauCase GARBLED_NOUVEAU_CASES[] = {
    {"a temperature beyond an int of degrees", "temp1_input", "2147483648000\n",
     graphics::NV_GET_THERMAL_SETTINGS, false},
    {"a tachometer beyond its field", "fan1_input", "4294967296\n", graphics::NV_GET_TACH_READING, false},
    {"a negative tachometer", "fan1_input", "-1\n", graphics::NV_GET_TACH_READING, false},
    {"a voltage whose microvolts overflow", "in0_input", "4294968\n", graphics::NV_GET_VOLTAGE, false},
    {"a negative power", "power1_input", "-1\n", graphics::NV_GET_POWER_STATUS, false},
    {"power whose milliwatts overflow", "power1_input", "4294967296000\n", graphics::NV_GET_POWER_STATUS,
     false},
    {"a duty above its maximum", "pwm1", "101\n", graphics::NV_GET_COOLER_SETTINGS, false},
    {"a duty maximum of 0", "pwm1_max", "0\n", graphics::NV_GET_COOLER_SETTINGS, false},
};

}  // namespace

TEST_F(HostGraphicsTest, GarbledNouveauFilesGiveNoValue) {
    AddFunction("0000:01:00.0", "0x10de", "0x1b80", "0x030000", "nouveau");
    const std::string hwmon = Sys("bus/pci/devices/0000:01:00.0/hwmon/hwmon3/");
    fs::create_directories(hwmon);
    graphics::HostNvidiaLibrary library(folder.File("sys"), "libcalvanex-absent.so.1");
    ASSERT_TRUE(library.Load());
    ASSERT_TRUE(library.Start());
    for (const stGarbledNouveauCase& c : GARBLED_NOUVEAU_CASES) {
        Write(hwmon + "pwm1", "40\n");
        Write(hwmon + "pwm1_max", "100\n");
        Write(hwmon + c.file, c.text);
        graphics::stNvGpu gpu;
        EXPECT_EQ(library.Read(0, c.function, &gpu), c.read) << c.why;
    }
    Write(hwmon + "temp1_input", "-5500\n");
    graphics::stNvGpu gpu;
    ASSERT_TRUE(library.Read(0, graphics::NV_GET_THERMAL_SETTINGS, &gpu));
    EXPECT_EQ(gpu.temperatures, std::vector<int32_t>{-6}) << "rounded away from zero, as at 47.5";
    library.Free();
}
