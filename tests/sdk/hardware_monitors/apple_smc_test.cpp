#include "sdk/hardware_monitors/chips/apple_smc.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/hw/sim/apple_smc.h"
#include "sdk/access/apple_smc_register_space.h"
#include "sdk/access/io_space.h"
#include "sdk/core/sensor.h"
#include "tests/sdk/hardware_monitors/monitor_chip_fixture.h"
#include "tests/sdk/mutex_holder.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int T = SENSOR_CLASS_TEMPERATURE;
constexpr int F = SENSOR_CLASS_FAN;
constexpr int P = SENSOR_CLASS_POSITION;
constexpr uint16_t DATA = 0x300;
constexpr uint16_t COMMAND = 0x304;
// The device that "\\.\MacHALDriver" opens.
constexpr char HAL_DEVICE[] = "MacHALDriver";

using PortWrites = std::vector<std::pair<uint16_t, uint8_t>>;

// The writes that send a command, a key and a length.
PortWrites KeyedCommand(uint8_t command, const char* key, uint8_t length) {
    PortWrites writes{{COMMAND, command}};
    for (int character = 0; character < 4; ++character) {
        writes.emplace_back(DATA, static_cast<uint8_t>(key[character]));
    }
    writes.emplace_back(DATA, length);
    return writes;
}

// The description key of a fan: four bytes the controller uses itself, then the name.
std::vector<uint8_t> FanDescription(const std::string& name) {
    std::vector<uint8_t> bytes{0x00, 0x12, 0x00, 0x00};
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(16, 0);
    return bytes;
}

// Apple's hardware-abstraction driver: answers the read and write requests from its own key
// table and records what they carried.
class HalDriver final : public platform::Device {
public:
    int Ioctl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
              uint32_t* returned) override {
        requests.emplace_back(code, std::vector<uint8_t>(static_cast<const uint8_t*>(in),
                                                         static_cast<const uint8_t*>(in) + inLen));
        const std::string key(static_cast<const char*>(in), 4);
        if (code == 0x9C402454 && inLen == 5 && keys.count(key) != 0) {
            const std::vector<uint8_t>& bytes = keys[key];
            *returned = std::min<uint32_t>(outLen, static_cast<uint32_t>(bytes.size()));
            std::memcpy(out, bytes.data(), *returned);
            return 0;
        }
        if (code == 0x9C402458 && inLen == 7) {
            *returned = 0;
            return 0;
        }
        return 1;
    }

    std::map<std::string, std::vector<uint8_t>> keys;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> requests;
};

// An Apple computer: its SMC at 0x300 and the SMBIOS strings that name the model.
class AppleSmcTest : public MonitorChipTest {
protected:
    void SetUp() override {
        MonitorChipTest::SetUp();
        smc = &sim::AppleSmc::Attach(pc.Ports());
    }
    void TearDown() override {
        platform::UnregisterDevice(HAL_DEVICE);
        MonitorChipTest::TearDown();
    }
    // The monitor detection made, or null.
    Apple_SMC_HardwareMonitor* Detect(const char* maker, const char* product) {
        monitors.monitors->DeleteAll();
        SetSmbios(maker, product, "Apple Inc.");
        EXPECT_EQ(monitors.DetectAppleSMC(), 1) << "the detector never stops detection";
        std::vector<CHardwareMonitor*> found = DetectedMonitors();
        return found.empty() ? nullptr : static_cast<Apple_SMC_HardwareMonitor*>(found[0]);
    }
    Apple_SMC_RegisterSpace& PortSpace() {
        if (m_space == nullptr) {
            m_ports = std::make_unique<CPortIOSpace>(0x300, IOSPACE_SIZE_UNKNOWN);
            m_space = std::make_unique<Apple_SMC_RegisterSpace>(m_ports.get());
        }
        return *m_space;
    }
    std::shared_ptr<HalDriver> InstallHalDriver() {
        auto hal = std::make_shared<HalDriver>();
        platform::RegisterDevice(HAL_DEVICE, hal);
        return hal;
    }
    int StatusReads(const std::vector<sim::stAccess>& accesses) {
        int reads = 0;
        for (const sim::stAccess& access : accesses) {
            reads += access.kind == sim::ACCESS_PORT_READ && access.address == COMMAND;
        }
        return reads;
    }
    // A fault that never begins, added last, shadows the earlier ones.
    void ClearSmcFaults() {
        pc.InjectPortFault(DATA, COMMAND, {sim::FAULT_FAIL, -1, std::numeric_limits<int>::max(), 0});
    }
    static bool TouchesSmcPorts(const std::vector<sim::stAccess>& accesses) {
        for (const sim::stAccess& access : accesses) {
            if ((access.kind == sim::ACCESS_PORT_READ || access.kind == sim::ACCESS_PORT_WRITE) &&
                access.address >= DATA && access.address <= COMMAND) {
                return true;
            }
        }
        return false;
    }

    sim::AppleSmc* smc = nullptr;

private:
    std::unique_ptr<CPortIOSpace> m_ports;
    std::unique_ptr<Apple_SMC_RegisterSpace> m_space;
};

using AppleSmcSpaceTest = AppleSmcTest;

// Each byte waits for the controller's acknowledgement; a completed read pauses 5 ms.
TEST_F(AppleSmcSpaceTest, EachCommandSendsItsBytesInOrder) {
    smc->SetKey("TC0D", {0x3A, 0x40});
    smc->SetKey("FNum", {0x02});
    smc->SetKey("MOCN", {0x00, 0x00});
    Apple_SMC_RegisterSpace& space = PortSpace();

    uint8_t bytes[2] = {};
    const uint64_t start = NowMilliseconds();
    ASSERT_EQ(space.ReadKey("TC0D", bytes, 2), 1);
    EXPECT_EQ(NowMilliseconds() - start, 5u);
    EXPECT_EQ(bytes[0], 0x3A);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(smc->writes, KeyedCommand(0x10, "TC0D", 2));

    smc->writes.clear();
    const uint8_t on[] = {0xE0, 0x00};
    ASSERT_EQ(space.WriteKey("MOCN", on, 2), 1);
    PortWrites write = KeyedCommand(0x11, "MOCN", 2);
    write.insert(write.end(), {{DATA, 0xE0}, {DATA, 0x00}});
    EXPECT_EQ(smc->writes, write);
    EXPECT_EQ(smc->written,
              (std::vector<std::pair<std::string, std::vector<uint8_t>>>{{"MOCN", {0xE0, 0x00}}}));

    smc->writes.clear();
    char info[6] = {};
    ASSERT_EQ(space.GetKeyInfo("FNum", info), 1);
    EXPECT_EQ(smc->writes, KeyedCommand(0x13, "FNum", 5));
    EXPECT_EQ(info[0], 1) << "the value's length";
    EXPECT_STREQ(info + 1, "ui8 ");

    smc->writes.clear();
    char key[5] = "xxxx";
    EXPECT_EQ(space.GetKeyByIndex(0x00000102, key), 0) << "the controller has three keys";
    EXPECT_EQ(
        smc->writes,
        (PortWrites{{COMMAND, 0x12}, {DATA, 0x00}, {DATA, 0x00}, {DATA, 0x01}, {DATA, 0x02}, {DATA, 4}}));
    EXPECT_STREQ(key, "xxxx");
    ASSERT_EQ(space.GetKeyByIndex(1, key), 1);
    EXPECT_STREQ(key, "MOCN") << "keys in name order";
}

TEST_F(AppleSmcSpaceTest, ALengthPastThirtyTwoBytesIsRefusedBeforeAnyTraffic) {
    smc->SetKey("OSK0", std::vector<uint8_t>(32, 0x41));
    Apple_SMC_RegisterSpace& space = PortSpace();
    uint8_t bytes[40] = {};
    const auto accesses = Traced([&] {
        EXPECT_EQ(space.ReadKey("OSK0", bytes, 33), 0);
        EXPECT_EQ(space.WriteKey("OSK0", bytes, 33), 0);
        EXPECT_EQ(space.ReadKey("OSK0", bytes, -1), 0);
    });
    EXPECT_FALSE(TouchesSmcPorts(accesses));
    EXPECT_EQ(space.ReadKey("OSK0", bytes, 32), 1);
    EXPECT_EQ(bytes[31], 0x41);
}

// A controller that never reaches the status awaited fails the operation after 400 polls,
// and no byte of a read that did not complete reaches the caller.
TEST_F(AppleSmcSpaceTest, ProtocolFaultsFailTheOperationAndLeaveTheBuffer) {
    struct stCase {
        const char* why;
        int busyPolls;
        std::vector<std::pair<std::pair<uint16_t, uint16_t>, sim::stFault>> faults;
        const char* key;
        bool read;
    };
    const stCase cases[] = {
        {"a prompt controller", 0, {}, "TC0D", true},
        {"busy for three polls after each byte", 3, {}, "TC0D", true},
        {"busy for ever", sim::AppleSmc::NEVER, {}, "TC0D", false},
        {"a key the controller lacks", 0, {}, "TC1D", false},
        {"status reads fail", 0, {{{COMMAND, COMMAND}, {sim::FAULT_FAIL, -1, 0, 0}}}, "TC0D", false},
        {"status reads time out",
         0,
         {{{COMMAND, COMMAND}, {sim::FAULT_TIMEOUT, -1, 0, 1000}}},
         "TC0D",
         false},
        {"nothing answers on the bus",
         0,
         {{{DATA, COMMAND}, {sim::FAULT_ALL_ONES, -1, 0, 0}}},
         "TC0D",
         false},
        {"the second data byte fails", 0, {{{DATA, DATA}, {sim::FAULT_FAIL, 1, 6, 0}}}, "TC0D", false},
        {"the command write fails", 0, {{{COMMAND, COMMAND}, {sim::FAULT_FAIL, 1, 0, 0}}}, "TC0D", false},
    };
    for (const stCase& test : cases) {
        SCOPED_TRACE(test.why);
        *smc = sim::AppleSmc();
        smc->SetKey("TC0D", {0x3A, 0x40});
        smc->busyPolls = test.busyPolls;
        for (const auto& [ports, fault] : test.faults) {
            pc.InjectPortFault(ports.first, ports.second, fault);
        }
        uint8_t bytes[2] = {0x55, 0x55};
        const auto accesses =
            Traced([&] { EXPECT_EQ(PortSpace().ReadKey(test.key, bytes, 2), test.read ? 1 : 0); });
        EXPECT_EQ(bytes[0], test.read ? 0x3A : 0x55);
        EXPECT_EQ(bytes[1], test.read ? 0x40 : 0x55);
        if (!test.read) {
            EXPECT_LE(StatusReads(accesses), 400 * 6) << "no wait polls past its limit";
        }
        if (test.busyPolls == sim::AppleSmc::NEVER) {
            EXPECT_EQ(StatusReads(accesses), 400) << "one wait, then the operation ends";
        }
        ClearSmcFaults();
    }
}

TEST_F(AppleSmcSpaceTest, WithoutAnIOSpaceEveryOperationFails) {
    Apple_SMC_RegisterSpace space(nullptr);
    uint8_t bytes[2] = {};
    char key[5] = {};
    char info[6] = {};
    EXPECT_EQ(space.ReadKey("TC0D", bytes, 2), 0);
    EXPECT_EQ(space.WriteKey("TC0D", bytes, 2), 0);
    EXPECT_EQ(space.GetKeyByIndex(0, key), 0);
    EXPECT_EQ(space.GetKeyInfo("TC0D", info), 0);
    EXPECT_EQ(space.ProcessRequest(nullptr), 0);
    EXPECT_EQ(space.classId, REGSPACE_APPLE_SMC);
    EXPECT_EQ(space.accessMutex, nullptr) << "the monitor holds the SMC's mutex";
}

// The driver's write request carries two data bytes whatever the length: a shorter value is
// padded with zeros rather than read past its end.
TEST_F(AppleSmcSpaceTest, TheHalDriverCarriesReadsAndTwoByteWrites) {
    std::shared_ptr<HalDriver> hal = InstallHalDriver();
    hal->keys["TC0D"] = {0x3A, 0x40};
    Apple_SMC_RegisterSpace_HAL space;
    ASSERT_NE(space.device, INVALID_HANDLE_VALUE);
    uint8_t bytes[2] = {};
    ASSERT_EQ(space.ReadKey("TC0D", bytes, 2), 1);
    EXPECT_EQ(bytes[0], 0x3A);
    EXPECT_EQ(hal->requests.back(),
              (std::pair<uint32_t, std::vector<uint8_t>>{0x9C402454, {'T', 'C', '0', 'D', 0}}));
    uint8_t wide[4] = {0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(space.ReadKey("TC0D", wide, 4), 0) << "a short answer is no reading";
    EXPECT_EQ(wide[0], 0x55);
    EXPECT_EQ(space.ReadKey("TC1D", bytes, 2), 0);

    const uint8_t one[] = {0xE0};
    const uint8_t four[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(space.WriteKey("MOCN", one, 1), 1);
    EXPECT_EQ(hal->requests.back().second, (std::vector<uint8_t>{'M', 'O', 'C', 'N', 0, 0xE0, 0x00}));
    EXPECT_EQ(space.WriteKey("MOCN", four, 4), 1);
    EXPECT_EQ(hal->requests.back(),
              (std::pair<uint32_t, std::vector<uint8_t>>{0x9C402458, {'M', 'O', 'C', 'N', 0, 0x01, 0x02}}));
    char key[5] = {};
    char info[6] = {};
    EXPECT_EQ(space.GetKeyByIndex(0, key), 0);
    EXPECT_EQ(space.GetKeyInfo("TC0D", info), 0);
    EXPECT_EQ(space.GetBaseHigh(), REGSPACE_NO_BASE);
    EXPECT_EQ(space.GetBaseLow(), REGSPACE_NO_BASE);
}

TEST_F(AppleSmcSpaceTest, AHalSpaceWithoutItsDeviceFailsEveryOperation) {
    Apple_SMC_RegisterSpace_HAL space;
    EXPECT_EQ(space.device, INVALID_HANDLE_VALUE);
    uint8_t bytes[2] = {};
    EXPECT_EQ(space.ReadKey("TC0D", bytes, 2), 0);
    EXPECT_EQ(space.WriteKey("TC0D", bytes, 2), 0);
}

TEST_F(AppleSmcTest, TheSystemMakerAndProductChooseTheModel) {
    const struct {
        const char* maker;
        const char* product;
        int model;
    } cases[] = {
        {"Apple Inc.", "MacBookPro5,1", APPLE_SMC_MACBOOK_PRO},
        {"Apple Inc.", "MacBook4,1", APPLE_SMC_MACBOOK},
        {"Apple Computer, Inc.", "Macmini3,1", APPLE_SMC_MAC_MINI},
        {"Apple Inc.", "MacPro2,1", APPLE_SMC_MAC_PRO},
        {"Apple Inc.", "iMac8,1", APPLE_SMC_IMAC},
        {"Apple Inc.", "MacPro1,1", -1},
        {"Apple Inc.", "iMac9,1", -1},
        {"Apple Inc.", "Xserve1,1", -1},
        {"Dell Inc.", "MacBookPro5,1", -1},
        {"", "MacBookPro5,1", -1},
    };
    SetBoardKey(0x1234);
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.maker << " / " << test.product);
        Apple_SMC_HardwareMonitor* monitor = Detect(test.maker, test.product);
        ASSERT_EQ(monitor != nullptr, test.model >= 0);
        if (monitor != nullptr) {
            EXPECT_EQ(monitor->model, test.model);
            EXPECT_STREQ(monitor->name, "Apple SMC");
            EXPECT_EQ(monitor->chipId, 0x106BA001);
            EXPECT_EQ(monitor->pollDivider, 3);
            EXPECT_EQ(monitor->owningDevice, sdk->mainboard);
            ASSERT_NE(monitor->registerSpace, nullptr);
            EXPECT_EQ(monitor->registerSpace->classId, REGSPACE_APPLE_SMC);
            EXPECT_EQ(monitor->registerSpace->GetBaseLow(), 0x300u);
            EXPECT_EQ(monitor->registerSpace, sdk->FindRegisterSpace(0, 0x300, REGSPACE_APPLE_SMC))
                << "one space for every detection";
            EXPECT_EQ(monitor->GetSensorList(-1), nullptr) << "sensors come with CreateSensors";
        }
    }
    EXPECT_EQ(sdk->GetRegisterSpacesOfClass(REGSPACE_APPLE_SMC, nullptr), 1);
}

// applesmc names the same keys: TC0D the CPU diode, F0Ac the speed in quarter RPM, MO_X the
// signed motion axis.
TEST_F(AppleSmcTest, AMacBookProShowsItsLabelledTemperaturesFansAndMotion) {
    const std::pair<const char*, uint8_t> temperatures[] = {
        {"TA0P", 24}, {"TB0T", 31},  {"TC0D", 58}, {"TC0P", 52}, {"TG0H", 47}, {"TG0P", 49},
        {"TG0T", 55}, {"Th0H", 112}, {"Th1H", 44}, {"Tm0P", 41}, {"Ts0P", 30},
    };
    for (const auto& [key, degrees] : temperatures) {
        smc->SetKey(key, {degrees, 0x40});
    }
    smc->SetKey("FNum", {2});
    smc->SetKey("F0Ac", {0x1A, 0x2C});
    smc->SetKey("F0ID", FanDescription("Leftside    overflow"));
    smc->SetKey("F1Ac", {0x17, 0x70});
    smc->SetKey("MOCN", {0x00, 0x00});
    smc->SetKey("MO_X", {0xFF, 0x38});
    smc->SetKey("MO_Y", {0x00, 0x10});
    smc->SetKey("MO_Z", {0x01, 0x00});
    Apple_SMC_HardwareMonitor* monitor = Detect("Apple Inc.", "MacBookPro5,1");
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->CreateSensors(), 1);
    EXPECT_EQ(smc->written,
              (std::vector<std::pair<std::string, std::vector<uint8_t>>>{{"MOCN", {0xE0, 0x00}}}))
        << "the motion sensor is switched on";
    ASSERT_EQ(monitor->Update(), 1);
    const stExpectedSensor expected[] = {
        {T, 0, "Ambient", 24.0f},
        {T, 1, "Mainboard", 31.0f},
        {T, 2, "CPU Diode", 58.0f},
        {T, 3, "CPU", 52.0f},
        {T, 4, "GPU Heatsink", 47.0f},
        {T, 5, "GPU", 49.0f},
        {T, 6, "GPU Diode", 55.0f},
        {T, 8, "Heatsink #1", 44.0f},
        {T, 9, "Northbridge", 41.0f},
        {T, 10, "Slot #0", 30.0f},
        {F, 0, "Leftside    ", 1675.0f},
        {F, 1, "FANIN1", 1500.0f},
        {P, 0, "X", -200.0f},
        {P, 1, "Y", 16.0f},
        {P, 2, "Z", 256.0f},
    };
    ExpectSensors(*monitor, expected);
    EXPECT_EQ(Find(*monitor, T, 2)->id >> SENSOR_ROLE_SHIFT, SENSOR_ROLE_CPU_TEMPERATURE);
    EXPECT_EQ(Find(*monitor, T, 7), nullptr) << "112 degrees: no sensor there";
    EXPECT_EQ(Find(*monitor, T, 11), nullptr) << "a key the controller lacks";
    EXPECT_EQ(Find(*monitor, T, 2)->raw, 58);

    smc->SetKey("TC0D", {120, 0});
    smc->SetKey("Th0H", {45, 0});
    smc->SetKey("Ts1P", {33, 0});
    ASSERT_EQ(monitor->Update(), 1);
    EXPECT_FLOAT_EQ(Find(*monitor, T, 2)->value, 58.0f) << "a reading of 112 or more keeps the value";
    ASSERT_NE(Find(*monitor, T, 7), nullptr) << "a key that reads later gets its sensor";
    EXPECT_STREQ(Find(*monitor, T, 7)->name, "Heatsink #0");
    EXPECT_STREQ(Find(*monitor, T, 11)->name, "Slot #1");
    ASSERT_EQ(monitor->Update(), 1);
    EXPECT_FLOAT_EQ(Find(*monitor, T, 7)->value, 45.0f) << "and its value on the next pass";
    EXPECT_FLOAT_EQ(Find(*monitor, T, 11)->value, 33.0f);
}

TEST_F(AppleSmcTest, OtherModelsKeepTheKeyNames) {
    smc->SetKey("TC0D", {50, 0});
    smc->SetKey("TN1P", {44, 0});
    Apple_SMC_HardwareMonitor* monitor = Detect("Apple Inc.", "MacBook4,1");
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->CreateSensors(), 1);
    monitor->Update();
    const stExpectedSensor expected[] = {{T, 1, "TC0D", 50.0f}, {T, 5, "TN1P", 44.0f}};
    ExpectSensors(*monitor, expected);
    EXPECT_EQ(monitor->GetSensorList(F), nullptr) << "no fan count";
    EXPECT_EQ(monitor->GetSensorList(P), nullptr) << "no motion control key";
    EXPECT_TRUE(smc->written.empty());
}

// The controller's fan count is capped at the sixteen sensors there are.
TEST_F(AppleSmcTest, FanCountsAreCappedAtSixteen) {
    const struct {
        int count;
        int fans;
    } cases[] = {{0, 0}, {3, 3}, {16, 16}, {20, 16}, {255, 16}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.count);
        *smc = sim::AppleSmc();
        smc->SetKey("FNum", {static_cast<uint8_t>(test.count)});
        smc->SetKey("TC0D", {50, 0});
        smc->SetKey("TC0P", {45, 0});
        smc->SetKey("MOCN", {0x00, 0x01});
        for (int fan = 0; fan <= 16; ++fan) {
            smc->SetKey(std::string{'F', static_cast<char>('0' + fan), 'A', 'c'}, {0x0B, 0xB8});
        }
        Apple_SMC_HardwareMonitor* monitor = Detect("Apple Inc.", "Macmini3,1");
        ASSERT_NE(monitor, nullptr);
        ASSERT_EQ(monitor->CreateSensors(), 1);
        monitor->Update();
        int fans = 0;
        CTListIterator<CSensor> each(monitor->GetSensorList(F));
        for (CSensor* fan = each.GetFirst(); fan != nullptr; fan = each.GetNext()) {
            ++fans;
            EXPECT_FLOAT_EQ(fan->value, 750.0f);
        }
        EXPECT_EQ(fans, test.fans);
        EXPECT_EQ(Find(*monitor, F, 16), nullptr);
    }
}

TEST_F(AppleSmcTest, KeysThatStopReadingKeepTheirValues) {
    smc->SetKey("TC0D", {50, 0});
    smc->SetKey("FNum", {1});
    smc->SetKey("F0Ac", {0x1A, 0x2C});
    smc->SetKey("MOCN", {0x00, 0x01});
    smc->SetKey("MO_X", {0x00, 0x05});
    Apple_SMC_HardwareMonitor* monitor = Detect("Apple Inc.", "Macmini3,1");
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->CreateSensors(), 1);
    EXPECT_TRUE(smc->written.empty()) << "the motion sensor was on already";
    monitor->Update();
    ASSERT_NE(Find(*monitor, P, 1), nullptr) << "listed once its control key reads";
    smc->SetKey("TC0D", {60, 0});
    smc->SetKey("F0Ac", {0x00, 0x00});
    smc->SetKey("MO_X", {0x00, 0x09});
    const struct {
        const char* why;
        std::function<void()> fault;
    } faults[] = {
        {"the controller stays busy", [&] { smc->busyPolls = sim::AppleSmc::NEVER; }},
        {"the bus floats",
         [&] {
             pc.InjectPortFault(DATA, COMMAND, {sim::FAULT_ALL_ONES, -1, 0, 0});
         }},
        {"status reads time out",
         [&] {
             pc.InjectPortFault(COMMAND, COMMAND, {sim::FAULT_TIMEOUT, -1, 0, 100});
         }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.why);
        fault.fault();
        EXPECT_EQ(monitor->Update(), 1);
        EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 50.0f);
        EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 1675.0f);
        EXPECT_FLOAT_EQ(Find(*monitor, P, 0)->value, 5.0f);
        EXPECT_EQ(monitor->GetSensorList(-1)->count, 5) << "no sensor appears";
        smc->busyPolls = 0;
        ClearSmcFaults();
    }
    EXPECT_EQ(monitor->Update(), 1);
    EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 60.0f);
    EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 0.0f) << "a stopped fan shows 0";
    EXPECT_FLOAT_EQ(Find(*monitor, P, 0)->value, 9.0f);
    smc->SetKey("TC0D", {0xFF, 0xFF});
    smc->SetKey("F0Ac", {0xFF, 0xFF});
    EXPECT_EQ(monitor->Update(), 1);
    EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 60.0f) << "all ones is no temperature";
    EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 0.0f) << "nor a speed";
}

TEST_F(AppleSmcTest, APassWaitsForTheSmcMutex) {
    smc->SetKey("TC0D", {50, 0});
    Apple_SMC_HardwareMonitor* monitor = Detect("Apple Inc.", "Macmini3,1");
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->CreateSensors(), 1);
    MutexHolder holder("Global\\Access_Apple_SMC", false);
    ASSERT_TRUE(holder.locked);
    const auto accesses = Traced([&] {
        EXPECT_EQ(monitor->Update(), 0);
        EXPECT_EQ(monitor->CreateSensors(), 0);
    });
    EXPECT_FALSE(TouchesSmcPorts(accesses));
}

// Where Apple's driver runs it owns the controller: every key goes through it.
TEST_F(AppleSmcTest, WithTheHalDriverThePortsAreNeverTouched) {
    std::shared_ptr<HalDriver> hal = InstallHalDriver();
    hal->keys["TC0D"] = {50, 0};
    hal->keys["FNum"] = {1};
    hal->keys["F0Ac"] = {0x1A, 0x2C};
    smc->SetKey("TC0D", {70, 0});
    const auto accesses = Traced([&] {
        Apple_SMC_HardwareMonitor* monitor = Detect("Apple Inc.", "Macmini3,1");
        ASSERT_NE(monitor, nullptr);
        EXPECT_EQ(monitor->registerSpace,
                  sdk->FindRegisterSpace(REGSPACE_NO_BASE, REGSPACE_NO_BASE, REGSPACE_APPLE_SMC));
        ASSERT_EQ(monitor->CreateSensors(), 1);
        monitor->Update();
        EXPECT_FLOAT_EQ(Find(*monitor, T, 0)->value, 50.0f);
        EXPECT_FLOAT_EQ(Find(*monitor, F, 0)->value, 1675.0f);
    });
    EXPECT_FALSE(TouchesSmcPorts(accesses));
}

}  // namespace
