#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/remote/remote_link.h"
#include "app/shell/app_window.h"
#include "app/shell/calvanex_app.h"
#include "app/shell/command_ids.h"
#include "app/shell/main_frame.h"
#include "app/view/calvanex_view.h"
#include "platform/kernel/computer_name.h"
#include "platform/text/utf8.h"
#include "tests/app/monitor/simulated_desktop.h"
#include "tests/platform/ui/fake_tray_shell.h"
#include "tests/platform/ui/when_shown.h"
#include "tests/temp_folder.h"

extern char** environ;

namespace {

// Set for the copy that serves: the file it writes its listening port to.
constexpr char PEER_PORT_FILE[] = "CALVANEX_TEST_PEER_PORT_FILE";
constexpr uint32_t LOOPBACK = 0x0100007F;
constexpr std::chrono::seconds LONGEST_WAIT{60};

// One copy of the program on a simulated desktop, its settings in a data folder of its own.
struct stDesktopCopy {
    explicit stDesktopCopy(const std::string& dataFolder) {
        setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
        desktop.SetUp();
        InstallTrayShell(&shell);
        app.UseMainWindow(&window);
        app.tcpPort = 0;
    }
    ~stDesktopCopy() {
        app.ExitInstance();
        app.UseMainWindow(nullptr);
        InstallTrayShell(nullptr);
        desktop.TearDown();
    }
    stDesktopCopy(const stDesktopCopy&) = delete;
    stDesktopCopy& operator=(const stDesktopCopy&) = delete;

    CRemoteLink& Link() const { return *window.GetRemoteLink(); }
    // Socket events, then one tick of the tree's timer (the mutex held across it, as the
    // simulated clock gives the worker no pause).
    void Tick() const {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        CAppMutex* mutex = app.GetApplicationMutex();
        if (mutex != nullptr && mutex->Wait(1000) == APP_MUTEX_ACQUIRED) {
            SendMessage(window.GetView()->GetSafeHwnd(), WM_TIMER, TREE_TIMER_ID, 0);
            mutex->Release();
        }
    }
    std::vector<std::u16string> Lines() const {
        std::vector<std::u16string> lines;
        CTreeCtrl& tree = window.GetView()->GetTreeCtrl();
        Collect(tree, tree.GetRootItem(), lines);
        return lines;
    }
    // Ticks until the tree's lines satisfy done; its last lines.
    template <typename Done>
    std::vector<std::u16string> TickUntil(Done done) const {
        std::vector<std::u16string> lines = Lines();
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        while (!done(lines) && std::chrono::steady_clock::now() < end) {
            Tick();
            lines = Lines();
        }
        return lines;
    }

    SimulatedDesktop desktop;
    FakeTrayShell shell;
    CCalvanexApp app;
    CMainWindow window;

private:
    static void Collect(const CTreeCtrl& tree, HTREEITEM first, std::vector<std::u16string>& lines) {
        for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
            lines.push_back(tree.GetItemText(item));
            Collect(tree, tree.GetChildItem(item), lines);
        }
    }
};

int CountStartingWith(const std::vector<std::u16string>& lines, std::u16string_view start) {
    int count = 0;
    for (const std::u16string& line : lines) {
        count += line.starts_with(start) ? 1 : 0;
    }
    return count;
}

// The serving copy, in a process of its own started from this test program.
class PeerProcess {
public:
    explicit PeerProcess(const std::string& dataFolder) : m_portFile(m_folder.File("port")) {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with(std::string(PEER_PORT_FILE) + "=")) {
                variables.push_back(text);
            }
        }
        variables.push_back("XDG_DATA_HOME=" + dataFolder);
        variables.push_back(std::string(PEER_PORT_FILE) + "=" + m_portFile);
        std::vector<char*> environment;
        for (std::string& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=RemoteDesktopPeer.ServesUntilStopped";
        char* arguments[] = {program.data(), filter.data(), nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        while (port == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream(m_portFile) >> port;
        }
    }
    ~PeerProcess() { Stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // As when the program is killed: the kernel closes its connections.
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

    uint16_t port = 0;

private:
    TempFolder m_folder;
    std::string m_portFile;
    pid_t m_pid = 0;
};

// The serving copy's own body: it listens on a port the kernel chooses, tells the port and
// serves until it is killed. Skipped unless a test started it.
TEST(RemoteDesktopPeer, ServesUntilStopped) {
    const char* portFile = std::getenv(PEER_PORT_FILE);
    if (portFile == nullptr) {
        GTEST_SKIP() << "started by the two-copy test only";
    }
    stDesktopCopy copy(std::getenv("XDG_DATA_HOME"));
    ASSERT_EQ(copy.app.InitInstance(), TRUE);
    SendMessage(copy.window.GetFrame()->GetSafeHwnd(), WM_COMMAND, ID_LISTENING_MODE, 0);
    ASSERT_TRUE(copy.Link().IsListening());
    const std::string written = std::string(portFile) + ".part";
    std::ofstream(written) << copy.Link().GetListeningPort() << "\n";
    std::filesystem::rename(written, portFile);
    for (;;) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Two copies of the program, each with its own settings: the one connects to the other and
// shows it as a machine of its own with its devices and values; the other stops, and the
// machine shows disconnected without its rows; it starts again, is reconnected and shows again.
TEST(RemoteDesktopTest, TwoCopiesShowEachOtherAndAStoppedPeerShowsDisconnected) {
    TempFolder ownData;
    TempFolder peerData;
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string previousData = previous != nullptr ? previous : "";
    {
        stDesktopCopy copy(ownData.Path());
        ASSERT_EQ(copy.app.InitInstance(), TRUE);
        char name[64] = {};
        DWORD size = sizeof name;
        ASSERT_EQ(GetComputerNameA(name, &size), TRUE);
        const std::u16string peerLine = platform::Utf16FromUtf8(name) + u" (127.0.0.1)";
        auto showsThePeer = [&](const std::vector<std::u16string>& lines) {
            return CountStartingWith(lines, peerLine) == 1 &&
                   CountStartingWith(lines, u"System Memory\t75 %") == 2;
        };

        auto peer = std::make_unique<PeerProcess>(peerData.Path());
        ASSERT_NE(peer->port, 0);
        copy.Link().Connect(LOOPBACK, peer->port);
        std::vector<std::u16string> lines = copy.TickUntil(showsThePeer);
        ASSERT_TRUE(showsThePeer(lines));
        EXPECT_EQ(CountStartingWith(lines, u"Orvik Test Boards TB-Z1"), 2) << "the peer's mainboard too";
        EXPECT_EQ(CountStartingWith(lines, peerLine + u" (disconnected)"), 0);
        EXPECT_EQ(copy.app.connectionCount, 1);

        peer->Stop();
        lines = copy.TickUntil([&](const std::vector<std::u16string>& shown) {
            return CountStartingWith(shown, peerLine + u" (disconnected)") == 1;
        });
        ASSERT_EQ(CountStartingWith(lines, peerLine + u" (disconnected)"), 1);
        EXPECT_EQ(CountStartingWith(lines, u"System Memory\t"), 1) << "the peer's rows went";
        EXPECT_EQ(copy.app.connectionCount, 0);
        EXPECT_EQ(std::u16string(copy.app.statusText), u"Connection closed");

        peer = std::make_unique<PeerProcess>(peerData.Path());
        ASSERT_NE(peer->port, 0);
        copy.app.tcpPort = peer->port;
        CMonitor* machine = copy.app.FindMonitorByIP(LOOPBACK);
        ASSERT_NE(machine, nullptr);
        copy.Link().ConnectMonitor(machine);
        lines = copy.TickUntil(showsThePeer);
        EXPECT_TRUE(showsThePeer(lines));
        EXPECT_EQ(CountStartingWith(lines, peerLine + u" (disconnected)"), 0);
        EXPECT_EQ(copy.app.FindMonitorByIP(LOOPBACK), machine) << "the same machine, reconnected";

        // Close All Connections: the peer closes its side in answer, and the machine shows
        // disconnected again.
        SendMessage(copy.window.GetFrame()->GetSafeHwnd(), WM_COMMAND, ID_CLOSE_ALL_CONNECTIONS, 0);
        lines = copy.TickUntil([&](const std::vector<std::u16string>& shown) {
            return CountStartingWith(shown, peerLine + u" (disconnected)") == 1;
        });
        EXPECT_EQ(CountStartingWith(lines, peerLine + u" (disconnected)"), 1);
        EXPECT_EQ(copy.app.connectionCount, 0);

        // Connect to IP from the menu: the disconnected machine's address connects it again;
        // the same address once more only closes the dialog, which offers it this time.
        const auto typeLoopback = [](QDialog& dialog) {
            const char* octets[] = {"127", "0", "0", "1"};
            for (int n = 0; n < 4; ++n) {
                dialog.findChild<QLineEdit*>(QString("field%1").arg(n))->setText(octets[n]);
            }
            FindButton(dialog, "Connect")->click();
        };
        WhenShown<QDialog>(typeLoopback);
        SendMessage(copy.window.GetFrame()->GetSafeHwnd(), WM_COMMAND, ID_CONNECT_IP_ADDRESS, 0);
        lines = copy.TickUntil(showsThePeer);
        EXPECT_TRUE(showsThePeer(lines));
        EXPECT_EQ(copy.app.connectionCount, 1);
        EXPECT_EQ(copy.app.lastTypedAddress, 0x7F000001u);
        WhenShown<QDialog>([](QDialog& dialog) {
            EXPECT_EQ(dialog.findChild<QLineEdit*>("field0")->text(), "127");
            FindButton(dialog, "Connect")->click();
        });
        SendMessage(copy.window.GetFrame()->GetSafeHwnd(), WM_COMMAND, ID_CONNECT_IP_ADDRESS, 0);
        copy.Tick();
        EXPECT_EQ(copy.app.connectionCount, 1) << "already connected";
        EXPECT_EQ(copy.app.FindMonitorByIP(LOOPBACK), machine);
    }
    if (previous != nullptr) {
        setenv("XDG_DATA_HOME", previousData.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
