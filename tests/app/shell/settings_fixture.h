#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/calvanex_settings.h"
#include "platform/text/utf8.h"
#include "tests/temp_folder.h"

// Copies a text into one of the settings' text fields, terminated.
inline void SetText(char16_t (&field)[SETTINGS_TEXT_SIZE], std::u16string_view text) {
    text = text.substr(0, SETTINGS_TEXT_SIZE - 1);
    text.copy(field, text.size());
    field[text.size()] = 0;
}

// The settings of a running program with its processors and monitors given by the test, and
// a record of what the file handed back.
class CTestSettings : public CCalvanexSettings {
public:
    struct stMonitor {
        int type;
        int deviceCount;
        uint32_t ipv4;
    };

    explicit CTestSettings(const TempFolder& folder) {
        SetText(dataFolder, platform::Utf16FromUtf8(folder.Path()));
    }

    std::vector<float> processorTjMax;
    std::vector<stMonitor> monitors;
    std::vector<std::pair<int, int>> columnWidths;
    std::vector<std::pair<int, float>> appliedTjMax;

protected:
    void ApplyColumnWidth(int column, int width) override { columnWidths.emplace_back(column, width); }
    void ApplyTjMax(int processor, float tjMax) override { appliedTjMax.emplace_back(processor, tjMax); }
    int GetProcessorCount() override { return static_cast<int>(processorTjMax.size()); }
    float GetTjMax(int processor) override { return processorTjMax[processor]; }
    void WriteMonitorLines() override {
        for (size_t i = 0; i < monitors.size(); ++i) {
            WriteMonitorLine(static_cast<int>(i), monitors[i].type, monitors[i].deviceCount,
                             monitors[i].ipv4);
        }
    }
};

// A settings file as Windows writes it: byte-order mark, UTF-16LE, every LF as CR LF.
inline std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            bytes += std::string("\r\0", 2);
        }
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The text of a UTF-16LE file after its byte-order mark, CR LF kept; "no mark" without one.
inline std::u16string TextOfUtf16File(const std::string& bytes) {
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) {
        return u"no mark";
    }
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text +=
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
}

// The lines of a file's text, split at CR LF.
inline std::vector<std::u16string> LinesOf(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t end = text.find(u"\r\n"); end != std::u16string::npos; end = text.find(u"\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Every value the settings file can set, by key, for comparing whole states.
inline std::vector<std::pair<std::string, std::u16string>> KeyValues(const CCalvanexSettings& s) {
    const std::pair<const char*, int> numbers[] = {
        {"USE_ACPI", s.useAcpi},
        {"USE_SMBUS", s.useSmbus},
        {"USE_SMART", s.useSmart},
        {"USE_DISPLAY", s.useDisplay},
        {"version matches", s.settingsVersionMatches},
        {"NETDATAREFRESH", s.netDataRefresh},
        {"REMOTECONNECTIONMODE", s.remoteConnectionMode},
        {"TEMPUNIT", s.tempUnit},
        {"REMOVEDISCONNECTEDMON", s.removeDisconnectedMonitors},
        {"LISTENATSTARTUP", s.listenAtStartup},
        {"WAKEUPHDD", s.wakeUpHdd},
        {"SCANUSBHDD", s.scanUsbHdd},
        {"G15", s.g15},
        {"USBXPRESS", s.usbXpress},
        {"MINTRAY", s.minTray},
        {"GRAPHSIZE", s.graphWidth},
        {"GRAPHSIZE height", s.graphHeight},
        {"LOGGRAPH", s.logGraph},
        {"LOGGRAPHMULTI", s.logGraphMulti},
        {"LOGSET2", s.logSet2},
        {"LOGCSV", s.logCsv},
        {"LOGOPEN", s.logOpen},
        {"GRAPHSIZE2", s.graph2Width},
        {"GRAPHSIZE2 height", s.graph2Height},
        {"GRAPHTHICKNESS", s.graphThickness},
        {"AUTOSAVESAMPLES", s.autoSaveSamples},
        {"DISPLAYMODE", s.displayMode},
        {"saved DISPLAYMODE", s.savedDisplayMode},
    };
    std::vector<std::pair<std::string, std::u16string>> values;
    for (const auto& [key, value] : numbers) {
        values.emplace_back(key, platform::Utf16FromUtf8(std::to_string(value)));
    }
    values.emplace_back("LOGSPATH", s.logsFolder);
    values.emplace_back("PRODUCTPAGE", s.productPage);
    values.emplace_back("COMPANIONPAGE", s.companionPage);
    return values;
}
