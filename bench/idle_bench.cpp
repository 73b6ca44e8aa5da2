#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "app/shell/calvanex_app.h"
#include "app/shell/console_shell.h"
#include "app/shell/window_shell.h"
#include "bench/simulated_desktop.h"
#include "platform/kernel/sleep_scheduler.h"
#include "platform/platform.h"
#include "platform/ui/window_application.h"
#include "sdk/core/orviksdk.h"

// The whole program idle on a simulated desktop of two processors for a fixed virtual time,
// after it has settled: the share of one core its threads take per second of that time and
// how often they wake. In the terminal the sleeps take turns and the time jumps to the next
// one; the window's own timers keep to the machine's clock, so there the time follows it.
namespace {

namespace sim = platform::hw::sim;

constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr uint64_t SETTLE_SECONDS = 5;
constexpr uint64_t TERMINAL_IDLE_SECONDS = 300;
constexpr uint64_t WINDOW_IDLE_SECONDS = 10;

CWindowApplication* g_windows = nullptr;

struct stUsage {
    uint64_t cpuNanoseconds = 0;
    uint64_t wakeUps = 0;
};

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every thread of the process but the scheduler's: processor time, and the times a thread
// blocked and so had to be woken again.
stUsage ProgramUsage(const platform::SleepScheduler& scheduler) {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    stUsage usage;
    usage.cpuNanoseconds = static_cast<uint64_t>(cpu.tv_sec) * NANOSECONDS_PER_SECOND +
                           static_cast<uint64_t>(cpu.tv_nsec) - scheduler.OwnCpuNanoseconds();
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return usage;
    }
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        if (FileText(folder + "/comm") == std::string(platform::SleepScheduler::THREAD_NAME) + "\n") {
            continue;
        }
        const std::string status = FileText(folder + "/status");
        const char* field = std::strstr(status.c_str(), "\nvoluntary_ctxt_switches:");
        if (field != nullptr) {
            usage.wakeUps += std::strtoull(field + std::strlen("\nvoluntary_ctxt_switches:"), nullptr, 10);
        }
    }
    closedir(tasks);
    return usage;
}

// The simulated desktop with the program's platform on it, its sleeps taken in turn, and a
// settings and data folder of the run's own, removed with it.
class IdleDesktop {
public:
    explicit IdleDesktop(platform::SleepScheduler::Pace pace) : m_scheduler(pc.Time(), pace) {
        BuildDesktop(pc, m_registers);
        std::string pattern = (std::filesystem::temp_directory_path() / "calvanex-idle-XXXXXX").string();
        m_dataHome = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
        ORVIKSDK::DeleteInstance();
    }
    ~IdleDesktop() {
        unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_dataHome, ignored);
    }

    // Settles, then measures the idle program for idleSeconds of the desktop's time.
    void MeasureIdle(benchmark::State& state, uint64_t idleSeconds) {
        pc.Time().SleepNanoseconds(SETTLE_SECONDS * NANOSECONDS_PER_SECOND);
        const uint64_t start = pc.Time().NowNanoseconds();
        const stUsage before = ProgramUsage(m_scheduler);
        pc.Time().SleepNanoseconds(idleSeconds * NANOSECONDS_PER_SECOND);
        const stUsage after = ProgramUsage(m_scheduler);
        const double seconds =
            static_cast<double>(pc.Time().NowNanoseconds() - start) / NANOSECONDS_PER_SECOND;
        state.counters["virtual_s"] = seconds;
        state.counters["core_pct"] =
            static_cast<double>(after.cpuNanoseconds - before.cpuNanoseconds) / 1e9 / seconds * 100.0;
        state.counters["wakeups_per_s"] = static_cast<double>(after.wakeUps - before.wakeUps) / seconds;
    }

    sim::Machine pc{2};

private:
    sim::BankedRegisterFile m_registers;
    platform::Platform m_platform{pc};
    platform::SleepScheduler m_scheduler;
    std::string m_dataHome;
};

void BM_IdleTerminal(benchmark::State& state) {
    for (auto _ : state) {
        IdleDesktop desktop(platform::SleepScheduler::JUMP_WHEN_IDLE);
        std::FILE* out = std::fopen("/dev/null", "w");
        CConsoleShell console(out, out);
        CCalvanexApp app;
        app.UseMainWindow(&console);
        app.UseWaitDialog(&console);
        if (!app.InitInstance()) {
            state.SkipWithError("the program did not start");
        } else {
            desktop.MeasureIdle(state, TERMINAL_IDLE_SECONDS);
            app.ExitInstance();
        }
        std::fclose(out);
    }
    state.SetLabel("before: 0.04-0.08 % of a core, 24-29 wake-ups/s");
}
BENCHMARK(BM_IdleTerminal)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleWindow(benchmark::State& state) {
    for (auto _ : state) {
        IdleDesktop desktop(platform::SleepScheduler::FOLLOW_REAL_TIME);
        int stop[2];
        if (pipe(stop) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        CCalvanexApp app;
        {
            CWindowShell shell(app);
            if (!app.InitInstance()) {
                state.SkipWithError("the program did not start");
            } else {
                std::thread measure([&] {
                    desktop.MeasureIdle(state, WINDOW_IDLE_SECONDS);
                    const char byte = 1;
                    (void)!write(stop[1], &byte, 1);
                });
                g_windows->Run(stop[0]);
                measure.join();
                app.ExitInstance();
            }
        }
        close(stop[0]);
        close(stop[1]);
    }
    state.SetLabel("before: 0.34-0.40 % of a core, 28-30 wake-ups/s");
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The window runs offscreen; no display is opened.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWindowApplication windows(argc, argv);
    g_windows = &windows;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
