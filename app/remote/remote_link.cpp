#include "app/remote/remote_link.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/monitor/monitor.h"
#include "app/remote/remote_frame.h"
#include "app/remote/remote_monitor.h"
#include "app/remote/remote_socket.h"
#include "app/shell/app_mutex.h"
#include "app/shell/window_messages.h"
#include "platform/kernel/clock.h"
#include "platform/text/code_page.h"
#include "platform/ui/async_select.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr uint32_t KNOWN_PEER_MUTEX_WAIT_MS = 50;
constexpr size_t MOST_VERSION_NOTICES = 256;
constexpr int NOTICE_SIZE = 512;
// Faults of a connection's stream, beside the frame faults, for the once-per-connection log.
constexpr int STREAM_LENGTH_FAULT = 30;
constexpr int MACHINE_LIMIT_FAULT = 31;

// Holds the application mutex for as long as it lives, when it was had.
class CHeldMutex {
public:
    CHeldMutex(CAppMutex* mutex, uint32_t milliseconds)
        : m_mutex(mutex), m_held(mutex != nullptr && mutex->Wait(milliseconds) == APP_MUTEX_ACQUIRED) {}
    ~CHeldMutex() {
        if (m_held) {
            m_mutex->Release();
        }
    }
    CHeldMutex(const CHeldMutex&) = delete;
    CHeldMutex& operator=(const CHeldMutex&) = delete;

    bool IsHeld() const { return m_held; }

private:
    CAppMutex* m_mutex;
    bool m_held;
};

uint32_t PeerAddressOf(SOCKET s) {
    SOCKADDR_IN peer{};
    int length = sizeof peer;
    return winsock::getpeername(s, &peer, &length) == 0 ? peer.sin_addr : 0;
}

SOCKET NewStreamSocket() {
    return winsock::socket(AF_INET_WS, SOCK_STREAM_WS, IPPROTO_TCP_WS);
}

}  // namespace

CRemoteLink::CRemoteLink(IRemoteLinkHost& host, HWND window)
    : m_host(host), m_window(window), m_received(REMOTE_RECEIVE_CHUNK) {}

CRemoteLink::~CRemoteLink() {
    StopListening();
    CloseConnections();
    DeleteConnectionList();
}

void CRemoteLink::CreateConnectionList() {
    if (m_connections == nullptr) {
        m_connections = new CTList<CSocket>;
    }
    UpdateConnectionCount();
}

void CRemoteLink::StartListening() {
    if (m_listening.load() != INVALID_SOCKET) {
        return;
    }
    const SOCKET s = NewStreamSocket();
    if (s == INVALID_SOCKET) {
        return;
    }
    // A port that cannot be had leaves listening off rather than a socket that hears nothing.
    const SOCKADDR_IN any = MakeSocketAddress(INADDR_ANY_WS, m_host.GetTcpPort());
    if (winsock::bind(s, &any, sizeof any) != 0 || winsock::listen(s, REMOTE_LISTEN_BACKLOG) != 0 ||
        WSAAsyncSelect(s, m_window, UWM_SOCKET_EVENT, FD_READ | FD_ACCEPT | FD_CONNECT | FD_CLOSE) != 0) {
        closesocket(s);
        return;
    }
    m_listening.store(s);
    m_host.SetStatusText(u"Listening mode ON ...");
}

void CRemoteLink::StopListening() {
    const SOCKET s = m_listening.load();
    if (s != INVALID_SOCKET && closesocket(s) == 0) {
        m_listening.store(INVALID_SOCKET);
        m_host.SetStatusText(u"Listening mode OFF ...");
    }
}

bool CRemoteLink::IsListening() {
    return m_listening.load() != INVALID_SOCKET;
}

uint16_t CRemoteLink::GetListeningPort() const {
    SOCKADDR_IN name{};
    int length = sizeof name;
    const SOCKET s = m_listening.load();
    if (s == INVALID_SOCKET || winsock::getsockname(s, &name, &length) != 0) {
        return 0;
    }
    return PortFromNetworkOrder(name.sin_port);
}

void CRemoteLink::SendMonitorDataToAll() {
    CMonitor* local = m_host.GetLocalMonitor();
    if (local == nullptr || m_connections == nullptr || m_connections->GetCount() == 0) {
        return;
    }
    if (m_frame == nullptr) {
        m_frame.reset(new (std::nothrow) uint8_t[REMOTE_FRAME_BUFFER_SIZE]());
        if (m_frame == nullptr) {
            return;
        }
    }
    // The frame is built in a zero-filled buffer; only the last frame's bytes are not zero.
    std::memset(m_frame.get(), 0, static_cast<size_t>(m_frameLength));
    m_frameLength = BuildMonitorFrame(*local, m_frame.get());
    SealRemoteFrame(m_frame.get(), m_frameLength, static_cast<uint8_t>(timeGetTime() & 0xFF));
    CTListIterator<CSocket> iterator(m_connections);
    for (CSocket* connection = iterator.GetFirst(); connection != nullptr; connection = iterator.GetNext()) {
        connection->SendFrame(m_frame.get(), static_cast<size_t>(m_frameLength));
    }
}

void CRemoteLink::CloseConnections() {
    CTListIterator<CSocket> iterator(m_connections);
    for (CSocket* connection = iterator.GetFirst(); connection != nullptr; connection = iterator.GetNext()) {
        connection->Close();
    }
    for (SOCKET s : m_connecting) {
        closesocket(s);
    }
    m_connecting.clear();
}

void CRemoteLink::DeleteConnectionList() {
    if (m_connections != nullptr) {
        m_connections->DeleteAll();
        delete m_connections;
        m_connections = nullptr;
    }
    m_host.SetConnectionCount(0);
}

int CRemoteLink::GetConnectionCount() const {
    return m_connections != nullptr ? m_connections->GetCount() : 0;
}

void CRemoteLink::UpdateConnectionCount() {
    m_host.SetConnectionCount(GetConnectionCount());
}

void CRemoteLink::Connect(uint32_t ipv4, uint16_t port) {
    if (GetConnectionCount() + static_cast<int>(m_connecting.size()) >= REMOTE_MAX_CONNECTIONS) {
        return;
    }
    const SOCKET s = NewStreamSocket();
    if (s == INVALID_SOCKET) {
        return;
    }
    if (WSAAsyncSelect(s, m_window, UWM_SOCKET_EVENT, FD_READ | FD_CONNECT | FD_CLOSE) != 0) {
        closesocket(s);
        return;
    }
    const SOCKADDR_IN peer = MakeSocketAddress(ipv4, port);
    if (winsock::connect(s, &peer, sizeof peer) == 0) {
        AddConnection(s);
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
        m_connecting.insert(s);
    } else {
        closesocket(s);
        m_host.SetStatusText(u"Connection failed");
    }
}

void CRemoteLink::ConnectByName(const char* name, uint16_t port) {
    const std::vector<uint32_t> addresses = GetHostAddresses(name);
    if (addresses.empty()) {
        return;
    }
    int chosen = 0;
    if (addresses.size() > 1) {
        chosen = m_host.SelectAddress(addresses);
        if (chosen < 0 || chosen >= static_cast<int>(addresses.size())) {
            chosen = 0;
        }
    }
    Connect(addresses[static_cast<size_t>(chosen)], port);
}

void CRemoteLink::ShutdownConnections() {
    CTListIterator<CSocket> iterator(m_connections);
    for (CSocket* connection = iterator.GetFirst(); connection != nullptr; connection = iterator.GetNext()) {
        winsock::shutdown(connection->handle, SD_SEND);
    }
}

void CRemoteLink::OnRead(SOCKET s) {
    if (FindConnection(s) == nullptr) {
        return;
    }
    const int count = winsock::recv(s, reinterpret_cast<char*>(m_received.data()), REMOTE_RECEIVE_CHUNK, 0);
    if (count > 0) {
        OnSocketData(s, m_received.data(), static_cast<size_t>(count));
    }
}

int CRemoteLink::OnAccept(SOCKET listening, uint32_t* peer) {
    if (listening != m_listening.load()) {
        return 0;
    }
    SOCKADDR_IN address{};
    int length = sizeof address;
    const SOCKET s = winsock::accept(listening, &address, &length);
    if (s == INVALID_SOCKET) {
        return 0;
    }
    if (m_connections == nullptr ||
        GetConnectionCount() + static_cast<int>(m_connecting.size()) >= REMOTE_MAX_CONNECTIONS) {
        closesocket(s);
        return 0;
    }
    AddConnection(s);
    *peer = address.sin_addr;
    return 1;
}

void CRemoteLink::OnConnect(SOCKET s, int error) {
    if (m_connecting.erase(s) == 0) {
        return;
    }
    if (error != 0) {
        closesocket(s);
        return;
    }
    AddConnection(s);
}

void CRemoteLink::ClosePendingConnect(SOCKET s) {
    if (m_connecting.erase(s) != 0) {
        closesocket(s);
    }
}

void CRemoteLink::OnClose(SOCKET s) {
    ClosePendingConnect(s);
    if (FindConnection(s) == nullptr) {
        return;
    }
    while (winsock::recv(s, reinterpret_cast<char*>(m_received.data()), REMOTE_RECEIVE_CHUNK, 0) > 0) {
    }
    RemoveConnection(s);
}

CSocket* CRemoteLink::FindConnection(SOCKET s) const {
    CTListIterator<CSocket> iterator(m_connections);
    for (CSocket* connection = iterator.GetFirst(); connection != nullptr; connection = iterator.GetNext()) {
        if (connection->handle == s) {
            return connection;
        }
    }
    return nullptr;
}

void CRemoteLink::AddConnection(SOCKET s) {
    if (m_connections == nullptr) {
        closesocket(s);
        return;
    }
    auto* connection = new CSocket(s, PeerAddressOf(s));
    CHeldMutex lock(m_host.GetApplicationMutex(), INFINITE);
    m_connections->AddTail(connection);
    UpdateConnectionCount();
}

void CRemoteLink::RemoveConnection(SOCKET s) {
    CHeldMutex lock(m_host.GetApplicationMutex(), INFINITE);
    CSocket* connection = FindConnection(s);
    if (CRemoteMonitor* monitor = FindMonitorBySocket(connection)) {
        monitor->Close();
        monitor->connection = nullptr;
        if (m_host.RemovesDisconnectedMachines() != 0 && m_window != nullptr) {
            SendMessage(m_window, UWM_MONITOR_REMOVED, reinterpret_cast<WPARAM>(monitor), 0);
        }
    }
    if (connection != nullptr) {
        connection->Close();
        m_connections->Remove(connection);
        delete connection;
        UpdateConnectionCount();
    }
}

void CRemoteLink::OnSocketData(SOCKET s, const uint8_t* chunk, size_t count) {
    CSocket* connection = FindConnection(s);
    if (connection == nullptr) {
        return;
    }
    bool keep = true;
    const RemoteStreamFault fault = connection->transaction.Receive(
        chunk, count,
        [&](uint8_t* frame, size_t length) { keep = keep && ParseFrame(*connection, frame, length); });
    if (fault == RemoteStreamFault::OlderProtocol) {
        RemoveConnection(s);
        m_host.SetStatusText(u"Connection closed (version matching error)");
        return;
    }
    if (fault == RemoteStreamFault::LengthOutOfRange) {
        SayDropped(*connection, STREAM_LENGTH_FAULT, "frame length outside 204 bytes to 1 MiB");
        keep = false;
    }
    if (!keep) {
        RemoveConnection(s);
    }
}

bool CRemoteLink::ParseFrame(CSocket& connection, uint8_t* frame, size_t length) {
    const RemoteFrameFault fault = OpenRemoteFrame(frame, length);
    const uint8_t* payload = frame + REMOTE_FRAME_HEADER_SIZE;
    if (fault == RemoteFrameFault::WrongVersion) {
        SayWrongVersion(connection, payload);
        return false;
    }
    if (fault != RemoteFrameFault::None) {
        SayDropped(connection, static_cast<int>(fault), RemoteFrameFaultText(fault));
        return true;
    }
    FileFrame(connection, payload, length - REMOTE_FRAME_HEADER_SIZE);
    return true;
}

void CRemoteLink::FileFrame(CSocket& connection, const uint8_t* payload, size_t length) {
    CRemoteMonitor* monitor = FindMonitorByIP(connection.peerAddress);
    if (monitor != nullptr) {
        CHeldMutex lock(m_host.GetApplicationMutex(), KNOWN_PEER_MUTEX_WAIT_MS);
        if (!lock.IsHeld()) {
            return;
        }
        if (monitor->connection == nullptr) {
            if (m_window != nullptr) {
                SendMessage(m_window, UWM_MONITOR_REMOVED, reinterpret_cast<WPARAM>(monitor), 0);
            }
            // The view deletes a machine the user marked for removal.
            monitor = FindMonitorByIP(connection.peerAddress);
            if (monitor != nullptr) {
                monitor->connection = &connection;
            }
        }
        if (monitor != nullptr) {
            monitor->StorePayload(payload, length);
            return;
        }
    }
    CHeldMutex lock(m_host.GetApplicationMutex(), INFINITE);
    CTList<CMonitor>* monitors = m_host.GetMonitorList();
    if (!lock.IsHeld() || monitors == nullptr) {
        return;
    }
    if (RemoteMonitorCount() >= REMOTE_MAX_MONITORS) {
        SayDropped(connection, MACHINE_LIMIT_FAULT, "no room for another remote machine");
        return;
    }
    auto* created =
        new CRemoteMonitor(CRemotePayloadReader(payload).MachineName(), connection.peerAddress, &connection);
    created->listIndex = FreeListIndex();
    monitors->AddTail(created);
    created->StorePayload(payload, length);
}

void CRemoteLink::SayDropped(CSocket& connection, int fault, const char* reason) {
    if (m_log == nullptr || !connection.FirstOf(fault)) {
        return;
    }
    const uint32_t peer = connection.peerAddress;
    std::fprintf(m_log, "Calvanex: a frame from %u.%u.%u.%u is dropped: %s\n", peer & 0xFF, peer >> 8 & 0xFF,
                 peer >> 16 & 0xFF, peer >> 24 & 0xFF, reason);
}

void CRemoteLink::SayWrongVersion(const CSocket& connection, const uint8_t* payload) {
    if (m_versionNoticed.count(connection.peerAddress) != 0 ||
        m_versionNoticed.size() >= MOST_VERSION_NOTICES) {
        return;
    }
    m_versionNoticed.insert(connection.peerAddress);
    const std::u16string name = platform::Utf16FromAnsi(CRemotePayloadReader(payload).MachineName());
    char16_t notice[NOTICE_SIZE];
    FormatToBufferW(notice, NOTICE_SIZE, u"Connection to %s failed, the program versions are not matching.",
                    name.c_str());
    m_host.SetStatusText(notice);
}

CRemoteMonitor* CRemoteLink::FindMonitorByIP(uint32_t ipv4) const {
    CTListIterator<CMonitor> iterator(m_host.GetMonitorList());
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        if (monitor->GetType() == MONITOR_TYPE_REMOTE && monitor->ipv4Address == ipv4) {
            return static_cast<CRemoteMonitor*>(monitor);
        }
    }
    return nullptr;
}

CRemoteMonitor* CRemoteLink::FindMonitorBySocket(const CSocket* connection) const {
    if (connection == nullptr) {
        return nullptr;
    }
    CTListIterator<CMonitor> iterator(m_host.GetMonitorList());
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        if (monitor->GetType() == MONITOR_TYPE_REMOTE &&
            static_cast<CRemoteMonitor*>(monitor)->connection == connection) {
            return static_cast<CRemoteMonitor*>(monitor);
        }
    }
    return nullptr;
}

int CRemoteLink::RemoteMonitorCount() const {
    int count = 0;
    CTListIterator<CMonitor> iterator(m_host.GetMonitorList());
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        count += monitor->GetType() == MONITOR_TYPE_REMOTE ? 1 : 0;
    }
    return count;
}

int CRemoteLink::FreeListIndex() const {
    std::set<int> taken;
    CTListIterator<CMonitor> iterator(m_host.GetMonitorList());
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        taken.insert(monitor->listIndex);
    }
    int index = 0;
    while (taken.count(index) != 0) {
        ++index;
    }
    return index;
}

int CRemoteLink::HasConnection(CMonitor* monitor) const {
    return monitor == nullptr || monitor->GetType() != MONITOR_TYPE_REMOTE ||
                   static_cast<CRemoteMonitor*>(monitor)->connection != nullptr
               ? 1
               : 0;
}

void CRemoteLink::ConnectMonitor(CMonitor* monitor) {
    if (monitor == nullptr || monitor->GetType() != MONITOR_TYPE_REMOTE ||
        static_cast<CRemoteMonitor*>(monitor)->connection != nullptr) {
        return;
    }
    if (m_host.ReconnectsByName() == 1) {
        ConnectByName(monitor->name, m_host.GetTcpPort());
    } else {
        Connect(monitor->ipv4Address, m_host.GetTcpPort());
    }
}

int CRemoteLink::DisconnectMonitor(CMonitor* monitor) {
    if (monitor == nullptr || monitor->GetType() != MONITOR_TYPE_REMOTE) {
        return 0;
    }
    CSocket* connection = static_cast<CRemoteMonitor*>(monitor)->connection;
    if (connection == nullptr) {
        return 0;
    }
    winsock::shutdown(connection->handle, SD_BOTH);
    return 1;
}

void CRemoteLink::AddRemoteMonitor(const char* name, uint32_t ipv4) {
    CTList<CMonitor>* monitors = m_host.GetMonitorList();
    if (monitors == nullptr || RemoteMonitorCount() >= REMOTE_MAX_MONITORS) {
        return;
    }
    auto* monitor = new CRemoteMonitor(name, ipv4, nullptr);
    monitor->listIndex = FreeListIndex();
    monitors->AddTail(monitor);
}
