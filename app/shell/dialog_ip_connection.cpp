#include "app/shell/dialog_ip_connection.h"

#include "app/shell/remote_connections.h"
#include "platform/ui/window.h"

CDialogIPConnection::CDialogIPConnection(IIpAddressDialog& dialog, IRemoteConnections& connections,
                                         uint32_t& lastAddress)
    : m_dialog(dialog), m_connections(connections), m_lastAddress(lastAddress) {}

uint32_t CDialogIPConnection::ToLinkAddress(uint32_t controlAddress) {
    return ((controlAddress >> 24) & 0xFF) | ((controlAddress >> 8) & 0xFF00) |
           ((controlAddress << 8) & 0xFF0000) | ((controlAddress << 24) & 0xFF000000);
}

int CDialogIPConnection::DoModal() {
    stIpAddressEntry entry{0, true};
    if (m_dialog.Run(u"Connect to IP", u"Connect", m_lastAddress, entry) != IDOK || entry.blank) {
        return IDCANCEL;
    }
    const CWaitCursor wait;
    const uint32_t address = ToLinkAddress(entry.address);
    if (m_connections.IsConnected(address) != 0) {
        return IDCANCEL;
    }
    m_lastAddress = entry.address;
    m_connections.Connect(address);
    return IDOK;
}
