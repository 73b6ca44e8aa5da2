#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "app/shell/app_collaborators.h"
#include "platform/net/winsock.h"
#include "platform/ui/window.h"
#include "sdk/core/list.h"

class CAppMutex;
class CMonitor;
class CRemoteMonitor;
class CSocket;

// What a peer may make this copy hold: connections accepted or made (a flood beyond them is
// closed at once, so the listener keeps serving and the process keeps descriptors for its
// hardware), and remote machines (one per peer address; the settings file keeps 32 machines).
constexpr int REMOTE_MAX_CONNECTIONS = 32;
constexpr int REMOTE_MAX_MONITORS = 31;
constexpr int REMOTE_LISTEN_BACKLOG = 10;
// recv takes at most this much per read event.
constexpr int REMOTE_RECEIVE_CHUNK = 32768;

// What the link needs of the application around it.
class IRemoteLinkHost {
public:
    virtual ~IRemoteLinkHost() = default;
    // Null outside the start-up body's lifetime, and so is the monitor list.
    virtual CAppMutex* GetApplicationMutex() = 0;
    virtual CTList<CMonitor>* GetMonitorList() = 0;
    // The machine whose readings go to the peers; null for none.
    virtual CMonitor* GetLocalMonitor() = 0;
    virtual uint16_t GetTcpPort() = 0;
    // REMOVEDISCONNECTEDMON: a closed connection also removes its machine's rows.
    virtual int RemovesDisconnectedMachines() = 0;
    // REMOTECONNECTIONMODE 1: a known machine is reconnected by its name.
    virtual int ReconnectsByName() = 0;
    virtual void SetStatusText(const char16_t* text) = 0;
    virtual void SetConnectionCount(int count) = 0;
    // The position of the address to connect to among a host name's several, -1 for no choice.
    virtual int SelectAddress(const std::vector<uint32_t>& addresses) = 0;
};

// Remote monitoring over TCP: the listening socket, the list of connections (accepted and
// outgoing alike), the frames sent to every connection on the worker's send ticks, and the
// frames received, reassembled and filed with the remote machine of each peer. A frame is
// filed under the address the connection's socket reaches, never an address the frame claims.
// Socket events reach the window given, whose handler calls the On* operations on the GUI
// thread; the window is also told (UWM_MONITOR_REMOVED) when a machine's rows must go.
class CRemoteLink : public IRemoteLink {
public:
    CRemoteLink(IRemoteLinkHost& host, HWND window);
    // Closes what is still open.
    ~CRemoteLink() override;

    void CreateConnectionList() override;
    // Listens on every address at the host's TCP port; a port that cannot be had leaves
    // listening off.
    void StartListening() override;
    void StopListening() override;
    bool IsListening() override;
    // On the worker thread, with the application mutex held: one frame of the local machine,
    // built once and sent on every connection.
    void SendMonitorDataToAll() override;
    // At the end of monitoring: closes every connection's socket and the connects under way.
    // The connections stay listed until DeleteConnectionList, which follows; a connection that
    // ends while the link goes on ends through ShutdownConnections or DisconnectMonitor and its
    // close event, which also removes it from the list.
    void CloseConnections() override;
    void DeleteConnectionList() override;

    // The port the listening socket has, which the kernel chooses when the host's is 0; 0 while
    // not listening.
    uint16_t GetListeningPort() const;

    // Outgoing connections: the socket enters the connection list when its connect completes.
    void Connect(uint32_t ipv4, uint16_t port);
    void ConnectByName(const char* name, uint16_t port);
    // Shuts every connection down for sending; each then ends through its close event.
    void ShutdownConnections();

    // Socket events, on the GUI thread.
    void OnRead(SOCKET s);
    // 1 with the peer's address when a connection was accepted into the list.
    int OnAccept(SOCKET listening, uint32_t* peer);
    void OnConnect(SOCKET s, int error);
    void OnClose(SOCKET s);

    // Reassembles a received chunk and files every frame it completes.
    void OnSocketData(SOCKET s, const uint8_t* chunk, size_t count);

    CSocket* FindConnection(SOCKET s) const;
    void AddConnection(SOCKET s);
    void RemoveConnection(SOCKET s);

    // The remote machines, for the view.
    int HasConnection(CMonitor* monitor) const;
    void ConnectMonitor(CMonitor* monitor);
    int DisconnectMonitor(CMonitor* monitor);
    // A machine of the settings file, disconnected until its frames come; the caller holds
    // the application mutex.
    void AddRemoteMonitor(const char* name, uint32_t ipv4);

    int GetConnectionCount() const;

    // Where a dropped frame's reason is written, once per fault of a connection; standard
    // error unless told otherwise, null for nowhere.
    void UseLog(FILE* log) { m_log = log; }

private:
    CRemoteMonitor* FindMonitorByIP(uint32_t ipv4) const;
    CRemoteMonitor* FindMonitorBySocket(const CSocket* connection) const;
    int RemoteMonitorCount() const;
    // The smallest list index no machine holds: the rows, the labels and the recordings know a
    // machine by it, and a machine the user removed leaves a gap that the count would reach.
    int FreeListIndex() const;
    // False when the connection must close.
    bool ParseFrame(CSocket& connection, uint8_t* frame, size_t length);
    void FileFrame(CSocket& connection, const uint8_t* payload, size_t length);
    void SayDropped(CSocket& connection, int fault, const char* reason);
    void SayWrongVersion(const CSocket& connection, const uint8_t* payload);
    void ClosePendingConnect(SOCKET s);
    void UpdateConnectionCount();

    IRemoteLinkHost& m_host;
    HWND m_window;
    std::atomic<SOCKET> m_listening{INVALID_SOCKET};
    CTList<CSocket>* m_connections = nullptr;
    // Outgoing sockets whose connect has not ended.
    std::set<SOCKET> m_connecting;
    // Peers already told of a protocol version of their own.
    std::set<uint32_t> m_versionNoticed;
    std::vector<uint8_t> m_received;
    std::unique_ptr<uint8_t[]> m_frame;
    int32_t m_frameLength = 0;
    FILE* m_log = stderr;
};
