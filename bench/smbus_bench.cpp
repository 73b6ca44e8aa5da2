#include <benchmark/benchmark.h>
#include <vector>

#include "platform/hw/sim/machine.h"
#include "platform/hw/sim/smbus_host.h"
#include "platform/platform.h"
#include "sdk/access/io_space.h"
#include "sdk/access/km_driver.h"
#include "sdk/bus/intel_ich_smbus.h"
#include "sdk/core/orviksdk.h"

namespace {

namespace sim = platform::hw::sim;

constexpr uint16_t BASE = 0xF000;
constexpr uint8_t SPD = 0x50;

using Controller = sim::SMBusHostController;

// One byte-data read as the controller model sees it, driven straight at the model: the
// model's own cost.
void BM_SMBusModelByteRead(benchmark::State& state) {
    Controller controller(BASE, sim::SMBUS_HOST_ICH);
    controller.segment.AddSpd(SPD, std::vector<uint8_t>(256, 0x5A));
    for (auto _ : state) {
        controller.Read(BASE + Controller::STATUS, 1);
        controller.Write(BASE + Controller::STATUS, 1, 0xBF);
        controller.Write(BASE + Controller::SLAVE_ADDRESS, 1, SPD << 1 | 1);
        controller.Write(BASE + Controller::COMMAND, 1, 0x12);
        controller.Write(BASE + Controller::CONTROL, 1,
                         controller.Read(BASE + Controller::CONTROL, 1) | 0x48);
        controller.Read(BASE + Controller::STATUS, 1);
        controller.Read(BASE + Controller::STATUS, 1);
        benchmark::DoNotOptimize(controller.Read(BASE + Controller::DATA0, 1));
        controller.Write(BASE + Controller::STATUS, 1, controller.Read(BASE + Controller::STATUS, 1) | 0x44);
    }
}
BENCHMARK(BM_SMBusModelByteRead);

// The same read through the whole stack: the request path under the SMBus access mutex, the
// ICH engine, the driver requests and the simulated machine's port bus.
void BM_SMBusStackByteRead(benchmark::State& state) {
    sim::Machine pc;
    Controller::Attach(pc.Ports(), BASE, sim::SMBUS_HOST_ICH)
        .segment.AddSpd(SPD, std::vector<uint8_t>(256, 0x5A));
    platform::Platform machine(pc);
    CKMDriver driver;
    for (int i = 0; i < KMD_RESOURCE_COUNT; ++i) {
        driver.resourceIds[i] = 106 + i;
    }
    int error = 0;
    if (!driver.Load(nullptr, &error, 1) || !driver.Lock(&error, 2000)) {
        state.SkipWithError("the driver did not load");
        return;
    }
    ORVIKSDK::DeleteInstance();
    ORVIKSDK::GetInstance()->SetDriver(&driver);
    {
        CPortIOSpace ports(BASE, IOSPACE_SIZE_UNKNOWN);
        Intel_ICH4_SMBusRegisterSpace space(&ports);
        uint8_t value = 0;
        for (auto _ : state) {
            space.ReadByte(SPD, 0x12, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    ORVIKSDK::DeleteInstance();
    driver.Unlock();
    driver.Unload(1, 1, 1);
}
BENCHMARK(BM_SMBusStackByteRead);

}  // namespace
