#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/shell/app_collaborators.h"
#include "app/shell/calvanex_app.h"
#include "platform/text/utf8.h"

// One account of what the application object asked of the window and the services around it,
// in the order it asked.
using EventLog = std::vector<std::string>;

class CRecordingWindow : public IMainWindow {
public:
    explicit CRecordingWindow(EventLog& log) : m_log(log) {}
    int Create(CCalvanexApp&) override {
        m_log.push_back("create window");
        return createResult;
    }
    void ReportStartFailure(const char16_t* text) override {
        m_log.push_back("start failure: " + platform::Utf8FromUtf16(text));
    }
    void Show() override { m_log.push_back("show window"); }
    void SetColumnWidth(int column, int width) override {
        m_log.push_back("column " + std::to_string(column) + " " + std::to_string(width));
    }
    void OnInitDone() override { m_log.push_back("init done"); }
    void ResetView() override { m_log.push_back("reset view"); }
    void BeginWaitCursor() override { m_log.push_back("wait cursor"); }
    void EndWaitCursor() override { m_log.push_back("normal cursor"); }

    // What Create answers; a test changes it before the start to play another outcome.
    int createResult = 1;

private:
    EventLog& m_log;
};

class CRecordingWaitDialog : public IWaitDialog {
public:
    explicit CRecordingWaitDialog(EventLog& log) : m_log(log) {}
    int Open() override {
        m_log.push_back("open wait dialog");
        return 1;
    }
    void SetProgress(int percent, const char* text) override {
        percents.push_back(percent);
        // A std::string cannot be built from null, so a call without text is logged as "step". The
        // percent goes to its own list and the log does not depend on it.
        m_log.push_back(text != nullptr ? text : "step");
    }
    void Close() override { m_log.push_back("close wait dialog"); }

    std::vector<int> percents;

private:
    EventLog& m_log;
};

class CRecordingLcd : public IKeyboardLcd {
public:
    explicit CRecordingLcd(EventLog& log) : m_log(log) {}
    bool Open() override {
        m_log.push_back("open lcd");
        return true;
    }
    void Close() override { m_log.push_back("close lcd"); }

private:
    EventLog& m_log;
};

class CRecordingRemoteLink : public IRemoteLink {
public:
    CRecordingRemoteLink(EventLog& log, const CCalvanexApp& app) : m_log(log), m_app(app) {}
    void CreateConnectionList() override { m_log.push_back("create connections"); }
    void StartListening() override {
        m_log.push_back("start listening");
        listening = true;
    }
    void StopListening() override {
        m_log.push_back("stop listening");
        listening = false;
    }
    bool IsListening() override { return listening; }
    // Counted but not logged, so the number of sends does not alter the log a test compares.
    void SendMonitorDataToAll() override { ++sends; }
    // The worker has ended by then, and its mutex with it.
    void CloseConnections() override {
        // The application must have dropped its mutex before this call. If it still has one, the
        // logged line differs and a comparison of the log fails.
        m_log.push_back(m_app.GetApplicationMutex() == nullptr ? "close connections"
                                                               : "close connections, mutex open");
    }
    void DeleteConnectionList() override { m_log.push_back("delete connections"); }

    bool listening = false;
    int sends = 0;

private:
    EventLog& m_log;
    const CCalvanexApp& m_app;
};

// A machine without devices that notes its refreshes, its close and its end.
class CRecordingMonitor : public CMonitor {
public:
    CRecordingMonitor(EventLog& log, int type, const char* name, uint32_t ipv4 = 0)
        : CMonitor(type, name), m_log(log) {
        ipv4Address = ipv4;
    }
    // The base part is destroyed after this body, so its name can still be read here. The log must
    // still exist as well.
    ~CRecordingMonitor() override { m_log.push_back(std::string("delete ") + name); }
    void Close() override {
        m_log.push_back(std::string("close ") + name);
        closed = true;
    }
    void Refresh() override {
        ++refreshes;
        // Such a refresh is written down rather than stopped, so a wrong order at shutdown shows
        // in the log while the count goes on.
        if (closed) {
            m_log.push_back(std::string("refresh after close ") + name);
        }
        // Calling an empty std::function throws, so a monitor without a hook skips it. The hook
        // runs on the thread that called Refresh, after the count has gone up.
        if (onRefresh) {
            onRefresh();
        }
    }
    void ResetMinMax() override { ++resets; }

    // Atomic, so a test may read it while another thread refreshes. The other fields and the log
    // are plain and need their order from outside.
    std::atomic<int> refreshes{0};
    int resets = 0;
    bool closed = false;
    std::function<void()> onRefresh;

private:
    EventLog& m_log;
};
