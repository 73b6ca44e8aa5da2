#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>

#include "app/monitor/local_monitor.h"
#include "bench/simulated_desktop.h"
#include "platform/hw/sim/machine.h"
#include "platform/hw/sim/monitor_registers.h"
#include "platform/platform.h"
#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"

namespace {

namespace sim = platform::hw::sim;

constexpr int INPUTS = 9;

constexpr stVoltageLabelEntry VOLTAGES[] = {
    {"CPU VCORE", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_VCORE, 0), VOLTAGE_FORMULA_SCALE, 1, 1},
    {"+3.3V", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_PLUS_3V3, 2), VOLTAGE_FORMULA_SCALE, 2, 1},
    {"+12V", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_PLUS_12V, 4), VOLTAGE_FORMULA_DIVIDER, 30, 10},
    {"+5V", LabelSensorId(SENSOR_CLASS_VOLTAGE, SENSOR_ROLE_PLUS_5V, 5), VOLTAGE_FORMULA_DIVIDER, 68, 100},
    {nullptr, LABEL_TABLE_END, 0, 0, 0}};
constexpr stSensorLabelEntry TEMPERATURES[] = {
    {"CPU", LabelSensorId(SENSOR_CLASS_TEMPERATURE, SENSOR_ROLE_CPU_TEMPERATURE, 0), TEMP_FORMAT_SIGNED},
    {"System", SENSOR_CLASS_TEMPERATURE | 1, TEMP_FORMAT_SIGNED},
    {nullptr, LABEL_TABLE_END, 0}};
constexpr stSensorLabelEntry FANS[] = {
    {"CPU", LabelSensorId(SENSOR_CLASS_FAN, SENSOR_ROLE_CPU_FAN, 0), FAN_FORMAT_COUNT},
    {"System", SENSOR_CLASS_FAN | 1, FAN_FORMAT_COUNT},
    {nullptr, LABEL_TABLE_END, 0}};

// A desktop's Super I/O monitor as a chip class reads it: nine voltages, three temperatures
// and three fans per pass, under the access lock, every third tick.
class CDesktopChip final : public CHardwareMonitor {
public:
    CDesktopChip() : CHardwareMonitor(SOURCE_KIND_CHIP, 0x908721) {
        voltageTable = VOLTAGES;
        temperatureTable = TEMPERATURES;
        fanTable = FANS;
    }
    int CreateSensors() override {
        for (int i = 0; i < INPUTS; ++i) {
            AddSensor(new CVoltageSensor(i));
        }
        for (int i = 0; i < 3; ++i) {
            AddSensor(new CTemperatureSensor(i));
            AddSensor(new CFanSensor(i));
        }
        ApplyLabelTables();
        return 1;
    }
    int Update() override {
        if (!LockRegisterSpace()) {
            return 0;
        }
        uint8_t value = 0;
        for (int i = 0; i < INPUTS; ++i) {
            CSensor* sensor = FindSensorById(SENSOR_CLASS_VOLTAGE | i);
            if (ReadRegisterUnlocked(static_cast<uint8_t>(0x20 + i), &value)) {
                sensor->raw = value;
                sensor->input = static_cast<float>(value) * 0.012f;
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (ReadRegisterUnlocked(static_cast<uint8_t>(0x29 + i), &value)) {
                FindSensorById(SENSOR_CLASS_TEMPERATURE | i)->raw = value;
            }
            if (ReadRegisterUnlocked(static_cast<uint8_t>(0x0D + i), &value)) {
                FindSensorById(SENSOR_CLASS_FAN | i)->raw = value;
            }
        }
        ComputeValues();
        UnlockRegisterSpace();
        return 1;
    }
};

// The local monitor's scan of the desktop, from loading the driver to its sensors.
void BM_LocalMonitorFirstScan(benchmark::State& state) {
    sim::Machine pc(2);
    sim::BankedRegisterFile registers;
    BuildDesktop(pc, registers);
    platform::Platform machine(pc);
    for (auto _ : state) {
        ORVIKSDK::DeleteInstance();
        CLocalMonitor monitor("DESKTOP");
        const int scanned = monitor.Init();
        state.PauseTiming();
        if (monitor.GetCPUInterface() != nullptr) {
            monitor.GetCPUInterface()->Close();
        }
        monitor.Close();
        if (scanned != 1) {
            state.SkipWithError("the scan did not come up");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LocalMonitorFirstScan)->Unit(benchmark::kMillisecond);

void BM_LocalMonitorRefresh(benchmark::State& state) {
    sim::Machine pc(2);
    sim::BankedRegisterFile registers;
    BuildDesktop(pc, registers);
    platform::Platform machine(pc);
    ORVIKSDK::DeleteInstance();
    CLocalMonitor monitor("DESKTOP");
    if (monitor.Init() != 1 || monitor.GetHardwareMonitorInterface() == nullptr) {
        state.SkipWithError("the scan did not come up");
        monitor.Close();
        return;
    }
    // The simulated clock ends the processor pollers' sleeps at once; on a machine they poll
    // once a second outside the tick.
    monitor.GetCPUInterface()->Close();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    auto* ports = new CPortIOSpace(MONITOR_BASE, 8);
    auto* space = new CLPCRegisterSpace(ports, 5, 6);
    sdk->ioSpaces->AddTail(ports);
    sdk->registerSpaces->AddTail(space);
    auto* chip = new CDesktopChip;
    chip->registerSpace = space;
    chip->request = new CLPCRequest;
    chip->SetOwningDevice(sdk->mainboard);
    monitor.GetHardwareMonitorInterface()->monitors->AddTail(chip);
    chip->CreateSensors();
    for (int tick = 0; tick < chip->pollDivider; ++tick) {
        monitor.Refresh();
    }
    if (chip->FindSensorById(SENSOR_CLASS_FAN | 0)->raw != 0x87 ||
        sdk->mainboard->memoryLoadSensor == nullptr) {
        state.SkipWithError("a tick read nothing");
        monitor.Close();
        return;
    }
    for (auto _ : state) {
        monitor.Refresh();
    }
    monitor.Close();
}
BENCHMARK(BM_LocalMonitorRefresh);

}  // namespace
