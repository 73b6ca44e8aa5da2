#pragma once

#include <memory>

#include "app/shell/app_collaborators.h"
#include "app/shell/application_services.h"
#include "app/shell/calvanex_doc.h"
#include "platform/net/network_enumerator.h"
#include "platform/ui/form_dialog.h"
#include "platform/ui/ip_address_dialog.h"
#include "platform/ui/link_dialog.h"
#include "platform/ui/list_dialog.h"
#include "platform/ui/open_file_dialog.h"
#include "platform/ui/paths_dialog.h"
#include "platform/ui/save_file_dialog.h"

class CApplicationRemoteHost;
class CCalvanexApp;
class CCalvanexView;
class CMainFrame;
class CRemoteLink;

// The window's services over the running application: its settings, its mutex, its monitors
// and its start and stop. Recording lives in the application, where the worker sees it.
class CAppServices : public CApplicationServices {
public:
    explicit CAppServices(CCalvanexApp& app);
    ~CAppServices() override;

    // The application's status text, which the document writes too.
    const char16_t* GetStatusText() override;
    void SetStatusText(const char16_t* text) override;
    void SaveMonitoringData() override;
    void SaveSMBusData() override;

    CCalvanexSettings* GetSettings() override;
    char16_t* GetProgramFolder() override;
    int IsRecording() override;
    void SetRecording(int recording) override;
    void SetRecordingTempUnit(int unit) override;
    int GetRecordingTempUnit() override;
    int LockApplication() override;
    void UnlockApplication() override;
    // The application's mutex while the start-up body has one, else the base's.
    CAppMutex& GetAppMutex() override;
    CTList<CMonitor>* GetMonitorList() override;
    CMonitor* FindMonitorByIndex(int listIndex) override;
    void ResetAllMinMax() override;
    void ShutdownMonitoring() override;
    void InitMonitoring() override;
    void StartUpdateThread() override;
    void SetWaitCursor(int on) override;
    int AskYesNo(const char16_t* text, const char16_t* caption) override;
    void OpenWithShell(const char16_t* target) override;
    // The application's keyboard LCD page, texts at their baseline in the page's own font.
    void LcdClear() override;
    void LcdDrawText(int x, int y, const char16_t* text) override;
    void LcdUpdate() override;
    // The machine's files at this moment's local time.
    void WriteMonitorLogs(CCalvanexView& view, CMonitorTreeItemList& rows) override;
    // The external application, run from its path alone while a recording runs: the window is
    // minimised, the recording starts, a second passes, the program runs while the window keeps
    // refreshing, a second passes, the recording stops and its files are written, the window
    // comes back. Nothing without a main window.
    void RunExternalApplication() override;

    // Remote monitoring, through the application's link.
    int GetConnectionCount() override;
    int HasConnection(CMonitor* monitor) override;
    int IsListening() override;
    void StartListening() override;
    void StopListening() override;
    void ShutdownConnections() override;
    void ConnectMonitor(CMonitor* monitor) override;
    int DisconnectMonitor(CMonitor* monitor) override;
    void AddRemoteMonitor(const char* name, uint32_t ipv4) override;
    void OnSocketRead(uintptr_t socket) override;
    int AcceptConnection(uintptr_t socket, uint32_t* peer) override;
    void AddConnection(uintptr_t socket) override;
    void ConnectFailed(uintptr_t socket) override;
    void CloseConnection(uintptr_t socket) override;

    // The connection dialogs; nothing before the link exists.
    void ShowConnectDialog() override;
    void ShowEnumNetworkDialog() override;
    void ShowOptionsDialog() override;
    // The external application's run; nothing without a main window.
    void ShowCustomLogsDialog() override;
    void ShowAboutDialog() override;

    // The window the external application's run minimises and sends its messages to.
    void UseFrame(CMainFrame* frame) { m_frame = frame; }
    void UseRemoteLink(CRemoteLink* link) { m_link = link; }

private:
    CCalvanexApp& m_app;
    CMainFrame* m_frame = nullptr;
    CRemoteLink* m_link = nullptr;
    std::unique_ptr<CSaveFileDialog> m_saveDialog;
    CIpAddressDialog m_ipAddressDialog;
    CListDialog m_listDialog;
    CFormDialog m_formDialog;
    INetworkEnumerator m_networkEnumerator;
    COpenFileDialog m_openDialog;
    CPathsDialog m_pathsDialog;
    CLinkDialog m_linkDialog;
    std::unique_ptr<CCalvanexDoc> m_document;
};

// The main frame with its view, as the application object drives it. The end of the scan
// reaches the view as a posted message, so the tree is built on the window's thread. The
// window's event loop carries the socket events, so the remote link comes with the window.
class CMainWindow : public IMainWindow {
public:
    CMainWindow();
    ~CMainWindow() override;

    int Create(CCalvanexApp& app) override;
    // In a message box, as the window does not exist yet.
    void ReportStartFailure(const char16_t* text) override;
    void Show() override;
    void SetColumnWidth(int column, int width) override;
    void OnInitDone() override;
    void ResetView() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    CMainFrame* GetFrame() const { return m_frame.get(); }
    CCalvanexView* GetView() const { return m_view.get(); }
    // Null until the window is made.
    CRemoteLink* GetRemoteLink() const { return m_link.get(); }

private:
    CCalvanexApp* m_app = nullptr;
    std::unique_ptr<CAppServices> m_services;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CCalvanexView> m_view;
    std::unique_ptr<CApplicationRemoteHost> m_remoteHost;
    std::unique_ptr<CRemoteLink> m_link;
};
