#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/record/graph_manager.h"
#include "app/view/tree_item.h"
#include "platform/ui/window_application.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"

namespace {

constexpr int SENSORS = 1000;
constexpr uint32_t TICK_MS = 500;

// A machine's sensor rows, each already holding some points of a running recording.
struct stRows {
    explicit stRows(int points) {
        for (int i = 0; i < SENSORS; ++i) {
            rows.push_back(
                std::make_unique<CTreeItem2>(u"Sensor", 0, i / 10, i % 10, SENSOR_CLASS_TEMPERATURE | i));
            for (int p = 0; p < points; ++p) {
                rows.back()->AddGraphPoint(TICK_MS * (p + 1), 40.0f + p % 7);
            }
        }
        elapsed = TICK_MS * (points + 1);
    }

    std::vector<std::unique_ptr<CTreeItem2>> rows;
    uint32_t elapsed;
};

// One refresh while recording: every sensor row gets its point, at the start of a recording
// and with the points of the automatic save's default and largest sample counts. The rows'
// lists grow by a point per run, so the runs are few.
void BM_RecordingTick(benchmark::State& state) {
    stRows machine(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (auto& row : machine.rows) {
            row->AddGraphPoint(machine.elapsed, 42.0f);
        }
        machine.elapsed += TICK_MS;
    }
    state.SetLabel("1000 sensor rows");
}
BENCHMARK(BM_RecordingTick)->Arg(0)->Arg(1000)->Arg(8000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// One CSV line for each of 1000 sensors, as the stop writes them.
void BM_CsvLinesOf1000Sensors(benchmark::State& state) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "wb"), std::fclose);
    CReportGenerator_TXT text(sink.get());
    float seconds = 0.5f;
    for (auto _ : state) {
        for (int i = 0; i < SENSORS; ++i) {
            text.Write("\"%.1f\",\"%.1f\",\n", seconds, 40.0f + i % 13);
        }
        seconds += 0.5f;
    }
}
BENCHMARK(BM_CsvLinesOf1000Sensors)->Unit(benchmark::kMicrosecond);

// One sensor picture of 1000 points at the largest size, smoothed and written as a BMP.
void BM_SensorGraphOf1000Points(benchmark::State& state) {
    CTList<C2DPoint> points;
    for (int p = 0; p < 1000; ++p) {
        points.AddTail(new C2DPoint(0.5f * (p + 1), 40.0f + (p % 50) * 0.2f));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "wb"), std::fclose);
    SensorGraphRequest request{u"Board CPU Temperature",
                               u"Machine name : Desk",
                               nullptr,
                               u"Time (seconds)",
                               u"Temperature (\u00B0C)",
                               1280,
                               960,
                               GRAPH_CURVE_SMOOTH,
                               &points,
                               0.5f,
                               500.0f,
                               32.0f,
                               60.0f,
                               sink.get(),
                               14,
                               2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(CGraphManager::DrawSensorGraph(&request));
    }
    points.DeleteAll();
}
BENCHMARK(BM_SensorGraphOf1000Points)->Unit(benchmark::kMillisecond);

}  // namespace

// The pictures' fonts need the window system; no display is opened.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWindowApplication windows(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
