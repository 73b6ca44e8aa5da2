/*
 * Takes the single-instance mutex, loads the settings, scans the hardware, and then keeps the
 * monitors fresh from a worker thread until shutdown. InitInstance runs InitMonitoring and then
 * StartUpdateThread; Restart runs ShutdownMonitoring and then the same pair. The worker and the
 * window's thread share the monitor list, which the application mutex guards during a tick and a
 * minimum/maximum reset. The mutex, the list and the monitors must exist before the worker starts
 * and may go only after it has ended. Window, dialogs, LCD and remote link are reached through
 * pointers that are never null.
 */
#include "app/shell/calvanex_app.h"

#include <cstring>
#include <string>

#include "app/monitor/local_monitor.h"
#include "app/shell/hardware_routes.h"
#include "app/shell/local_address.h"
#include "platform/files/special_folder.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/computer_name.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/named_object_folder.h"
#include "platform/kernel/process.h"
#include "platform/kernel/threads.h"
#include "platform/platform.h"
#include "platform/text/utf8.h"
#include "platform/ui/message_wait.h"
#include "sdk/core/report_generator.h"

namespace {

constexpr int PROGRESS_STEPS = 22;
constexpr uint32_t WORKER_MUTEX_WAIT_MS = 50;
constexpr DWORD WORKER_SLEEP_MS = 500;
constexpr DWORD RESTART_PAUSE_MS = 100;
constexpr size_t STRIP_LIMIT = 512;
constexpr char16_t WORKER_THREAD_NAME[] = u"Calvanex update";

// Kept outside the application object: the local monitor reports its scan steps through a
// plain function.
int g_progressCounter = 0;
// Set only while InitInstance has the wait dialog open. A Restart leaves it null, so its steps are
// counted but not shown.
IWaitDialog* g_shownWaitDialog = nullptr;

void ShowProgress(const char* text) {
    ++g_progressCounter;
    if (g_shownWaitDialog != nullptr) {
        // The multiplication comes first because the integer division alone would give 0 until
        // step 22. Step 1 gives 4 percent, step 11 gives 50 and step 22 gives 100.
        g_shownWaitDialog->SetProgress(g_progressCounter * 100 / PROGRESS_STEPS, text);
    }
}

// The collaborator pointers fall back to these shared objects, so the members below call through
// them without a null test.
IMainWindow g_noWindow;
IWaitDialog g_noWaitDialog;
IAddressDialog g_noAddressDialog;
IKeyboardLcd g_noLcd;
IRemoteLink g_noRemoteLink;

constexpr char16_t ALREADY_RUNNING_TEXT[] = u"Calvanex is already running.";

// Why a copy cannot have its single-instance mutex, in words a user can act on.
std::u16string NoInstanceMutexText(const std::string& folder, DWORD error) {
    std::string text;
    if (folder.empty()) {
        text =
            "Calvanex cannot start: it keeps its single-instance mutex in the session's runtime "
            "folder, and XDG_RUNTIME_DIR is not set.";
    } else if (error == ERROR_ACCESS_DENIED) {
        text = "Calvanex cannot start: its single-instance mutex in " + folder +
               " cannot be used, because the folder or the mutex belongs to another user or others can "
               "write to the folder.";
    } else {
        text = "Calvanex cannot start: its single-instance mutex in " + folder + " cannot be made (error " +
               std::to_string(error) + ").";
    }
    return platform::Utf16FromUtf8(text);
}

template <typename Found>
CMonitor* FindMonitor(const CTList<CMonitor>* monitors, Found found) {
    // Walks in list order and returns the first match, so of two monitors that fit, the one added
    // earlier wins; null when none fits.
    CTListIterator<CMonitor> iterator(monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        if (found(*monitor)) {
            return monitor;
        }
    }
    return nullptr;
}

}  // namespace

// Has the plain signature that InitMonitoring stores in the local monitor's progress pointer,
// which is how scan steps reach the shared counter.
void ReportProgress(const char* text) {
    ShowProgress(text);
}

void StepProgress() {
    ShowProgress(nullptr);
}

CCalvanexApp::CCalvanexApp()
    : m_window(&g_noWindow),
      m_waitDialog(&g_noWaitDialog),
      m_addressDialog(&g_noAddressDialog),
      m_lcd(&g_noLcd),
      m_remote(&g_noRemoteLink) {}

// After ExitInstance both pointers are null and the shutdown is not run twice. When monitoring
// still runs here, the shutdown calls the remote link and perhaps the LCD, so those objects must
// outlive the application object.
CCalvanexApp::~CCalvanexApp() {
    if (m_monitors != nullptr || m_worker != nullptr) {
        ShutdownMonitoring();
    }
    ReleaseInstanceMutex();
}

// Null puts the default object back, which keeps the pointer usable; the other setters follow the
// same rule.
void CCalvanexApp::UseMainWindow(IMainWindow* window) {
    m_window = window != nullptr ? window : &g_noWindow;
}

void CCalvanexApp::UseWaitDialog(IWaitDialog* dialog) {
    m_waitDialog = dialog != nullptr ? dialog : &g_noWaitDialog;
}

void CCalvanexApp::UseAddressDialog(IAddressDialog* dialog) {
    m_addressDialog = dialog != nullptr ? dialog : &g_noAddressDialog;
}

void CCalvanexApp::UseKeyboardLcd(IKeyboardLcd* lcd) {
    m_lcd = lcd != nullptr ? lcd : &g_noLcd;
}

void CCalvanexApp::UseRemoteLink(IRemoteLink* link) {
    m_remote = link != nullptr ? link : &g_noRemoteLink;
}

// The name outlives the processes that opened it, so the copy that holds it is the running
// one; a copy that died holding it leaves it abandoned, and this copy takes it over. A copy
// that cannot have the mutex cannot tell whether another one runs, and does not start.
bool CCalvanexApp::TakeInstanceMutex() {
    m_instanceMutex = CreateMutexA(nullptr, FALSE, APPLICATION_MUTEX_NAME);
    // The zero timeout makes this a test, not a wait: a mutex held elsewhere gives WAIT_TIMEOUT at
    // once. A null handle counts as WAIT_FAILED and so takes the path that explains the error.
    const DWORD wait = m_instanceMutex != nullptr ? WaitForSingleObject(m_instanceMutex, 0) : WAIT_FAILED;
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        return true;
    }
    // Read before CloseHandle, which may replace the thread's last error.
    const DWORD error = GetLastError();
    if (m_instanceMutex != nullptr) {
        CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
    }
    // The text built for the second case is a temporary that ends with this statement, so the
    // window may use the pointer only during the call.
    m_window->ReportStartFailure(wait == WAIT_TIMEOUT
                                     ? ALREADY_RUNNING_TEXT
                                     : NoInstanceMutexText(platform::NamedObjectFolder(), error).c_str());
    return false;
}

BOOL CCalvanexApp::InitInstance() {
    if (!TakeInstanceMutex()) {
        return FALSE;
    }
    FindDataFolder(SHGetSpecialFolderPathW);
    // When the window cannot be made, the instance mutex stays held until ExitInstance or the
    // destructor gives it up.
    if (m_window->Create(*this) == 0) {
        return FALSE;
    }
    CopySettingsText(startupDirectory, CurrentDirectory());
    // Must come before LoadSettings, which compares the file's VERSION line with programVersion.
    ReadFileVersion(programVersion);
    useSmbus = 1;
    useAcpi = 1;
    useSmart = 1;
    useDisplay = 1;
    // LoadLine only ever clears this flag, so it has to be 1 before the file is read.
    settingsVersionMatches = 1;
    // Needs the created window, since each HDITEM line passes a column width on to it.
    LoadSettings();
    m_window->Show();
    if (m_waitDialog->Open() != 0) {
        g_shownWaitDialog = m_waitDialog;
    }
    InitMonitoring();
    if (g_shownWaitDialog != nullptr) {
        g_shownWaitDialog->Close();
        g_shownWaitDialog = nullptr;
    }
    // Last, because the worker uses the application mutex and the monitor list without testing
    // them for null.
    StartUpdateThread();
    return TRUE;
}

// The instance mutex goes last, so another copy cannot start its own scan while this one is still
// closing its monitors.
int CCalvanexApp::ExitInstance() {
    ShutdownMonitoring();
    ReleaseInstanceMutex();
    return 0;
}

void CCalvanexApp::ReleaseInstanceMutex() {
    if (m_instanceMutex != nullptr) {
        // The mutex belongs to the thread that took it, so this has to run on the thread that
        // called InitInstance.
        ReleaseMutex(m_instanceMutex);
        CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
    }
}

// Builds everything the worker needs, both at the first start and on a Restart. It takes seven
// progress steps itself, six of them before the scan (27 percent), so the bar reaches 100 only if
// the scan reports the other 15.
void CCalvanexApp::InitMonitoring() {
    if (m_applicationMutex == nullptr) {
        m_applicationMutex = new CAppMutex;
    }
    connectionCount = 0;
    recording = 0;
    m_remote->CreateConnectionList();
    m_monitors = new CTList<CMonitor>;
    m_localMonitor = nullptr;
    ReportProgress("Initialization");
    char computerName[MONITOR_NAME_SIZE] = {};
    DWORD size = MONITOR_NAME_SIZE;
    GetComputerNameA(computerName, &size);
    m_localMonitor = new CLocalMonitor(computerName);
    // The count is read before the monitor is added, so the local monitor gets index 0 in the new
    // list.
    m_localMonitor->listIndex = m_monitors->GetCount();
    m_localMonitor->progress = ReportProgress;
    m_monitors->AddTail(m_localMonitor);
    StepProgress();
    if (g15) {
        m_lcd->Open();
        m_lcdStarted = true;
    }
    StepProgress();
    StepProgress();
    m_localMonitor->ipv4Address = ChooseLocalAddress(ReadInterfaceAddresses(), *m_addressDialog);
    StepProgress();
    StepProgress();
    // The scan options are filled in before Init, so the scan sees the loaded settings. A setting
    // changed later reaches them through a Restart, which comes through here again.
    stLocalScanOptions& options = m_localMonitor->options;
    options.useACPI = useAcpi != 0;
    options.useSMBus = useSmbus != 0;
    options.useSMART = useSmart != 0;
    options.useDisplay = useDisplay != 0;
    options.wakeUpHDD = wakeUpHdd != 0;
    options.scanUSBHDD = scanUsbHdd != 0;
    options.usbXpress = usbXpress != 0;
    m_localMonitor->Init();
    // ApplyTjMax needs the local monitor, which does not exist yet when InitInstance calls
    // LoadSettings. Reading the values here also gives them to the new monitor that a Restart
    // makes.
    LoadTjMaxSettings();
    if (listenAtStartup) {
        m_remote->StartListening();
    }
    StepProgress();
    SayRefusedRoutes(platform::RefusedHardwareRoutes(), stderr, &m_saidRoutes, statusText);
    m_window->OnInitDone();
}

int CCalvanexApp::StartUpdateThread() {
    if (m_worker != nullptr) {
        return 1;
    }
    // Cleared before the thread is made: the flag is 1 at first and after each shutdown, and a
    // worker that saw it so would end at once.
    m_stopFlag.store(0);
    m_worker = CreateThread(nullptr, 0, UpdateThreadProc, this, 0, nullptr);
    if (m_worker != nullptr) {
        SetThreadPriority(m_worker, THREAD_PRIORITY_NORMAL);
        SetThreadDescription(m_worker, WORKER_THREAD_NAME);
    }
    return 1;
}

DWORD CCalvanexApp::UpdateThreadProc(void* parameter) {
    auto* app = static_cast<CCalvanexApp*>(parameter);
    // The flag is tested once per round. A round is at most 50 ms of waiting for the mutex, a tick
    // if the mutex was had, and 500 ms of sleep, which bounds how long a shutdown waits. A busy
    // mutex costs the tick, not the thread.
    while (app->m_stopFlag.load() == 0) {
        if (app->m_applicationMutex->Wait(WORKER_MUTEX_WAIT_MS) == APP_MUTEX_ACQUIRED) {
            app->OnUpdateTick();
            app->m_applicationMutex->Release();
        }
        // Sleeps without the mutex, which leaves other threads time to take it between ticks.
        Sleep(WORKER_SLEEP_MS);
    }
    return 0;
}

void CCalvanexApp::OnUpdateTick() {
    CTListIterator<CMonitor> iterator(m_monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->Refresh();
    }
    // Runs on the worker thread with the application mutex held. A window that waited here for its
    // own thread would hang while that thread waits for the worker in ShutdownMonitoring.
    m_window->OnRefreshed();
    // With netDataRefresh at 5, four ticks only count and the fifth sends and starts again from 0.
    // The count starts again even when nobody is listening.
    if (++m_tickCounter >= netDataRefresh) {
        if (m_remote->IsListening()) {
            m_remote->SendMonitorDataToAll();
        }
        m_tickCounter = 0;
    }
}

// The order matters: the worker is stopped and waited for first, since it uses the mutex, the
// monitors and the remote link. Only then are those taken down. Cleared pointers let a second call
// skip the parts already gone.
void CCalvanexApp::ShutdownMonitoring() {
    m_remote->StopListening();
    m_stopFlag.store(1);
    if (m_worker != nullptr) {
        // Must not be reached from the worker itself, which would then wait for its own end. A
        // caller that holds the application mutex does not block it for good, because the worker
        // asks for the mutex for 50 ms at most.
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
        m_worker = nullptr;
    }
    if (m_applicationMutex != nullptr) {
        m_applicationMutex->Release();
        delete m_applicationMutex;
        m_applicationMutex = nullptr;
    }
    m_remote->CloseConnections();
    CTListIterator<CMonitor> iterator(m_monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->Close();
    }
    if (m_monitors != nullptr) {
        m_monitors->DeleteAll();
        delete m_monitors;
        m_monitors = nullptr;
    }
    // It pointed into the list just deleted. Null turns ApplyTjMax into a no-op and makes
    // GetProcessorCount return 0.
    m_localMonitor = nullptr;
    m_remote->DeleteConnectionList();
    if (m_lcdStarted) {
        m_lcd->Close();
        m_lcdStarted = false;
    }
}

void CCalvanexApp::Restart() {
    m_window->BeginWaitCursor();
    ShutdownMonitoring();
    // Called when the old monitors are gone and the new ones not yet made, so the view must not
    // follow a monitor pointer it kept.
    m_window->ResetView();
    Sleep(RESTART_PAUSE_MS);
    InitMonitoring();
    StartUpdateThread();
    m_window->EndWaitCursor();
}

CMonitor* CCalvanexApp::FindMonitorByIndex(int listIndex) const {
    return FindMonitor(m_monitors, [&](const CMonitor& monitor) { return monitor.listIndex == listIndex; });
}

int CCalvanexApp::GetMonitorIndex(const CMonitor* monitor) const {
    return monitor != nullptr ? monitor->listIndex : -1;
}

CMonitor* CCalvanexApp::FindRemoteMonitorByName(const char* name) const {
    return FindMonitor(m_monitors, [&](const CMonitor& monitor) {
        return monitor.GetType() == MONITOR_TYPE_REMOTE && std::strcmp(monitor.name, name) == 0;
    });
}

// This machine's own address finds nothing unless a remote monitor carries it too, because the
// local monitor is passed over by its type.
CMonitor* CCalvanexApp::FindMonitorByIP(uint32_t ipv4) const {
    return FindMonitor(m_monitors, [&](const CMonitor& monitor) {
        return monitor.GetType() == MONITOR_TYPE_REMOTE && monitor.ipv4Address == ipv4;
    });
}

// May wait for a whole worker tick. Without an application mutex no worker runs either, so the
// loop then goes ahead unlocked; the release depends on having really got the mutex.
void CCalvanexApp::ResetAllMinMax() {
    // The worker's refresh writes the same minima and maxima.
    const bool locked =
        m_applicationMutex != nullptr && m_applicationMutex->Wait(INFINITE) == APP_MUTEX_ACQUIRED;
    CTListIterator<CMonitor> iterator(m_monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->ResetMinMax();
    }
    if (locked) {
        m_applicationMutex->Release();
    }
}

void CCalvanexApp::LcdClear() {
    m_lcd->Clear();
}

void CCalvanexApp::LcdDrawText(int x, int y, uint32_t align, const CFont* font, const char16_t* text) {
    m_lcd->DrawText(x, y, align, font, text);
}

void CCalvanexApp::LcdUpdate() {
    m_lcd->Update();
}

void CCalvanexApp::WriteReportHeader(CReportGenerator_TXT* report, const char16_t* title,
                                     const char16_t* versionTabs) const {
    report->WriteSectionW(title);
    report->WriteSectionW(u"Binaries");
    report->WriteLineW(u"Calvanex version", versionTabs, u"%d.%d.%d.%d", programVersion[0], programVersion[1],
                       programVersion[2], programVersion[3]);
    report->NewLine();
}

void CCalvanexApp::WriteReport(CReportGenerator_TXT* report) {
    WriteReportHeader(report, u"Orvik Calvanex Report", u"\t\t");
    CTListIterator<CMonitor> iterator(m_monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        monitor->Report(report);
        report->NewLine();
    }
}

// Writes the whole dump, not just its header: the document passes it as the body of the SMBus
// file.
void CCalvanexApp::WriteSMBusReportHeader(CReportGenerator_TXT* report) {
    WriteReportHeader(report, u"Orvik SMBus Report", u"\t");
    CTListIterator<CMonitor> iterator(m_monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        if (monitor->GetType() == MONITOR_TYPE_LOCAL) {
            // The type test just above is what makes this downcast valid.
            static_cast<CLocalMonitor*>(monitor)->WriteSMBusDump(report);
        }
    }
}

// Works in place, which is possible because kept never passes read. For "a/b:c" read reaches 5
// while kept stops at 3, and the text becomes "abc".
void CCalvanexApp::StripColonsAndSlashes(char16_t* text) {
    size_t kept = 0;
    size_t read = 0;
    for (; text[read] != 0; ++read) {
        if (read >= STRIP_LIMIT || (text[read] != u':' && text[read] != u'/')) {
            text[kept++] = text[read];
        }
    }
    text[kept] = 0;
}

DWORD CCalvanexApp::RunProcessAndWait(const char16_t* program) {
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program, &process) == FALSE) {
        return 0;
    }
    // The windows keep their messages, and the tree its refresh, while the program runs.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        // With a single handle, WAIT_OBJECT_0 means the process ended and WAIT_OBJECT_0 + 1 means
        // messages are queued. Every other result, a failed wait included, also leaves the loop.
        DispatchQueuedMessages();
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return exitCode;
}

void CCalvanexApp::ReadFileVersion(int (&version)[4]) {
    version[0] = CALVANEX_VERSION_MAJOR;
    version[1] = CALVANEX_VERSION_MINOR;
    version[2] = CALVANEX_VERSION_PATCH;
    version[3] = CALVANEX_VERSION_TWEAK;
}

void CCalvanexApp::ApplyColumnWidth(int column, int width) {
    m_window->SetColumnWidth(column, width);
}

void CCalvanexApp::ApplyTjMax(int processor, float tjMax) {
    if (m_localMonitor != nullptr) {
        m_localMonitor->SetTjMax(processor, tjMax);
    }
}

// With no local monitor the count is 0, so settings saved after ShutdownMonitoring hold no CPU_
// lines.
int CCalvanexApp::GetProcessorCount() {
    return m_localMonitor != nullptr ? m_localMonitor->GetProcessorCount() : 0;
}

// The -1 fails SaveSettings' test for a value above 0, so no line is written for it.
float CCalvanexApp::GetTjMax(int processor) {
    return m_localMonitor != nullptr ? m_localMonitor->GetTjMax(processor, 0) : -1.0f;
}

void CCalvanexApp::WriteMonitorLines() {
    CTListIterator<CMonitor> iterator(m_monitors);
    for (CMonitor* monitor = iterator.GetFirst(); monitor != nullptr; monitor = iterator.GetNext()) {
        WriteMonitorLine(monitor->listIndex, monitor->GetType(), monitor->GetDeviceCount(),
                         monitor->ipv4Address);
    }
}
