/*
 * Runs the application object through start-up, worker ticks, restart and shutdown against a
 * simulated desktop, with recording fakes in place of the window, the dialogs, the keyboard
 * display and the network. The fakes push short strings into one shared event log, so the tests
 * check the order of events across services by comparing one list. Settings reach the program
 * through a file in a temporary data folder, which has to be written before InitInstance or
 * Restart reads it. Once started, a worker thread refreshes the monitors under the application
 * mutex, so the tests take that mutex to change the list or to hold the worker off. The
 * single-instance rule is tried with a second thread and with forked processes, while the tick
 * counter is driven directly on application objects that are not started.
 */
#include "app/shell/calvanex_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/monitor/local_monitor.h"
#include "app/shell/console_shell.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/computer_name.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/named_object_folder.h"
#include "platform/text/utf8.h"
#include "sdk/cpu/cpu_interface.h"
#include "tests/app/monitor/simulated_desktop.h"
#include "tests/app/shell/app_fakes.h"
#include "tests/app/shell/settings_fixture.h"
#include "tests/platform/kernel/planted_named_object.h"
#include "tests/sdk/access/km_driver_fixture.h"
#include "tests/temp_folder.h"
#include "tests/thread_census.h"

namespace {

// Has to equal the name the worker gives itself. With 15 characters it just fits the limit Linux
// sets for a thread name, so it can be compared whole.
constexpr char WORKER_NAME[] = "Calvanex update";
// Generous bounds on the real clock for what the worker does on its own.
constexpr auto PATIENCE = std::chrono::seconds(20);

// Polls every 5 ms on the calling thread and gives up once PATIENCE has passed. The condition is
// tested before the deadline, so one that already holds costs no sleep. It runs many times and
// beside the worker, so it should have no side effects and should read data that may be shared
// between threads.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Looks through the names of this process's threads, so it cannot tell which application object a
// worker belongs to.
bool WorkerRuns() {
    return ThreadNames().count(WORKER_NAME) > 0;
}

// The events that do not depend on how many addresses the test machine has.
EventLog WithoutAddressChoice(const EventLog& log) {
    // Copies in order, because the callers compare the result with an ordered list.
    EventLog kept;
    std::copy_if(log.begin(), log.end(), std::back_inserter(kept),
                 [](const std::string& event) { return event != "select address"; });
    return kept;
}

class CRecordingAddressDialog : public IAddressDialog {
public:
    explicit CRecordingAddressDialog(EventLog& log) : m_log(log) {}
    // Answers at once, so a machine with several addresses does not stop the test for input. The
    // event is logged under the exact text that WithoutAddressChoice drops; change both together.
    int SelectAddress(const std::vector<uint32_t>&) override {
        m_log.push_back("select address");
        return 0;
    }

private:
    EventLog& m_log;
};

// The application with its hook for the saved TjMax values in view: they must come once the
// scan has found the processors.
class CTestApp : public CCalvanexApp {
public:
    explicit CTestApp(EventLog& log) : m_log(log) {}

protected:
    // The value is cut to a whole number for the log, so a saved 95.0 reads "tjmax 0 95". If the
    // local monitor or its processor interface does not exist yet, the text gets a suffix that
    // makes every comparison with an expected log fail.
    void ApplyTjMax(int processor, float tjMax) override {
        const bool scanned = GetLocalMonitor() != nullptr && GetLocalMonitor()->GetCPUInterface() != nullptr;
        m_log.push_back("tjmax " + std::to_string(processor) + " " + std::to_string(static_cast<int>(tjMax)) +
                        (scanned ? "" : " before the scan"));
        // Still hands the value on, so the hook watches the start-up without changing it.
        CCalvanexApp::ApplyTjMax(processor, tjMax);
    }

private:
    EventLog& m_log;
};

// A simulated desktop, a data folder of its own and the application with recording fakes for
// the window and the services around it.
class CalvanexAppTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(desktop.SetUp());
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv. The separate flag keeps "not set" apart from "set to nothing", since
        // TearDown has to restore these two differently.
        const char* previous = std::getenv("XDG_DATA_HOME");
        m_previousDataHome = previous != nullptr ? previous : "";
        m_hadDataHome = previous != nullptr;
        setenv("XDG_DATA_HOME", m_dataHome.Path().c_str(), 1);
        Wire(app);
    }
    void TearDown() override {
        // Runs while the fakes, the data folder and the simulated desktop still exist, since
        // shutdown calls the fakes and unloads the driver. Several tests have already ended the
        // application themselves, so ExitInstance has to bear a second call.
        app.ExitInstance();
        if (m_hadDataHome) {
            setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        desktop.TearDown();
    }
    // The application gets bare pointers, so the fakes have to live until it has shut down.
    void Wire(CCalvanexApp& target) {
        target.UseMainWindow(&window);
        target.UseWaitDialog(&dialog);
        target.UseAddressDialog(&addresses);
        target.UseKeyboardLcd(&lcd);
        target.UseRemoteLink(&remote);
    }
    std::string DataFolder() const { return m_dataHome.Path() + "/Orvik"; }
    void WriteSettings(std::u16string_view text) {
        std::filesystem::create_directories(DataFolder());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the application can read it. Binary mode keeps the UTF-16 bytes as
        // they are.
        std::ofstream(DataFolder() + "/clvxw.ini", std::ios::binary) << Utf16File(text);
    }
    // The local monitor stays empty, so the start-up takes no time and starts no threads.
    void StartWithoutHardware() {
        // A driver that reports another version is not used for scanning, which is what leaves the
        // local monitor empty.
        desktop.platform.Driver().SetVersion(327);
        ASSERT_EQ(app.InitInstance(), TRUE);
        // Start-up events are dropped here, so the tests that follow compare only what happens
        // later. A failed ASSERT leaves just this helper; a caller that must stop too wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        log.clear();
    }
    // The application takes over the monitor and deletes it at shutdown, so the returned pointer
    // is good only until ExitInstance, Restart or ShutdownMonitoring.
    CRecordingMonitor* AddRemoteMonitor(const char* name, uint32_t ipv4 = 0) {
        auto* monitor = new CRecordingMonitor(log, MONITOR_TYPE_REMOTE, name, ipv4);
        CAppMutex* mutex = app.GetApplicationMutex();
        // The worker walks the same list, so it is changed under the mutex. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(mutex->Wait(INFINITE), APP_MUTEX_ACQUIRED);
        // The count before the insertion is the new position: the local monitor has index 0, so
        // the first remote one gets 1.
        monitor->listIndex = app.GetMonitorList()->GetCount();
        app.GetMonitorList()->AddTail(monitor);
        mutex->Release();
        return monitor;
    }

    SimulatedDesktop desktop;
    // Declared before the fakes, which keep a reference to it, so it is built first and destroyed
    // last among them. The remote link follows the application because its constructor takes it.
    EventLog log;
    CRecordingWindow window{log};
    CRecordingWaitDialog dialog{log};
    CRecordingAddressDialog addresses{log};
    CRecordingLcd lcd{log};
    CTestApp app{log};
    CRecordingRemoteLink remote{log, app};

private:
    TempFolder m_dataHome;
    std::string m_previousDataHome;
    bool m_hadDataHome = false;
};

TEST_F(CalvanexAppTest, StartUpScansBehindTheWaitDialogAndHandsOverToTheWorker) {
    WriteSettings(
        u"[Calvanex]\nVERSION=0.0.0.1\nUSE_SMBUS=0\nCPU_0_TJMAX=95.0\nLISTENATSTARTUP=1\nHDITEM0=150\n");
    ASSERT_EQ(app.InitInstance(), TRUE);
    // The whole order matters. HDITEM0=150 shows up as "column 0 150" between making and showing
    // the window, and the saved TjMax is applied after the hardware steps but before listening
    // begins.
    const EventLog expected = {
        "create window",
        "column 0 150",
        "show window",
        "open wait dialog",
        "create connections",
        "Initialization",
        "step",
        "open lcd",
        "step",
        "step",
        "step",
        "step",
        "PCI",
        "ACPI",
        "Processors",
        "SMBus",
        "Storage",
        "Display",
        "Monitoring",
        "tjmax 0 95",
        "start listening",
        "step",
        "init done",
        "close wait dialog",
    };
    EXPECT_EQ(WithoutAddressChoice(log), expected);
    EXPECT_TRUE(Eventually(WorkerRuns));

    ASSERT_NE(dialog.percents.size(), 0u);
    bool onTheScale = false;
    // The number of the first reported step is not fixed here, so the loop looks for a start from
    // which all values fit consecutive steps, rounded down. Starting at 1 they would be 4, 9, 13
    // (100/22, 200/22, 300/22); a skipped or repeated step fits no start.
    for (int first = 1; first < 1000 && !onTheScale; ++first) {
        onTheScale = true;
        for (size_t i = 0; i < dialog.percents.size(); ++i) {
            onTheScale = onTheScale && dialog.percents[i] == static_cast<int>(first + i) * 100 / 22;
        }
    }
    EXPECT_TRUE(onTheScale) << "one step of 22 per progress call";

    EXPECT_EQ(std::filesystem::path(platform::Utf8FromUtf16(app.dataFolder)), DataFolder());
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));
    EXPECT_EQ(std::filesystem::path(platform::Utf8FromUtf16(app.startupDirectory)),
              std::filesystem::current_path());
    EXPECT_EQ(app.settingsVersionMatches, 0) << "written by 0.0.0.1";
    // USE_SMBUS=0 comes from the file, while ACPI is not mentioned there and stays at its default
    // of 1. Both must also arrive in the options of the local monitor, checked below.
    EXPECT_EQ(app.useSmbus, 0);
    EXPECT_EQ(app.useAcpi, 1);
    CLocalMonitor* local = app.GetLocalMonitor();
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(local->options.useSMBus);
    EXPECT_TRUE(local->options.useACPI);
    EXPECT_EQ(local->listIndex, 0);
    char computer[MONITOR_NAME_SIZE] = {};
    DWORD size = MONITOR_NAME_SIZE;
    GetComputerNameA(computer, &size);
    EXPECT_STREQ(local->name, computer);
    EXPECT_NE(local->ipv4Address & 0xFF, 127u) << "never a loopback address";
    ASSERT_EQ(app.GetMonitorList()->GetCount(), 1);
    EXPECT_EQ(app.GetMonitorList()->head->element, local);
    int version[4];
    CCalvanexApp::ReadFileVersion(version);
    EXPECT_TRUE(std::equal(version, version + 4, app.programVersion));

    CRecordingMonitor* peer = AddRemoteMonitor("peer");
    // A refresh of the added monitor shows that the worker really walks the list before the
    // shutdown order is checked.
    ASSERT_TRUE(Eventually([&] { return peer->refreshes > 0; }));
    log.clear();
    app.ExitInstance();
    EXPECT_EQ(log, (EventLog{"stop listening", "close connections", "close peer", "delete peer",
                             "delete connections", "close lcd"}));
    EXPECT_EQ(app.GetMonitorList(), nullptr);
    EXPECT_EQ(app.GetLocalMonitor(), nullptr);
    EXPECT_FALSE(ServiceInstalled()) << "the local monitor unloaded the driver";
    EXPECT_TRUE(Eventually([] { return !WorkerRuns(); }));
}

TEST_F(CalvanexAppTest, WithoutTheirSwitchesNeitherListeningNorTheLcdStart) {
    WriteSettings(u"[Calvanex]\nG15=0\nLISTENATSTARTUP=0\n");
    desktop.platform.Driver().SetVersion(327);
    ASSERT_EQ(app.InitInstance(), TRUE);
    EventLog started = WithoutAddressChoice(log);
    EXPECT_EQ(std::count(started.begin(), started.end(), "open lcd"), 0);
    EXPECT_EQ(std::count(started.begin(), started.end(), "start listening"), 0);
    EXPECT_EQ(std::count(started.begin(), started.end(), "PCI"), 0)
        << "a driver of another version scans nothing";
    log.clear();
    app.ExitInstance();
    // The display was not opened, so shutdown must not close it either.
    EXPECT_EQ(std::count(log.begin(), log.end(), "close lcd"), 0);
}

// G15 takes effect at the next start: a keyboard opened at this start-up is closed at its
// shutdown even when the option was cleared in between, so a restart does not open it twice.
TEST_F(CalvanexAppTest, TheLcdOpenedAtStartUpIsClosedAtShutdownAfterG15WasCleared) {
    WriteSettings(u"[Calvanex]\nG15=1\n");
    StartWithoutHardware();
    app.g15 = 0;
    app.Restart();
    EXPECT_EQ(std::count(log.begin(), log.end(), "close lcd"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "open lcd"), 0) << "G15 is cleared now";
    log.clear();
    app.ExitInstance();
    EXPECT_EQ(std::count(log.begin(), log.end(), "close lcd"), 0) << "closed once only";
}

// What the worker has flushed into the file so far, read beside the stream's own position.
std::string FlushedText(std::FILE* file) {
    std::string text;
    char chunk[4096];
    // pread takes its own offset, the length read so far, and leaves the descriptor's position
    // alone, so the stream goes on writing where it was. The loop ends at the end of the file or
    // on an error.
    for (ssize_t got;
         (got = pread(fileno(file), chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0;) {
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

// The terminal, and beside it what the monitors count at its first refresh, on the worker with
// the application mutex held: the sensors become valid tick by tick.
class CCountingConsole : public CConsoleShell {
public:
    CCountingConsole(std::FILE* out, const CCalvanexApp& app) : CConsoleShell(out), m_app(app) {}
    void OnRefreshed() override {
        CConsoleShell::OnRefreshed();
        // Lets just the first refresh count. The flag is set before the two plain fields are
        // filled, so it tells the test that counting has begun, not that it is done; the test
        // reads them after ExitInstance.
        if (!counted.exchange(true)) {
            CLocalMonitor* local = m_app.GetLocalMonitor();
            for (int device = 0; device < local->GetDeviceCount(); ++device) {
                char name[MONITOR_DEVICE_NAME_SIZE] = {};
                local->GetDeviceName(device, name);
                const int count = local->GetSensorCount(device, -1);
                sensors += count;
                expected += "  " + std::string(name) + ": " + std::to_string(count) + " sensors\n";
            }
        }
    }

    std::atomic<bool> counted{false};
    std::string expected;
    int sensors = 0;

private:
    const CCalvanexApp& m_app;
};

TEST_F(CalvanexAppTest, TheTerminalEndsTheProgressAtTheWholeAndCountsTheSensorsOnceRead) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CCountingConsole console(out, app);
    app.UseMainWindow(&console);
    // One object serves as window and wait dialog, so progress lines and the device list end up in
    // the same file and their order can be compared.
    app.UseWaitDialog(&console);
    ASSERT_EQ(app.InitInstance(), TRUE);
    ASSERT_TRUE(Eventually([&] { return console.counted.load(); }));
    // Ends the worker before the file and the counted fields are read, so nothing is still being
    // written to them.
    app.ExitInstance();

    const std::string printed = FlushedText(out);
    EXPECT_GT(console.sensors, 0);
    EXPECT_NE(printed.find(console.expected), std::string::npos) << printed;
    const size_t ready = printed.find("[100%] Ready\n");
    EXPECT_NE(ready, std::string::npos) << printed;
    EXPECT_LT(ready, printed.find(" sensors\n")) << "the scan ends before its devices are listed";
    std::fclose(out);
}

TEST_F(CalvanexAppTest, AWindowThatCannotBeMadeEndsTheStartUp) {
    // A result of 0 from Create means failure. Start-up must then stop before it makes the monitor
    // list or shows anything.
    window.createResult = 0;
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(log, EventLog{"create window"});
    EXPECT_EQ(app.GetMonitorList(), nullptr);
}

// Runs a second copy of the program on a thread of its own, as another process would.
BOOL StartSecondCopy(EventLog& secondLog) {
    BOOL started = TRUE;
    // A mutex of this kind belongs to a thread, and its owner could take it again at once. Started
    // on the test's own thread, the second copy would therefore not be turned away.
    std::thread second([&] {
        CRecordingWindow secondWindow(secondLog);
        CCalvanexApp copy;
        copy.UseMainWindow(&secondWindow);
        started = copy.InitInstance();
    });
    second.join();
    return started;
}

TEST_F(CalvanexAppTest, ASecondCopySaysThatOneRunsAndEndsAlsoAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(StartWithoutHardware());
    const EventLog said = {"start failure: Calvanex is already running."};
    EventLog secondLog;
    EXPECT_EQ(StartSecondCopy(secondLog), FALSE);
    EXPECT_EQ(secondLog, said) << "nothing else is made";
    secondLog.clear();
    // Restart must keep the single-instance mutex: it stops the monitoring, not the program.
    app.Restart();
    EXPECT_EQ(StartSecondCopy(secondLog), FALSE);
    EXPECT_EQ(secondLog, said);

    app.ExitInstance();
    DWORD wait = WAIT_FAILED;
    std::thread next([&] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, APPLICATION_MUTEX_NAME);
        // A wait of 0 does not block. WAIT_OBJECT_0 shows that the mutex was free and properly
        // released; an owner thread that ended while holding it would give WAIT_ABANDONED instead.
        wait = WaitForSingleObject(mutex, 0);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    next.join();
    EXPECT_EQ(wait, WAIT_OBJECT_0) << "the ended copy let the name go";
}

TEST_F(CalvanexAppTest, TheScanEndsBySayingWhichHardwareRoutesDidNotOpen) {
    desktop.pc.SetRefusedRoutes({{platform::hw::ROUTE_PORTS, platform::hw::REFUSAL_LOCKDOWN, "", 0, 0}});
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(StartWithoutHardware());
    app.Restart();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "  I/O ports: the kernel is locked down\n";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    // Searches again one character past the first hit, so a second report by Restart would be
    // found.
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "once, also after a restart";
    EXPECT_EQ(std::u16string(app.statusText), u"Not opened: I/O ports: the kernel is locked down");
}

TEST_F(CalvanexAppTest, WithEveryRouteOpenNothingIsSaid) {
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(StartWithoutHardware());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Calvanex could not open"), std::string::npos);
    EXPECT_EQ(app.statusText[0], 0);
}

// One copy of the program in a process of its own, started with others at one signal. It
// reports one letter: R when it runs (it then holds the single-instance mutex in its window's
// creation until told to end), A when it said that another copy runs, F when it said that it
// cannot tell.
class CForkedCopyWindow : public IMainWindow {
public:
    CForkedCopyWindow(int report, int end) : m_report(report), m_end(end) {}
    int Create(CCalvanexApp&) override {
        Report('R');
        // Nothing is written to this pipe: read returns at its end, when the parent closes the
        // last write end, and holds the copy inside InitInstance until then. The "!" uses up the
        // result, because a cast to void alone does not silence GCC's unused-result warning.
        // Returning 0 afterwards fails the window and so ends the start-up.
        char byte;
        (void)!read(m_end, &byte, 1);
        return 0;
    }
    void ReportStartFailure(const char16_t* text) override {
        Report(std::u16string_view(text) == u"Calvanex is already running." ? 'A' : 'F');
    }

private:
    void Report(char letter) { (void)!write(m_report, &letter, 1); }

    int m_report;
    int m_end;
};

// Starts copies of the program together and answers the letters they reported, sorted.
std::string StartCopiesTogether(int copies) {
    int start[2];
    int report[2];
    int end[2];
    if (pipe(start) != 0 || pipe(report) != 0 || pipe(end) != 0) {
        return "no pipes";
    }
    std::vector<pid_t> children;
    for (int copy = 0; copy < copies; ++copy) {
        const pid_t child = fork();
        if (child == 0) {
            // A child has to close its own write ends of the start and end pipes. While it kept
            // one open, its reads there could not see the end of the pipe and it would wait for
            // itself.
            for (int fd : {start[1], report[0], end[1]}) {
                close(fd);
            }
            char byte;
            // Blocks until the parent closes the start pipe. A result of 0 is the signal; anything
            // else is an error.
            if (read(start[0], &byte, 1) != 0) {
                _exit(1);
            }
            {
                // The inner block runs the destructors before _exit, which would skip them. _exit
                // is used so that the child does not flush output buffers copied from the parent
                // or run the test program's exit handlers.
                CForkedCopyWindow window(report[1], end[0]);
                CCalvanexApp program;
                program.UseMainWindow(&window);
                program.InitInstance();
                program.UseMainWindow(nullptr);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(start[0]);
    // Closing the last write end releases all children at the same moment.
    close(start[1]);
    std::string letters;
    char letter;
    while (letters.size() < children.size() && read(report[0], &letter, 1) == 1) {
        letters += letter;
    }
    // Done after the letters are in, so the copy that runs still holds the mutex while the others
    // try. Closed earlier, it could let the mutex go and a second copy could run as well. It must
    // also come before waitpid, or the running copy would not end.
    close(end[1]);
    for (pid_t child : children) {
        waitpid(child, nullptr, 0);
    }
    for (int fd : {report[0], report[1], end[0]}) {
        close(fd);
    }
    // The order of arrival depends on scheduling; sorted, one refused and one running copy read
    // "AR".
    std::sort(letters.begin(), letters.end());
    return letters;
}

TEST_F(CalvanexAppTest, OfTwoCopiesStartedTogetherExactlyOneRunsAlsoOverAStaleMutex) {
    struct stCase {
        const char* left;
        bool planted;
        off_t size;
    };
    // a crash between making the mutex's file and sizing it, and between sizing and making it
    for (const stCase& c : {stCase{"nothing", false, 0}, stCase{"an empty file", true, 0},
                            stCase{"an unfinished mutex", true, UNFINISHED_MUTEX_SIZE}}) {
        for (int round = 0; round < 20; ++round) {
            if (c.planted) {
                // Mode 0600 and the current user make the leftover acceptable by ownership, so the
                // case tests its unfinished content and not the refusal of a foreign mutex.
                ASSERT_TRUE(PlantNamedObject(APPLICATION_MUTEX_NAME, 0600, c.size, geteuid()));
            }
            ASSERT_EQ(StartCopiesTogether(2), "AR") << "over " << c.left << ", round " << round;
        }
    }
}

TEST_F(CalvanexAppTest, ACopyThatCannotHaveItsMutexSaysWhyAndDoesNotStart) {
    const std::string ownFolder = platform::NamedObjectFolder();
    TempFolder temp;
    struct stCase {
        const char* what;
        std::string folder;
        std::function<bool()> prepare;
        std::string said;
    };
    const std::string open = temp.File("open");
    const std::string missing = temp.File("missing/objects");
    const stCase cases[] = {
        {"a folder everyone can write", open,
         [&] { return mkdir(open.c_str(), 0777) == 0 && chmod(open.c_str(), 0777) == 0; },
         "Calvanex cannot start: its single-instance mutex in " + open +
             " cannot be used, because the folder or the mutex belongs to another user or others can write "
             "to the folder."},
        {"a mutex others can read", ownFolder,
         [] { return PlantNamedObject(APPLICATION_MUTEX_NAME, 0644, 0, geteuid()); },
         "Calvanex cannot start: its single-instance mutex in " + ownFolder +
             " cannot be used, because the folder or the mutex belongs to another user or others can write "
             "to the folder."},
        {"a folder that cannot be made", missing, [] { return true; },
         "Calvanex cannot start: its single-instance mutex in " + missing + " cannot be made (error 3)."},
    };
    for (const stCase& c : cases) {
        // The folder is switched before prepare runs, because planting names only the mutex and so
        // goes to the folder in use.
        platform::UseNamedObjectFolder(c.folder);
        if (!c.prepare()) {
            ADD_FAILURE() << "cannot prepare " << c.what;
            continue;
        }
        log.clear();
        EXPECT_EQ(app.InitInstance(), FALSE) << c.what;
        EXPECT_EQ(log, EventLog{"start failure: " + c.said}) << c.what;
        EXPECT_EQ(app.GetMonitorList(), nullptr);
    }
    // The folder setting is global and the planted mutex lies in the tests' usual folder. Left
    // behind, either would make later start-ups fail.
    platform::UseNamedObjectFolder(ownFolder);
    unlink(NamedObjectFile(APPLICATION_MUTEX_NAME).c_str());
}

TEST_F(CalvanexAppTest, RestartStopsEverythingAndRunsTheStartUpBodyAgainWithoutReadingTheOptions) {
    WriteSettings(u"[Calvanex]\nCPU_0_TJMAX=90.0\nLISTENATSTARTUP=1\n");
    ASSERT_EQ(app.InitInstance(), TRUE);
    CLocalMonitor* firstLocal = app.GetLocalMonitor();
    AddRemoteMonitor("peer");
    // The new file tells apart what Restart reads: the TjMax follows it (85), while listening
    // stays on and no "column" event appears, since those options are kept in memory.
    WriteSettings(u"[Calvanex]\nCPU_0_TJMAX=85.0\nLISTENATSTARTUP=0\nHDITEM1=99\n");
    log.clear();
    dialog.percents.clear();

    app.Restart();
    const EventLog expected = {
        "wait cursor",        "stop listening",  "close connections", "close peer",         "delete peer",
        "delete connections", "close lcd",       "reset view",        "create connections", "open lcd",
        "tjmax 0 85",         "start listening", "init done",         "normal cursor",
    };
    EXPECT_EQ(WithoutAddressChoice(log), expected);
    EXPECT_TRUE(dialog.percents.empty()) << "no wait dialog on a restart";
    EXPECT_EQ(app.listenAtStartup, 1) << "the options in memory stay";
    ASSERT_NE(app.GetLocalMonitor(), nullptr);
    EXPECT_NE(app.GetLocalMonitor(), firstLocal);
    EXPECT_EQ(app.GetMonitorList()->GetCount(), 1) << "remote machines are not reopened";
    EXPECT_NE(app.GetApplicationMutex(), nullptr);
    EXPECT_TRUE(Eventually(WorkerRuns));
}

TEST_F(CalvanexAppTest, TheWorkerRefreshesUnderTheMutexSkipsWhileItIsHeldAndStopsWhenAsked) {
    const std::set<std::string> before = ThreadIds();
    ASSERT_NO_FATAL_FAILURE(StartWithoutHardware());
    CRecordingMonitor* peer = AddRemoteMonitor("peer");
    std::atomic<bool> heldDuringRefresh{true};
    // Runs on the worker in the middle of a refresh. The probe needs a thread of its own, because
    // asking on the worker would not show whether others are kept out. Its result starts as
    // "acquired", so the check fails unless the probe really timed out.
    peer->onRefresh = [&] {
        int other = APP_MUTEX_ACQUIRED;
        std::thread probe([&] {
            other = app.GetApplicationMutex()->Wait(0);
            if (other == APP_MUTEX_ACQUIRED) {
                app.GetApplicationMutex()->Release();
            }
        });
        probe.join();
        heldDuringRefresh = heldDuringRefresh && other == APP_MUTEX_TIMEOUT;
    };
    ASSERT_TRUE(Eventually([&] { return peer->refreshes >= 3; }));
    EXPECT_TRUE(heldDuringRefresh);

    platform::Clock& clock = platform::CurrentClock();
    ASSERT_EQ(app.GetApplicationMutex()->Wait(INFINITE), APP_MUTEX_ACQUIRED);
    // Read once the mutex is ours, so no refresh is under way and the count must stand still.
    const int heldAt = peer->refreshes;
    // Waits three sleeps, 1.5 s, by the clock the worker sleeps on, which need not be the one
    // Eventually uses for its deadline.
    const uint64_t heldSince = clock.NowNanoseconds();
    // Each skipped tick still sleeps 500 ms on the machine's clock.
    EXPECT_TRUE(Eventually([&] { return clock.NowNanoseconds() - heldSince >= 3 * 500'000'000ull; }));
    EXPECT_EQ(peer->refreshes, heldAt) << "no tick while the mutex is held";
    app.GetApplicationMutex()->Release();
    EXPECT_TRUE(Eventually([&] { return peer->refreshes > heldAt; }));

    app.ShutdownMonitoring();
    EXPECT_EQ(ThreadsSinceOnceSettledAt(before, 0), 0) << "the worker was joined";
    EXPECT_EQ(app.GetApplicationMutex(), nullptr);
}

TEST_F(CalvanexAppTest, EveryNthTickSendsToThePeersWhileListening) {
    struct stCase {
        const char* why;
        int refresh;
        bool listening;
        // The counter's setting changes to this before the tick of the same position.
        std::vector<std::pair<int, int>> changes;
        int ticks;
        std::vector<int> sendingTicks;
    };
    const stCase cases[] = {
        {"every third tick", 3, true, {}, 9, {3, 6, 9}},
        {"every tick", 1, true, {}, 3, {1, 2, 3}},
        {"lowered from 10 to 2 with the counter at 5", 10, true, {{6, 2}}, 8, {6, 8}},
        {"not listening", 3, false, {}, 9, {}},
    };
    for (const stCase& c : cases) {
        // Not started, so there is no worker and the ticks come from this loop alone.
        CCalvanexApp fresh;
        CRecordingRemoteLink link(log, fresh);
        fresh.UseRemoteLink(&link);
        link.listening = c.listening;
        fresh.netDataRefresh = c.refresh;
        std::vector<int> sending;
        for (int tick = 1; tick <= c.ticks; ++tick) {
            for (const auto& [at, value] : c.changes) {
                if (at == tick) {
                    fresh.netDataRefresh = value;
                }
            }
            const int sendsBefore = link.sends;
            fresh.OnUpdateTick();
            if (link.sends != sendsBefore) {
                sending.push_back(tick);
            }
        }
        EXPECT_EQ(sending, c.sendingTicks) << c.why;
    }
}

TEST_F(CalvanexAppTest, WhileNotListeningTheCounterStillRestarts) {
    CCalvanexApp fresh;
    CRecordingRemoteLink link(log, fresh);
    fresh.UseRemoteLink(&link);
    fresh.netDataRefresh = 3;
    // With a limit of 3 the count restarts at tick 3 although nothing is sent, and tick 4 makes it
    // 1. Had it kept growing, tick 5 would send as soon as listening begins; instead tick 6 is the
    // first to send.
    for (int tick = 1; tick <= 4; ++tick) {
        fresh.OnUpdateTick();
    }
    link.listening = true;
    fresh.OnUpdateTick();
    EXPECT_EQ(link.sends, 0) << "tick 5 is the second of a new count";
    fresh.OnUpdateTick();
    EXPECT_EQ(link.sends, 1);
}

TEST_F(CalvanexAppTest, MonitorsAreFoundByIndexNameAndAddress) {
    ASSERT_NO_FATAL_FAILURE(StartWithoutHardware());
    CLocalMonitor* local = app.GetLocalMonitor();
    // Same address as "lab" on purpose: the search by address must pass over the local monitor,
    // although it comes first in the list.
    local->ipv4Address = 0x0500000A;
    CRecordingMonitor* first = AddRemoteMonitor("office", 0x0600000A);
    CRecordingMonitor* second = AddRemoteMonitor("lab", 0x0500000A);
    // Shares its name with the first remote monitor; the search by name answers the earlier one.
    CRecordingMonitor* twin = AddRemoteMonitor("office", 0x0700000A);
    EXPECT_EQ(app.FindMonitorByIndex(0), local);
    EXPECT_EQ(app.FindMonitorByIndex(2), second);
    EXPECT_EQ(app.FindMonitorByIndex(4), nullptr);
    EXPECT_EQ(app.GetMonitorIndex(twin), 3);
    EXPECT_EQ(app.GetMonitorIndex(nullptr), -1);
    EXPECT_EQ(app.FindRemoteMonitorByName("office"), first);
    EXPECT_EQ(app.FindRemoteMonitorByName("Office"), nullptr) << "names match exactly";
    EXPECT_EQ(app.FindRemoteMonitorByName(local->name), nullptr) << "the local machine is not remote";
    EXPECT_EQ(app.FindMonitorByIP(0x0500000A), second) << "only remote monitors";
    EXPECT_EQ(app.FindMonitorByIP(0x0800000A), nullptr);
    app.ResetAllMinMax();
    EXPECT_EQ(first->resets + second->resets + twin->resets, 3);
}

// The worker's refresh writes the minima and maxima under the application mutex; clearing
// them waits for it too.
TEST_F(CalvanexAppTest, ClearingMinimaAndMaximaWaitsForTheApplicationMutex) {
    ASSERT_NO_FATAL_FAILURE(StartWithoutHardware());
    CRecordingMonitor* peer = AddRemoteMonitor("peer");
    CAppMutex* mutex = app.GetApplicationMutex();
    ASSERT_NE(mutex, nullptr);
    std::atomic<bool> held = false;
    std::atomic<bool> letGo = false;
    // Another thread holds the mutex, so the clearing thread meets a foreign owner, as it does
    // when the worker refreshes.
    std::thread holder([&] {
        ASSERT_EQ(mutex->Wait(INFINITE), APP_MUTEX_ACQUIRED);
        held = true;
        while (!letGo) {
            std::this_thread::yield();
        }
        mutex->Release();
    });
    while (!held) {
        std::this_thread::yield();
    }
    std::thread clearing([&] { app.ResetAllMinMax(); });
    // Gives the clearing thread time to reach the mutex. Without a pause the check below could
    // pass just because that thread had not run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peer->resets, 0) << "cleared while the mutex was held";
    letGo = true;
    holder.join();
    clearing.join();
    EXPECT_EQ(peer->resets, 1);
}

TEST(StripColonsAndSlashes, KeepsEveryOtherCharacter) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:/a\\b:c", u"Ca\\bc"},
        {u"", u""},
        {u"::/", u""},
        {u"Fan 1 / CPU: 45", u"Fan 1  CPU 45"},
    };
    for (const auto& [text, stripped] : cases) {
        std::u16string buffer = text;
        // Works in place and shortens the text, but the string object keeps its old size. The
        // result is therefore read through c_str(), up to the new terminating zero.
        CCalvanexApp::StripColonsAndSlashes(buffer.data());
        EXPECT_EQ(std::u16string(buffer.c_str()), stripped) << platform::Utf8FromUtf16(text);
    }
    // The colon at 100 lies within the limit and is dropped, so 600 characters become 599 and
    // everything after it moves down by one. The slash at 550 lies beyond the limit and is kept,
    // now at 549.
    std::u16string longText(600, u'a');
    longText[100] = u':';
    longText[550] = u'/';
    CCalvanexApp::StripColonsAndSlashes(longText.data());
    const std::u16string result(longText.c_str());
    EXPECT_EQ(result.size(), 599u) << "beyond the first 512 characters nothing is dropped";
    EXPECT_EQ(result[549], u'/');
}

}  // namespace
