#include "app/remote/remote_link.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/remote/remote_frame.h"
#include "app/remote/remote_socket.h"
#include "app/remote/transaction.h"
#include "sdk/core/sensor.h"
#include "tests/app/remote/remote_copy.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps the heap; its own count of what is allocated.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr uint8_t KEY = 0x5A;
// Payload offsets, from the frame's start.
constexpr size_t VERSION_AT = 8;
constexpr size_t MACHINE_NAME_AT = 12;
constexpr size_t DEVICE_COUNT_AT = 80;
constexpr size_t FIRST_SLOT_AT = 8 + 76 + 72;

void DescribeDesk(ScriptedMonitor& machine) {
    machine.AddDevice("Orvik Test Boards TB-Z1", 0x400);
    machine.AddSensor(0, SENSOR_CLASS_VOLTAGE, "Vcore", 1.25f, 1.2f, 1.3f, "V");
    machine.AddSensor(0, SENSOR_CLASS_TEMPERATURE, "CPU", 45.0f, 30.0f, 50.0f,
                      "\xB0"
                      "C");
}

// A blocking client of a copy's listening socket, as another program would be.
class Client {
public:
    explicit Client(uint16_t port) : m_socket(winsock::socket(AF_INET_WS, SOCK_STREAM_WS, IPPROTO_TCP_WS)) {
        const SOCKADDR_IN name = MakeSocketAddress(LOOPBACK_ADDRESS, port);
        connected = winsock::connect(m_socket, &name, sizeof name) == 0;
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Send(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(winsock::send(m_socket, reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
    }
    // True once the copy has closed its side (what it sent before is read and dropped).
    bool SeesClose() const {
        SetSocketNonBlocking(m_socket, 1);
        char buffer[4096];
        int result = 0;
        while ((result = winsock::recv(m_socket, buffer, sizeof buffer, 0)) > 0) {
        }
        return result == 0 || (result < 0 && WSAGetLastError() == WSAECONNRESET);
    }
    void Close() {
        if (m_socket != INVALID_SOCKET) {
            closesocket(m_socket);
            m_socket = INVALID_SOCKET;
        }
    }
    SOCKET Handle() const { return m_socket; }

    bool connected = false;

private:
    SOCKET m_socket;
};

std::vector<uint8_t> ClearFrame(CMonitor& machine) {
    std::vector<uint8_t> frame(REMOTE_FRAME_BUFFER_SIZE, 0);
    frame.resize(static_cast<size_t>(BuildMonitorFrame(machine, frame.data())));
    return frame;
}

std::vector<uint8_t> Sealed(std::vector<uint8_t> frame) {
    SealRemoteFrame(frame.data(), static_cast<int32_t>(frame.size()), KEY);
    return frame;
}

void PutWord(std::vector<uint8_t>& frame, size_t at, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        frame[at + static_cast<size_t>(shift / 8)] = static_cast<uint8_t>(word >> shift);
    }
}

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

void PutText(std::vector<uint8_t>& frame, size_t at, const std::string& text) {
    std::memcpy(frame.data() + at, text.data(), text.size());
}

// Two copies on this machine: one listens and serves its readings, the other connects and
// shows the first as a machine of its own. The machine is filed under the address the
// connection reaches (loopback here), not the one the frames claim. When the serving copy
// stops, the machine shows disconnected and its rows are dropped; when it returns, the same
// machine takes the new connection and shows again.
TEST(RemoteLinkTest, TwoCopiesShareTheirReadingsAndTheMachineLeavesAndReturns) {
    RemoteCopy alpha("ALPHA");
    RemoteCopy beta("BETA");
    DescribeDesk(*alpha.machine);

    const uint16_t port = alpha.StartListening();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(alpha.link.IsListening());
    EXPECT_EQ(alpha.services.Status(), u"Listening mode ON ...");
    beta.link.Connect(LOOPBACK_ADDRESS, port);
    ASSERT_TRUE(PumpUntil([&] { return alpha.services.connections == 1 && beta.services.connections == 1; }));
    EXPECT_EQ(alpha.services.Status(), u"Connection from 127.0.0.1 accepted");
    EXPECT_EQ(beta.services.Status(), u"Connection succeeded");

    alpha.Tick();
    ASSERT_TRUE(PumpUntil([&] { return beta.RemoteMachines().size() == 1; }));
    CRemoteMonitor* seen = beta.RemoteMachines()[0];
    EXPECT_STREQ(seen->name, "ALPHA");
    EXPECT_EQ(seen->ipv4Address, LOOPBACK_ADDRESS) << "the socket's peer, not the claimed 10.0.0.5";
    EXPECT_EQ(seen->listIndex, 1);
    EXPECT_EQ(beta.link.HasConnection(seen), 1);
    ASSERT_EQ(seen->GetDeviceCount(), 1);
    char device[MONITOR_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(seen->GetDeviceName(0, device), 1);
    EXPECT_STREQ(device, "Orvik Test Boards TB-Z1");
    EXPECT_EQ(seen->GetDeviceType(0), 0x400);
    int id = 0;
    int raw = 0;
    char* name = nullptr;
    char* unit = nullptr;
    float value = 0;
    float min = 0;
    float max = 0;
    ASSERT_EQ(seen->GetSensor(0, 0, SENSOR_CLASS_TEMPERATURE, &id, &name, &unit, &raw, &value, &min, &max),
              1);
    EXPECT_STREQ(name, "CPU");
    EXPECT_STREQ(unit,
                 "\xB0"
                 "C");
    EXPECT_EQ(value, 45.0f);
    EXPECT_EQ(min, 30.0f);
    EXPECT_EQ(max, 50.0f);
    EXPECT_TRUE(beta.frame.removed.empty()) << "a new machine has no old rows";

    alpha.machine->devices[0].sensors[1].value = 46.5f;
    alpha.Tick();
    ASSERT_TRUE(PumpUntil([&] {
        return seen->GetSensor(0, 0, SENSOR_CLASS_TEMPERATURE, &id, &name, &unit, &raw, &value, &min, &max) ==
                   1 &&
               value == 46.5f;
    }));

    // The serving copy stops.
    alpha.link.StopListening();
    EXPECT_EQ(alpha.services.Status(), u"Listening mode OFF ...");
    alpha.link.CloseConnections();
    alpha.link.DeleteConnectionList();
    ASSERT_TRUE(PumpUntil([&] { return beta.services.connections == 0; }));
    EXPECT_EQ(beta.services.Status(), u"Connection closed");
    ASSERT_EQ(beta.RemoteMachines().size(), 1u) << "the machine stays, disconnected";
    EXPECT_EQ(beta.link.HasConnection(seen), 0);
    EXPECT_EQ(seen->GetDeviceCount(), 0);
    EXPECT_EQ(beta.frame.removed, std::vector<CMonitor*>{seen});

    // It returns on another port; the machine is reconnected by its address.
    alpha.link.CreateConnectionList();
    beta.services.port = alpha.StartListening();
    beta.link.ConnectMonitor(seen);
    ASSERT_TRUE(PumpUntil([&] { return alpha.services.connections == 1 && beta.services.connections == 1; }));
    alpha.Tick();
    ASSERT_TRUE(PumpUntil([&] { return seen->GetDeviceCount() == 1; }));
    EXPECT_EQ(beta.RemoteMachines(), std::vector<CRemoteMonitor*>{seen});
    EXPECT_EQ(beta.frame.removed, (std::vector<CMonitor*>{seen, seen})) << "old rows dropped before filing";
    EXPECT_EQ(beta.link.HasConnection(seen), 1);

    // Disconnect shuts the connection both ways; its close event removes it.
    EXPECT_EQ(beta.link.DisconnectMonitor(seen), 1);
    ASSERT_TRUE(PumpUntil([&] { return beta.services.connections == 0 && alpha.services.connections == 0; }));
    EXPECT_EQ(beta.link.DisconnectMonitor(seen), 0);
}

// A connection that gives way keeps a machine whose rows stay when the settings say so.
TEST(RemoteLinkTest, WithoutRemovalTheRowsOfAClosedConnectionStay) {
    RemoteCopy alpha("ALPHA");
    RemoteCopy beta("BETA");
    beta.services.removesDisconnected = 0;
    beta.link.Connect(LOOPBACK_ADDRESS, alpha.StartListening());
    ASSERT_TRUE(PumpUntil([&] { return alpha.services.connections == 1 && beta.services.connections == 1; }));
    alpha.Tick();
    ASSERT_TRUE(PumpUntil([&] { return beta.RemoteMachines().size() == 1; }));
    alpha.link.ShutdownConnections();
    ASSERT_TRUE(PumpUntil([&] { return beta.services.connections == 0 && alpha.services.connections == 0; }))
        << "each side's close event closes it";
    EXPECT_TRUE(beta.frame.removed.empty());
    EXPECT_EQ(beta.RemoteMachines()[0]->GetDeviceCount(), 0);
}

struct stMalformedCase {
    const char* what;
    std::function<void(std::vector<uint8_t>& clear)> spoil;
    // Applied to the sealed frame.
    std::function<void(std::vector<uint8_t>& sealed)> spoilSealed;
    bool closes;
    const char16_t* status;
    // The reason goes to the log; a connection closed for another protocol is told in the status.
    bool logs;
};

// Each malformed frame is dropped and files nothing; a frame of another protocol or a length
// no frame can have also closes the connection, any other fault leaves it serving, so the
// next good frame is filed.
TEST(RemoteLinkTest, MalformedFramesAreDroppedAndNothingElseChanges) {
    const std::vector<stMalformedCase> cases = {
        {"a length shorter than the empty frame", nullptr, [](auto& f) { f[4] = 100, f[5] = 0, f[6] = 0; },
         true, u"", true},
        {"a length beyond 1 MiB", nullptr, [](auto& f) { f[4] = 0, f[5] = 0, f[6] = 0x20; }, true, u"", true},
        {"an older frame magic", nullptr, [](auto& f) { f[1] = 0x52; }, true,
         u"Connection closed (version matching error)", false},
        {"another protocol version", [](auto& f) { PutWord(f, VERSION_AT, 0x68328231); }, nullptr, true,
         u"Connection to PEER failed, the program versions are not matching.", false},
        {"an unterminated machine name", [](auto& f) { std::memset(f.data() + MACHINE_NAME_AT, 'A', 64); },
         nullptr, false, u"", true},
        {"path syntax in the machine name", [](auto& f) { PutText(f, MACHINE_NAME_AT, "../../x"); }, nullptr,
         false, u"", true},
        {"a line break in the machine name", [](auto& f) { PutText(f, MACHINE_NAME_AT, "PE\r\nLOGSPATH="); },
         nullptr, false, u"", true},
        {"more devices than the frame holds", [](auto& f) { PutWord(f, DEVICE_COUNT_AT, 2); }, nullptr, false,
         u"", true},
        {"a negative device count", [](auto& f) { PutWord(f, DEVICE_COUNT_AT, 0xFFFFFFFF); }, nullptr, false,
         u"", true},
        {"a class count beyond the records", [](auto& f) { PutWord(f, FIRST_SLOT_AT, 1000); }, nullptr, false,
         u"", true},
        {"a class offset outside the records", [](auto& f) { PutWord(f, FIRST_SLOT_AT + 4, 0x7FFFFFF0); },
         nullptr, false, u"", true},
        {"an unterminated sensor name", [](auto& f) { std::memset(f.data() + 8 + 396, 'S', 32); }, nullptr,
         false, u"", true},
    };
    for (const stMalformedCase& each : cases) {
        SCOPED_TRACE(each.what);
        ScriptedMonitor peer(MONITOR_TYPE_LOCAL, "PEER", 0x0500000A);
        DescribeDesk(peer);
        std::vector<uint8_t> bad = ClearFrame(peer);
        if (each.spoil) {
            each.spoil(bad);
        }
        bad = Sealed(bad);
        if (each.spoilSealed) {
            each.spoilSealed(bad);
        }
        RemoteCopy receiver("RECEIVER");
        FILE* log = std::tmpfile();
        receiver.link.UseLog(log);
        Client client(receiver.StartListening());
        ASSERT_TRUE(client.connected);
        ASSERT_TRUE(PumpUntil([&] { return receiver.services.connections == 1; }));
        receiver.services.SetStatusText(u"");

        client.Send(bad);
        if (each.closes) {
            ASSERT_TRUE(PumpUntil([&] { return receiver.services.connections == 0; }));
            EXPECT_TRUE(client.SeesClose());
        } else {
            client.Send(Sealed(ClearFrame(peer)));
            ASSERT_TRUE(PumpUntil([&] { return !receiver.RemoteMachines().empty(); }));
            EXPECT_EQ(receiver.services.connections, 1);
        }
        PumpAWhile();
        EXPECT_EQ(receiver.services.Status(), each.status);
        const std::vector<CRemoteMonitor*> machines = receiver.RemoteMachines();
        ASSERT_EQ(machines.size(), each.closes ? 0u : 1u);
        if (!each.closes) {
            EXPECT_STREQ(machines[0]->name, "PEER") << "only the good frame was filed";
            EXPECT_EQ(machines[0]->GetDeviceCount(), 1);
        }
        EXPECT_EQ(receiver.services.monitors.GetCount(), static_cast<int>(machines.size()) + 1);
        std::string logged(4096, '\0');
        std::rewind(log);
        logged.resize(std::fread(logged.data(), 1, logged.size(), log));
        std::fclose(log);
        EXPECT_EQ(logged.starts_with("Calvanex: a frame from 127.0.0.1 is dropped: "), each.logs) << logged;
    }
}

// A peer of another version is told once, not on every connection it tries.
TEST(RemoteLinkTest, APeerOfAnotherVersionIsNoticedOnce) {
    ScriptedMonitor peer(MONITOR_TYPE_LOCAL, "OLDER");
    std::vector<uint8_t> frame = ClearFrame(peer);
    PutWord(frame, VERSION_AT, 0x68328231);
    frame = Sealed(frame);
    RemoteCopy receiver("RECEIVER");
    const uint16_t port = receiver.StartListening();
    for (const char16_t* expected :
         {u"Connection to OLDER failed, the program versions are not matching.", u"the user's own"}) {
        Client client(port);
        ASSERT_TRUE(PumpUntil([&] { return receiver.services.connections == 1; }));
        receiver.services.SetStatusText(u"the user's own");
        client.Send(frame);
        ASSERT_TRUE(PumpUntil([&] { return receiver.services.connections == 0; }));
        EXPECT_EQ(receiver.services.Status(), expected);
    }
    EXPECT_TRUE(receiver.RemoteMachines().empty());
}

// A peer that does not read gets whole frames or none: what the socket does not take waits
// for the next send tick, and a tick that finds the last frame still on its way skips its
// own, so the stream never carries part of a frame and the memory held stays one frame.
TEST(RemoteLinkTest, AReaderThatLagsGetsOnlyWholeFrames) {
    RemoteCopy server("SERVER");
    server.machine->AddDevice("Big", 0x400);
    for (int index = 0; index < 1000; ++index) {
        server.machine->AddSensor(0, SENSOR_CLASS_CLOCK, "Clock " + std::to_string(index), 1000.0f + index);
    }
    Client client(server.StartListening());
    ASSERT_TRUE(PumpUntil([&] { return server.services.connections == 1; }));
    const size_t frameLength = ClearFrame(*server.machine).size();

    constexpr int TICKS = 200;
    for (int tick = 0; tick < TICKS; ++tick) {
        server.Tick();
    }
    // The reader catches up.
    SetSocketNonBlocking(client.Handle(), 1);
    CTransaction transaction;
    int frames = 0;
    int faults = 0;
    std::vector<char> chunk(65536);
    for (int idle = 0; idle < 10;) {
        server.Tick();
        const int count = winsock::recv(client.Handle(), chunk.data(), static_cast<int>(chunk.size()), 0);
        if (count <= 0) {
            ++idle;
            PumpAWhile();
            continue;
        }
        idle = 0;
        const RemoteStreamFault fault = transaction.Receive(
            reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<size_t>(count),
            [&](uint8_t* frame, size_t length) {
                frames += 1;
                faults +=
                    OpenRemoteFrame(frame, length) == RemoteFrameFault::None && length == frameLength ? 0 : 1;
            });
        ASSERT_EQ(fault, RemoteStreamFault::None);
        if (frames > TICKS + 10) {
            break;
        }
    }
    EXPECT_GT(frames, 10);
    EXPECT_EQ(faults, 0);
}

// Beyond the connection limit a new connection is closed at once, and the listener goes on.
TEST(RemoteLinkTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    RemoteCopy server("SERVER");
    const uint16_t port = server.StartListening();
    std::vector<std::unique_ptr<Client>> clients;
    // One at a time, as the listening socket's backlog would hold back a crowd.
    for (int index = 0; index < REMOTE_MAX_CONNECTIONS + 8; ++index) {
        clients.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(clients.back()->connected);
        if (index < REMOTE_MAX_CONNECTIONS) {
            ASSERT_TRUE(PumpUntil([&] { return server.services.connections == index + 1; }));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return clients.back()->SeesClose(); }));
            EXPECT_EQ(server.services.connections, REMOTE_MAX_CONNECTIONS);
        }
    }
    EXPECT_EQ(server.services.Status(), u"Failed to connect");
    clients.clear();
    ASSERT_TRUE(PumpUntil([&] { return server.services.connections == 0; }));
    Client late(port);
    ASSERT_TRUE(PumpUntil([&] { return server.services.connections == 1; }));
}

// Remote machines stop at their limit too: a frame of one more peer address files nothing.
TEST(RemoteLinkTest, RemoteMachinesStopAtTheirLimit) {
    RemoteCopy copy("COPY");
    for (int index = 0; index < REMOTE_MAX_MONITORS + 5; ++index) {
        copy.link.AddRemoteMonitor(("SAVED" + std::to_string(index)).c_str(), 0x0100000A + (index << 24));
    }
    EXPECT_EQ(copy.RemoteMachines().size(), static_cast<size_t>(REMOTE_MAX_MONITORS));
    EXPECT_EQ(copy.RemoteMachines().back()->listIndex, REMOTE_MAX_MONITORS);
    EXPECT_EQ(copy.link.HasConnection(copy.RemoteMachines()[0]), 0);

    ScriptedMonitor peer(MONITOR_TYPE_LOCAL, "PEER");
    Client client(copy.StartListening());
    ASSERT_TRUE(PumpUntil([&] { return copy.services.connections == 1; }));
    client.Send(Sealed(ClearFrame(peer)));
    PumpAWhile();
    EXPECT_EQ(copy.RemoteMachines().size(), static_cast<size_t>(REMOTE_MAX_MONITORS));
    EXPECT_EQ(copy.services.connections, 1);
}

// The rows, labels and recordings know a machine by its list index: one added after the user
// removed another takes an index no machine holds, not the count of machines, which the
// machines after the removed one may already hold.
TEST(RemoteLinkTest, AMachineAddedAfterARemovalTakesAnIndexNoOtherHolds) {
    RemoteCopy copy("COPY");
    for (uint32_t octet = 1; octet <= 3; ++octet) {
        copy.link.AddRemoteMonitor(("SAVED" + std::to_string(octet)).c_str(), 0x0000000A | octet << 24);
    }
    auto removeFirst = [&] {
        // As the view does with a machine the user removes.
        CRemoteMonitor* removed = copy.RemoteMachines()[0];
        copy.services.monitors.Remove(removed);
        delete removed;
    };
    removeFirst();
    copy.link.AddRemoteMonitor("SAVED4", 0x0400000A);
    removeFirst();
    ScriptedMonitor peer(MONITOR_TYPE_LOCAL, "PEER");
    Client client(copy.StartListening());
    ASSERT_TRUE(PumpUntil([&] { return copy.services.connections == 1; }));
    client.Send(Sealed(ClearFrame(peer)));
    ASSERT_TRUE(PumpUntil([&] { return copy.RemoteMachines().size() == 3; }));

    std::vector<std::string> names;
    std::set<int> indexes = {copy.machine->listIndex};
    for (CRemoteMonitor* machine : copy.RemoteMachines()) {
        names.push_back(machine->name);
        indexes.insert(machine->listIndex);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SAVED3", "SAVED4", "PEER"}));
    EXPECT_EQ(indexes, (std::set<int>{0, 1, 2, 3}));
}

// Reconnecting by name resolves it; of several addresses the one the dialog picks is used.
TEST(RemoteLinkTest, AMachineIsReconnectedByNameWhenTheSettingsSaySo) {
    RemoteCopy alpha("ALPHA");
    RemoteCopy beta("BETA");
    beta.services.byName = 1;
    beta.services.port = alpha.StartListening();
    beta.link.AddRemoteMonitor("localhost", 0x0500000A);
    beta.link.ConnectMonitor(beta.RemoteMachines()[0]);
    ASSERT_TRUE(PumpUntil([&] { return alpha.services.connections == 1 && beta.services.connections == 1; }));
    alpha.Tick();
    ASSERT_TRUE(PumpUntil([&] { return beta.RemoteMachines().size() == 2; }))
        << "filed under the address reached, not the saved one";
    EXPECT_STREQ(beta.RemoteMachines()[1]->name, "ALPHA");

    beta.link.ConnectByName("no-such-host.invalid", beta.services.port);
    PumpAWhile();
    EXPECT_EQ(beta.services.connections, 1);
}

// A port another listener holds leaves listening off (no check mark over a socket that hears
// nothing) and the status text as it was; a second Listening Mode command stops listening
// and the connections go on.
TEST(RemoteLinkTest, ListeningOnABusyPortStaysOffAndStoppingKeepsTheConnections) {
    RemoteCopy first("FIRST");
    RemoteCopy second("SECOND");
    second.services.port = first.StartListening();
    second.services.SetStatusText(u"before");
    second.link.StartListening();
    EXPECT_FALSE(second.link.IsListening());
    EXPECT_EQ(second.services.Status(), u"before");

    Client client(second.services.port);
    ASSERT_TRUE(PumpUntil([&] { return first.services.connections == 1; }));
    first.link.StopListening();
    EXPECT_FALSE(first.link.IsListening());
    EXPECT_EQ(first.services.Status(), u"Listening mode OFF ...");
    first.Tick();
    CTransaction transaction;
    int frames = 0;
    std::vector<char> chunk(4096);
    ASSERT_TRUE(PumpUntil([&] {
        if (frames == 1) {
            return true;
        }
        const int count = winsock::recv(client.Handle(), chunk.data(), static_cast<int>(chunk.size()), 0);
        if (count > 0) {
            transaction.Receive(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<size_t>(count),
                                [&](uint8_t*, size_t) { ++frames; });
        }
        return frames == 1;
    }));
    EXPECT_EQ(first.services.connections, 1);
}

// A refused connect leaves no socket behind and says so.
TEST(RemoteLinkTest, ARefusedConnectIsClosedAndSaysSo) {
    RemoteCopy copy("COPY");
    const uint16_t port = copy.StartListening();
    copy.link.StopListening();
    PumpAWhile();
    const size_t descriptors = OpenDescriptors();
    for (int attempt = 0; attempt < 3; ++attempt) {
        copy.services.SetStatusText(u"");
        copy.link.Connect(LOOPBACK_ADDRESS, port);
        ASSERT_TRUE(PumpUntil([&] { return copy.services.Status() == u"Connection failed"; }));
    }
    EXPECT_EQ(copy.services.connections, 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A machine the view deletes when its rows are dropped (the user removed it) is not touched
// afterwards: its returning frames make a machine anew.
TEST(RemoteLinkTest, AMachineDeletedWithItsRowsIsMadeAnewByItsNextFrame) {
    RemoteCopy alpha("ALPHA");
    RemoteCopy beta("BETA");
    beta.link.AddRemoteMonitor("ALPHA", LOOPBACK_ADDRESS);
    CRemoteMonitor* saved = beta.RemoteMachines()[0];
    beta.frame.deletesFrom = &beta.services.monitors;
    beta.link.Connect(LOOPBACK_ADDRESS, alpha.StartListening());
    ASSERT_TRUE(PumpUntil([&] { return alpha.services.connections == 1 && beta.services.connections == 1; }));
    alpha.Tick();
    ASSERT_TRUE(
        PumpUntil([&] { return beta.frame.removed.size() == 1 && beta.RemoteMachines().size() == 1; }));
    EXPECT_EQ(beta.frame.removed[0], saved);
    CRemoteMonitor* made = beta.RemoteMachines()[0];
    EXPECT_EQ(made->ipv4Address, LOOPBACK_ADDRESS);
    EXPECT_EQ(beta.link.HasConnection(made), 1);
    EXPECT_EQ(made->GetDeviceCount(), 0) << "ALPHA has no devices";
    EXPECT_EQ(made->listIndex, 1);
}

// A storm of a thousand short connections, some leaving part of a frame, some a stray byte,
// some nothing: the listener keeps serving the connection that stays, and the descriptors and
// memory come back to their level.
TEST(RemoteLinkTest, AStormOfShortConnectionsLeavesTheListenerServingAndNothingBehind) {
    RemoteCopy server("SERVER");
    DescribeDesk(*server.machine);
    const uint16_t port = server.StartListening();
    Client steady(port);
    ASSERT_TRUE(PumpUntil([&] { return server.services.connections == 1; }));
    const std::vector<uint8_t> frame = Sealed(ClearFrame(*server.machine));
    const std::vector<uint8_t> part(frame.begin(), frame.begin() + 100);

    auto storm = [&](int count) {
        constexpr int BATCH = 10;
        for (int done = 0; done < count; done += BATCH) {
            std::vector<std::unique_ptr<Client>> clients;
            for (int index = 0; index < BATCH; ++index) {
                clients.push_back(std::make_unique<Client>(port));
                ASSERT_TRUE(clients.back()->connected);
                if (index % 3 == 1) {
                    clients.back()->Send(part);
                } else if (index % 3 == 2) {
                    clients.back()->Send({0x00});
                }
            }
            ASSERT_TRUE(PumpUntil([&] { return server.services.connections == BATCH + 1; }));
            clients.clear();
            ASSERT_TRUE(PumpUntil([&] { return server.services.connections == 1; }));
            server.Tick();
        }
    };
    ASSERT_NO_FATAL_FAILURE(storm(50));
    PumpAWhile();
    const size_t descriptors = OpenDescriptors();
    const size_t allocated = AllocatedBytes();

    ASSERT_NO_FATAL_FAILURE(storm(1000));
    PumpAWhile();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_LT(AllocatedBytes(), allocated + 256 * 1024);
    EXPECT_TRUE(server.link.IsListening());
    EXPECT_TRUE(server.RemoteMachines().empty()) << "no storm client sent a whole frame";

    // The connection that stayed was served all along: its frames come out whole.
    SetSocketNonBlocking(steady.Handle(), 1);
    CTransaction transaction;
    int frames = 0;
    std::vector<char> chunk(65536);
    for (int count = 0;
         (count = winsock::recv(steady.Handle(), chunk.data(), static_cast<int>(chunk.size()), 0)) > 0;) {
        ASSERT_EQ(
            transaction.Receive(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<size_t>(count),
                                [&](uint8_t* received, size_t length) {
                                    frames += OpenRemoteFrame(received, length) == RemoteFrameFault::None;
                                }),
            RemoteStreamFault::None);
    }
    EXPECT_GE(frames, 100);
}

}  // namespace
