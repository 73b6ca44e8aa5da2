#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/settings_file.h"
#include "platform/files/special_folder.h"

constexpr char16_t DATA_FOLDER_NAME[] = u"Orvik";
constexpr int SETTINGS_TEXT_SIZE = 512;

// Copies the text into a buffer of SETTINGS_TEXT_SIZE units, cut when longer.
void CopySettingsText(char16_t* buffer, std::u16string_view text);
// The process's current directory; empty when it cannot be read.
std::u16string CurrentDirectory();
// The installation and troubleshooting section of the product's web page.
std::u16string SupportPage(std::u16string_view productPage);

// The way to the user's local application data (the shell's SHGetSpecialFolderPathW).
using SpecialFolderFunction = BOOL (*)(HWND owner, char16_t* path, int folder, BOOL create);

// Every user setting of the application, its folders and the program version, kept across
// runs in the settings file. The application object derives from it and gives the running
// program's side through the protected operations: column widths for the view, TjMax values
// for the processors, and the monitors.
class CCalvanexSettings {
public:
    CCalvanexSettings();
    CCalvanexSettings(const CCalvanexSettings&) = delete;
    CCalvanexSettings& operator=(const CCalvanexSettings&) = delete;
    virtual ~CCalvanexSettings();

    // The local application data folder plus "/Orvik", made when missing. Without an answer
    // (or without the function) the data folder stays empty and the settings file is looked for
    // in the current directory. 1 when the folder is known.
    int FindDataFolder(SpecialFolderFunction getSpecialFolderPath);

    // Reads the application's keys; every line that does not parse, or whose value is not
    // accepted, is passed over. 1 when the file was read.
    int LoadSettings();
    // Hands each saved processor TjMax from 50 to 150 to ApplyTjMax.
    void LoadTjMaxSettings();
    // The saved window rectangle from the first MAINWINDOW line; 1 when it was read.
    int ReadWindowPlacement(int* x, int* y, int* width, int* height);
    // Hands every line of the settings file to visit until it answers false; 1 when the file
    // was read, 0 when there is none.
    template <typename Visit>
    int ForEachSettingsLine(Visit visit) const {
        CSettingsReader reader;
        if (reader.Open(dataFolder) == 0) {
            return 0;
        }
        char16_t line[SETTINGS_LINE_SIZE];
        while (reader.ReadLine(line) != 0 && visit(static_cast<const char16_t*>(line))) {
        }
        return 1;
    }

    // Starts a new file with the application's lines up to the MONITOR lines and leaves it open
    // for the lines of the frame and the view. 1 when the file is open.
    int SaveSettings();
    // One printf-style line (numbers in the C locale) when the file is open; the format's own
    // line end closes it. Nothing in the arguments can end the line early.
    void WriteSettingsLine(const char16_t* format, ...);
    void WriteMonitorLine(int index, int type, int deviceCount, uint32_t ipv4);
    // 1 when the file written since SaveSettings replaced the old one.
    int CloseSettingsFile();
    void DeleteSettingsFile();

    // Scan switches: any number, 0 off, else on.
    int useAcpi;
    int useSmbus;
    int useSmart;
    int useDisplay;
    // 0 when the file came from another program version: the view then drops its saved labels
    // and icons.
    int settingsVersionMatches;
    // Worker ticks between two sends to the peers: 1, 2, 3, 4, 5, 10, 15, 20.
    int netDataRefresh;
    // 0 reconnect saved machines by IPv4 address, 1 by name.
    int remoteConnectionMode;
    // 1 Celsius, 2 Fahrenheit.
    int tempUnit;
    // Flags: any number, above 0 on.
    int removeDisconnectedMonitors;
    int listenAtStartup;
    int wakeUpHdd;
    int scanUsbHdd;
    int g15;
    int usbXpress;
    int minTray;
    int logGraph;
    int logGraphMulti;
    int logSet2;
    int logCsv;
    int logOpen;
    // Graph sizes: width 1280, 1024, 900 or 750 with height 960, 768, 600 or 500.
    int graphWidth;
    int graphHeight;
    int graph2Width;
    int graph2Height;
    // 1 or 2.
    int graphThickness;
    // Points per row before a recording is saved and restarted: 250, 500, 1000, 1500, 2000, 8000.
    int autoSaveSamples;
    // 0 tree by device, 1 by sensor class; the saved one is the value read from the file.
    int displayMode;
    int savedDisplayMode;
    char16_t logsFolder[SETTINGS_TEXT_SIZE];
    char16_t dataFolder[SETTINGS_TEXT_SIZE];
    // Web addresses: the product's page and the companion mobile application's page.
    char16_t productPage[SETTINGS_TEXT_SIZE];
    char16_t companionPage[SETTINGS_TEXT_SIZE];
    // Major, minor, build, revision.
    int programVersion[4];

protected:
    // A saved column width (HDITEM line), while the settings are loaded.
    virtual void ApplyColumnWidth(int column, int width) = 0;
    // A saved TjMax (CPU_n_TJMAX line) once the processors are known.
    virtual void ApplyTjMax(int processor, float tjMax) = 0;
    // The processors whose TjMax of core 0 is saved when above 0.
    virtual int GetProcessorCount() = 0;
    virtual float GetTjMax(int processor) = 0;
    // One WriteMonitorLine per monitor, in list order.
    virtual void WriteMonitorLines() = 0;

private:
    void LoadLine(const char16_t* line);
    void WriteIntegerLine(const char16_t* key, int value);

    CSettingsWriter m_writer;
};
