/*
 * Reads the settings file line by line into the fields and writes them back, with tables that tie
 * each key to its field and its rule. LoadLine tries the tables first and then the few keys with a
 * form of their own. TjMax values and the window placement are read in separate passes, at a time
 * the caller picks. SaveSettings needs the folder from FindDataFolder and leaves the writer open,
 * so further lines can follow until CloseSettingsFile.
 */
#include "app/shell/calvanex_settings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/text/crt_printf.h"
#include "platform/text/crt_scanf.h"
#include "platform/text/utf8.h"

namespace {

// What a key's number means when it is read.
enum {
    KEY_RULE_SWITCH,       // 0 off, any other number on
    KEY_RULE_FLAG,         // above 0 on, else off
    KEY_RULE_LISTED,       // one of the listed values
    KEY_RULE_GRAPH_WIDTH,  // a listed width, which brings its height into the paired field
    KEY_RULE_ANY,          // any number, copied into the paired field as well
};

// The accepted values matter only to the two listed rules. A key with a paired field has both
// fields set by StoreValue, but only the first one is saved.
struct stIntegerKey {
    const char16_t* name;
    int CCalvanexSettings::*field;
    int rule;
    std::span<const int> accepted;
    int CCalvanexSettings::*pairedField;
};

constexpr int NET_DATA_REFRESH_VALUES[] = {1, 2, 3, 4, 5, 10, 15, 20};
constexpr int REMOTE_CONNECTION_MODES[] = {0, 1};
constexpr int TEMP_UNITS[] = {1, 2};
constexpr int GRAPH_THICKNESSES[] = {1, 2};
constexpr int AUTO_SAVE_SAMPLE_COUNTS[] = {250, 500, 1000, 1500, 2000, 8000};
constexpr int GRAPH_WIDTHS[] = {1280, 1024, 900, 750};
// Matched to GRAPH_WIDTHS by position, so 900 goes with 600. A new width needs its height at the
// same place here.
constexpr int GRAPH_HEIGHTS[] = {960, 768, 600, 500};
// The TjMax values processors report lie well inside this span; a saved value outside it (or
// not a number) is a damaged line, and the processor keeps its own.
constexpr float LOWEST_TJMAX = 50.0f;
constexpr float HIGHEST_TJMAX = 150.0f;

using S = CCalvanexSettings;

// In the order of writing; the TjMax lines come between the two tables.
const stIntegerKey SCAN_KEYS[] = {
    {u"USE_ACPI", &S::useAcpi, KEY_RULE_SWITCH, {}, nullptr},
    {u"USE_SMBUS", &S::useSmbus, KEY_RULE_SWITCH, {}, nullptr},
    {u"USE_SMART", &S::useSmart, KEY_RULE_SWITCH, {}, nullptr},
    {u"USE_DISPLAY", &S::useDisplay, KEY_RULE_SWITCH, {}, nullptr},
};

// The order shapes only the written file. Reading takes lines as they come, and of two lines with
// the same key the later accepted one wins.
const stIntegerKey OPTION_KEYS[] = {
    {u"NETDATAREFRESH", &S::netDataRefresh, KEY_RULE_LISTED, NET_DATA_REFRESH_VALUES, nullptr},
    {u"REMOTECONNECTIONMODE", &S::remoteConnectionMode, KEY_RULE_LISTED, REMOTE_CONNECTION_MODES, nullptr},
    {u"TEMPUNIT", &S::tempUnit, KEY_RULE_LISTED, TEMP_UNITS, nullptr},
    {u"REMOVEDISCONNECTEDMON", &S::removeDisconnectedMonitors, KEY_RULE_FLAG, {}, nullptr},
    {u"LISTENATSTARTUP", &S::listenAtStartup, KEY_RULE_FLAG, {}, nullptr},
    {u"WAKEUPHDD", &S::wakeUpHdd, KEY_RULE_FLAG, {}, nullptr},
    {u"SCANUSBHDD", &S::scanUsbHdd, KEY_RULE_FLAG, {}, nullptr},
    {u"G15", &S::g15, KEY_RULE_FLAG, {}, nullptr},
    {u"USBXPRESS", &S::usbXpress, KEY_RULE_FLAG, {}, nullptr},
    {u"MINTRAY", &S::minTray, KEY_RULE_FLAG, {}, nullptr},
    {u"GRAPHSIZE", &S::graphWidth, KEY_RULE_GRAPH_WIDTH, GRAPH_WIDTHS, &S::graphHeight},
    {u"LOGGRAPH", &S::logGraph, KEY_RULE_FLAG, {}, nullptr},
    {u"LOGGRAPHMULTI", &S::logGraphMulti, KEY_RULE_FLAG, {}, nullptr},
    {u"LOGSET2", &S::logSet2, KEY_RULE_FLAG, {}, nullptr},
    {u"LOGCSV", &S::logCsv, KEY_RULE_FLAG, {}, nullptr},
    {u"LOGOPEN", &S::logOpen, KEY_RULE_FLAG, {}, nullptr},
    {u"GRAPHSIZE2", &S::graph2Width, KEY_RULE_GRAPH_WIDTH, GRAPH_WIDTHS, &S::graph2Height},
    {u"GRAPHTHICKNESS", &S::graphThickness, KEY_RULE_LISTED, GRAPH_THICKNESSES, nullptr},
    {u"AUTOSAVESAMPLES", &S::autoSaveSamples, KEY_RULE_LISTED, AUTO_SAVE_SAMPLE_COUNTS, nullptr},
    {u"DISPLAYMODE", &S::displayMode, KEY_RULE_ANY, {}, &S::savedDisplayMode},
};

struct stPageKey {
    const char16_t* name;
    char16_t (CCalvanexSettings::*field)[SETTINGS_TEXT_SIZE];
    const char16_t* fallback;
};

const stPageKey PAGE_KEYS[] = {
    {u"PRODUCTPAGE", &S::productPage, u"https://orvik.example/calvanex"},
    {u"COMPANIONPAGE", &S::companionPage, u"https://orvik.example/calvanex/android"},
};

constexpr char16_t SUPPORT_SECTION[] = u"#install";

// Room for a formatted line before it is cut: a label or folder of 511 characters fits whole.
constexpr int FORMAT_SIZE = 2048;

// The substr call stops at the line's end, so a line shorter than the prefix compares unequal and
// is never read past its end.
bool StartsWith(std::u16string_view line, std::u16string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// Keys count only at the start of a line and right before their equals sign, so that a label,
// a path or a peer's name that holds a key word is never read as that key.
bool StartsWithKey(std::u16string_view line, std::u16string_view key) {
    // The size test guards the index. The equals sign keeps "GRAPHSIZE2=900" from being read as
    // GRAPHSIZE, whose next character would be '2'.
    return StartsWith(line, key) && line.size() > key.size() && line[key.size()] == u'=';
}

// Stores a read value by the key's rule; false when the value is not accepted.
bool StoreValue(CCalvanexSettings& settings, const stIntegerKey& key, int value) {
    int stored = value;
    // Starts as the value itself, which is what KEY_RULE_ANY stores in its paired field.
    int paired = value;
    switch (key.rule) {
        case KEY_RULE_SWITCH:
            // The two on/off rules differ below zero: -1 is on for a switch and off for a flag.
            stored = value != 0 ? 1 : 0;
            break;
        case KEY_RULE_FLAG:
            stored = value > 0 ? 1 : 0;
            break;
        case KEY_RULE_LISTED:
        case KEY_RULE_GRAPH_WIDTH: {
            const auto found = std::find(key.accepted.begin(), key.accepted.end(), value);
            if (found == key.accepted.end()) {
                // Returns before either field is written, so a refused value leaves the width and
                // its height as a matching pair.
                return false;
            }
            if (key.rule == KEY_RULE_GRAPH_WIDTH) {
                // For 900 the position found is 2, and the height taken is 600.
                paired = GRAPH_HEIGHTS[found - key.accepted.begin()];
            }
            break;
        }
        default:
            break;
    }
    settings.*key.field = stored;
    if (key.pairedField != nullptr) {
        settings.*key.pairedField = paired;
    }
    return true;
}

// True means that the line belonged to a key, not that a value was stored. "TEMPUNIT=7" is refused
// and "TEMPUNIT=x" does not parse, yet both return true with the field unchanged, and LoadLine
// looks no further.
bool LoadIntegerKey(CCalvanexSettings& settings, std::span<const stIntegerKey> keys, const char16_t* line) {
    for (const stIntegerKey& key : keys) {
        if (!StartsWithKey(line, key.name)) {
            continue;
        }
        const std::u16string format = std::u16string(key.name) + u"=%d";
        int value = 0;
        if (platform::ScanWide(line, format.c_str(), &value) == 1) {
            StoreValue(settings, key, value);
        }
        return true;
    }
    return false;
}

// A page line holds its address in double quotes right after the equals sign. A missing closing
// quote means a line too long for the reader, or a cut file: the address would not be the one
// written, so the line is refused. An empty address is the default one.
bool LoadPageKey(CCalvanexSettings& settings, const char16_t* line) {
    const std::u16string_view text(line);
    for (const stPageKey& key : PAGE_KEYS) {
        if (!StartsWithKey(text, key.name)) {
            continue;
        }
        // The place right after the equals sign. In PRODUCTPAGE="a" the key has 11 characters, so
        // open is 12, close is 14 and the address is the one character at 13. On a line that ends
        // early, find starts past the end and returns npos.
        const size_t open = std::char_traits<char16_t>::length(key.name) + 1;
        const size_t close = text.find(u'"', open + 1);
        if (open < text.size() && text[open] == u'"' && close != std::u16string_view::npos) {
            const std::u16string_view address = text.substr(open + 1, close - open - 1);
            CopySettingsText(settings.*key.field, address.empty() ? key.fallback : address);
        }
        return true;
    }
    return false;
}

// The rectangle of a MAINWINDOW line; 0 when it does not parse.
int ParseWindowPlacement(const char16_t* line, int* x, int* y, int* width, int* height) {
    // The corners come as left, right, top, bottom. "MAINWINDOW=0 1 100 900 50 650" gives x 100, y
    // 50, width 800 and height 600. The outputs are written only once everything has passed, so a
    // refused line leaves the caller's values alone.
    unsigned flags = 0;
    unsigned showCommand = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    if (platform::ScanWide(line, u"MAINWINDOW=%u %u %d %d %d %d", &flags, &showCommand, &left, &right, &top,
                           &bottom) != 6) {
        return 0;
    }
    // Differences of hostile corners would overflow int.
    const int64_t across = static_cast<int64_t>(right) - left;
    const int64_t down = static_cast<int64_t>(bottom) - top;
    if (across < INT32_MIN || across > INT32_MAX || down < INT32_MIN || down > INT32_MAX) {
        return 0;
    }
    *x = left;
    *y = top;
    *width = static_cast<int>(across);
    *height = static_cast<int>(down);
    return 1;
}

}  // namespace

// The buffer must have room for SETTINGS_TEXT_SIZE units and must not overlap the text. A longer
// text is cut to one unit less, and the terminator is added here because copy adds none.
void CopySettingsText(char16_t* buffer, std::u16string_view text) {
    const size_t kept = std::min(text.size(), static_cast<size_t>(SETTINGS_TEXT_SIZE - 1));
    text.copy(buffer, kept);
    buffer[kept] = 0;
}

// Any section the address already has is replaced: "page#news" becomes "page#install". Without a
// '#', find returns npos and the whole address is kept.
std::u16string SupportPage(std::u16string_view productPage) {
    return std::u16string(productPage.substr(0, productPage.find(u'#'))) + SUPPORT_SECTION;
}

std::u16string CurrentDirectory() {
    std::error_code error;
    // The overload with an error code does not throw when the directory cannot be read; the path
    // is then empty.
    return platform::Utf16FromUtf8(std::filesystem::current_path(error).string());
}

// These values stand for each key that the file lacks or gives in a refused form. A default for a
// listed key has to be in that key's list, and a graph size has to be a matching pair, or the
// saved file would not read back the same.
CCalvanexSettings::CCalvanexSettings()
    : useAcpi(1),
      useSmbus(1),
      useSmart(1),
      useDisplay(1),
      settingsVersionMatches(1),
      netDataRefresh(1),
      remoteConnectionMode(0),
      tempUnit(1),
      removeDisconnectedMonitors(1),
      listenAtStartup(0),
      wakeUpHdd(0),
      scanUsbHdd(0),
      g15(1),
      usbXpress(1),
      minTray(0),
      logGraph(1),
      logGraphMulti(1),
      logSet2(0),
      logCsv(0),
      logOpen(1),
      graphWidth(1280),
      graphHeight(960),
      graph2Width(900),
      graph2Height(600),
      graphThickness(2),
      autoSaveSamples(1000),
      displayMode(0),
      savedDisplayMode(0),
      logsFolder{},
      dataFolder{},
      productPage{},
      companionPage{},
      programVersion{} {
    for (const stPageKey& key : PAGE_KEYS) {
        CopySettingsText(this->*key.field, key.fallback);
    }
}

CCalvanexSettings::~CCalvanexSettings() = default;

int CCalvanexSettings::FindDataFolder(SpecialFolderFunction getSpecialFolderPath) {
    // Emptied first, so a failed lookup does not leave an earlier folder in place.
    dataFolder[0] = 0;
    char16_t localData[MAX_PATH];
    if (getSpecialFolderPath == nullptr ||
        getSpecialFolderPath(nullptr, localData, CSIDL_LOCAL_APPDATA, FALSE) == FALSE) {
        return 0;
    }
    platform::FormatWide(dataFolder, SETTINGS_TEXT_SIZE, u"%s/%s", localData, DATA_FOLDER_NAME);
    const DWORD attributes = GetFileAttributesW(dataFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CreateDirectoryW(dataFolder, nullptr);
    }
    // Says that the path was built; whether the folder could be created is not part of the result.
    return 1;
}

// The callback returns true to go on to the next line, so the whole file is read. CPU_ and
// MAINWINDOW lines match nothing in LoadLine and have no effect in this pass.
int CCalvanexSettings::LoadSettings() {
    return ForEachSettingsLine([this](const char16_t* line) {
        LoadLine(line);
        return true;
    });
}

void CCalvanexSettings::LoadLine(const char16_t* line) {
    const std::u16string_view text(line);
    if (LoadIntegerKey(*this, SCAN_KEYS, line) || LoadIntegerKey(*this, OPTION_KEYS, line) ||
        LoadPageKey(*this, line)) {
        return;
    }
    if (StartsWithKey(text, u"VERSION")) {
        int version[4] = {};
        if (platform::ScanWide(line, u"VERSION=%d.%d.%d.%d", &version[0], &version[1], &version[2],
                               &version[3]) == 4 &&
            !std::equal(version, version + 4, programVersion)) {
            // Cleared only when four numbers were read and at least one differs from
            // programVersion, so a VERSION line that does not parse leaves the flag as it was.
            settingsVersionMatches = 0;
        }
    } else if (StartsWith(text, u"HDITEM")) {
        int column = 0;
        int width = 0;
        // The column number stands before the equals sign, which is why this key is matched by
        // prefix alone. "HDITEM3=120" sets column 3 to width 120.
        if (platform::ScanWide(line, u"HDITEM%d=%d", &column, &width) == 2) {
            ApplyColumnWidth(column, width);
        }
    } else if (StartsWithKey(text, u"LOGSPATH")) {
        const size_t open = text.find(u'"');
        if (open == std::u16string_view::npos) {
            return;
        }
        std::u16string_view path = text.substr(open + 1);
        // Takes what comes before the closing quote, or the rest of the line when there is none,
        // and in both cases no more than the buffer holds beside its terminator. This is looser
        // than the page keys, which refuse a line without a closing quote.
        path = path.substr(0, std::min(path.find(u'"'), static_cast<size_t>(SETTINGS_TEXT_SIZE - 1)));
        // An empty path keeps the folder already set.
        if (!path.empty()) {
            path.copy(logsFolder, path.size());
            logsFolder[path.size()] = 0;
        }
    }
}

// A pass of its own because ApplyTjMax needs something to apply the value to, and the application
// has its local monitor only after LoadSettings has run. "CPU_0_TJMAX=100.0" sets processor 0 to
// 100; a value of 20 is below the lowest limit and is skipped.
void CCalvanexSettings::LoadTjMaxSettings() {
    ForEachSettingsLine([this](const char16_t* line) {
        int processor = 0;
        float tjMax = 0;
        if (StartsWith(line, u"CPU_") &&
            platform::ScanWide(line, u"CPU_%d_TJMAX=%f", &processor, &tjMax) == 2 && tjMax >= LOWEST_TJMAX &&
            tjMax <= HIGHEST_TJMAX) {
            ApplyTjMax(processor, tjMax);
        }
        return true;
    });
}

int CCalvanexSettings::ReadWindowPlacement(int* x, int* y, int* width, int* height) {
    int found = 0;
    ForEachSettingsLine([&](const char16_t* line) {
        if (!StartsWithKey(line, u"MAINWINDOW")) {
            return true;
        }
        found = ParseWindowPlacement(line, x, y, width, height);
        // Stops the reading at the first MAINWINDOW line, even one that does not parse; a second
        // such line is never looked at.
        return false;
    });
    return found;
}

// Returns 0 when the file cannot be opened. Otherwise it returns with the writer still open:
// column widths and the window placement are not written here, so a caller can add them with
// WriteSettingsLine before it calls CloseSettingsFile.
int CCalvanexSettings::SaveSettings() {
    if (m_writer.Open(dataFolder) == 0) {
        return 0;
    }
    WriteSettingsLine(u"%s\n", SETTINGS_SECTION);
    WriteSettingsLine(u"VERSION=%d.%d.%d.%d\n", programVersion[0], programVersion[1], programVersion[2],
                      programVersion[3]);
    for (const stIntegerKey& key : SCAN_KEYS) {
        WriteIntegerLine(key.name, this->*key.field);
    }
    const int processors = GetProcessorCount();
    for (int processor = 0; processor < processors; ++processor) {
        const float tjMax = GetTjMax(processor);
        // Processors without a usable value report 0 or less and get no line, so they keep their
        // own TjMax at the next load.
        if (tjMax > 0) {
            WriteSettingsLine(u"CPU_%d_TJMAX=%.1f\n", processor, static_cast<double>(tjMax));
        }
    }
    for (const stIntegerKey& key : OPTION_KEYS) {
        // Writes the main field alone. The graph height is found again from the width on loading,
        // and the saved display mode is copied from DISPLAYMODE.
        WriteIntegerLine(key.name, this->*key.field);
    }
    WriteSettingsLine(u"LOGSPATH=\"%s\"\n", logsFolder);
    for (const stPageKey& key : PAGE_KEYS) {
        WriteSettingsLine(u"%s=\"%s\"\n", key.name, this->*key.field);
    }
    WriteMonitorLines();
    return 1;
}

void CCalvanexSettings::WriteIntegerLine(const char16_t* key, int value) {
    WriteSettingsLine(u"%s=%d\n", key, value);
}

void CCalvanexSettings::WriteSettingsLine(const char16_t* format, ...) {
    if (!m_writer.IsOpen()) {
        // Without an open file the line is dropped silently, so callers need not check the writer
        // first.
        return;
    }
    char16_t text[FORMAT_SIZE];
    va_list args;
    va_start(args, format);
    platform::FormatWideV(text, FORMAT_SIZE, format, args);
    va_end(args);
    std::u16string_view line(text);
    // The writer is given the line without its newline. The test is needed because a text cut at
    // FORMAT_SIZE has lost its newline, and its last real character must stay.
    if (!line.empty() && line.back() == u'\n') {
        line.remove_suffix(1);
    }
    m_writer.WriteLine(line);
}

void CCalvanexSettings::WriteMonitorLine(int index, int type, int deviceCount, uint32_t ipv4) {
    // The address is written in hexadecimal without leading zeros, so 0x0A000001 appears as
    // A000001. LoadLine has no branch for these lines.
    WriteSettingsLine(u"MONITOR=%d %d %d %X\n", index, type, deviceCount, static_cast<unsigned>(ipv4));
}

int CCalvanexSettings::CloseSettingsFile() {
    return m_writer.Close();
}

void CCalvanexSettings::DeleteSettingsFile() {
    // Closed before the delete, so that a file still being written cannot appear again after it.
    m_writer.Close();
    DeleteSettingsFileIn(dataFolder);
}
