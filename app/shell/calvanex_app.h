#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/shell/app_collaborators.h"
#include "app/shell/app_mutex.h"
#include "app/shell/calvanex_settings.h"
#include "platform/win32_types.h"
#include "sdk/core/list.h"

class CLocalMonitor;
class CMonitor;
class CReportGenerator_TXT;

constexpr char APPLICATION_MUTEX_NAME[] = "Calvanex";
constexpr uint16_t REMOTE_TCP_PORT = 25021;

// One step of the start-up's progress, shown in the wait dialog while there is one. The count
// goes on across restarts, on a scale of 22 steps.
void ReportProgress(const char* text);
void StepProgress();

// The running program: its settings, the monitors (this machine's first, then the remote
// ones), the start-up that scans the hardware, the worker thread that refreshes every monitor
// and feeds the peers, and the shutdown.
class CCalvanexApp : public CCalvanexSettings {
public:
    CCalvanexApp();
    // Shuts down whatever still runs and gives up the single-instance mutex.
    ~CCalvanexApp() override;

    void UseMainWindow(IMainWindow* window);
    void UseWaitDialog(IWaitDialog* dialog);
    void UseAddressDialog(IAddressDialog* dialog);
    void UseKeyboardLcd(IKeyboardLcd* lcd);
    void UseRemoteLink(IRemoteLink* link);

    // FALSE when another copy of the program runs, when the single-instance mutex cannot be
    // had (the window is told why in both cases) or when the main window cannot be made; else
    // the monitors are scanned and the worker runs. The calling thread holds the
    // single-instance mutex until ExitInstance.
    BOOL InitInstance();
    int ExitInstance();

    void InitMonitoring();
    int StartUpdateThread();
    void ShutdownMonitoring();
    // The stop sequence, then the start-up body again without the wait dialog; the settings in
    // memory stay as they are.
    void Restart();
    // One worker tick; the caller holds the application mutex.
    void OnUpdateTick();

    CTList<CMonitor>* GetMonitorList() const { return m_monitors; }
    CLocalMonitor* GetLocalMonitor() const { return m_localMonitor; }
    // Null outside the start-up body's lifetime.
    CAppMutex* GetApplicationMutex() const { return m_applicationMutex; }
    // The dialog that picks one of several addresses; the default takes the first.
    IAddressDialog& GetAddressDialog() const { return *m_addressDialog; }
    CMonitor* FindMonitorByIndex(int listIndex) const;
    int GetMonitorIndex(const CMonitor* monitor) const;
    CMonitor* FindRemoteMonitorByName(const char* name) const;
    CMonitor* FindMonitorByIP(uint32_t ipv4) const;
    void ResetAllMinMax();

    // The keyboard LCD page, drawn by the tree on each refresh; nothing while no keyboard is
    // open.
    void LcdClear();
    void LcdDrawText(int x, int y, uint32_t align, const CFont* font, const char16_t* text);
    void LcdUpdate();

    // The bodies of the two text files of the File menu: the report of every monitor, and the
    // SMBus register dump of this machine. Paths are absolute and the current directory is
    // never changed, so there is none to restore afterwards.
    void WriteReport(CReportGenerator_TXT* report);
    void WriteSMBusReportHeader(CReportGenerator_TXT* report);

    // Drops every ':' and '/' among the first 512 characters; the rest of a longer text stays.
    static void StripColonsAndSlashes(char16_t* text);
    // Starts the program file (its path alone, never a command line) and dispatches the
    // windows' messages until it ends; its exit code, 0 when it could not be started.
    static DWORD RunProcessAndWait(const char16_t* program);
    // The version built into the program: major, minor, build, revision.
    static void ReadFileVersion(int (&version)[4]);

    uint16_t tcpPort = REMOTE_TCP_PORT;
    uint32_t lastTypedAddress = 0;
    int connectionCount = 0;
    int recording = 0;
    // TEMPUNIT when the running recording started.
    int recordingUnit = 0;
    char16_t externalApplication[SETTINGS_TEXT_SIZE] = {};
    char16_t startupDirectory[SETTINGS_TEXT_SIZE] = {};
    char16_t programFolder[SETTINGS_TEXT_SIZE] = {};
    char16_t statusText[SETTINGS_TEXT_SIZE] = {};

protected:
    void ApplyColumnWidth(int column, int width) override;
    void ApplyTjMax(int processor, float tjMax) override;
    int GetProcessorCount() override;
    float GetTjMax(int processor) override;
    void WriteMonitorLines() override;

private:
    static DWORD UpdateThreadProc(void* app);
    // Takes the single-instance mutex for the calling thread; else tells the window why not.
    bool TakeInstanceMutex();
    void ReleaseInstanceMutex();
    // Title section, the Binaries section with the version line, and an empty line.
    void WriteReportHeader(CReportGenerator_TXT* report, const char16_t* title,
                           const char16_t* versionTabs) const;

    IMainWindow* m_window;
    IWaitDialog* m_waitDialog;
    IAddressDialog* m_addressDialog;
    IKeyboardLcd* m_lcd;
    IRemoteLink* m_remote;

    HANDLE m_instanceMutex = nullptr;
    CAppMutex* m_applicationMutex = nullptr;
    CTList<CMonitor>* m_monitors = nullptr;
    CLocalMonitor* m_localMonitor = nullptr;
    HANDLE m_worker = nullptr;
    // 1 while no worker runs; set by the window's thread, read by the worker.
    std::atomic<int> m_stopFlag{1};
    int m_tickCounter = 0;
    // The start-up opened the keyboard LCD, so the shutdown closes it whatever G15 says by then.
    bool m_lcdStarted = false;
    // What standard error was last told of the hardware routes the machine could not open.
    std::string m_saidRoutes;
};
