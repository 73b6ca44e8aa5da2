#pragma once

#include <atomic>
#include <cstdio>

#include "app/shell/app_collaborators.h"
#include "sdk/core/list.h"

class CMonitor;

// The program without its window: the start-up's progress texts and then the monitors it
// found, with their devices, as lines of text. The devices are listed after the first refresh,
// which is when their sensors take their first readings and count as valid.
class CConsoleShell : public IMainWindow, public IWaitDialog {
public:
    explicit CConsoleShell(std::FILE* out, std::FILE* errors = stderr) : m_out(out), m_errors(errors) {}

    int Create(CCalvanexApp& app) override;
    // On the error stream.
    void ReportStartFailure(const char16_t* text) override;
    void OnInitDone() override;
    void OnRefreshed() override;

    int Open() override { return 1; }
    void SetProgress(int percent, const char* text) override;
    // The progress counts on a fixed scale that the scan does not fill; its end is the whole.
    void Close() override;

    void PrintMonitors(const CTList<CMonitor>* monitors);

private:
    std::FILE* m_out;
    std::FILE* m_errors;
    CCalvanexApp* m_app = nullptr;
    std::atomic<bool> m_listDue{false};
};
