#include "app/shell/app_window.h"

#include "app/record/monitor_logs.h"
#include "app/remote/remote_link.h"
#include "app/shell/about_dlg.h"
#include "app/shell/app_remote_connections.h"
#include "app/shell/calvanex_app.h"
#include "app/shell/dialog_custom_logs.h"
#include "app/shell/dialog_enum_network.h"
#include "app/shell/dialog_ip_connection.h"
#include "app/shell/dialog_options.h"
#include "app/shell/main_frame.h"
#include "app/shell/remote_host.h"
#include "app/shell/window_messages.h"
#include "app/view/calvanex_view.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/local_time.h"
#include "platform/net/winsock.h"
#include "platform/ui/memory_dc.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_execute.h"

namespace {

// Around the external application's run, so that the recording holds its start and its end.
constexpr DWORD RUN_PAUSE_MS = 1000;

}  // namespace

CAppServices::CAppServices(CCalvanexApp& app)
    : m_app(app),
      m_saveDialog(std::make_unique<CSaveFileDialog>()),
      m_document(std::make_unique<CCalvanexDoc>(app, *m_saveDialog)) {}

CAppServices::~CAppServices() = default;

const char16_t* CAppServices::GetStatusText() {
    return m_app.statusText;
}

void CAppServices::SetStatusText(const char16_t* text) {
    CopyStatusText(m_app.statusText, text);
}

void CAppServices::SaveMonitoringData() {
    m_document->OnFileSaveAs();
}

void CAppServices::SaveSMBusData() {
    m_document->OnFileSaveSMBusData();
}

CCalvanexSettings* CAppServices::GetSettings() {
    return &m_app;
}

char16_t* CAppServices::GetProgramFolder() {
    return m_app.programFolder;
}

int CAppServices::IsRecording() {
    return m_app.recording;
}

void CAppServices::SetRecording(int recording) {
    m_app.recording = recording != 0 ? 1 : 0;
}

void CAppServices::SetRecordingTempUnit(int unit) {
    m_app.recordingUnit = unit;
}

int CAppServices::GetRecordingTempUnit() {
    return m_app.recordingUnit;
}

int CAppServices::LockApplication() {
    return GetAppMutex().Wait(INFINITE) == APP_MUTEX_ACQUIRED ? 1 : 0;
}

void CAppServices::UnlockApplication() {
    GetAppMutex().Release();
}

CAppMutex& CAppServices::GetAppMutex() {
    CAppMutex* mutex = m_app.GetApplicationMutex();
    return mutex != nullptr ? *mutex : CApplicationServices::GetAppMutex();
}

CTList<CMonitor>* CAppServices::GetMonitorList() {
    return m_app.GetMonitorList();
}

CMonitor* CAppServices::FindMonitorByIndex(int listIndex) {
    return m_app.FindMonitorByIndex(listIndex);
}

void CAppServices::ResetAllMinMax() {
    m_app.ResetAllMinMax();
}

void CAppServices::ShutdownMonitoring() {
    m_app.ShutdownMonitoring();
}

void CAppServices::InitMonitoring() {
    m_app.InitMonitoring();
}

void CAppServices::StartUpdateThread() {
    m_app.StartUpdateThread();
}

void CAppServices::SetWaitCursor(int on) {
    if (on != 0) {
        ::BeginWaitCursor();
    } else {
        ::EndWaitCursor();
    }
}

int CAppServices::AskYesNo(const char16_t* text, const char16_t* caption) {
    return MessageBoxW(text, caption, MB_YESNO | MB_ICONWARNING);
}

void CAppServices::OpenWithShell(const char16_t* target) {
    ShellExecuteW(u"open", target);
}

void CAppServices::LcdClear() {
    m_app.LcdClear();
}

void CAppServices::LcdDrawText(int x, int y, const char16_t* text) {
    m_app.LcdDrawText(x, y, TA_BASELINE, nullptr, text);
}

void CAppServices::LcdUpdate() {
    m_app.LcdUpdate();
}

void CAppServices::WriteMonitorLogs(CCalvanexView& view, CMonitorTreeItemList& rows) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CMonitorLogWriter(*this, view).WriteMonitorLogs(rows, now);
}

void CAppServices::RunExternalApplication() {
    if (m_frame == nullptr || m_frame->GetSafeHwnd() == nullptr) {
        return;
    }
    m_frame->ShowWindow(SW_MINIMIZE);
    SendMessage(m_frame->GetSafeHwnd(), UWM_START_RECORDING, 0, 0);
    Sleep(RUN_PAUSE_MS);
    CCalvanexApp::RunProcessAndWait(m_app.externalApplication);
    Sleep(RUN_PAUSE_MS);
    SendMessage(m_frame->GetSafeHwnd(), UWM_STOP_RECORDING, 0, 0);
    m_frame->ShowWindow(SW_RESTORE);
}

int CAppServices::GetConnectionCount() {
    return m_app.connectionCount;
}

int CAppServices::HasConnection(CMonitor* monitor) {
    return m_link != nullptr ? m_link->HasConnection(monitor) : 1;
}

int CAppServices::IsListening() {
    return m_link != nullptr && m_link->IsListening() ? 1 : 0;
}

void CAppServices::StartListening() {
    if (m_link != nullptr) {
        m_link->StartListening();
    }
}

void CAppServices::StopListening() {
    if (m_link != nullptr) {
        m_link->StopListening();
    }
}

void CAppServices::ShutdownConnections() {
    if (m_link != nullptr) {
        m_link->ShutdownConnections();
    }
}

void CAppServices::ConnectMonitor(CMonitor* monitor) {
    if (m_link != nullptr) {
        m_link->ConnectMonitor(monitor);
    }
}

int CAppServices::DisconnectMonitor(CMonitor* monitor) {
    return m_link != nullptr ? m_link->DisconnectMonitor(monitor) : 0;
}

void CAppServices::AddRemoteMonitor(const char* name, uint32_t ipv4) {
    if (m_link != nullptr) {
        m_link->AddRemoteMonitor(name, ipv4);
    }
}

void CAppServices::OnSocketRead(uintptr_t socket) {
    if (m_link != nullptr) {
        m_link->OnRead(socket);
    }
}

int CAppServices::AcceptConnection(uintptr_t socket, uint32_t* peer) {
    return m_link != nullptr ? m_link->OnAccept(socket, peer) : 0;
}

void CAppServices::AddConnection(uintptr_t socket) {
    if (m_link != nullptr) {
        m_link->OnConnect(socket, 0);
    }
}

void CAppServices::ConnectFailed(uintptr_t socket) {
    if (m_link != nullptr) {
        m_link->OnConnect(socket, WSAECONNREFUSED);
    }
}

void CAppServices::CloseConnection(uintptr_t socket) {
    if (m_link != nullptr) {
        m_link->OnClose(socket);
    }
}

void CAppServices::ShowConnectDialog() {
    if (m_link == nullptr) {
        return;
    }
    CAppRemoteConnections connections(m_app, *this, *m_link);
    CDialogIPConnection(m_ipAddressDialog, connections, m_app.lastTypedAddress).DoModal();
}

void CAppServices::ShowEnumNetworkDialog() {
    if (m_link == nullptr) {
        return;
    }
    CAppRemoteConnections connections(m_app, *this, *m_link);
    CDialogEnumNetwork(m_listDialog, m_networkEnumerator, &GetHostAddresses, connections).DoModal();
}

void CAppServices::ShowOptionsDialog() {
    CDialogOptions(m_formDialog, m_app).DoModal();
}

void CAppServices::ShowCustomLogsDialog() {
    if (m_frame == nullptr) {
        return;
    }
    CDialogCustomLogs(m_pathsDialog, m_openDialog, m_app.programFolder, m_app.externalApplication,
                      m_app.logsFolder, m_frame->GetSafeHwnd())
        .DoModal();
}

void CAppServices::ShowAboutDialog() {
    CAboutDlg(m_linkDialog, m_app.programVersion).DoModal();
}

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() {
    if (m_app != nullptr) {
        m_app->UseRemoteLink(nullptr);
    }
    if (m_frame != nullptr) {
        m_frame->SetActiveView(nullptr);
        AfxSetMainWnd(nullptr);
    }
}

int CMainWindow::Create(CCalvanexApp& app) {
    m_services = std::make_unique<CAppServices>(app);
    m_frame = std::make_unique<CMainFrame>(*m_services);
    m_view = std::make_unique<CCalvanexView>(*m_services);
    m_services->UseFrame(m_frame.get());
    m_remoteHost = std::make_unique<CApplicationRemoteHost>(app);
    m_link = std::make_unique<CRemoteLink>(*m_remoteHost, m_frame->GetSafeHwnd());
    m_services->UseRemoteLink(m_link.get());
    m_app = &app;
    app.UseRemoteLink(m_link.get());
    if (m_frame->CreateMainWindow() == 0) {
        return 0;
    }
    AfxSetMainWnd(m_frame->GetSafeHwnd());
    m_view->OnInitialUpdate();
    m_frame->SetActiveView(m_view.get());
    return 1;
}

void CMainWindow::ReportStartFailure(const char16_t* text) {
    MessageBoxW(text, u"Calvanex", MB_OK | MB_ICONWARNING);
}

void CMainWindow::Show() {
    m_frame->ShowWindow(SW_SHOW);
}

void CMainWindow::SetColumnWidth(int column, int width) {
    m_view->SetColumnWidth(column, width);
}

void CMainWindow::OnInitDone() {
    PostMessage(m_frame->GetSafeHwnd(), UWM_INIT_DONE, 0, 0);
}

void CMainWindow::ResetView() {
    m_view->ResetView();
}

void CMainWindow::BeginWaitCursor() {
    ::BeginWaitCursor();
}

void CMainWindow::EndWaitCursor() {
    ::EndWaitCursor();
}
