#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "app/remote/remote_link.h"
#include "app/shell/command_ids.h"
#include "platform/text/utf8.h"
#include "sdk/core/sensor.h"
#include "tests/app/remote/remote_copy.h"
#include "tests/app/shell/paced_desktop_program.h"
#include "tests/platform/ui/when_shown.h"
#include "tests/temp_folder.h"
#include "tests/thread_census.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps the heap; its own count of what is allocated.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int TICKS_PER_HOUR = 3600 * 1000 / TREE_TICK_MS;
constexpr std::chrono::seconds LONGEST_WAIT{60};
// Growth allowed between the second sample and the last.
constexpr double GROWTH_ALLOWED = 0.01;
constexpr int COUNT_GROWTH_ALLOWED = 1;
// What the unique names of a recording's files allow in one folder: the base name and its
// suffixes _1 to _9.
constexpr int FILES_PER_BASE_NAME = 10;

// The address sanitizer makes every tick several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SHORT_FORM_PERIODS = 4;
#else
constexpr int SHORT_FORM_PERIODS = 12;
#endif

// How long the soak runs and how often it measures: the short form measures every five
// simulated minutes for an hour, or for twenty minutes under the address sanitizer;
// CALVANEX_SOAK_HOURS asks for that many hours, measured hourly. A period is the span between
// two measurements; the events of the run come once a period.
struct stSoakPlan {
    int periods;
    int ticksPerPeriod;
    // The short form records rows of fewer points, so that several recordings are written
    // and saved again within one of its periods.
    int autoSaveSamples;
};

stSoakPlan Plan() {
    const char* hours = std::getenv("CALVANEX_SOAK_HOURS");
    if (hours != nullptr && std::atoi(hours) > 0) {
        return {std::atoi(hours), TICKS_PER_HOUR, 1000};
    }
    return {SHORT_FORM_PERIODS, TICKS_PER_HOUR / 12, 250};
}

struct stFigures {
    uint64_t residentBytes;
    uint64_t heapBytes;
    int descriptors;
    int threads;
};

int CountEntries(const char* folder) {
    int count = 0;
    DIR* entries = opendir(folder);
    for (dirent* entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(entries);
    return count;
}

stFigures MeasureProcess() {
    stFigures figures{};
    uint64_t pages = 0;
    uint64_t residentPages = 0;
    std::ifstream("/proc/self/statm") >> pages >> residentPages;
    figures.residentBytes = residentPages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
#if defined(__SANITIZE_ADDRESS__)
    figures.heapBytes = __sanitizer_get_current_allocated_bytes();
#else
    // glibc counts the freed chunks its per-thread caches keep as in use, and those caches fill
    // over hours as the pool threads get work; the soak runs with them off (GLIBC_TUNABLES) so
    // that the figure is the program's own heap.
    const struct mallinfo2 heap = mallinfo2();
    figures.heapBytes = heap.uordblks + heap.hblkhd;
#endif
    // Less the listing's own descriptor.
    figures.descriptors = CountEntries("/proc/self/fd") - 1;
    figures.threads = static_cast<int>(ThreadIds().size());
    return figures;
}

// Every file below the logs folder holds the place the unique names give it: per folder, at
// most ten files of one base name and type. The files' count; the folder is emptied after, as
// its files have been judged.
int JudgeAndClearRecordings(const std::string& logs) {
    std::map<std::tuple<std::string, std::string, std::string>, int> perBaseName;
    const std::filesystem::path root(logs);
    const auto rootDepth = std::distance(root.begin(), root.end());
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logs)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        std::string stem = entry.path().stem().string();
        if (stem.size() > 2 && stem[stem.size() - 2] == '_' && stem.back() >= '1' && stem.back() <= '9') {
            stem.resize(stem.size() - 2);
        }
        ++perBaseName[{entry.path().parent_path().string(), stem, entry.path().extension().string()}];
        EXPECT_EQ(std::distance(entry.path().begin(), entry.path().end()), rootDepth + 4)
            << "date, machine and kind folders, then the file: " << entry.path();
    }
    for (const auto& [name, count] : perBaseName) {
        EXPECT_LE(count, FILES_PER_BASE_NAME) << std::get<0>(name) << "/" << std::get<1>(name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        std::filesystem::remove_all(entry.path());
    }
    return files;
}

// A copy of the program on this machine, as far as remote monitoring goes, listening at an
// address of the loopback network of its own; its board has a fan whose sensor turns invalid
// and valid again.
struct stPeer {
    stPeer(const char* name, uint32_t address) : copy(name), address(address) {
        ScriptedMonitor& machine = *copy.machine;
        machine.AddDevice(std::string(name) + " board", 0x400);
        machine.AddSensor(0, SENSOR_CLASS_VOLTAGE, "Vcore", 1.25f, 1.2f, 1.3f, "V");
        temperature = &machine.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.0f, 30.0f, 60.0f,
                                         "\xB0"
                                         "C");
        fan = &machine.AddSensor(0, SENSOR_CLASS_FAN, std::string(name) + " Case Fan", 1200.0f, 900.0f,
                                 1500.0f, "RPM");
        machine.AddSensor(0, SENSOR_CLASS_FAN, "CPU Fan", 1800.0f, 1700.0f, 1900.0f, "RPM");
        port = copy.StartListening();
    }

    // The start of the fan's row.
    std::u16string FanRow() const { return platform::Utf16FromUtf8(fan->name + "\t"); }
    // The machine's line in the tree of the program that connected to it.
    std::u16string Line() const {
        char address[32];
        std::snprintf(address, sizeof address, " (%u.%u.%u.%u)", this->address & 0xFF,
                      this->address >> 8 & 0xFF, this->address >> 16 & 0xFF, this->address >> 24);
        return platform::Utf16FromUtf8(std::string(copy.machine->name) + address);
    }

    RemoteCopy copy;
    uint32_t address;
    uint16_t port = 0;
    stScriptedSensor* temperature = nullptr;
    stScriptedSensor* fan = nullptr;
};

// Qt's pool of worker threads, on which the graphs' image conversions run, starts a thread as
// work comes and ends it after half a minute of real time without work: its size follows the
// wall clock, and is Qt's, bounded by its maximum. The soak starts all of them at once and keeps
// them, so that the counts of threads and descriptors (one each) measure the program.
void FillQtsThreadPool() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    auto started = std::make_shared<std::latch>(threads);
    for (int thread = 0; thread < threads; ++thread) {
        pool->start([started] { started->arrive_and_wait(); });
    }
    started->wait();
}

bool ShowsLine(const std::vector<std::u16string>& lines, const std::u16string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SoakTest : public testing::Test {
protected:
    void SetUp() override {
        FillQtsThreadPool();
        ASSERT_NE(peerA.port, 0);
        ASSERT_NE(peerB.port, 0);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(program.Frame().GetWidget()));
        CCalvanexApp& app = program.app;
        CopySettingsText(app.logsFolder, platform::Utf16FromUtf8(logs.Path()));
        app.logOpen = 0;
        app.logCsv = 1;
        app.logGraph = 1;
        app.logGraphMulti = 1;
        app.logSet2 = 0;
        app.graphWidth = 750;
        app.graphHeight = 500;
        app.autoSaveSamples = plan.autoSaveSamples;
        app.tcpPort = 0;
        program.Command(ID_LISTENING_MODE);
        ASSERT_TRUE(program.Link().IsListening());
        program.Link().Connect(peerA.address, peerA.port);
        program.Link().Connect(peerB.address, peerB.port);
        ASSERT_TRUE(PumpUntil([this] { return program.app.connectionCount == 2; }));
        program.Command(ID_RECORDING);
        ASSERT_EQ(app.recording, 1);
        program.chip->log.Clear();
    }

    static bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        while (!done() && std::chrono::steady_clock::now() < end) {
            PacedDesktopProgram::Pump();
        }
        return done();
    }
    // One refresh period of the peers and the program; the peers' CPU warms and cools.
    void Tick(int tick) {
        for (stPeer* peer : {&peerA, &peerB}) {
            peer->temperature->value = 40.0f + static_cast<float>(tick % 20);
            peer->copy.Tick();
        }
        unsettledTicks += program.Tick() ? 0 : 1;
        if (tick == 0) {
            firstTickTime = program.tickTime;
        }
    }

    // The other layout, while recording: the program asks first, and is told yes.
    void SwitchLayout() {
        CCalvanexApp& app = program.app;
        const int other = app.displayMode == 0 ? 1 : 0;
        WhenShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        program.Command(other == 1 ? ID_DISPLAY_BY_SENSOR_TYPE : ID_DISPLAY_BY_DEVICE);
        program.StopTheViewsTimer();
        ASSERT_EQ(app.displayMode, other);
    }
    // The memory row's label, typed in the tree's editor: the one name or the other. The row's
    // line shows it from the next refresh on.
    void EditTheMemoryLabel() {
        HTREEITEM memory = program.FindItemStartingWith(u"System Memory\t");
        m_memoryLabel = u"Memory in use\t";
        if (memory == nullptr) {
            memory = program.FindItemStartingWith(u"Memory in use\t");
            m_memoryLabel = u"System Memory\t";
        }
        ASSERT_NE(memory, nullptr);
        program.Tree().SelectItem(memory);
        QTest::keyClick(program.TreeWidget(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        for (QLineEdit* shown : program.TreeWidget()->findChildren<QLineEdit*>()) {
            editor = shown->isVisible() ? shown : editor;
        }
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, QString::fromStdU16String(m_memoryLabel).chopped(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    void AddToTray(std::u16string_view lineStart) {
        HTREEITEM item = program.FindItemStartingWith(lineStart);
        ASSERT_NE(item, nullptr) << platform::Utf8FromUtf16(std::u16string(lineStart));
        program.Tree().SelectItem(item);
        program.Command(ID_ADD_SELECTION_TO_TRAY);
    }
    // The board's second fan stops (its count all ones) or turns again; so does each peer's case
    // fan, whose sensor turns invalid and its rows go, or valid and they come back.
    void SetFans(bool turning) {
        program.chip->monitor.SetCount(BOARD_FAN_COUNTER, turning ? m_fanCount : 0xFFFF);
        peerA.fan->valid = turning;
        peerB.fan->valid = turning;
    }
    // The one peer is disconnected from the program's menu, the other closes all its
    // connections from its own menu.
    void DisconnectThePeers() {
        CCalvanexApp& app = program.app;
        CMonitor* machineA = app.FindMonitorByIP(peerA.address);
        ASSERT_NE(machineA, nullptr);
        program.Link().DisconnectMonitor(machineA);
        peerB.copy.link.ShutdownConnections();
        ASSERT_TRUE(PumpUntil([&] { return app.connectionCount == 0 && PeersConnections(0); }));
    }
    // Once the tree has shown them disconnected, the program connects to both again.
    void ReconnectThePeers() {
        CCalvanexApp& app = program.app;
        const std::vector<std::u16string> lines = program.Lines();
        EXPECT_TRUE(ShowsLine(lines, peerA.Line() + u" (disconnected)"));
        EXPECT_TRUE(ShowsLine(lines, peerB.Line() + u" (disconnected)"));
        CMonitor* machineA = app.FindMonitorByIP(peerA.address);
        ASSERT_NE(machineA, nullptr);
        app.tcpPort = peerA.port;
        program.Link().ConnectMonitor(machineA);
        program.Link().Connect(peerB.address, peerB.port);
        ASSERT_TRUE(PumpUntil([&] { return app.connectionCount == 2 && PeersConnections(1); }));
        EXPECT_EQ(app.FindMonitorByIP(peerA.address), machineA) << "the same machine, reconnected";
    }
    // Each peer's list holds only its live connections, so that none fills up over the hours.
    bool PeersConnections(int count) const {
        return peerA.copy.link.GetConnectionCount() == count && peerB.copy.link.GetConnectionCount() == count;
    }

    // The events of one period: a layout switch and a label edit, then two values in the tray;
    // the fans stop, the peers go and come back, the fans turn again and the peers' go into the
    // tray.
    void RunPeriod(int period) {
        const int ticks = plan.ticksPerPeriod;
        const int first = period * ticks;
        for (int tick = 0; tick < ticks; ++tick) {
            if (tick == 0) {
                ASSERT_NO_FATAL_FAILURE(SwitchLayout());
                ASSERT_NO_FATAL_FAILURE(EditTheMemoryLabel());
                SetFans(false);
            } else if (tick == 1) {
                ASSERT_NO_FATAL_FAILURE(AddToTray(m_memoryLabel));
                ASSERT_NO_FATAL_FAILURE(AddToTray(u"FANIN1\t"));
            } else if (tick == ticks / 4) {
                ASSERT_NO_FATAL_FAILURE(DisconnectThePeers());
            } else if (tick == ticks / 4 + 1) {
                ASSERT_NO_FATAL_FAILURE(ReconnectThePeers());
            } else if (tick == ticks / 2) {
                SetFans(true);
            } else if (tick == ticks / 2 + 1) {
                ASSERT_NO_FATAL_FAILURE(AddToTray(peerA.FanRow()));
                ASSERT_NO_FATAL_FAILURE(AddToTray(peerB.FanRow()));
            }
            Tick(first + tick);
        }
    }

    stSoakPlan plan = Plan();
    TempFolder data;
    TempFolder logs;
    stPeer peerA{"Peer A", 0x0200007F};
    stPeer peerB{"Peer B", 0x0300007F};
    PacedDesktopProgram program{data.Path()};
    int unsettledTicks = 0;
    uint64_t firstTickTime = 0;

private:
    // The IT8728's latched counters are those of its first two fans.
    static constexpr size_t BOARD_FAN_COUNTER = 1;

    uint16_t m_fanCount = program.chip->monitor.Count(BOARD_FAN_COUNTER);
    std::u16string m_memoryLabel;
};

void PrintFigures(const char* when, const stFigures& figures, int files) {
    std::printf("%8s %10.1f MB resident %10.3f MB heap %5d descriptors %4d threads %6d files\n", when,
                static_cast<double>(figures.residentBytes) / 1e6,
                static_cast<double>(figures.heapBytes) / 1e6, figures.descriptors, figures.threads, files);
    std::fflush(stdout);
}

void ExpectFlat(const char* what, uint64_t second, uint64_t last) {
    EXPECT_LE(static_cast<double>(last), static_cast<double>(second) * (1.0 + GROWTH_ALLOWED))
        << what << " grew from " << second << " to " << last;
}

void ExpectFlatCount(const char* what, int second, int last) {
    const int allowed = std::max(COUNT_GROWTH_ALLOWED, static_cast<int>(second * GROWTH_ALLOWED));
    EXPECT_LE(last, second + allowed) << what << " grew from " << second << " to " << last;
}

// The whole program for hours of its 500 ms refresh on the paced clock, recording all the
// while (CSV files and graphs, a new recording every few hundred samples), with values in the
// tray, two peers, a label edit and a layout switch every period, fans that stop and sensors
// that turn invalid: the process's memory, heap, descriptors and threads stay where they were
// after the second period, and the recordings' files keep to their unique names.
TEST_F(SoakTest, MemoryHeapDescriptorsAndThreadsStayFlat) {
    std::vector<stFigures> samples;
    std::vector<size_t> chipAccesses;
    const double minutesPerPeriod = plan.ticksPerPeriod * (TREE_TICK_MS / 1000.0) / 60.0;
    for (int period = 0; period < plan.periods; ++period) {
        ASSERT_NO_FATAL_FAILURE(RunPeriod(period));
        const int files = JudgeAndClearRecordings(logs.Path());
        // The simulated chip logs every access, for the tests that look at them.
        chipAccesses.push_back(program.chip->log.entries.size());
        program.chip->log.Clear();
        EXPECT_GT(files, 0) << "the period's recordings were written";
        samples.push_back(MeasureProcess());
        const double minutes = (period + 1) * minutesPerPeriod;
        char when[16];
        std::snprintf(when, sizeof when, "%d:%02d", static_cast<int>(minutes) / 60,
                      static_cast<int>(minutes) % 60);
        PrintFigures(when, samples.back(), files);
    }
    EXPECT_EQ(unsettledTicks, 0) << "every tick's threads ran their pass and slept again";
    EXPECT_EQ(program.tickTime - firstTickTime,
              uint64_t(plan.periods * plan.ticksPerPeriod - 1) * PacedDesktopProgram::TICK_NANOSECONDS)
        << "the time moved by the ticks alone";
    EXPECT_EQ(std::count(chipAccesses.begin(), chipAccesses.end(), chipAccesses[0]),
              static_cast<long>(chipAccesses.size()))
        << "the worker read the chip as often every period";
    EXPECT_EQ(program.shell.shown.size(), 4u) << "four values in the tray, their icons made anew each period";
    ASSERT_GE(samples.size(), 2u);
    const stFigures& second = samples[1];
    const stFigures& last = samples.back();
    const auto percent = [](uint64_t from, uint64_t to) {
        return (static_cast<double>(to) - static_cast<double>(from)) * 100.0 / static_cast<double>(from);
    };
    std::printf(
        "second to last: resident %+.2f %%, heap %+.2f %% (%+lld bytes), descriptors %+d, threads %+d\n",
        percent(second.residentBytes, last.residentBytes), percent(second.heapBytes, last.heapBytes),
        static_cast<long long>(last.heapBytes) - static_cast<long long>(second.heapBytes),
        last.descriptors - second.descriptors, last.threads - second.threads);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine of freed memory fills the resident memory for a long while.
    ExpectFlat("resident memory", second.residentBytes, last.residentBytes);
#endif
    ExpectFlat("heap in use", second.heapBytes, last.heapBytes);
    ExpectFlatCount("open descriptors", second.descriptors, last.descriptors);
    ExpectFlatCount("threads", second.threads, last.threads);
}

}  // namespace
