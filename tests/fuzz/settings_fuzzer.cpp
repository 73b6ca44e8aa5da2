#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/monitor/local_monitor.h"
#include "app/shell/app_window.h"
#include "app/shell/calvanex_app.h"
#include "app/view/calvanex_view.h"
#include "platform/hw/sim/machine.h"
#include "platform/platform.h"
#include "platform/text/utf8.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/sdk/cpu/cpuid_dump.h"

// Any bytes as the settings file load without a crash or a read past a buffer, leave every
// setting within its accepted values, and what is then saved reads back the same after a
// second save. The lines go to the program's own handlers: the column widths to the view of a
// main window, the TjMax values to the local monitor of a simulated desktop whose Core i7 has
// a core temperature, which recomputes it with each.
namespace {

// The program as far as the settings reach: its window and its scan of the desktop, without
// the worker, so that each input meets the same state.
struct stProgram {
    stProgram() {
        platform::hw::sim::Processor& processor = pc.ProcessorAt(0);
        if (!LoadCpuidDump(DumpPath("intel-core-i7-bloomfield"), processor)) {
            std::abort();
        }
        processor.SetTscFrequency(2667000000);
        const std::u16string folder = platform::Utf16FromUtf8(FuzzFolder());
        app.UseMainWindow(&window);
        CopySettingsText(app.dataFolder, folder);
        Check(window.Create(app) == 1);
        app.InitMonitoring();
        CLocalMonitor* local = app.GetLocalMonitor();
        Check(local != nullptr && local->GetProcessorCount() == 1);
        // On the simulated clock every sleep ends at once, so the processor pollers would hold
        // the SDK lock nearly all the time and each TjMax would wait out its lock time.
        local->GetCPUInterface()->Close();
        // The processor families that read the thermal registers come later; until then the
        // core temperature is given as those make it.
        Check(local->LockSDK(INFINITE) == 1);
        CTListIterator<CCPUThread> threads(local->GetCPUInterface()->threads);
        for (CCPUThread* thread = threads.GetFirst(); thread != nullptr; thread = threads.GetNext()) {
            auto* sensor = new CTemperatureSensor(0);
            sensor->reference = 100.0f;
            ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
            thread->coreTemperatureSensor = sensor;
        }
        local->UnlockSDK();
        Check(local->GetTjMax(0, 0) == 100.0f);
    }

    platform::hw::sim::Machine pc;
    platform::Platform platform{pc};
    CCalvanexApp app;
    CMainWindow window;
};

stProgram& Program() {
    // Never destroyed: the program outlives every input, and its end is the process's.
    static stProgram* program = new stProgram;
    return *program;
}

bool OneOf(int value, std::vector<int> accepted) {
    for (int a : accepted) {
        if (a == value) {
            return true;
        }
    }
    return false;
}

void CheckAccepted(const CCalvanexSettings& s) {
    for (int flag : {s.useAcpi, s.useSmbus, s.useSmart, s.useDisplay, s.settingsVersionMatches,
                     s.removeDisconnectedMonitors, s.listenAtStartup, s.wakeUpHdd, s.scanUsbHdd, s.g15,
                     s.usbXpress, s.minTray, s.logGraph, s.logGraphMulti, s.logSet2, s.logCsv, s.logOpen}) {
        Check(flag == 0 || flag == 1);
    }
    Check(OneOf(s.netDataRefresh, {1, 2, 3, 4, 5, 10, 15, 20}));
    Check(OneOf(s.remoteConnectionMode, {0, 1}));
    Check(OneOf(s.tempUnit, {1, 2}));
    Check(OneOf(s.graphThickness, {1, 2}));
    Check(OneOf(s.autoSaveSamples, {250, 500, 1000, 1500, 2000, 8000}));
    for (const auto& [width, height] :
         {std::pair{s.graphWidth, s.graphHeight}, {s.graph2Width, s.graph2Height}}) {
        Check(OneOf(width * 10000 + height,
                    {1280 * 10000 + 960, 1024 * 10000 + 768, 900 * 10000 + 600, 750 * 10000 + 500}));
    }
    Check(s.displayMode == s.savedDisplayMode);
    const std::u16string_view logs(s.logsFolder, std::char_traits<char16_t>::length(s.logsFolder));
    Check(logs.size() < SETTINGS_TEXT_SIZE && logs.find(u'"') == std::u16string_view::npos);
}

std::vector<int> Values(const CCalvanexSettings& s) {
    std::vector<int> values = {s.useAcpi,         s.useSmbus,
                               s.useSmart,        s.useDisplay,
                               s.netDataRefresh,  s.remoteConnectionMode,
                               s.tempUnit,        s.removeDisconnectedMonitors,
                               s.listenAtStartup, s.wakeUpHdd,
                               s.scanUsbHdd,      s.g15,
                               s.usbXpress,       s.minTray,
                               s.graphWidth,      s.graphHeight,
                               s.logGraph,        s.logGraphMulti,
                               s.logSet2,         s.logCsv,
                               s.logOpen,         s.graph2Width,
                               s.graph2Height,    s.graphThickness,
                               s.autoSaveSamples, s.displayMode};
    for (const char16_t* c = s.logsFolder; *c != 0; ++c) {
        values.push_back(*c);
    }
    return values;
}

// Loads the file into the program's settings, checks them and saves them again.
std::vector<int> LoadAndSave(CCalvanexApp& app) {
    app.LoadSettings();
    app.LoadTjMaxSettings();
    int x = 0, y = 0, width = 0, height = 0;
    app.ReadWindowPlacement(&x, &y, &width, &height);
    CheckAccepted(app);
    const float tjMax = app.GetLocalMonitor()->GetTjMax(0, 0);
    Check(tjMax >= 50.0f && tjMax <= 150.0f);
    Check(app.SaveSettings() == 1);
    Check(app.CloseSettingsFile() == 1);
    return Values(app);
}

}  // namespace

// The font library under the window keeps what it loads for a new font for the life of the
// process, which the leak check would count against the input that first drew with it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication application(*argc, *argv);
    Program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCalvanexApp& app = Program().app;
    WriteFuzzFile("clvxw.ini", std::string(reinterpret_cast<const char*>(data), size));
    LoadAndSave(app);
    const std::vector<int> once = LoadAndSave(app);
    Check(LoadAndSave(app) == once);
    CCalvanexView& view = *Program().window.GetView();
    for (int column = 0; column < view.GetHeaderCtrl().GetItemCount(); ++column) {
        Check(view.GetColumnWidth(column) >= 0);
    }
    return 0;
}
