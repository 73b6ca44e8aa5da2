#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/shell/calvanex_settings.h"
#include "platform/text/utf8.h"

// Any bytes as the settings file load without a crash or a read past a buffer, leave every
// setting within its accepted values, and what is then saved reads back the same after a
// second save.
namespace {

class CFuzzSettings : public CCalvanexSettings {
public:
    explicit CFuzzSettings(const std::u16string& folder) {
        folder.copy(dataFolder, folder.size());
        dataFolder[folder.size()] = 0;
    }

protected:
    void ApplyColumnWidth(int, int) override {}
    void ApplyTjMax(int, float) override {}
    int GetProcessorCount() override { return 0; }
    float GetTjMax(int) override { return 0; }
    void WriteMonitorLines() override {}
};

std::string MakeFolder() {
    // Shared memory first: each input is written and saved, and a disk would make that slow.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/calvanex-fuzz-XXXXXX"
                                                                    : "/tmp/calvanex-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        std::abort();
    }
    return made;
}

const std::string& Folder() {
    static const std::string folder = MakeFolder();
    static const int removal = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    (void)removal;
    return folder;
}

bool OneOf(int value, std::vector<int> accepted) {
    for (int a : accepted) {
        if (a == value) {
            return true;
        }
    }
    return false;
}

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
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

// Loads the file of the folder into new settings, checks them and saves them again.
std::vector<int> LoadAndSave(const std::u16string& folder) {
    CFuzzSettings settings(folder);
    settings.LoadSettings();
    settings.LoadTjMaxSettings();
    int x = 0, y = 0, width = 0, height = 0;
    settings.ReadWindowPlacement(&x, &y, &width, &height);
    CheckAccepted(settings);
    Check(settings.SaveSettings() == 1);
    Check(settings.CloseSettingsFile() == 1);
    return Values(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    const std::string path = folder + "/clvxw.ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::u16string wideFolder = platform::Utf16FromUtf8(folder);
    LoadAndSave(wideFolder);
    const std::vector<int> once = LoadAndSave(wideFolder);
    Check(LoadAndSave(wideFolder) == once);
    return 0;
}
