#include "app/shell/dialog_enum_network.h"

#include "app/shell/dotted_address.h"
#include "app/shell/remote_connections.h"
#include "platform/text/code_page.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

namespace {

constexpr stListColumn COLUMNS[] = {{u"Machine Name", 200}, {u"IP", 100}};
// A host table entry keeps this many characters of a name.
constexpr size_t HOST_NAME_LENGTH = 511;

}  // namespace

CDialogEnumNetwork::CDialogEnumNetwork(IListDialog& dialog, INetworkEnumerator& enumerator, Resolver resolve,
                                       IRemoteConnections& connections)
    : m_dialog(dialog), m_enumerator(enumerator), m_resolve(resolve), m_connections(connections) {}

ListDialogRows CDialogEnumNetwork::GetRows() {
    const CWaitCursor wait;
    m_hosts.clear();
    ListDialogRows rows;
    for (std::string name : m_enumerator.GetWorkstationNames()) {
        if (name.size() > HOST_NAME_LENGTH) {
            name.resize(HOST_NAME_LENGTH);
        }
        const std::vector<uint32_t> addresses = m_resolve(name.c_str());
        if (addresses.empty()) {
            continue;
        }
        const uint32_t ipv4 = addresses.size() == 1 ? addresses[0] : 0;
        rows.push_back({platform::Utf16FromAnsi(name), ipv4 != 0 ? DottedAddress(ipv4) : u"Multiple IPs"});
        m_hosts.push_back({name, ipv4});
    }
    return rows;
}

int CDialogEnumNetwork::DoModal() {
    const stListDialogLayout layout{
        u"Network Enumeration", COLUMNS, 2, true, u"Connect", u"Refresh", true, 338, 276};
    std::vector<int> selected;
    if (m_dialog.Run(layout, *this, selected) != IDOK) {
        return IDCANCEL;
    }
    for (int row : selected) {
        if (row < 0 || row >= static_cast<int>(m_hosts.size())) {
            continue;
        }
        const stHost& host = m_hosts[row];
        if (host.ipv4 != 0) {
            if (m_connections.IsConnected(host.ipv4) == 0) {
                m_connections.Connect(host.ipv4);
            }
        } else if (m_connections.IsConnectedByName(host.name.c_str()) == 0) {
            m_connections.ConnectByName(host.name.c_str());
        }
    }
    return IDOK;
}
